/*
 * Writes recorded frames to files and builds the folder and file names that recordings and
 * snapshots are stored under. CMediaFile writes an optional header blob once before the first
 * frame, counts only frame bytes, and registers each path for as long as it is open.
 * MediaRecordFile exposes it through the LiveRecordFile interface, which MakeMediaRecordFile
 * returns. Paths lie below the chosen record drive in per-day folders, made on demand.
 */
#include "client/record_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/debug_output.h"

namespace client {

CMediaFile::~CMediaFile() { Close(); }

int CMediaFile::Open(const std::string &path) {
  Close();
  std::FILE *file = std::fopen(path.c_str(), "w+b");
  if (!file) return 0;
  file_ = file;
  path_ = path;
  std::fseek(file_, 0, SEEK_END);
  const long size = std::ftell(file_);
  frameBytes_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  std::fseek(file_, 0, SEEK_SET);
  RegisterOpenRecordFile(path_);
  return 1;
}

void CMediaFile::Close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  UnregisterOpenRecordFile(path_);
  path_.clear();
  frameBytes_ = 0;
  // blobLength_ stays, so a file opened again with the same object gets the header again before
  // its first frame.
  blobWritten_ = 0;
}

int CMediaFile::Write(const uint8_t *data, size_t length) {
  // Lengths above INT32_MAX are refused because the count written is returned as an int.
  if (!data || !file_ || length > static_cast<size_t>(INT32_MAX)) return -1;
  if (!blobWritten_ && blobLength_ > 0) {
    if (std::fwrite(blob_, 1, blobLength_, file_) != blobLength_) return -1;
    blobWritten_ = 1;
  }
  const size_t written = std::fwrite(data, 1, length, file_);
  // Only frame bytes count, not the header blob; a partial write still counts what reached the
  // file.
  frameBytes_ += written;
  // A short write (a full disk) fails the call, so the recording does not go on losing frames.
  if (written != length || std::ferror(file_)) return -1;
  return static_cast<int>(written);
}

void CMediaFile::SetHeaderBlob(const uint8_t *blob, size_t length) {
  // A null blob clears the header; a longer one is cut to kHeaderBlobMax bytes.
  blobLength_ = blob ? std::min(length, kHeaderBlobMax) : 0;
  if (blobLength_ > 0) std::memcpy(blob_, blob, blobLength_);
}

namespace {

class MediaRecordFile final : public LiveRecordFile {
 public:
  void SetHeaderBlob(const uint8_t *blob, size_t length) override { file_.SetHeaderBlob(blob, length); }
  int Open(const std::string &path) override { return file_.Open(path); }
  int Write(const uint8_t *data, size_t length) override { return file_.Write(data, length); }
  void Close() override { file_.Close(); }
  uint64_t FrameBytesWritten() const override { return file_.FrameBytesWritten(); }
  std::string Path() const override { return file_.Path(); }

 private:
  CMediaFile file_;
};

}  // namespace

std::unique_ptr<LiveRecordFile> MakeMediaRecordFile() { return std::make_unique<MediaRecordFile>(); }

bool DirectoryExists(const std::string &path) { return station::IsDirectory(path); }

std::string StationFolderName(const std::string &stationName) {
  std::string name = stationName;
  std::replace(name.begin(), name.end(), '/', '_');
  // Slashes become underscores so a name stays one folder level, and names that would mean no
  // folder or a relative one get a leading underscore: "" becomes "_" and ".." becomes "_..".
  if (name.empty() || name == "." || name == "..") name.insert(name.begin(), '_');
  return name;
}

namespace {

// folder exists or is made, else false (logged).
bool Folder(const std::string &folder) {
  if (station::EnsureFolder(folder)) return true;
  plat::DebugOutput("client record: folder " + folder + " cannot be made");
  return false;
}

// "YYYYMMDD" of the fields (-1 fields as the format prints them).
std::string DayName(int year, int month, int day) {
  char text[40];
  // With every field at -1 this prints "-001-1-1".
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

}  // namespace

int MakeRecordPath(RecordDrives &drives, const std::string &stationName, const plat::LocalDateTime &time,
                   bool timeInvalid, std::string &path, int channel, int window) {
  const std::string root = drives.ChooseRecordDrive();
  if (root.empty()) return 0;
  const std::string records = root + kRecordFolder;
  const std::string station = records + "/" + StationFolderName(stationName);
  if (!Folder(records) || !Folder(station)) return 0;
  plat::LocalDateTime t = time;
  // An invalid time puts -1 in every field, so the day folder and file name carry those values in
  // place of a time.
  if (timeInvalid) t.year = t.month = t.day = t.hour = t.minute = t.second = -1;
  const std::string day = station + "/" + DayName(t.year, t.month, t.day);
  if (!Folder(day)) return 0;
  char name[96];
  // Window and channel are shown 1-based with two digits each, so window 0 and channel 2 begin the
  // name "01_03CH", followed by a four-digit year and two-digit month, day, hour, minute and
  // second.
  std::snprintf(name, sizeof name, "%02d_%02dCH%04d%02d%02d%02d%02d%02d.mp4", window + 1, channel + 1, t.year, t.month,
                t.day, t.hour, t.minute, t.second);
  path = day + "/" + name;
  return 1;
}

int MakeClientSnapshotPath(RecordDrives &drives, std::string &path, int window, const plat::LocalDateTime &time) {
  const std::string root = drives.ChooseRecordDrive();
  if (root.empty()) return 0;
  const std::string records = root + kRecordFolder;
  const std::string images = records + "/" + kSnapshotFolder;
  const std::string day = images + "/" + DayName(time.year, time.month, time.day);
  // There is no station folder here and no channel in the name; the three folders are made only
  // after all their names are built.
  if (!Folder(records) || !Folder(images) || !Folder(day)) return 0;
  char name[96];
  std::snprintf(name, sizeof name, "%02dCH%04d%02d%02d%02d%02d%02d.bmp", window + 1, time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  path = day + "/" + name;
  return 1;
}

}  // namespace client
