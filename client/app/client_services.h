// What the main window needs of the client's other parts: the client's settings file and log
// (storage), the window recordings and their segment rotation, the settings and disk-manager
// dialogs, the record player, the help file and the snapshot's file. The main window calls them only
// through this interface; ClientParts (client_parts.h) implements it over the storage side.
//
// Threads: user-interface thread only.
#pragma once

#include <string>

#include "platform/clock.h"

namespace client::app {

// The client's user guide, relative to the program folder (the station's guides lie beside it).
inline constexpr const char *kClientHelpFile = "help/farview.html";

// A video window's station (index into the address book) and the station's channel; -1 in either
// means the window is unassigned.
struct WindowAssignment {
  int station = -1;
  int channel = -1;
};

class ClientServices {
 public:
  virtual ~ClientServices() = default;
  // Settings ("config.dat" of the client): false when they could not be read (defaults in force).
  virtual bool LoadClientConfig() = 0;
  virtual WindowAssignment Assignment(int window) = 0;
  virtual bool StartUnlocked() = 0;
  virtual int LoopIntervalSeconds() = 0;
  virtual bool ShowDiskManagerAtStart() = 0;
  // The client's log table; false when the line was not written.
  virtual bool AppendClientLog(const std::string &text) = 0;
  // Window recordings and their segments. At start: the recordings of the windows flagged to
  // record, then the disk caption shows the drive in use.
  virtual bool RestartWindowRecordings() = 0;
  // Every second: the segment end, and recordings whose file could not be written.
  virtual void CheckRecordSegmentEnd(const plat::LocalDateTime &now) = 0;
  // A window's stream just connected: its recording starts when its recording-on flag is set.
  virtual void WindowConnected(int window) = 0;
  virtual bool StartAllRecordings() = 0;
  virtual bool StopAllRecordings() = 0;
  virtual bool StartWindowRecording(int window) = 0;
  virtual bool StopWindowRecording(int window) = 0;
  // Dialogs and programs; false when nothing was shown or started.
  virtual void RunDiskManager() = 0;
  virtual bool OpenSettings() = 0;
  virtual bool StartRecordPlayer() = 0;
  // The client's user guide (kClientHelpFile in the program folder) in the desktop's browser.
  virtual bool OpenHelp() = 0;
  // The file of a snapshot of window taken at time, its folders made on the record drive; false
  // when there is no record drive with room or a folder cannot be made.
  virtual bool MakeSnapshotPath(int window, const plat::LocalDateTime &time, std::string &path) = 0;
};

}  // namespace client::app
