// The run state of a record search: one worker thread at a time that runs ReindexAllDrives over
// the record store, the stop flag it looks at between drives, and the bounded wait of a closing
// search dialog for it.
//
// Threads: StartSearch, RequestStop and StopSearch are called on the window thread; the progress
// function runs on the worker. The store must outlive this object; the destructor asks the worker
// to stop and joins it (it uses the store's database).
#pragma once

#include <atomic>

#include "platform/sync.h"
#include "recplayer/record_reindex.h"

namespace recplayer {

class RecordSearch {
 public:
  // How long StopSearch waits for the worker, on the process clock.
  static constexpr uint32_t kStopWaitMs = 3000;

  explicit RecordSearch(RecordStore &store) : store_(store) {}
  ~RecordSearch();
  RecordSearch(const RecordSearch &) = delete;
  RecordSearch &operator=(const RecordSearch &) = delete;

  // StopSearch, then a new search on a worker thread. False, with a log line, when the worker of an
  // earlier search is still running after that wait (a second worker would share the database's
  // one query with it) or no thread can be made.
  bool StartSearch(ReindexProgress progress);
  // Asks the running worker to stop after the drive it is on; false when no search runs.
  bool RequestStop();
  // RequestStop, then waits at most kStopWaitMs for the worker to end; returns regardless.
  void StopSearch();
  bool Running() const { return running_.load(); }

 private:
  RecordStore &store_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  plat::Event done_{false, false};
  plat::Thread worker_;
};

}  // namespace recplayer
