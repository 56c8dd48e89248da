// What the synchronized playback asks of the record player's main window: its panes' video
// targets, the window that receives the playback library's end-of-file message, the day time bar
// (cursor and rows), the current pane and modes, and the visible effects of the commands (buttons,
// captions, slider, layout). The main window implements it; MissingSyncWindow() is the stand-in
// for a window that is not there: every call logs once that the window is missing and fails.
//
// Threads: window thread only. No call may call back into the SyncPlayback that made it.
#pragma once

#include <string>

#include "platform/window_handles.h"
#include "vexoplayer.h"

namespace recplayer {
class CPlayerToolBar;
class DayBuckets;
}

namespace recplayer::sync {

class SyncWindow {
 public:
  virtual ~SyncWindow() = default;

  // --- what the window provides -------------------------------------------------------------------
  // The video target of pane (0..35); null when it has none.
  virtual plat::WindowHandle PaneTarget(int pane) = 0;
  // The window whose thread gets WM_PLAYER_FILE_END (1230, wParam the port); null: none.
  virtual plat::WindowHandle MessageWindow() = 0;
  // The day time bar: its cursor time, rows and play state. Null when there is none.
  virtual CPlayerToolBar *TimeBar() = 0;
  // The loaded day's hour buckets the time bar reads; null when there are none.
  virtual DayBuckets *Buckets() = 0;
  // The pane the single-pane commands act on (0..35); -1 when none can be named.
  virtual int CurrentPane() = 0;
  // 0: file list, 1: time list.
  virtual int ListMode() = 0;
  virtual bool SoundOn() = 0;
  // The decode callback installed on every opened port and its user value (the window); a null
  // callback installs none.
  virtual PlayDecodeCallback DecodeCallback(intptr_t &user) = 0;
  // The file play dialog ("mp4,avi", filter "*.mp4;*.avi||"): false when cancelled or missing.
  virtual bool ChooseRecordFile(std::string &path) = 0;

  // --- effects; false when the window could not show them ---------------------------------------------
  // The pane's video flag changed (the video area is invalidated).
  virtual bool PaneHasVideo(int pane, bool hasVideo) = 0;
  // Play (false) or Close (true) shown, label 1082 "Stop" / "Play".
  virtual bool ShowPlaying(bool playing) = 0;
  // The pane grid for a run: 4, 9, 16 or 36 panes.
  virtual bool LayoutPanes(int paneCount) = 0;
  // The pane's sound is on: Audio ON hidden, Audio OFF shown.
  virtual bool SoundOnPane(int pane) = 0;
  // A file opened by file play: Pause, Frame step, Slow, Back and Fast enabled, Play disabled.
  virtual bool EnableFileControls() = 0;
  // Stop all: the Play button enabled.
  virtual bool EnablePlayButton() = 0;
  // The position slider of the current pane: percent 0..100, or -1 when the pane has no file (back
  // to its start unless the user drags it).
  virtual bool SetSliderPercent(int percent) = 0;
  // The status captions of the second tick (kinds 1 and 2 of pane) and the speed caption (kind 3).
  virtual bool UpdateStatusCaptions(int pane) = 0;
  virtual bool UpdateSpeedCaption(int pane) = 0;
  // The selection frame around the current pane, unless a pane is maximised.
  virtual bool DrawSelectionFrame() = 0;
  // The error box "Encountered an improper argument.".
  virtual bool ShowImproperArgument() = 0;
};

SyncWindow &MissingSyncWindow();

}  // namespace recplayer::sync
