// What the record player's widgets ask of its main window: load a day, play one record entry,
// make a pane the current one. The main window implements the interface and hands it to the
// calendar and the file list; until it does, they use MissingPlayerWindow(), which logs that the
// window is missing and fails.
//
// Threads: window thread only. The calls come from the widgets' event handlers; the window may do
// the work at once or post it to itself.
#pragma once

#include "recplayer/ole_date.h"

namespace recplayer {

// One record file of the loaded day: entry number `entry` of the hour bucket (channel, hour).
struct RecordRef {
  int channel = 0;  // 0-based
  int hour = 0;     // 0 to 23; -1 when the list's start text did not parse
  int entry = 0;
};

class PlayerWindowLink {
 public:
  virtual ~PlayerWindowLink() = default;
  // The user picked day (its date at 0:00, valid or not) in a calendar: load it. False when the
  // day cannot be loaded.
  virtual bool LoadDay(const OleDateTime &day) = 0;
  // The user chose one record entry of the loaded day: play it in the channel's pane. False when
  // it cannot be played.
  virtual bool PlayEntry(const RecordRef &entry) = 0;
  // Make pane (0 to 35) the current one. False when it cannot be selected.
  virtual bool SelectPane(int pane) = 0;
};

// The stand-in for a main window that is not there: every call logs that it is missing and fails.
PlayerWindowLink &MissingPlayerWindow();

}  // namespace recplayer
