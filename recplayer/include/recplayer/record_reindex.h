// Re-indexing: rebuilds REC_TABLE from the record files found in the "DVR_Record/Video" folders
// of the record store's drives. Every row is deleted first (committed at once), then one row is
// inserted per record file inside a single transaction that is committed at the end.
//
// Runs on the caller's thread (the search dialog's worker); the owner keeps the store's hour
// queries from running meanwhile. The stop flag is looked at between drives: a drive once begun is
// walked to its end.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "recplayer/record_store.h"

namespace recplayer {

// What the worker reports: the drive's record folder it starts on, then once the end.
enum class ReindexStep { kFolder, kDone };
using ReindexProgress = std::function<void(ReindexStep step, const std::string &folder)>;

void ReindexAllDrives(RecordStore &store, const std::atomic<bool> &stop, const ReindexProgress &progress);

// Adds the row of one file found by the walk, unless a row with the same name and path exists.
// A file is left out, with a log line, when its name is not 22 characters long, when it lies
// outside the record folders, or when it is not a readable record file. True when a row was added.
bool IndexRecordFile(const std::string &path, RecordStore &store);

}  // namespace recplayer
