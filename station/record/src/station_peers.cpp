/*
 * Provides do-nothing implementations of the StationWindow and AlarmServices interfaces: each
 * operation logs once that its part is not built yet, and each query answers false, or -1 for
 * FillChannelTree. NoStationWindow and NoAlarmServices each return one function-local static
 * instance, so every caller shares the same object, which has no state of its own. The only shared
 * state is LogMissing's set of operations already reported, guarded by a mutex so that concurrent
 * callers cannot race on it.
 */
#include "station/record/station_peers.h"

#include <mutex>
#include <set>

#include "station/core/station_helpers.h"

namespace station {

namespace {

// One log line per missing operation, not one per call: some are called for every frame.
void LogMissing(const char *part, const char *operation) {
  // Statics live for the whole program, so an operation is reported at most once per process,
  // whichever object or thread calls it.
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> hold(mutex);
  // The key is the part name followed directly by the operation name; insert's second member is
  // true only the first time a key is seen, so only that call logs.
  if (logged.insert(std::string(part) + operation).second)
    LogDebug("%s is not built yet: %s not done \n", part, operation);
}

// Each override only logs; the boolean queries return false, so callers see no view attached, no
// floating window and no login.
class MissingWindow final : public StationWindow {
 public:
  void LayOutForChannels(int) override { LogMissing("main window", "LayOutForChannels"); }
  void SetUpForumLink() override { LogMissing("main window", "SetUpForumLink"); }
  void MarkViewWithoutChannel(int) override { LogMissing("main window", "MarkViewWithoutChannel"); }
  bool AttachChannelView(int, int, VexoWindowHandle &, VexoRect &) override {
    LogMissing("main window", "AttachChannelView");
    return false;
  }
  bool ShowsInFloatingWindow(int) override {
    LogMissing("main window", "ShowsInFloatingWindow");
    return false;
  }
  void StartFloatingPreview(int) override { LogMissing("main window", "StartFloatingPreview"); }
  // Returns -1 where a count of filled entries would otherwise come back.
  int FillChannelTree() override {
    LogMissing("main window", "FillChannelTree");
    return -1;
  }
  void RefreshDialogData() override { LogMissing("main window", "RefreshDialogData"); }
  void UpdateDiskCaption(const std::string &) override { LogMissing("main window", "UpdateDiskCaption"); }
  void DrawRecordingFrame(int) override { LogMissing("main window", "DrawRecordingFrame"); }
  void ShowNoDiskWindow() override { LogMissing("main window", "ShowNoDiskWindow"); }
  void ShowMessage(int, int) override { LogMissing("main window", "ShowMessage"); }
  void RefreshChannelPanel() override { LogMissing("main window", "RefreshChannelPanel"); }
  bool CheckLogin() override {
    LogMissing("main window", "CheckLogin");
    return false;
  }
};

// Same pattern for the alarm side: nothing is stopped or saved, and MotionTrackShown reports
// false.
class MissingAlarms final : public AlarmServices {
 public:
  void SelectMotionChannel(int) override { LogMissing("alarm services", "SelectMotionChannel"); }
  bool MotionTrackShown(int) override {
    LogMissing("alarm services", "MotionTrackShown");
    return false;
  }
  void MarkSystemDriveAndSaveConfig() override { LogMissing("alarm services", "MarkSystemDriveAndSaveConfig"); }
  void ClearMotionAlarmMark(int) override { LogMissing("alarm services", "ClearMotionAlarmMark"); }
  void UnbindMotionWindows() override { LogMissing("alarm services", "UnbindMotionWindows"); }
  void StopMotionWorker(int) override { LogMissing("alarm services", "StopMotionWorker"); }
};

}  // namespace

// A function-local static is built on its first call, with thread-safe initialisation, and stays
// alive until the program ends.
StationWindow &NoStationWindow() {
  static MissingWindow window;
  return window;
}

AlarmServices &NoAlarmServices() {
  static MissingAlarms alarms;
  return alarms;
}

}  // namespace station
