// Local recording: the record file writer CMediaFile and the paths of record files and snapshot
// pictures.
//
// A record file (".mp4", a raw frame stream) holds the frames of one window's live stream exactly
// as the station sent them, end to end: each a 28-byte StreamFrameHeader (capture/include/vexohw.h)
// and its payload, video and audio alike. A header blob the connection's open reply carried (at
// most 200 bytes) goes in front of the first frame. No file header, index or trailer: the playback
// library's raw-stream reader opens these files.
//
// Paths, below the drive root ChooseRecordDrive gives (times in local time):
//   record file  <root>DVR_Record/<station>/YYYYMMDD/WW_CCCHYYYYMMDDhhmmss.mp4
//   snapshot     <root>DVR_Record/Image/YYYYMMDD/WWCHYYYYMMDDhhmmss.bmp
// WW = window + 1, CC = the station's channel + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "client/live_record_file.h"
#include "client/record_drives.h"
#include "platform/clock.h"

namespace client {

inline constexpr size_t kHeaderBlobMax = 200;

// The writer of one record file. Not thread-safe: the stream client opens it on the user-interface
// thread, writes on its receive thread and closes it on the user-interface thread, handing it over
// under its own lock; the object is only ever used by one thread at a time.
class CMediaFile {
 public:
  CMediaFile() = default;
  virtual ~CMediaFile();  // Close
  CMediaFile(const CMediaFile &) = delete;
  CMediaFile &operator=(const CMediaFile &) = delete;

  // Closes an open file first; creates or truncates path for reading and writing. 0 when that
  // fails. The file is registered as being recorded (RegisterOpenRecordFile) until Close.
  int Open(const std::string &path);
  // Closes the file, and forgets its path and counts. Nothing when no file is open.
  void Close();
  // -1 when data is null or no file is open. Otherwise writes the header blob first (once per
  // file, when one is set), then data; returns the bytes of data written (fewer when the disk
  // refused some) and adds them to the frame bytes.
  int Write(const uint8_t *data, size_t length);

  // The connection's header blob, set before Open; at most kHeaderBlobMax bytes are kept.
  void SetHeaderBlob(const uint8_t *blob, size_t length);

  bool IsOpen() const { return file_ != nullptr; }
  std::string Path() const { return path_; }
  // Frame bytes written since Open (the header blob not counted).
  uint64_t FrameBytesWritten() const { return frameBytes_; }

 private:
  std::string path_;
  std::FILE *file_ = nullptr;
  uint64_t frameBytes_ = 0;
  uint8_t blob_[kHeaderBlobMax] = {};
  size_t blobLength_ = 0;
  int blobWritten_ = 0;
};

// True when path names a folder.
bool DirectoryExists(const std::string &path);

// The station name as it names its folder: '/' becomes '_', and "", "." and ".." get a leading
// '_', so the path stays inside DVR_Record whatever the address book holds.
std::string StationFolderName(const std::string &stationName);

// Builds the path of a record file for window (0..35) recording channel (0-based) of the station
// at time, creating its folders on the drive ChooseRecordDrive gives. With timeInvalid the date
// and time fields read -1. 0 when there is no drive or a folder cannot be made, else 1.
int MakeRecordPath(RecordDrives &drives, const std::string &stationName, const plat::LocalDateTime &time,
                   bool timeInvalid, std::string &path, int channel, int window);
// The same for a snapshot picture of window at time.
int MakeClientSnapshotPath(RecordDrives &drives, std::string &path, int window, const plat::LocalDateTime &time);

// A stream client's record file over CMediaFile: what the program installs with
// SetRecordFileFactory.
std::unique_ptr<LiveRecordFile> MakeMediaRecordFile();

}  // namespace client
