#include "autorun/ui/player_run.h"

#include <QApplication>
#include <QDialog>

#include <memory>
#include <vector>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/ui/page_window.h"
#include "platform/debug_output.h"
#include "platform/ui/termination_signals.h"

namespace autorun {
namespace {

// A borderless 1 x 1 window off screen, so that the program owns a task-bar entry while no page
// is visible.
std::unique_ptr<QWidget> ShowPlaceholder() {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window->setGeometry(-20, 0, 1, 1);
  window->show();
  return window;
}

}  // namespace

int RunPlayer(bool projectLoaded) {
  if (!projectLoaded) return 0;
  MenuProject &project = Project();
  QApplication::setApplicationDisplayName(QString::fromStdString(project.applicationTitle));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the run
  // Before the main window exists a signal ends the start-up instead: no page is shown then.
  plat::ui::TerminationSignals termination([] {
    // A message or question still open is answered as closed, so the run can end.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    if (PageWindow *main = MainPageWindow()) {
      main->close();
      return;
    }
    Globals().quitRequested = true;
    for (PageWindow *window : std::vector<PageWindow *>(OpenPageWindows())) window->close();
  });

  {
    auto placeholder = ShowPlaceholder();
    if (!Globals().quitRequested) {
      ShowSplashPage();
      ShowBackgroundPage();
    }
    for (const auto &action : project.onStart) {
      if (Globals().quitRequested) break;
      ExecuteShellAction(*action);
    }
  }
  if (Globals().quitRequested) return 0;
  if (project.pages.empty()) {
    ShowInformation("There is no page in the AutoRun CD project.", "No page");
    return 0;
  }

  auto *main = new PageWindow;
  main->LoadPage(0);
  if (Globals().quitRequested) {  // ended while the first page was loading (its message open)
    delete main;
    return 0;
  }
  SetMainPageWindow(main);
  // The data file must stay as it was loaded: a change seen on activation ends the player.
  bool watching = true;
  QObject::connect(qApp, &QApplication::applicationStateChanged, main, [&watching](Qt::ApplicationState state) {
    if (!watching || state != Qt::ApplicationActive || !DataFileChanged()) return;
    watching = false;
    ShowInformation("Project file changed, terminate!", "Terminate");
    QCoreApplication::exit(0);
  });
  main->show();
  plat::DebugOutput("autorun: page " + project.pages[0]->name + " shown");
  const int result = QApplication::exec();
  // Windows still open (sub pages, the background) end with the program.
  while (!OpenPageWindows().empty()) delete OpenPageWindows().back();
  return result;
}

}  // namespace autorun
