// The record store: the record player's view of the station's recordings. It holds the table of
// drive roots on which record folders are looked for, the database object over the station's
// "sysCap.db" in the program folder, and fills the hour buckets (the record files of one day by
// channel and hour) from REC_TABLE.
//
// Threads: the store has no lock of its own. QueryHourRecords and FillRecordEndTimes run on the
// time bar's query thread, the re-indexing (record_reindex.h) on its worker; the owner keeps them
// from running at the same time (each uses the database's one current query). StationDb takes
// StationDbLock around every call, so a single statement is always whole. Everything else runs on
// the window thread.
//
// Paths: a REC_TABLE row names a file by its full path. Only a path inside the "DVR_Record/Video"
// folder of a drive of the table ever reaches a bucket or is opened (no "." or ".." part, and no
// symbolic link leading out of that folder); other rows are left out with a log line.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "recplayer/ole_date.h"
#include "station/core/station_db.h"

namespace recplayer {

inline constexpr int kChannelCount = 36;
inline constexpr int kHoursPerDay = 24;
inline constexpr int kDriveTableRows = 36;
// The longest REC_PATH kept (bytes); a longer row is left out rather than cut.
inline constexpr size_t kMaxRecordPathBytes = 255;

// One record file of the loaded day.
struct RecordEntry {
  std::string path;  // REC_PATH: the full path of the record file
  int channel = 0;   // 0-based
  int hour = 0;      // the hour of the bucket, 0 to 23
  OleDateTime start;  // REC_TIME; invalid when it is not a date-time text
  OleDateTime end;    // start plus the file's length; 0.0 and valid until FillRecordEndTimes
};

// The entries of one channel and hour in the order the query returned the rows; owns them.
using HourBucket = std::vector<std::unique_ptr<RecordEntry>>;

// 36 x 24 buckets, channel-major: channel c, hour h is element c x 24 + h.
class HourBuckets {
 public:
  HourBucket &At(int channel, int hour) { return buckets_.at(static_cast<size_t>(channel * kHoursPerDay + hour)); }
  const HourBucket &At(int channel, int hour) const {
    return buckets_.at(static_cast<size_t>(channel * kHoursPerDay + hour));
  }
  // Frees every entry of every bucket.
  void ClearHourBuckets();

 private:
  std::array<HourBucket, kChannelCount * kHoursPerDay> buckets_;
};

class RecordStore {
 public:
  // Opens "sysCap.db" in the program folder at once (creating the station's tables when the file
  // is missing). When it cannot be opened the database stays closed and every query is empty.
  RecordStore();
  RecordStore(const RecordStore &) = delete;
  RecordStore &operator=(const RecordStore &) = delete;

  // Refills the drive table with the station's record drives (station::ListRecordDrives: the
  // mounted block-device drives, then the folders of "recordfolders.txt"), in their order. The
  // second form takes the roots to consider; those whose free space cannot be queried are left out.
  void ScanLogicalDrives();
  void ScanLogicalDrives(const std::vector<std::string> &mountPoints);
  int DriveCount() const { return driveCount_; }
  // Root of drive row i (< DriveCount), ending with '/'.
  const std::string &Drive(int i) const { return drives_.at(static_cast<size_t>(i)); }

  // Empties bucket and loads the rows of channel whose REC_TIME lies in the hour that begins at
  // hourStart. Returns 0.
  int QueryHourRecords(HourBucket &bucket, const OleDateTime &hourStart, int channel, int hour);
  // Sets the end of every entry: start plus the file's length in whole seconds (MeasureRecordFile;
  // 0 for a file that cannot be measured).
  void FillRecordEndTimes(HourBucket &bucket);
  // 1 when a drive of the table holds a day folder for day (only its date counts) directly under
  // "DVR_Record/Video" or under one of its channel folders CH01..CH36; else 0. The database is not
  // consulted.
  int DayHasRecords(const OleDateTime &day) const;

  // True when path names an existing directory.
  static bool FolderExists(const std::string &path);
  // 1 when folder holds an item (file or folder) named by day as "%Y%m%d", else 0.
  static int DayFolderExists(const std::string &folder, const OleDateTime &day);

  // True when path is a regular file (or a path to be) inside the "DVR_Record/Video" folder of a
  // drive of the table, reached without "." or ".." parts or links leading out of it.
  bool InsideRecordFolders(const std::string &path) const;

  station::StationDb &Db() { return db_; }

 private:
  std::array<std::string, kDriveTableRows> drives_;
  int driveCount_ = 0;
  station::StationDb db_;
};

// The length of a record file in whole seconds (nearest): the time its pictures cover by their own
// times, from the first to the last and one picture's interval on, read with the playback
// library's AVI reader (frames divided by the header's rate when their headers cannot be read);
// 0 when it cannot be opened.
uint32_t MeasureRecordFile(const std::string &path);

}  // namespace recplayer
