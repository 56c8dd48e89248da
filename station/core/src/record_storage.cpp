/*
 * Lists the record drives (local mount points and folders from a list file), keeps the drive table
 * in the global config up to date, chooses the drive to record on, and builds record and picture
 * paths on it. When overwriting is on and no drive has room, a lazily started worker thread
 * deletes the oldest video, motion or image file across all allowed drives until a drive becomes
 * usable. recordDriveLock_ guards the drive choice and failedDrives_, and StationConfigLock() is
 * taken inside it only while config fields change. openMutex_ guards the set of files being
 * written, which deletion never touches, and workMutex_ guards the request and finish counters.
 */
#include "station/core/record_storage.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

// One byte of szRoot is kept for the terminator; ListRecordDrives drops longer roots rather than
// cutting them.
constexpr size_t kMaxRootLength = sizeof(DriveRow::szRoot) - 1;

// Drive roots are the local mount points followed by the folders named in the record folder list;
// suiteSubfolder_ selects which list file is read.
class LinuxStorage final : public StorageSystem {
 public:
  explicit LinuxStorage(bool suiteSubfolder) : suiteSubfolder_(suiteSubfolder) {}
  std::vector<std::string> DriveRoots() override {
    std::vector<std::string> roots;
    for (std::string point : plat::LocalDriveMountPoints()) {
      // A trailing slash makes the mount points match the list folders, which get one too, so
      // duplicates compare equal.
      if (point.back() != '/') point.push_back('/');
      roots.push_back(std::move(point));
    }
    const std::string list = suiteSubfolder_ ? SuiteSubfolderRecordFolderFile() : plat::ProgramFile(kRecordFoldersFileName);
    for (std::string &folder : ReadRecordFolderList(list)) roots.push_back(std::move(folder));
    return roots;
  }
  bool QuerySpace(const std::string &root, plat::DiskSpace &space) override { return plat::QueryDiskSpace(root, space); }

 private:
  const bool suiteSubfolder_;
};

// Clamped so that a damaged count never indexes past DriveTable.
int RowCount(const GlobalConfig &g) { return std::clamp(g.nDriveCount, 0, kDriveRows); }

std::string RootOf(const DriveRow &row) { return std::string(TextOf(row.szRoot)); }

