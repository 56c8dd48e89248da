// The station's life beyond start-up and exit: capture started (at start and again after a system
// sleep), the power broadcast, the upgrade prompt and the window's end.
#include <algorithm>

#include "station/app/station_app.h"
#include "station/core/station_helpers.h"

namespace station::app {

namespace {
constexpr int kStringUpgradeCaption = 625;  // "Upgrade prompt"
constexpr int kStringUpgradeText = 629;     // "The system has a new version is released, ..."
}  // namespace

void StationApp::StartCapture() {
  captureRunning_ = true;
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  for (int i = 0; i < count; ++i)
    if (channels_.Opened(i)) CallExport(capture_.StartDsp, channels_.Handle(i));
  for (int i = 0; i < count; ++i)
    if (channels_.Opened(i)) CallExport(capture_.StartDMA, channels_.Handle(i));
  for (int i = 0; i < count; ++i) {
    if (!channels_.Opened(i)) continue;
    CallExport(capture_.StartVideoCapture, channels_.Handle(i));
    CallExport(capture_.SetLogoDisplayMode, channels_.Handle(i));
  }
  recorder_->StartupRecording();
  // Boards of model 20 give every channel but the first a stream-output slot of its own.
  if (builtAlarms_) {
    const int handle = channels_.Handle(channels_.current.load());
    builtAlarms_->Slots().outputAll = handle != -1 && CallExport(capture_.GetSystem_Version, handle) == 20;
  }
}

void StationApp::OnPowerBroadcast(bool suspending) {
  if (shutDown_ || ended_) return;
  if (suspending) {
    if (!captureRunning_) return;
    LogDebug("system sleep: capture stops \n");
    const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
    for (int i = 0; i < count; ++i)
      if (channels_.Opened(i)) CallExport(capture_.Set_Sys_PowerDown, channels_.Handle(i), 0);
    // A link marked down stays down: the files are finished now and capture starts afresh on
    // waking, rather than recording on into files that never receive another frame.
    VideoSysExit();
    asleep_ = true;
    return;
  }
  if (!asleep_) return;
  asleep_ = false;
  LogDebug("system woke: capture starts again \n");
  if (control_->InitCaptureChannels() != kCaptureReady) {
    LogDebug("system woke: no capture device \n");
    return;
  }
  StartCapture();
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  for (int i = 0; i < count; ++i)
    if (channels_.Opened(i) && shell_.ShowsInFloatingWindow(i)) shell_.StartFloatingPreview(i);
}

void StationApp::OnNewerBuild() {
  tasks_.Post([this] {
    if (shutDown_ || ended_) return;
    shell_.MessageBox(kStringUpgradeCaption, kStringUpgradeText, kMbOk);
    Shutdown();
  });
}

void StationApp::DestroyWindow() {
  if (windowDestroyed_) return;
  windowDestroyed_ = true;
  shell_.TearDownWindow();
  streamOutput_->UnregisterOutputHotkeys();
}

}  // namespace station::app
