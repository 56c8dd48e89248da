// Record storage: the drive table of GlobalConfig, the choice of the record drive, the deletion of
// the oldest record file or picture when the drives are full and overwriting is on, and the paths (with their
// folders) of record files, motion pictures and snapshots.
//
// A drive is a mounted file system on a real block device (plat::LocalDriveMountPoints) or a
// folder listed in "recordfolders.txt" in the program folder; its root text in the drive table is
// its path with a trailing '/'. Roots that do not fit the 32-byte root field get no row.
//
// Threads and locks:
// - Paths are made on the UI thread, on the capture library's threads (segment rotation), and by
//   the alarm worker. Get_Save_filename takes RecordPathLock, then RecordDriveLock; the drive
//   choice takes RecordDriveLock; rows of the drive table are written under StationConfigLock as
//   well, so that a save never stores a half-written row. Never call into the storage while
//   holding StationConfigLock.
// - Old files are deleted only on the storage's own worker thread ("rec storage"), never on the
//   caller's: walking the record folders and unlinking large files would stall a capture thread.
//   A caller that finds no usable drive with overwriting on wakes the worker; with
//   StorageWait::Wait it then waits for the worker's passes and chooses again, with
//   StorageWait::NoWait (what the capture threads pass) it returns at once with no drive, and the
//   segment in progress simply goes on until the next try.
// - A deletion pass never deletes a file registered as open (the recorder registers the file it
//   writes: on Linux a deleted file stays on disk until it is closed, so deleting it would free
//   nothing and lose the recording). The worker stops when a pass deletes nothing or when the
//   deletion did not raise the drive's free space, so it never loops on a drive it cannot free.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/sync.h"
#include "station/core/record_paths.h"
#include "station/core/station_config.h"
#include "stationfiles/station_files.h"

namespace station {

// Extra record folders, one absolute path per line ('#' starts a comment line).
inline constexpr const char *kRecordFoldersFileName = stationfiles::kRecordFolders;

// Reads the folder list from path; missing file: none.
std::vector<std::string> ReadRecordFolderList(const std::string &path);

// What the storage asks of the system. Tests give temporary folders and free space of their own.
// Called on any thread that uses the storage, one call at a time per storage object or not:
// implementations must be thread-safe.
class StorageSystem {
 public:
  virtual ~StorageSystem() = default;
  // Candidate drive roots, each ending with '/', in the system's order.
  virtual std::vector<std::string> DriveRoots() = 0;
  // Total and free bytes of the drive at root; false when the query fails.
  virtual bool QuerySpace(const std::string &root, plat::DiskSpace &space) = 0;
};

// The mounted block-device file systems, then the folders of "recordfolders.txt" (read at every
// DriveRoots call); free space by statvfs.
StorageSystem &SystemStorage();

// The same for a program in a folder of its own inside the suite's program folder (the client in
// bin/farview/, beside the station in bin/): the folders of its own "recordfolders.txt" when that
// file exists, else those of the suite folder's, one level up, which the station reads. So the
// client records onto the station's drives with no list of its own to keep, and a list in its
// own folder still sends it elsewhere.
StorageSystem &SuiteSubfolderStorage();
// The list SuiteSubfolderStorage reads now: the program folder's "recordfolders.txt" when it
// exists, else the one of the folder above.
std::string SuiteSubfolderRecordFolderFile();

// A record drive: its root (ending with '/') and its space when it was listed.
struct RecordDrive {
  std::string root;
  plat::DiskSpace space;
};

// Where recordings live: the station's record drives in the order of its drive table, that is the
// system's drive roots that fit the table's root field (longer ones are logged and left out), each
// once, whose space can be queried, at most kDriveRows of them. The station builds its drive table
// from this list, the record player searches and re-indexes these drives, and the client records
// onto them, so what one program writes the others find.
std::vector<RecordDrive> ListRecordDrives(StorageSystem &system = SystemStorage());

// Told about every record file the deletion pass removed, so that its row of the record table
// goes with it. Called on the storage worker thread after the file is gone; path is valid only
// during the call.
class RecordFileListener {
 public:
  virtual ~RecordFileListener() = default;
  virtual void RecordFileDeleted(const std::string &path) = 0;
};

enum class StorageWait {
  Wait,    // may wait for the worker to free space (UI thread, alarm worker)
  NoWait,  // never waits (capture threads)
};

class RecordStorage {
 public:
  // config must outlive the storage; listener may be null.
  explicit RecordStorage(StationConfig &config, StorageSystem &system = SystemStorage(),
                         RecordFileListener *listener = nullptr);
  ~RecordStorage();  // stops the worker after its current pass
  RecordStorage(const RecordStorage &) = delete;
  RecordStorage &operator=(const RecordStorage &) = delete;

