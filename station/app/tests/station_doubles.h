// Doubles of the main window and the station's services for order tests: every call is written
// to the capture double's call log with a prefix ("shell.", "net.", "alarm.", "output.").
#pragma once

#include <string>

#include "recording_capture.h"
#include "station/app/station_services.h"
#include "station/app/station_shell.h"

namespace station::app::test {

// Logs each window call as "shell.<name>" in order. The answers come from the two public fields
// below.
class RecordingShell final : public StationShell {
 public:
  // Returned by every MessageBox. The default OK lets a no-device start go on.
  int messageBoxAnswer = kIdOk;
  // Default false: RunLoginPanel refuses unless a test sets it.
  bool loginPanelAnswer = false;

  // The comma operator logs first, then returns 0.
  int BuildUi() override { return Log("BuildUi"), 0; }
  void AddTrayIcon() override { Log("AddTrayIcon"); }
  void ResetViews() override { Log("ResetViews"); }
  void StartClockTimer() override { Log("StartClockTimer"); }
  void ShowChannelViews() override { Log("ShowChannelViews"); }
  // Logs the caption, text and type numbers, so the expected lists can tell the no-device box from
  // the no-display-driver box.
  int MessageBox(int caption, int text, unsigned type) override {
    Log("MessageBox(" + std::to_string(caption) + "," + std::to_string(text) + "," + std::to_string(type) + ")");
    return messageBoxAnswer;
  }
  void PostStartupMode() override { Log("PostStartupMode"); }
  void EndDialog() override { Log("EndDialog"); }
  void CloseSplash() override { Log("CloseSplash"); }
  // Logs the state as 1 or 0.
  void PlaceStateButtons(bool loggedIn) override { Log(loggedIn ? "PlaceStateButtons(1)" : "PlaceStateButtons(0)"); }
  void HideMainWindow() override { Log("HideMainWindow"); }
  void CloseFloatingWindows() override { Log("CloseFloatingWindows"); }
  void DestroyPanels() override { Log("DestroyPanels"); }
  void DestroyChannelTree() override { Log("DestroyChannelTree"); }
  bool RunLoginPanel() override { return Log("RunLoginPanel"), loginPanelAnswer; }
  void OnClockTick() override { Log("OnClockTick"); }
  void StopPageRotation() override { Log("StopPageRotation"); }
  void TearDownWindow() override { Log("TearDownWindow"); }

  // What capture control and recording ask of the window.
  void LayOutForChannels(int count) override { Log("LayOutForChannels(" + std::to_string(count) + ")"); }
  void SetUpForumLink() override {}
  void MarkViewWithoutChannel(int) override {}
  // Gives every channel a null window and a 352 x 288 rectangle, and returns true so the channel's
  // opening goes on.
  bool AttachChannelView(int, int, VexoWindowHandle &window, VexoRect &rect) override {
    window = nullptr;
    rect = VexoRect{0, 0, 352, 288};
    return true;
  }
  bool ShowsInFloatingWindow(int) override { return false; }
  void StartFloatingPreview(int) override {}
  int FillChannelTree() override { return 0; }
  void RefreshDialogData() override {}
  void UpdateDiskCaption(const std::string &) override {}
  void DrawRecordingFrame(int) override {}
  void ShowNoDiskWindow() override {}
  void ShowMessage(int, int) override {}
  void RefreshChannelPanel() override {}
  // Always true, so a window-side login check never stops a call.
  bool CheckLogin() override { return true; }

 private:
  // Writes to the log shared with the capture double, so shell and capture calls share one order.
  static void Log(const std::string &what) { Calls().Add("shell." + what); }
};

class RecordingNetwork final : public NetworkServices {
 public:
  // Answered by StartNetCtl. The order cases use 1, 0 and -1; only -1 ends the start.
  int netCtlAnswer = 1;

  // Logs the call, then returns 0 with the comma operator.
  int StartWebServer(const GlobalConfig &) override { return Log("StartWebServer"), 0; }
  void StopWebServer() override { Log("StopWebServer"); }
  int StartNetCtl() override { return Log("StartNetCtl"), netCtlAnswer; }
  int StopNetCtl() override { return Log("StopNetCtl"), 1; }
  // The port in the log shows which setting the station passed.
  bool StartLiveServer(int port) override { return Log("StartLiveServer(" + std::to_string(port) + ")"), true; }
  bool StartPlaybackServer(int port) override {
    return Log("StartPlaybackServer(" + std::to_string(port) + ")"), true;
  }
  int StartP2P() override { return Log("StartP2P"), 0; }
  int StopP2P() override { return Log("StopP2P"), 1; }
  int StopNetServices() override { return Log("StopNetServices"), 1; }
  // No fan-out, like the forwarding wrapper in the order test.
  LiveFanOut *FanOut() override { return nullptr; }

 private:
  static void Log(const std::string &what) { Calls().Add("net." + what); }
};

class RecordingAlarmWorker final : public AlarmWorker {
 public:
  // Logs as "alarm.Start" and reports success.
  bool StartAlarmWorker() override { return Calls().Add("alarm.Start"), true; }
  void StopAlarmWorker() override { Calls().Add("alarm.Stop"); }
};

class RecordingStreamOutput final : public StreamOutput {
 public:
  bool RegisterRawFrameCallbacks() override { return Calls().Add("output.RegisterRawFrameCallbacks"), true; }
  void UnregisterRawFrameCallbacks() override { Calls().Add("output.UnregisterRawFrameCallbacks"); }
  bool WriteVirtualCameraRegistry() override { return Calls().Add("output.WriteVirtualCameraRegistry"), true; }
  // Only UnregisterOutputHotkeys appears in the order test's lists, at DestroyWindow.
  bool RegisterOutputHotkeys() override { return Calls().Add("output.RegisterOutputHotkeys"), true; }
  void UnregisterOutputHotkeys() override { Calls().Add("output.UnregisterOutputHotkeys"); }
};

}  // namespace station::app::test
