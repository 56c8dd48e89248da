// The parts of the record player built on its main window: synchronized playback (over
// recplayer_sync), the snapshot, sound and menu commands, the skin layout with the position slider
// and the master volume, and the re-index dialog. The window holds one object of each, made by
// WindowParts(); a test may put its own in place of one (SetParts) to watch what the window asks.
//
// Threads: every call comes from the UI thread, except the decode callback (a player thread of the
// playback library).
#pragma once

#include <memory>
#include <string>

#include "player_messages.h"
#include "recplayer/ole_date.h"
#include "vexoplayer.h"

namespace recplayer::ui {

class CVideoPlayerDlg;

// A line to the debug output (printf format).
void LogPlayer(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Synchronized multi-pane playback: the playback buttons, the day's close, the entries posted by
// the lists, the end of a pane's file, seeks and the one-second tick.
class PlaybackPart {
 public:
  virtual ~PlaybackPart() = default;
  // A button of the playback row or a playback menu command; false when not handled.
  virtual bool Command(int controlId) = 0;
  // The Close command (also run by every day load).
  virtual bool CloseDay() = 0;
  virtual bool PlayEntry(const RecordRef &ref) = 0;
  virtual bool FileEnd(int port) = 0;
  virtual bool RestartAtCursor() = 0;
  virtual bool SeekPercent(int percent) = 0;
  virtual bool SecondTick() = 0;
  virtual bool RestartActivePanes() = 0;
  // A pane picked by a click: its reverse steps and those of the active panes end, its speed goes
  // back to normal and the active panes restart.
  virtual bool PaneSelected(int pane) = 0;
  // The time bar's "All CH" (WM_PLAYER_SYNC_ENABLE).
  virtual bool SetSyncEnabled(bool enabled) = 0;
  // The speed text of a pane for the status caption; empty when there is none.
  virtual std::string SpeedText(int pane) = 0;
};

// Snapshots, sound and the menus of the window.
class MenusPart {
 public:
  virtual ~MenusPart() = default;
  // Audio ON / OFF, Capture, File List, the display modes; false when not handled.
  virtual bool Command(int controlId) = 0;
  virtual bool PaneMenu(int pane) = 0;
  virtual bool ListMenu() = 0;
  virtual bool SnapshotReady(int pane) = 0;
  virtual bool VolumeMoved(int position) = 0;
  // The decode callback the window installs on every opened port (null: none); its user value is
  // the window.
  virtual PlayDecodeCallback DecodeCallback() = 0;
};

// The skin: placing every control for the screen and the list mode, the bitmaps of the buttons
// and panels, the position slider and the master volume.
class SkinPart {
 public:
  virtual ~SkinPart() = default;
  // Once at start, before the margins are set: the brushes, fonts and captions.
  virtual bool CreatePlayerControls() = 0;
  // The layout of a list mode (0 file list, 1 time list) for the window's screen size.
  virtual bool LayoutForMode(int listMode) = 0;
  virtual bool SetSliderPos(int percent) = 0;
  // The master volume, 0..100; false (logged once) when there is no mixer to set.
  virtual bool SetMasterVolume(int percent) = 0;
};

// The re-index dialog.
class SearchPart {
 public:
  virtual ~SearchPart() = default;
  // Runs the dialog modally; false when it could not run.
  virtual bool RunSearch() = 0;
};

struct PlayerParts {
  std::unique_ptr<PlaybackPart> playback;
  std::unique_ptr<MenusPart> menus;
  std::unique_ptr<SkinPart> skin;
  std::unique_ptr<SearchPart> search;
};

// The parts of window (each keeps a reference to it; the window outlives them).
std::unique_ptr<PlaybackPart> MakePlaybackPart(CVideoPlayerDlg &window);
std::unique_ptr<MenusPart> MakeMenusPart(CVideoPlayerDlg &window);
std::unique_ptr<SkinPart> MakeSkinPart(CVideoPlayerDlg &window);
std::unique_ptr<SearchPart> MakeSearchPart(CVideoPlayerDlg &window);

}  // namespace recplayer::ui
