// castora: the DVR station. Runs once per user; the main window runs until the exit command or
// the end of the session, and the station stops in order before the process ends.
#include <QApplication>

#include <string>

#include "platform/instance_lock.h"
#include "platform/ui/message_box.h"
#include "station/app/station_app.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "main_window.h"
#include "session_end.h"

namespace {

constexpr uint32_t kStringAlreadyRunning = 505;  // "App is runing!"
constexpr const char *kInstanceLockName = "castora.lock";

}  // namespace

int main(int argc, char **argv) {
  QApplication qt(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  plat::InstanceLock instance(plat::InstanceLockFolder(), kInstanceLockName);
  if (!instance.Acquired()) {
    if (instance.result() == plat::InstanceLock::Result::HeldElsewhere) {
      plat::ui::MessageBox(nullptr, station::LoadResString(kStringAlreadyRunning), "castora", plat::ui::MB_OK);
      return 1;
    }
    station::LogDebug("castora: the instance lock %s cannot be made; going on \n", instance.path().c_str());
  }

  station::app::StationCaptureApi capture;
  std::string error;
  if (!station::app::LoadStationCaptureApi(capture, station::CaptureLibraryPath(), error))
    station::LogDebug("castora: capture library not loaded: %s \n", error.c_str());

  station::app::StationMainWindow window;
  window.ShowSplash();
  {
    station::app::StationApp app(station::app::StationParts{capture, window});
    window.Attach(&app);
    station::app::SessionEnd sessionEnd([&app] { app.Shutdown(); });
    app.InitDialog();
    if (!window.RunEnded()) QApplication::exec();
    // A run that ended another way (the loop quit by the desktop) still stops in order.
    app.Shutdown();
    window.Attach(nullptr);
  }
  return 0;
}
