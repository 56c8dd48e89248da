// The Browser object's view: a web engine inside the object, showing the project's own pages and
// folders and web pages. Kept in one source file so that only it compiles against the engine.
// User-interface thread only; the view lives as a Qt child of its parent and watches its control.
#pragma once

#include <QWidget>

#include "autorun/web_controls.h"

namespace autorun {

// The view of control in run mode: its location shown, frameless, filling the object. Links stay
// in the view for web pages and for pages, pictures and folders of the project; a link to another
// project file or to another kind of address (mail, ...) goes to the desktop's opener; a link
// leading out of the project folder is refused and logged.
QWidget *BuildBrowserView(BrowserControl &control, QWidget *parent);

// Whether browsers get the web engine (the default). The page-view fuzz target turns it off: the
// engine starts processes of its own and takes seconds to start, which is not the view layer's
// time; a browser then is a white box, and the first one logs that.
void SetWebEngineEnabled(bool enabled);

}  // namespace autorun
