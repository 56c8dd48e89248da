#include "recplayer/record_reindex.h"

#include "avi_file.h"
#include "station/core/record_folder_walk.h"
#include "station/core/record_paths.h"
#include "station/core/record_table.h"
#include "station/core/station_helpers.h"

namespace recplayer {

bool IndexRecordFile(const std::string &path, RecordStore &store) {
  if (station::FileNameOfPath(path).size() != station::kRecordFileNameLength) {
    station::LogDebug("record search: %s is not a record file; skipped\n", path.c_str());
    return false;
  }
  if (!store.InsideRecordFolders(path)) {
    station::LogDebug("record search: %s leads out of the record folders; skipped\n", path.c_str());
    return false;
  }
  // A file the player's reader cannot open would show as a recording that never plays.
  vexoplay::CAviFile reader;
  if (!reader.Open(path)) {
    station::LogDebug("record search: %s is not a readable record file; skipped\n", path.c_str());
    return false;
  }
  reader.Close();
  return station::IndexRecordFile(store.Db(), path);
}

void ReindexAllDrives(RecordStore &store, const std::atomic<bool> &stop, const ReindexProgress &progress) {
  station::StationDb &db = store.Db();
  // The old rows go in the same transaction that adds the new ones: the table is replaced whole or
  // not at all, never left half built by a stop or a failure.
  if (!db.ExecDml("begin transaction;")) {
    station::LogDebug("record search: no transaction could be begun; the record table is kept\n");
    if (progress) progress(ReindexStep::kDone, {});
    return;
  }
  bool complete = db.ExecDml("DELETE  From  REC_TABLE");
  // The walk's own stop flag stays clear: a drive once begun is walked to its end.
  const std::atomic<bool> walkStop{false};
  for (int i = 0; i < store.DriveCount() && complete; ++i) {
    if (stop.load()) {
      complete = false;
      break;
    }
    const std::string videoFolder = station::RecordKindFolder(store.Drive(i), station::RecordKind::Video);
    if (progress) progress(ReindexStep::kFolder, videoFolder);
    if (RecordStore::FolderExists(videoFolder)) {
      station::WalkVideoFolder(videoFolder, walkStop, [&store](const std::string &path) { IndexRecordFile(path, store); });
    }
  }
  if (!complete) {
    station::LogDebug("record search: stopped before the last drive; the record table is kept as it was\n");
    db.ExecDml("rollback transaction;");
  } else if (!db.ExecDml("commit transaction;")) {
    station::LogDebug("record search: the new record rows could not be committed\n");
    db.ExecDml("rollback transaction;");
  }
  if (progress) progress(ReindexStep::kDone, {});
}

}  // namespace recplayer
