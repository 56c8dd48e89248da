// castora: the DVR station. Runs once per user; the main window runs until the exit command or
// the end of the session, and the station stops in order before the process ends.
#include <QApplication>
#include <QMetaObject>

#include <string>

#include "platform/instance_lock.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "station/app/station_app.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "vexohw.h"
#include "main_window.h"
#include "power_watch.h"
#include "session_end.h"

namespace {

constexpr uint32_t kStringAlreadyRunning = 505;  // "App is runing!"
constexpr const char *kInstanceLockName = "castora.lock";

// The capture library's messages for the user ("usbflib.dll is no find!", "Don't Find Video
// Chip") arrive on whichever thread raised them; they are shown on the UI thread, never waited for.
void ShowCaptureMessage(const char *text, const char *caption, void *) {
  const std::string shown = text ? text : "";
  const std::string title = caption && *caption ? caption : "castora";
  station::LogDebug("castora: capture library says: %s \n", shown.c_str());
  QMetaObject::invokeMethod(
      qApp, [shown, title] { plat::ui::MessageBox(nullptr, shown, title, plat::ui::MB_OK); }, Qt::QueuedConnection);
}

// Registers (or, with null, removes) the message callback in the loaded capture library.
void RegisterCaptureMessages(VexoMessageBoxCallback callback) {
  static plat::LibraryHandle library = plat::LoadLibraryFile(station::CaptureLibraryPath());
  if (!library) return;
  auto registerCallback =
      reinterpret_cast<decltype(&::RegisterMessageBoxCallback)>(plat::LibrarySymbol(library, "RegisterMessageBoxCallback"));
  if (registerCallback) registerCallback(callback, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  QApplication qt(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Viewers' connections must never take the descriptors the record files need.
  station::LogDebug("castora: up to %lu open files \n", plat::RaiseDescriptorLimit());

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
  else
    RegisterCaptureMessages(&ShowCaptureMessage);

  station::app::StationMainWindow window;
  window.ShowSplash();
  {
    station::app::StationParts parts{capture, window};
    parts.builtAlarms = station::app::AlarmSideOptions{};
    station::app::StationApp app(parts);
    window.Attach(&app);
    station::app::SessionEnd sessionEnd([&app] { app.Shutdown(); });
    station::app::PowerWatch power([&app](bool suspending) { app.OnPowerBroadcast(suspending); });
    app.InitDialog();
    if (!window.RunEnded()) QApplication::exec();
    // A run that ended another way (the loop quit by the desktop) still stops in order.
    app.Shutdown();
    app.DestroyWindow();
    window.Attach(nullptr);
  }
  RegisterCaptureMessages(nullptr);
  return 0;
}
