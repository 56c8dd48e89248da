/*
 * Supplies a shared SyncWindow whose every override writes one debug line the first time its call
 * name is seen and then returns a fixed failure value. Those values are null handles and pointers,
 * -1 for the current pane, 0 for the list mode and false for each bool. LogMissing keeps the names
 * already logged in a set guarded by a function-local mutex, so concurrent callers log a name
 * once; the log call itself runs outside the lock. MissingSyncWindow returns one function-local
 * static instance, built on first use.
 */
#include "recplayer/sync/sync_window.h"

#include <mutex>
#include <set>
#include <string>

#include "station/core/station_helpers.h"

namespace recplayer::sync {
namespace {

void LogMissing(const char *call) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> hold(mutex);
    // insert sets .second to false when the name is already in the set, so a repeated call returns
    // here without logging. The set holds std::string copies, so the caller's pointer need not
    // outlive the call.
    if (!logged.insert(call).second) return;
  }
  station::LogDebug("sync playback: the main window is missing (%s)\n", call);
}

class MissingWindow final : public SyncWindow {
// Comma expression: the log runs first, then result is the value returned, which keeps each
// override on one line.
#define MISSING(call, result) return LogMissing(call), result
  plat::WindowHandle PaneTarget(int) override { MISSING("PaneTarget", nullptr); }
  plat::WindowHandle MessageWindow() override { MISSING("MessageWindow", nullptr); }
  CPlayerToolBar *TimeBar() override { MISSING("TimeBar", nullptr); }
  DayBuckets *Buckets() override { MISSING("Buckets", nullptr); }
  int CurrentPane() override { MISSING("CurrentPane", -1); }
  int ListMode() override { MISSING("ListMode", 0); }
  bool SoundOn() override { MISSING("SoundOn", false); }
  PlayDecodeCallback DecodeCallback(intptr_t &user) override {
    // The out-parameter is set to 0 along with the null callback, so it is defined on this path
    // too.
    user = 0;
    MISSING("DecodeCallback", nullptr);
  }
  bool ChooseRecordFile(std::string &) override { MISSING("ChooseRecordFile", false); }
  bool PaneHasVideo(int, bool) override { MISSING("PaneHasVideo", false); }
  bool ShowPlaying(bool) override { MISSING("ShowPlaying", false); }
  bool LayoutPanes(int) override { MISSING("LayoutPanes", false); }
  bool SoundOnPane(int) override { MISSING("SoundOnPane", false); }
  bool EnableFileControls() override { MISSING("EnableFileControls", false); }
  bool EnablePlayButton() override { MISSING("EnablePlayButton", false); }
  bool SetSliderPercent(int) override { MISSING("SetSliderPercent", false); }
  bool UpdateStatusCaptions(int) override { MISSING("UpdateStatusCaptions", false); }
  bool UpdateSpeedCaption(int) override { MISSING("UpdateSpeedCaption", false); }
  bool DrawSelectionFrame() override { MISSING("DrawSelectionFrame", false); }
  bool ShowImproperArgument() override { MISSING("ShowImproperArgument", false); }
#undef MISSING
};

}  // namespace

SyncWindow &MissingSyncWindow() {
  // A function-local static is initialised once, even when the first calls come from two threads
  // at once, and every caller gets the same object.
  static MissingWindow window;
  return window;
}

}  // namespace recplayer::sync
