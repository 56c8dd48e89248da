// What the main window needs of the client's other parts that are built elsewhere: the client's
// settings file and log (storage), the window recordings and their segment rotation, the settings
// and disk-manager dialogs, the record player and the help file. The main window calls them only
// through this interface. MissingClientServices is the stand-in until those parts plug in: every
// step logs that it is missing and fails (no assignment, nothing recorded, no dialog), and the
// settings it cannot read are the defaults a missing settings file gives.
//
// Threads: user-interface thread only.
#pragma once

#include <set>
#include <string>

#include "platform/clock.h"

namespace client::app {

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
  // Window recordings and their segments.
  virtual bool RestartWindowRecordings() = 0;
  virtual void CheckRecordSegmentEnd(const plat::LocalDateTime &now) = 0;
  virtual bool StartAllRecordings() = 0;
  virtual bool StopAllRecordings() = 0;
  virtual bool StartWindowRecording(int window) = 0;
  virtual bool StopWindowRecording(int window) = 0;
  // Dialogs and programs; false when nothing was shown or started.
  virtual void RunDiskManager() = 0;
  virtual bool OpenSettings() = 0;
  virtual bool StartRecordPlayer() = 0;
  virtual bool OpenHelp() = 0;
  virtual bool CaptureSnapshot(int window) = 0;
};

class MissingClientServices final : public ClientServices {
 public:
  bool LoadClientConfig() override;
  WindowAssignment Assignment(int window) override;
  bool StartUnlocked() override { return true; }
  int LoopIntervalSeconds() override { return 5; }
  bool ShowDiskManagerAtStart() override { return false; }
  bool AppendClientLog(const std::string &text) override;
  bool RestartWindowRecordings() override;
  void CheckRecordSegmentEnd(const plat::LocalDateTime &now) override;
  bool StartAllRecordings() override;
  bool StopAllRecordings() override;
  bool StartWindowRecording(int window) override;
  bool StopWindowRecording(int window) override;
  void RunDiskManager() override;
  bool OpenSettings() override;
  bool StartRecordPlayer() override;
  bool OpenHelp() override;
  bool CaptureSnapshot(int window) override;

 private:
  bool Missing(const char *step);
  std::set<std::string> said_;
};

}  // namespace client::app