  // Rebuilds the drive table from the system's drives (dense rows, at most 32); a root listed
  // before keeps its use flag (normalised to 0 or 1), a new one starts without it; the record drive
  // stays on its root when that is still listed. Does nothing while the table is held.
  void RefreshDriveTable();
  // Refreshes total, free and full of every row; a failing query leaves its row as it was.
  void UpdateDriveFreeSpace();
  // The root of the drive to record on, or empty; may move nRecordDrive (see record_storage.cpp).
  std::string ChooseRecordDrive();
  // ChooseRecordDrive, freeing space on the worker first when no drive is usable and bOverwrite
  // is set (see StorageWait).
  std::string GetRecordDrive(StorageWait wait);
  // One deletion pass on the calling thread (the worker uses it; so may a test): deletes the
  // oldest file of the Video, Motion and Image folders (record files, alarm pictures, snapshots),
  // by last-write time over every allowed drive and channel, that is not open. True when a file
  // was deleted. Empty day folders met on the way are removed.
  bool DeleteOldestRecordFile();

  // The record file path for channel (0..35) at local time t, creating its folders. False when
  // there is no drive or a folder cannot be made.
  bool Get_Save_filename(const plat::LocalDateTime &t, std::string &path, int channel, StorageWait wait);
  // Motion picture number `picture` and snapshot paths at t (seconds since 1970), folders made.
  bool MakeMotionImagePath(std::string &path, int channel, int picture, time_t t, StorageWait wait);
  bool MakeSnapshotPath(std::string &path, int channel, time_t t, StorageWait wait);

  // A record file on the drive could not be written (no space, most often, also where the
  // reserve is 0 and the free space never fell below it): the drive counts as full until its free
  // space has grown or a deletion pass freed a file of it, and the worker frees space when
  // overwriting is on. Any thread; never waits.
  void ReportWriteFailure(const std::string &path);

  // The recorder registers each file it writes, before it creates it, and removes it after
  // closing it. Any thread.
  void AddOpenFile(const std::string &path);
  void RemoveOpenFile(const std::string &path);

  // While held (the record-table rebuild walks the table), RefreshDriveTable does nothing.
  // Nestable; any thread.
  void HoldDriveTable();
  void ReleaseDriveTable();

 private:
  struct DriveRef {
    int row;
    std::string root;
  };

  using FileId = std::pair<dev_t, ino_t>;

  std::string ChooseLocked();
  // Identities of the registered files that exist; openMutex_ held.
  std::set<FileId> OpenFileIdsLocked() const;
  std::vector<DriveRef> AllowedDrives();
  // The pass itself; `freed` tells whether the drive's free space grew.
  bool DeleteOldest(bool &freed);
  // The picture paths: the drive, the four folders of kind, then the file name.
  bool MakePicturePath(RecordKind kind, std::string &path, int channel, int picture, time_t t, StorageWait wait);

  // Worker.
  void RequestFreeSpace(bool wait);
  void WorkerLoop();
  void FreeSpacePasses();

  StationConfig &config_;
  StorageSystem &system_;
  RecordFileListener *listener_;

  plat::CriticalSection recordPathLock_;
  plat::CriticalSection recordDriveLock_;
  std::atomic<int> holds_{0};
  // Roots whose writes failed, with their free bytes then; recordDriveLock_.
  std::vector<std::pair<std::string, uint64_t>> failedDrives_;

  std::mutex passMutex_;  // one deletion pass at a time
  std::mutex openMutex_;
  std::set<std::string> openFiles_;

  std::mutex workMutex_;
  plat::Condition workChanged_;
  uint64_t requested_ = 0;  // passes asked for
  uint64_t finished_ = 0;   // requests the worker has answered
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  bool workerStarted_ = false;
  plat::Thread worker_;
};

// Told the lstat of each file (not folder) of a tree being deleted; true keeps the file.
using KeepEntry = std::function<bool(const struct stat &entry)>;
// Removes a folder with everything in it (symbolic links are removed, not followed), except the
// files keep (when given) keeps. True when the folder itself was removed.
bool DeleteFolderTree(const std::string &path, const KeepEntry &keep = {});
// Entries of a folder other than "." and "..", in the file system's order; empty when it cannot
// be read.
std::vector<std::string> FolderEntries(const std::string &folder);
// Makes folder when it does not exist yet; another thread or program making it first is fine.
bool EnsureFolder(const std::string &folder);
// Renames a folder; true on success.
bool RenameFolder(const std::string &source, const std::string &target);
// True when path names an existing folder.
bool IsDirectory(const std::string &path);

}  // namespace station
