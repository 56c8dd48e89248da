/*
 * Starts the designer: shows the splash, builds the main window, gives it a fresh project unless
 * one was already loaded, and runs Qt's event loop until the last window closes.
 */
#include "autorun/designer/designer_run.h"

#include <QApplication>

#include "autorun/designer/about_box.h"
#include "autorun/designer/main_window.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"
#include "platform/ui/termination_signals.h"

namespace autorun {

// With no loaded project, the live page is reset to a new project, its views are rebuilt, and the
// window records that nothing has been changed yet.
void StartDesignerProject(DesignerMainWindow &window, bool projectLoaded) {
  if (projectLoaded) return;
  ResetProject(true, &window.LivePage().page());
  window.LivePage().RebuildViews();
  window.MarkUntouchedNewProject();
}

int RunDesigner(bool projectLoaded) {
  ShowProSplash();
  DesignerMainWindow window;
  StartDesignerProject(window, projectLoaded);
  // A termination signal closes the window; its last-window-closed signal then quits the event
  // loop below.
  plat::ui::TerminationSignals termination([&window] { window.close(); });
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  window.show();
  return QApplication::exec();
}

}  // namespace autorun
