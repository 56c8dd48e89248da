// The main window's control of local recording: which windows record (the recording-on flag of
// each WindowSlot, kept in "config.dat" so the choice survives a restart), the start and stop
// commands for the selected window and for all windows, and the rotation of every recording to a
// new file at each segment end.
//
// Segment ends fall on multiples of the segment length counted from the start of the hour of the
// segment start: with 5 minutes at :00, :05, :10 ...; with 7 minutes at :07, :14 ... :56, then 7
// minutes after :56 (:03 of the next hour), then :07 again. Times are whole seconds of the
// process clock (platform/clock.h), so tests drive the rotation on a manual clock.
//
// Threads: everything runs on the user-interface thread; the main window calls
// CheckRecordSegmentEnd from its one-second timer. The control starts and stops recordings only
// through RecordingWindowHost, which hands the file over to the stream client's receive thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/client_config.h"
#include "client/record_drives.h"
#include "client/station_store.h"

namespace client {

// What the control asks of the main window and its 36 stream clients. Called on the
// user-interface thread.
class RecordingWindowHost {
 public:
  virtual ~RecordingWindowHost() = default;
  // Stream client `window` closes any record file and records into path (nothing when it is not
  // connected).
  virtual void StartRecord(int window, const std::string &path) = 0;
  // Stream client `window` ends its recording (a short file is deleted, FinishRecording).
  virtual void StopRecord(int window) = 0;
  virtual void ShowMessageBox(const std::string &text, const std::string &caption) = 0;
  // Runs the disk manager dialog modally.
  virtual void RunDiskManager() = 0;
  // true: the stop-all button 1006 is shown and the start-all button 1005 hidden; false: the
  // other way round.
  virtual void ShowRecordingButtons(bool recordingStarted) = 0;
  // The disk caption 1088 shows text.
  virtual void SetDiskCaption(const std::string &text) = 0;
};

class WindowRecordControl {
 public:
  // Everything given must outlive the control.
  WindowRecordControl(ClientSettings &settings, RecordDrives &drives, StationStore &stations, RecordingWindowHost &host);

  // A new segment for every window whose recording-on flag is set and that is assigned to a
  // station of the address book. When no record drive has room: message 491, the failing
  // window's flag cleared in memory, the disk manager, and the windows after it are not started.
  void RestartWindowRecordings();
  // The selected window's commands. Starting keeps the common segment start, so the new file ends
  // with the others.
  void StartWindowRecording(int window);
  void StopWindowRecording(int window);
  void StartAllRecordings();
  void StopAllRecordings();
  // A window just connected: when its recording-on flag is set it records at once, into a file of
  // the current segment (it would otherwise record nothing until the next segment end).
  void WindowConnected(int window);
  // A window's recording stopped because its file could not be written (the drive is full): a
  // new file on a drive with room (freed if need be), else the disk message as at a start.
  void RecordingFailed(int window);
  // Rotates every recording when now (milliseconds since 1970) has reached the segment end.
  // True when it rotated.
  bool CheckRecordSegmentEnd(int64_t nowEpochMs);
  bool CheckRecordSegmentEnd();  // at the process clock's time
  // The disk caption: string 374 and the drive ChooseRecordDrive gives.
  void ShowRecordDisk();
  // The disk caption before (or between) recordings: string 374 and the drive the next recording
  // goes to (NextRecordDrive: nothing is freed for it), or string 353 ("Disk") when no drive has
  // room.
  void ShowDriveInUse();

  // The end of the current segment (seconds since 1970); 0 before the first restart.
  int64_t SegmentEndSeconds() const;
  bool RecordingStarted() const { return recordingStarted_; }

 private:
  // The station name of window's assignment; false when the window is unassigned or its station
  // is not in the address book.
  bool AssignedStation(int window, std::string &name);
  // MakeRecordPath and the start of window's recording; false (after the disk message) when no
  // drive has room.
  bool StartRecording(int window, const plat::LocalDateTime &recordTime);
  static bool ValidWindow(int window) { return window >= 0 && window < kWindowCount; }

  ClientSettings &settings_;
  RecordDrives &drives_;
  StationStore &stations_;
  RecordingWindowHost &host_;
  int64_t segmentStartSeconds_ = 0;
  bool segmentStartValid_ = false;
  bool recordingStarted_ = false;
};

}  // namespace client
