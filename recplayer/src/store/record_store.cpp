#include "recplayer/record_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "avi_file.h"
#include "frame_header.h"
#include "platform/drives.h"
#include "station/core/record_paths.h"
#include "station/core/record_storage.h"
#include "station/core/station_helpers.h"

namespace recplayer {
namespace {

// A bucket never holds more entries than this; the rest of the hour's rows are left out with a
// log line (a damaged or hostile table must not exhaust the memory).
constexpr int kMaxEntriesPerHour = 65536;

bool HasDotPart(const std::string &path) {
  for (const auto &part : std::filesystem::path(path)) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

// The canonical form of an existing path, empty when it cannot be resolved.
std::string Canonical(const std::string &path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

bool StartsWithFolder(const std::string &path, const std::string &folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool EndsWithAvi(const std::string &path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".avi";
}

}  // namespace

void HourBuckets::ClearHourBuckets() {
  for (HourBucket &bucket : buckets_) bucket.clear();
}

RecordStore::RecordStore() {
  if (!db_.OpenStationDb()) station::LogDebug("record store: %s cannot be opened\n", station::kStationDbFileName);
}

void RecordStore::ScanLogicalDrives() {
  // The station's record drives, so that every file it recorded (and indexed) is found here.
  std::vector<std::string> roots;
  for (const station::RecordDrive &drive : station::ListRecordDrives()) roots.push_back(drive.root);
  ScanLogicalDrives(roots);
}

void RecordStore::ScanLogicalDrives(const std::vector<std::string> &mountPoints) {
  driveCount_ = 0;
  for (const std::string &mountPoint : mountPoints) {
    if (driveCount_ == kDriveTableRows) {
      station::LogDebug("record store: more than %d drives; the rest are not searched\n", kDriveTableRows);
      break;
    }
    plat::DiskSpace space;
    if (mountPoint.empty() || !plat::QueryDiskSpace(mountPoint, space)) continue;
    drives_[static_cast<size_t>(driveCount_++)] = mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
  }
}

bool RecordStore::InsideRecordFolders(const std::string &path) const {
  if (path.empty() || path.size() > kMaxRecordPathBytes || HasDotPart(path)) return false;
  for (int i = 0; i < driveCount_; ++i) {
    const std::string videoFolder = station::RecordKindFolder(drives_[static_cast<size_t>(i)], station::RecordKind::Video);
    if (!StartsWithFolder(path, videoFolder)) continue;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return true;  // nothing there to open
    // Links along the way must not lead out of the record folder, and only a regular file is
    // ever opened (a device or pipe could block the reader).
    const std::string resolved = Canonical(path);
    struct stat target;
    return StartsWithFolder(resolved, Canonical(videoFolder)) && ::stat(resolved.c_str(), &target) == 0 &&
           S_ISREG(target.st_mode);
  }
  return false;
}

int RecordStore::QueryHourRecords(HourBucket &bucket, const OleDateTime &hourStart, int channel, int hour) {
  bucket.clear();
  plat::LocalDateTime t;
  if (!OleToLocal(hourStart, t)) return 0;
  const OleDateTime from = OleFromParts(t.year, t.month, t.day, t.hour, 0, 0);
  const OleDateTime to = OleAddSeconds(from, 3600);
  if (!to.valid) return 0;

  plat::CsLock lock(station::StationDbLock());
  // By start: the time bar's walk and the record list take a bucket as the hour's files in order,
  // and a re-indexed table holds its rows in the order the folders were walked.
  if (!db_.ExecQuery("SELECT * FROM REC_TABLE where CH_NUM=? and REC_TIME>=? and REC_TIME< ? "
                     "ORDER BY REC_TIME, REC_NAME",
                     {channel, OleFormatDbTime(from), OleFormatDbTime(to)})) {
    return 0;
  }
  const int rows = db_.GetRowCount();
  for (int row = 0; row < rows && !db_.Eof(); ++row) {
    if (static_cast<int>(bucket.size()) == kMaxEntriesPerHour) {
      station::LogDebug("record store: channel %d hour %d has more than %d records; the rest are left out\n", channel,
                        hour, kMaxEntriesPerHour);
      break;
    }
    std::string path = db_.GetFieldText("REC_PATH");
    if (InsideRecordFolders(path)) {
      auto entry = std::make_unique<RecordEntry>();
      entry->path = std::move(path);
      entry->channel = channel;
      entry->hour = hour;
      entry->start = OleParseDateTime(db_.GetFieldText("REC_TIME"));
      bucket.push_back(std::move(entry));
    } else {
      station::LogDebug("record store: a record row of channel %d names a file outside the record folders; left out\n",
                        channel);
    }
    if (!db_.NextRow()) break;
  }
  db_.FinalizeQuery();
  return 0;
}

uint32_t MeasureRecordFile(const std::string &path) {
  if (EndsWithAvi(path)) {
    // The time the pictures cover, by their own times: from the first picture to the last and one
    // picture's interval after it. The header's frame rate need not be the rate the pictures came
    // at (a capture that delivers 12.5 pictures a second into a file set to 12 makes 75 s of
    // pictures read as 78 s), and a record that counted as running past its pictures would be
    // opened at a time it has nothing to show.
    vexoplay::CAviFile file;
    if (!file.Open(path) || file.VideoLength() == 0) return 0;
    auto timestampOf = [&file](uint32_t sample, uint32_t &timestamp) {
      uint8_t bytes[vexoplay::kFrameHeaderBytes];
      file.SetVideoPosition(sample);
      vexoplay::FrameHeader header;
      if (!vexoplay::ParseFrameHeader(std::span<const uint8_t>(bytes, file.ReadHeader(bytes)), header)) return false;
      timestamp = header.timestamp;
      return true;
    };
    const uint32_t pictures = file.VideoLength();
    uint32_t first = 0, last = 0;
    if (!timestampOf(0, first) || !timestampOf(pictures - 1, last)) return vexoplay::CAviFile::DurationSeconds(path);
    const uint64_t span = last - first;  // the capture's millisecond tick may wrap in between
    const uint64_t covered = pictures > 1 ? span + span / (pictures - 1) : 0;
    return static_cast<uint32_t>((covered + 500) / 1000);
  }
  // The station records only AVI files; the length of any other file is not measured.
  station::LogDebug("record store: the length of a record file that is not AVI is not measured\n");
  return 0;
}

void RecordStore::FillRecordEndTimes(HourBucket &bucket) {
  for (const std::unique_ptr<RecordEntry> &entry : bucket) {
    const uint32_t seconds = InsideRecordFolders(entry->path) ? MeasureRecordFile(entry->path) : 0;
    entry->end = OleAddSeconds(entry->start, seconds);
    entry->end.valid = true;
  }
}

bool RecordStore::FolderExists(const std::string &path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int RecordStore::DayFolderExists(const std::string &folder, const OleDateTime &day) {
  const std::string name = OleFormatDayName(day);
  struct stat info;
  return !name.empty() && ::lstat((folder + "/" + name).c_str(), &info) == 0 ? 1 : 0;
}

int RecordStore::DayHasRecords(const OleDateTime &day) const {
  for (int i = 0; i < driveCount_; ++i) {
    const std::string videoFolder = station::RecordKindFolder(drives_[static_cast<size_t>(i)], station::RecordKind::Video);
    if (!FolderExists(videoFolder)) continue;
    if (DayFolderExists(videoFolder, day)) return 1;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::string channelFolder =
          station::RecordChannelFolder(drives_[static_cast<size_t>(i)], station::RecordKind::Video, channel);
      if (DayFolderExists(channelFolder, day)) return 1;
    }
  }
  return 0;
}

}  // namespace recplayer