bool EarlierThan(const struct timespec &a, const struct timespec &b) {
  // Seconds decide first; nanoseconds only break a tie.
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Errors with which the file system reports a damaged file or folder.
bool IsCorruption(int error) { return error == EIO || error == EUCLEAN || error == EBADMSG; }

// Channels are indexes from 0 to kChannelCount - 1; anything else is refused before any path is
// built.
bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

std::vector<std::string> ReadRecordFolderList(const std::string &path) {
  std::vector<std::string> folders;
  // A missing or unreadable file gives an empty list, because the stream simply reads no lines.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    // Surrounding blanks and carriage returns are trimmed: "  /data/rec \r" becomes "/data/rec"
    // and then "/data/rec/". Blank lines and lines whose first visible character is '#' were
    // skipped above.
    std::string folder = line.substr(first, last - first + 1);
    if (folder[0] != '/') continue;  // only absolute paths: the station's working folder is no place to guess
    if (folder.back() != '/') folder.push_back('/');
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::string SuiteSubfolderRecordFolderFile() {
  // The program's own list wins when it exists; otherwise the list in the parent of the program
  // folder is used.
  const std::string own = plat::ProgramFile(kRecordFoldersFileName);
  struct stat st;
  if (::stat(own.c_str(), &st) == 0) return own;
  std::string folder = plat::ProgramFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return own;  // a relative folder with no parent named: only its own list
  // With program folder "/opt/st/bin/" the trailing slash is stripped and this gives "/opt/st/"
  // plus the list name.
  return folder.substr(0, slash + 1) + kRecordFoldersFileName;
}

StorageSystem &SystemStorage() {
  // Never destroyed: the storage worker may still ask for free space while exit() (Qt's, when the
  // display goes away) runs the static destructors.
  static auto *const storage = new LinuxStorage(false);
  return *storage;
}

StorageSystem &SuiteSubfolderStorage() {
  // Never destroyed, for the same reason as SystemStorage.
  static auto *const storage = new LinuxStorage(true);
  return *storage;
}

std::vector<RecordDrive> ListRecordDrives(StorageSystem &system) {
  std::vector<RecordDrive> drives;
  for (const std::string &root : system.DriveRoots()) {
    // At most kDriveRows drives are kept; the roots after that are ignored.
    if (drives.size() == static_cast<size_t>(kDriveRows)) break;
    if (root.empty() || root.size() > kMaxRootLength) {
      LogDebug("[storage] drive root does not fit the drive table: %s \n", root.c_str());
      continue;
    }
    // A root seen twice keeps only its first entry, and a root whose space query fails is left
    // out.
    if (std::any_of(drives.begin(), drives.end(), [&](const RecordDrive &d) { return d.root == root; })) continue;
    RecordDrive drive{root, {}};
    if (system.QuerySpace(root, drive.space)) drives.push_back(std::move(drive));
  }
  return drives;
}

// Only the names are returned, in readdir order with no sorting; a folder that cannot be opened
// gives none.
std::vector<std::string> FolderEntries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const struct dirent *entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool EnsureFolder(const std::string &folder) {
  if (IsDirectory(folder)) return true;
  // mkdir makes one level only, so callers create each parent first. A folder made meanwhile by
  // someone else counts as success, but only if it is a directory.
  return ::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(folder));
}

bool IsDirectory(const std::string &path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat is used so that links are removed rather than followed. keep can spare plain files, and
// subfolders are always descended into. The result reports only the final rmdir, which fails while
// any spared file remains.
bool DeleteFolderTree(const std::string &path, const KeepEntry &keep) {
  for (const std::string &name : FolderEntries(path)) {
    const std::string entry = path + "/" + name;
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      DeleteFolderTree(entry, keep);
    else if (!keep || !keep(st))
      ::unlink(entry.c_str());
  }
  return ::rmdir(path.c_str()) == 0;
}

bool RenameFolder(const std::string &source, const std::string &target) {
  return ::rename(source.c_str(), target.c_str()) == 0;
}

// No thread is started here; the worker starts with the first RequestFreeSpace.
RecordStorage::RecordStorage(StationConfig &config, StorageSystem &system, RecordFileListener *listener)
    : config_(config), system_(system), listener_(listener) {}

RecordStorage::~RecordStorage() {
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    stop_ = true;
    stopping_ = true;
  }
  workChanged_.NotifyAll();
  if (worker_.Joinable()) worker_.Join();
}

// --- drive table ---

void RecordStorage::RefreshDriveTable() {
  // While any HoldDriveTable is outstanding, the table is left as it is.
  if (holds_.load() > 0) return;
  plat::CsLock lock(recordDriveLock_);
  GlobalConfig &g = config_.global;

  std::vector<DriveRow> rows;
  for (const RecordDrive &drive : ListRecordDrives(system_)) {
    DriveRow row{};
    SetText(row.szRoot, drive.root);
    row.qwTotalBytes = drive.space.totalBytes;
    row.qwFreeBytes = drive.space.freeBytes;
    row.bFull = drive.space.freeBytes < g.qwMinFree ? 1 : 0;
    // The use flag is carried over from the old row with the same root; a newly found drive starts
    // not allowed.
    for (int r = 0; r < RowCount(g); ++r)
      if (TextOf(g.DriveTable[r].szRoot) == drive.root) row.bUse = g.DriveTable[r].bUse != 0 ? 1 : 0;
    rows.push_back(row);
  }

  const int oldCount = RowCount(g);
  // The current drive is remembered by root so that nRecordDrive can follow it to its new row. If
  // that root is gone, nRecordDrive keeps its old number.
  const std::string current = g.nRecordDrive >= 0 && g.nRecordDrive < oldCount ? RootOf(g.DriveTable[g.nRecordDrive]) : "";

  plat::CsLock configLock(StationConfigLock());
  // Rows past the new list are cleared, so stale roots cannot be chosen.
  for (int r = 0; r < kDriveRows; ++r) g.DriveTable[r] = r < static_cast<int>(rows.size()) ? rows[r] : DriveRow{};
  g.nDriveCount = static_cast<int32_t>(rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    if (!current.empty() && TextOf(rows[r].szRoot) == current) g.nRecordDrive = static_cast<int32_t>(r);
}

void RecordStorage::UpdateDriveFreeSpace() {
  plat::CsLock lock(recordDriveLock_);
  GlobalConfig &g = config_.global;
  std::vector<std::pair<int, plat::DiskSpace>> answers;
  // All queries run before the config lock is taken; a row whose query fails keeps its old
  // figures.
  for (int r = 0; r < RowCount(g); ++r) {
    plat::DiskSpace space;
    if (system_.QuerySpace(RootOf(g.DriveTable[r]), space)) answers.emplace_back(r, space);
  }
  plat::CsLock configLock(StationConfigLock());
  for (const auto &[r, space] : answers) {
    DriveRow &row = g.DriveTable[r];
    row.qwTotalBytes = space.totalBytes;
    row.qwFreeBytes = space.freeBytes;
    bool failed = false;
    const std::string root = RootOf(row);
    for (auto it = failedDrives_.begin(); it != failedDrives_.end(); ++it) {
      if (it->first != root) continue;
      // A drive whose writes failed stays full until its free bytes grow past the figure recorded
      // at the failure. With 1000 bytes recorded, a reading of 1000 keeps it full, while a reading
      // of 1500 erases the entry so only qwMinFree decides.
      failed = space.freeBytes <= it->second;
      if (!failed) failedDrives_.erase(it);
      break;
    }
    row.bFull = space.freeBytes < g.qwMinFree || failed ? 1 : 0;
  }
}

void RecordStorage::ReportWriteFailure(const std::string &path) {
  {
    plat::CsLock lock(recordDriveLock_);
    GlobalConfig &g = config_.global;
    std::string root;  // the longest root the path lies under: drives are mounted inside others
    for (int r = 0; r < RowCount(g); ++r) {
      const std::string candidate = RootOf(g.DriveTable[r]);
      // With roots "/" and "/media/d/" and a path under "/media/d/", the longer root is taken.
      if (!candidate.empty() && candidate.size() > root.size() && path.compare(0, candidate.size(), candidate) == 0)
        root = candidate;
    }
    if (!root.empty()) {
      plat::DiskSpace space;
      // A failed query records 0, so any later free space above 0 clears the mark.
      const uint64_t freeBytes = system_.QuerySpace(root, space) ? space.freeBytes : 0;
      bool known = false;
      for (auto &failed : failedDrives_)
        if (failed.first == root) failed.second = freeBytes, known = true;
      if (!known) failedDrives_.emplace_back(root, freeBytes);
      LogDebug("[storage] a record file on %s could not be written: the drive counts as full \n", root.c_str());
    }
  }
  // Called after recordDriveLock_ is released and without waiting, so the writer is not blocked.
  if (config_.global.bOverwrite != 0) RequestFreeSpace(false);
}

std::string RecordStorage::ChooseRecordDrive() {
  plat::CsLock lock(recordDriveLock_);
  return ChooseLocked();
}

// The current row while it is allowed and not full. A full current row hands over to the first
// other allowed row with room. A current row that is not allowed (or lies beyond the table) moves
// the choice on by one row and then takes the first allowed row with room, the row just reached
// included.
std::string RecordStorage::ChooseLocked() {
  // Callers hold recordDriveLock_. Free space is refreshed first so that bFull reflects the drives
  // as they are now.
  UpdateDriveFreeSpace();
  GlobalConfig &g = config_.global;
  const int count = RowCount(g);
  // A row is usable when it is allowed, not full, and has a root.
  auto usable = [&](int r) { return g.DriveTable[r].bUse != 0 && g.DriveTable[r].bFull == 0 && g.DriveTable[r].szRoot[0] != 0; };
  auto makeCurrent = [&](int r) {
    plat::CsLock configLock(StationConfigLock());
    g.nRecordDrive = r;
  };

  const int current = g.nRecordDrive;
  if (current >= 0 && current < count && g.DriveTable[current].bUse != 0) {
    if (usable(current)) return RootOf(g.DriveTable[current]);
    for (int r = 0; r < count; ++r) {
      if (r != current && usable(r)) {
        makeCurrent(r);
        return RootOf(g.DriveTable[r]);
      }
    }
    LogDebug("[%s][%d]No Free space to write \n", "Save_file", 168);
    plat::Sleep(1);
    return {};
  }

  // With 3 rows, current 0 moves to 1, current 2 or -1 wraps to 0. The loop below then takes the
  // first usable row from row 0; if none is usable, nRecordDrive stays at next.
  const int next = current >= 0 && current + 1 < count ? current + 1 : 0;
  makeCurrent(next);
  for (int r = 0; r < count; ++r) {
    if (usable(r)) {
      makeCurrent(r);
      return RootOf(g.DriveTable[r]);
    }
  }
  LogDebug("[%s][%d]No Free space to write \n", "Save_file", 194);
  return {};
}

std::string RecordStorage::GetRecordDrive(StorageWait wait) {
  {
    plat::CsLock lock(recordDriveLock_);
    std::string root = ChooseLocked();
    // An empty result with overwriting off is final: nothing will be deleted to make room.
    if (!root.empty() || config_.global.bOverwrite == 0) return root;
  }
  // recordDriveLock_ is released before this, because the worker needs it to choose and delete.
  RequestFreeSpace(wait == StorageWait::Wait);
  if (wait == StorageWait::NoWait) return {};
  plat::CsLock lock(recordDriveLock_);
  // After waiting for the worker, the choice is made once more, and it may still be empty.
  return ChooseLocked();
}

// The holds are counted, so they can nest, and each hold needs its own release.
void RecordStorage::HoldDriveTable() { holds_.fetch_add(1); }
void RecordStorage::ReleaseDriveTable() { holds_.fetch_sub(1); }

// --- deletion ---

void RecordStorage::AddOpenFile(const std::string &path) {
  // Stored as path text; DeleteOldest compares files by device and inode, so another spelling of
  // the same path is still protected.
  std::lock_guard<std::mutex> lock(openMutex_);
  openFiles_.insert(path);
}

void RecordStorage::RemoveOpenFile(const std::string &path) {
  std::lock_guard<std::mutex> lock(openMutex_);
  openFiles_.erase(path);
}

// The allowed roots are copied under the lock so that the long folder search runs without it.
std::vector<RecordStorage::DriveRef> RecordStorage::AllowedDrives() {
  plat::CsLock lock(recordDriveLock_);
  const GlobalConfig &g = config_.global;
  std::vector<DriveRef> drives;
  for (int r = 0; r < RowCount(g); ++r)
    if (g.DriveTable[r].bUse != 0 && g.DriveTable[r].szRoot[0] != 0) drives.push_back({r, RootOf(g.DriveTable[r])});
  return drives;
}

// The caller holds openMutex_. A registered path that does not exist yet has no identity and is
// left out.
std::set<RecordStorage::FileId> RecordStorage::OpenFileIdsLocked() const {
  std::set<FileId> ids;
  for (const std::string &path : openFiles_) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ids.insert({st.st_dev, st.st_ino});
  }
  return ids;
}

bool RecordStorage::DeleteOldestRecordFile() {
  bool freed = false;
  // Whether space was actually freed is dropped here; only whether a file was deleted is returned.
  return DeleteOldest(freed);
}

bool RecordStorage::DeleteOldest(bool &freed) {
  std::lock_guard<std::mutex> pass(passMutex_);  // two passes at once would pick the same file
  freed = false;
  struct Candidate {
    std::string path, dayFolder, root;
    struct timespec time {};
    FileId id{};
  } oldest;

  // The files being written, by identity: the same file may be reached by another path text.
  const std::set<FileId> openIds = [&] {
    std::lock_guard<std::mutex> lock(openMutex_);
    return OpenFileIdsLocked();
  }();

  // The alarm pictures and snapshots fill the drive as the record files do: their folders are
  // searched too, so that the oldest file of any of them goes first.
  constexpr RecordKind kKinds[] = {RecordKind::Video, RecordKind::Motion, RecordKind::Image};
  for (const DriveRef &drive : AllowedDrives()) {
    for (RecordKind kind : kKinds) {
      if (!IsDirectory(RecordKindFolder(drive.root, kind))) continue;
      for (int channel = 0; channel < kChannelCount; ++channel) {
        const std::string channelFolder = RecordChannelFolder(drive.root, kind, channel);
        for (const std::string &dayName : FolderEntries(channelFolder)) {
          // Day folders renamed after a corruption error are never searched again.
          if (dayName.find(kSkipSuffix) != std::string::npos) continue;
          const std::string dayFolder = channelFolder + "/" + dayName;
          struct stat dayStat;
          // lstat skips links, so a linked day folder is never searched or deleted through.
          if (::lstat(dayFolder.c_str(), &dayStat) != 0 || !S_ISDIR(dayStat.st_mode)) continue;

          const std::vector<std::string> entries = FolderEntries(dayFolder);
          // An empty day folder is removed on the way, and the search continues.
          if (entries.empty()) {
            DeleteFolderTree(dayFolder);
            continue;
          }
          for (const std::string &name : entries) {
            const std::string path = dayFolder + "/" + name;
            struct stat st;
            // Only regular files that are not being written are candidates. The oldest
            // modification time wins, and a tie keeps the first file found.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || openIds.count({st.st_dev, st.st_ino}) != 0) continue;
            if (oldest.path.empty() || EarlierThan(st.st_mtim, oldest.time))
              oldest = {path, dayFolder, drive.root, st.st_mtim, {st.st_dev, st.st_ino}};
          }
        }
      }
    }
  }
  if (oldest.path.empty()) return false;

  plat::DiskSpace before, after;
  // Space is measured before the unlink so that the effect of the deletion can be checked below.
  const bool measured = system_.QuerySpace(oldest.root, before);
  int result, error = 0;
  {
    // Held across the unlink, so that a file registered meanwhile is never deleted.
    std::lock_guard<std::mutex> lock(openMutex_);
    // Checked again under openMutex_, since a writer may have opened this file during the search.
    if (OpenFileIdsLocked().count(oldest.id) != 0) return false;
    result = ::unlink(oldest.path.c_str());
    if (result != 0) error = errno;
  }
  if (result != 0) {
    LogDebug("Delete OLD file =%s ret = %d error =%d  m_CurrDel_Dir_Name =%s \n", oldest.path.c_str(), 0, error,
             oldest.dayFolder.c_str());
    // On a corruption error the whole day folder is renamed with kSkipSuffix so later passes pass
    // over it. The false result ends the current series of passes.
    if (IsCorruption(error)) RenameFolder(oldest.dayFolder, oldest.dayFolder + kSkipSuffix);
    return false;
  }
  // Called after the unlink, with no lock held.
  if (listener_) listener_->RecordFileDeleted(oldest.path);
  // Both measurements must succeed and show more free bytes; otherwise the deletion counts as
  // freeing nothing.
  freed = measured && system_.QuerySpace(oldest.root, after) && after.freeBytes > before.freeBytes;
  if (freed) {
    // A drive whose writes failed has room again once a file of it is gone.
    plat::CsLock lock(recordDriveLock_);
    for (auto it = failedDrives_.begin(); it != failedDrives_.end(); ++it) {
      if (it->first != oldest.root) continue;
      failedDrives_.erase(it);
      break;
    }
  }
  return true;
}

// --- worker ---

void RecordStorage::RequestFreeSpace(bool wait) {
  std::unique_lock<std::mutex> lock(workMutex_);
  if (stop_) return;
  // If the thread cannot start, workerStarted_ stays false so the next request tries again, and a
  // waiting caller returns at once.
  if (!workerStarted_) {
    if (!worker_.Start("rec storage", [this] { WorkerLoop(); })) {
      LogDebug("[storage] the worker thread cannot be started; no space is freed \n");
      return;
    }
    workerStarted_ = true;
  }
  // Each request gets a ticket number. A waiter wakes once the worker has finished a pass that
  // began after this ticket was issued, or when stopping.
  const uint64_t ticket = ++requested_;
  workChanged_.NotifyAll();
  if (wait) workChanged_.Wait(lock, [&] { return finished_ >= ticket || stop_; });
}

void RecordStorage::WorkerLoop() {
  std::unique_lock<std::mutex> lock(workMutex_);
  for (;;) {
    workChanged_.Wait(lock, [&] { return stop_ || requested_ > finished_; });
    if (stop_) break;
    // The count is taken before the pass, so requests that arrive during it are answered only by
    // the next pass. If the worker takes 3 and request 4 arrives meanwhile, finished_ becomes 3
    // and the loop runs again.
    const uint64_t answered = requested_;
    // Unlocked while deleting, so that new requests and the destructor can take workMutex_.
    lock.unlock();
    FreeSpacePasses();
    lock.lock();
    finished_ = answered;
    workChanged_.NotifyAll();
  }
}

// Deletes the oldest file, one per pass, until a drive is usable, overwriting is switched off,
// nothing is left to delete, or a deletion freed no space.
void RecordStorage::FreeSpacePasses() {
  // stopping_ is atomic, so it is read here without workMutex_.
  while (!stopping_.load()) {
    {
      plat::CsLock lock(recordDriveLock_);
      if (config_.global.bOverwrite == 0 || !ChooseLocked().empty()) return;
    }
    bool freed = false;
    // The loop ends when nothing could be deleted or a deletion freed no space, so it cannot spin
    // without progress.
    if (!DeleteOldest(freed)) return;
    if (!freed) {
      LogDebug("[storage] deleting the oldest record file freed no space; stopping \n");
      return;
    }
  }
}

// --- paths ---

bool RecordStorage::Get_Save_filename(const plat::LocalDateTime &t, std::string &path, int channel, StorageWait wait) {
  if (!ValidChannel(channel)) return false;
  // The drive is chosen before RecordPathLock: a caller waiting for space must not hold up the
  // other channels' path requests.
  const std::string root = GetRecordDrive(wait);
  if (root.empty()) return false;

  plat::CsLock lock(recordPathLock_);
  // Each level is created in turn, because EnsureFolder makes only one level.
  for (const std::string &folder : {RecordRootFolder(root), RecordKindFolder(root, RecordKind::Video),
                                    RecordChannelFolder(root, RecordKind::Video, channel)})
    if (!EnsureFolder(folder)) return false;
  const std::string day = RecordDayFolder(root, RecordKind::Video, channel, t);
  // Only the day folder's absence is logged; the parent folders were created above without a
  // message.
  if (!IsDirectory(day)) {
    LogDebug("[3]Don't find %s start to create directory \n", day.c_str());
    if (!EnsureFolder(day)) {
      LogDebug("[%s][%d]CreateDirectory fail \n", "Save_file", 647);
      return false;
    }
  }
  // The path is set only on success; on every false return it is left untouched.
  path = day + "/" + RecordFileName(channel, t);
  return true;
}

bool RecordStorage::MakePicturePath(RecordKind kind, std::string &path, int channel, int picture, time_t t,
                                    StorageWait wait) {
  if (!ValidChannel(channel)) return false;
  const std::string root = GetRecordDrive(wait);
  if (root.empty()) return false;
  // t is in seconds, and LocalTimeOf takes milliseconds. This path is built without
  // recordPathLock_.
  const plat::LocalDateTime local = plat::LocalTimeOf(static_cast<int64_t>(t) * 1000);
  for (const std::string &folder : {RecordRootFolder(root), RecordKindFolder(root, kind), RecordChannelFolder(root, kind, channel),
                                    RecordDayFolder(root, kind, channel, local)})
    if (!EnsureFolder(folder)) return false;
  // Every kind other than Motion gets a snapshot name, which leaves picture unused.
  const std::string name = kind == RecordKind::Motion ? MotionImageName(channel, local, picture) : SnapshotName(channel, local);
  path = RecordDayFolder(root, kind, channel, local) + "/" + name;
  return true;
}

bool RecordStorage::MakeMotionImagePath(std::string &path, int channel, int picture, time_t t, StorageWait wait) {
  return MakePicturePath(RecordKind::Motion, path, channel, picture, t, wait);
}

bool RecordStorage::MakeSnapshotPath(std::string &path, int channel, time_t t, StorageWait wait) {
  // The picture number 0 is passed but not used by the snapshot name.
  return MakePicturePath(RecordKind::Image, path, channel, 0, t, wait);
}

}  // namespace station
