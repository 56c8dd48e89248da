// The client's record drives: the drive table of ClientGlobalConfig, the choice of the drive to
// record on (rotation over the drives the user allows) and the freeing of the oldest day folder
// when every allowed drive is full.
//
// A drive is what the station records onto too (station::StorageSystem): a mounted file system on
// a real block device, or a folder listed in "recordfolders.txt": the client's own program folder's
// when it has one, else the station's one folder up (station::SuiteSubfolderStorage); its root in
// the table is its path with a trailing '/'. The file system mounted at "/" plays the system drive
// and is never entered.
//
// The client's record files lie in day folders <root>DVR_Record/<station>/<YYYYMMDD>/ and its
// snapshots in <root>DVR_Record/Image/<YYYYMMDD>/. FindOldestDayFolder looks one level below every
// folder of DVR_Record and takes only names of exactly eight decimal digits: the station's own
// trees on the same drive (DVR_Record/Video/CHnn/<day>, .../Motion/..., .../Image/CHnn/<day>) have
// their day folders a level deeper, so they are never chosen.
//
// Threads: the user-interface thread (the main window's commands and segment rotation). The
// open-file register may be used from any thread.
#pragma once

#include <string>

#include "client/client_config.h"
#include "station/core/record_storage.h"

namespace client {

inline constexpr const char *kRecordFolder = "DVR_Record";
inline constexpr const char *kSnapshotFolder = "Image";
inline constexpr const char *kSystemDriveRoot = "/";

class RecordDrives {
 public:
  // global (its drive table, record drive and reserve) and system must outlive the object.
  explicit RecordDrives(ClientGlobalConfig &global, station::StorageSystem &system = station::SuiteSubfolderStorage());

  // Rebuilds the drive table: every drive whose space can be queried but the system drive, each
  // in use, full when its free bytes are below the reserve. Roots longer than 31 bytes and drives
  // beyond 32 get no row (logged).
  void EnumerateDrives();
  // Total, free and full of every row; a row whose query fails keeps its figures.
  void RefreshDriveSpace();
  // The root of the drive to record on, or empty; may move the record drive (and stores the move
  // even when nothing is found).
  std::string NextRecordDrive();
  // NextRecordDrive; while it finds none, frees the oldest day folder and asks again. Only drives
  // where deleting the client's recordings can bring the free space up to the reserve are freed
  // (not one whose size is below the reserve, nor one that other data fills). Empty when nothing
  // such is left to free, or when a day folder could not be removed whole (a file in it is being
  // recorded or cannot be deleted): it would be found again and again.
  std::string ChooseRecordDrive();
  // The full path of the day folder with the smallest number over the drives in use, or empty.
  // Symbolic links (to a day folder or to its parent) are never taken.
  std::string FindOldestDayFolder();
  // The total size of the largest drive of the table (refreshed), 0 without drives: a reserve
  // above it could never be kept.
  uint64_t LargestDriveBytes();

 private:
  std::string OldestDayFolder(bool onlyWhereFreeingHelps);
  bool FreeingCanReachReserve(const DriveRow &row);

  ClientGlobalConfig &global_;
  station::StorageSystem &system_;
};

// Deletes everything in folder, then the folder (symbolic links are removed, not followed; a
// folder that is itself a link is refused). A file registered as open for recording is left in
// place, so the folder stays. True when the folder itself was removed.
bool DeleteRecordFolderTree(const std::string &folder);

// The record files being written: the record file writer registers each after creating it and
// removes it when closing it, so freeing space never deletes a recording in progress (on Linux a
// deleted open file frees nothing and its recording is lost). Any thread.
void RegisterOpenRecordFile(const std::string &path);
void UnregisterOpenRecordFile(const std::string &path);

}  // namespace client
