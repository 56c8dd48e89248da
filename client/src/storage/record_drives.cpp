#include "client/record_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "platform/debug_output.h"
#include "station/core/fixed_text.h"

namespace client {
namespace {

std::mutex &OpenFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string> &OpenFiles() {
  static std::set<std::string> files;
  return files;
}

// Device and inode of every registered file that exists, so another spelling of a path is
// matched too.
std::set<std::pair<dev_t, ino_t>> OpenFileIds() {
  std::set<std::pair<dev_t, ino_t>> ids;
  std::lock_guard<std::mutex> lock(OpenFilesMutex());
  for (const std::string &path : OpenFiles()) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ids.insert({st.st_dev, st.st_ino});
  }
  return ids;
}

// A day folder's name: exactly eight decimal digits (YYYYMMDD).
bool IsDayName(const std::string &name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SortedEntries(const std::string &folder) {
  std::vector<std::string> names = station::FolderEntries(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// A folder itself, never a symbolic link to one: freeing must not reach outside the record tree.
bool IsRealFolder(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The day folders freeing may remove on a drive: <root>DVR_Record/<folder>/<YYYYMMDD>, none of
// them (nor their parent) a link. Number and path each, in name order.
std::vector<std::pair<long long, std::string>> DayFolders(const std::string &root) {
  std::vector<std::pair<long long, std::string>> days;
  const std::string records = root + kRecordFolder;
  if (!IsRealFolder(records)) return days;
  for (const std::string &parent : SortedEntries(records)) {
    const std::string parentPath = records + "/" + parent;
    if (!IsRealFolder(parentPath)) continue;
    for (const std::string &day : SortedEntries(parentPath)) {
      const std::string dayPath = parentPath + "/" + day;
      if (IsDayName(day) && IsRealFolder(dayPath)) days.emplace_back(std::stoll(day), dayPath);
    }
  }
  return days;
}

// Bytes deleting folder would free: its regular files, links not followed, open ones left out.
uint64_t DeletableBytes(const std::string &folder, const std::set<std::pair<dev_t, ino_t>> &open) {
  uint64_t bytes = 0;
  for (const std::string &name : station::FolderEntries(folder)) {
    const std::string entry = folder + "/" + name;
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) bytes += DeletableBytes(entry, open);
    else if (S_ISREG(st.st_mode) && open.count({st.st_dev, st.st_ino}) == 0) bytes += static_cast<uint64_t>(st.st_size);
  }
  return bytes;
}

}  // namespace

void RegisterOpenRecordFile(const std::string &path) {
  std::lock_guard<std::mutex> lock(OpenFilesMutex());
  OpenFiles().insert(path);
}

void UnregisterOpenRecordFile(const std::string &path) {
  std::lock_guard<std::mutex> lock(OpenFilesMutex());
  OpenFiles().erase(path);
}

bool DeleteRecordFolderTree(const std::string &folder) {
  if (!IsRealFolder(folder)) return false;  // a link is never followed into its target
  const auto open = OpenFileIds();
  return station::DeleteFolderTree(folder, [&open](const struct stat &st) { return open.count({st.st_dev, st.st_ino}) != 0; });
}

RecordDrives::RecordDrives(ClientGlobalConfig &global, station::StorageSystem &system) : global_(global), system_(system) {}

void RecordDrives::EnumerateDrives() {
  global_.nDriveCount = 0;
  for (const station::RecordDrive &drive : station::ListRecordDrives(system_)) {
    if (drive.root == kSystemDriveRoot) continue;
    DriveRow &row = global_.DriveTable[global_.nDriveCount++];
    row = DriveRow{};
    station::SetText(row.szRoot, drive.root);
    row.qwTotalBytes = drive.space.totalBytes;
    row.qwFreeBytes = drive.space.freeBytes;
    row.bUse = 1;
    row.bFull = drive.space.freeBytes < global_.qwReserveBytes ? 1 : 0;
  }
}

void RecordDrives::RefreshDriveSpace() {
  for (int i = 0; i < global_.nDriveCount; ++i) {
    DriveRow &row = global_.DriveTable[i];
    plat::DiskSpace space;
    if (!system_.QuerySpace(std::string(station::TextOf(row.szRoot)), space)) continue;
    row.qwTotalBytes = space.totalBytes;
    row.qwFreeBytes = space.freeBytes;
    row.bFull = space.freeBytes < global_.qwReserveBytes ? 1 : 0;
  }
}

std::string RecordDrives::NextRecordDrive() {
  RefreshDriveSpace();
  const int count = global_.nDriveCount;
  auto usable = [this](int i) { return global_.DriveTable[i].bUse == 1 && global_.DriveTable[i].bFull == 0; };
  // The first usable drive from index `from` on, wrapping round, skipping `skip`.
  auto firstUsable = [&](int from, int skip) -> std::string {
    for (int n = 0; n < count; ++n) {
      const int i = (from + n) % count;
      if (i == skip || !usable(i)) continue;
      global_.nRecordDrive = i;
      return std::string(station::TextOf(global_.DriveTable[i].szRoot));
    }
    return {};
  };

  const int current = global_.nRecordDrive;
  if (current >= 0 && current < count && global_.DriveTable[current].bUse == 1) {
    if (global_.DriveTable[current].bFull == 0) return std::string(station::TextOf(global_.DriveTable[current].szRoot));
    return firstUsable(0, current);
  }
  // A drive the user no longer allows: the choice moves on to the following usable drive.
  global_.nRecordDrive = current >= 0 && current + 1 < count ? current + 1 : 0;
  return firstUsable(global_.nRecordDrive, -1);
}

std::string RecordDrives::ChooseRecordDrive() {
  std::string root = NextRecordDrive();
  while (root.empty()) {
    const std::string folder = OldestDayFolder(true);
    if (folder.empty()) {
      plat::DebugOutput("client drives: deleting recordings cannot bring any drive to its reserve");
      return {};
    }
    const bool removed = DeleteRecordFolderTree(folder);
    root = NextRecordDrive();
    if (!removed) {
      // The folder is still there (a recording in progress or an undeletable file): it would be
      // chosen again and again, so this is as far as freeing goes.
      plat::DebugOutput("client drives: " + folder + " could not be removed whole");
      break;
    }
  }
  return root;
}

std::string RecordDrives::FindOldestDayFolder() { return OldestDayFolder(false); }

bool RecordDrives::FreeingCanReachReserve(const DriveRow &row) {
  plat::DiskSpace space;
  const std::string root(station::TextOf(row.szRoot));
  if (!system_.QuerySpace(root, space) || space.totalBytes < global_.qwReserveBytes) return false;
  if (space.freeBytes >= global_.qwReserveBytes) return true;
  const auto open = OpenFileIds();
  uint64_t deletable = 0;
  for (const auto &day : DayFolders(root)) deletable += DeletableBytes(day.second, open);
  return space.freeBytes + deletable >= global_.qwReserveBytes;
}

std::string RecordDrives::OldestDayFolder(bool onlyWhereFreeingHelps) {
  std::string oldest;
  long long oldestValue = 0;
  for (int i = 0; i < global_.nDriveCount; ++i) {
    const DriveRow &row = global_.DriveTable[i];
    if (row.bUse != 1) continue;
    // A drive whose recordings together cannot free the reserve (the reserve above its size, or
    // other data filling it) keeps them: deleting them would lose them for nothing.
    if (onlyWhereFreeingHelps && !FreeingCanReachReserve(row)) continue;
    for (const auto &[value, path] : DayFolders(std::string(station::TextOf(row.szRoot)))) {
      if (oldest.empty() || value < oldestValue) {
        oldest = path;
        oldestValue = value;
      }
    }
  }
  return oldest;
}

uint64_t RecordDrives::LargestDriveBytes() {
  RefreshDriveSpace();
  uint64_t largest = 0;
  for (int i = 0; i < global_.nDriveCount; ++i) largest = std::max(largest, global_.DriveTable[i].qwTotalBytes);
  return largest;
}

}  // namespace client
