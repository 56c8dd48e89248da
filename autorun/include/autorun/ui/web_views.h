// The views of the shell views (a folder list and a folder tree over Qt's file-system model) and
// of the document kinds (the browser's web engine, ui/browser_view.h; a PDF rendered page by page;
// the Flash kind's notice). Built by BuildObjectView after the page has loaded; each view
// watches its control and lives as a Qt child of its parent view. User-interface thread only.
#pragma once

#include <QWidget>

#include "autorun/records.h"

namespace autorun {

// The view of a shell or document object, or null for any other kind.
QWidget *BuildWebView(AuObject &object, QWidget *parent);

// Whether PDF documents are drawn inside the page (this build has a PDF renderer); without one a
// PDFReader opens its document in the desktop's viewer and says so in the log.
bool PdfShownInPage();

}  // namespace autorun
