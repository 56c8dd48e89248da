#include "autorun/designer/designer_run.h"

#include <QApplication>

#include "autorun/designer/about_box.h"
#include "autorun/designer/main_window.h"
#include "platform/ui/termination_signals.h"

namespace autorun {

int RunDesigner() {
  ShowProSplash();
  DesignerMainWindow window;
  plat::ui::TerminationSignals termination([&window] { window.close(); });
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  window.show();
  return QApplication::exec();
}

}  // namespace autorun
