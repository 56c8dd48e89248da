// What the main window asks of the record player's parts that are built on it: synchronized
// playback, the snapshot, sound and menu commands, the skin layout and the re-index dialog. The window holds one object of each; MissingParts() gives
// stand-ins for the parts not built yet: each call logs once that the part is missing and fails.
//
// Threads: every call comes from the UI thread, except ReverseStepTick (the process clock's timer
// thread) and the decode callback (a player thread of the playback library).
#pragma once

#include <memory>
#include <string>

#include "player_messages.h"
#include "recplayer/ole_date.h"
#include "vexoplayer.h"

namespace recplayer::ui {

// A line to the debug output (printf format).
void LogPlayer(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "nivoplayer: <what> <name> is missing" once per (what, name) for the process. Any thread.
void LogMissingOnce(const char *what, const char *name);

// Synchronized multi-pane playback: the playback buttons, the day's close, the entries posted by
// the lists, the end of a pane's file, seeks, the one-second and the reverse-step timers.
class PlaybackPart {
 public:
  virtual ~PlaybackPart() = default;
  // A button of the playback row (Play, Close, Slow, Back, Pause, Frame step, Fast, Open file,
  // Play all, Stop all); false when not handled.
  virtual bool Command(int controlId) = 0;
  // The Close command (also run by every day load).
  virtual bool CloseDay() = 0;
  virtual bool PlayEntry(const RecordRef &ref) = 0;
  virtual bool FileEnd(int port) = 0;
  virtual bool RestartAtCursor() = 0;
  virtual bool SeekPercent(int percent) = 0;
  virtual bool SecondTick() = 0;
  // On the process clock's timer thread, every 500 ms.
  virtual bool ReverseStepTick() = 0;
  virtual bool RestartActivePanes() = 0;
  // The speed text of a pane for the status caption; empty when there is none.
  virtual std::string SpeedText(int pane) = 0;
};

// Snapshots, sound and the menus of the window.
class MenusPart {
 public:
  virtual ~MenusPart() = default;
  // Audio ON / OFF, Snapshot and the other buttons of this part; false when not handled.
  virtual bool Command(int controlId) = 0;
  virtual bool PaneMenu(int pane) = 0;
  virtual bool ListMenu() = 0;
  virtual bool SnapshotReady(int pane) = 0;
  virtual bool VolumeMoved(int position) = 0;
  // The decode callback the window installs on every opened port (null: none).
  virtual PlayDecodeCallback DecodeCallback() = 0;
};

// The skin: placing every control for the screen and the list mode, the bitmaps of the buttons
// and panels. The window itself makes every control (with an empty rectangle), fills the record
// list's columns and the channel filter, gives the time bar its owner and colour, and sets the
// video area's margins and both pane grids; the skin places and decorates.
class SkinPart {
 public:
  virtual ~SkinPart() = default;
  // Once at start, before the margins are set: what the skin makes once (brushes, fonts, the
  // time bar's and the calendar's places).
  virtual bool CreatePlayerControls() = 0;
  // The layout of a list mode (0 file list, 1 time list) for the window's screenWidth and
  // screenHeight: at start after the grids are computed, and on every mode change before the
  // panes are laid out again.
  virtual bool LayoutForMode(int listMode) = 0;
  virtual bool SetSliderPos(int percent) = 0;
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

// A stand-in for every part.
PlayerParts MissingParts();

}  // namespace recplayer::ui
