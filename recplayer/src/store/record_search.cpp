#include "recplayer/record_search.h"

#include "station/core/station_helpers.h"

namespace recplayer {

RecordSearch::~RecordSearch() {
  stop_.store(true);
  if (worker_.Joinable()) worker_.Join();
}

bool RecordSearch::StartSearch(ReindexProgress progress) {
  StopSearch();
  if (running_.load()) {
    station::LogDebug("record search: the previous search has not ended; no new search is started\n");
    return false;
  }
  if (worker_.Joinable()) worker_.Join();  // it has ended: running is cleared as its last step
  stop_.store(false);
  // Set before the thread starts, so that a stop right after the start is never missed.
  running_.store(true);
  done_.Reset();
  const bool started = worker_.Start("rec search", [this, progress = std::move(progress)] {
    ReindexAllDrives(store_, stop_, progress);
    running_.store(false);
    done_.Set();
  });
  if (!started) {
    station::LogDebug("record search: no thread can be started\n");
    running_.store(false);
  }
  return started;
}

bool RecordSearch::RequestStop() {
  if (!running_.load()) return false;
  stop_.store(true);
  return true;
}

void RecordSearch::StopSearch() {
  if (!RequestStop()) return;
  done_.Wait(kStopWaitMs);
}

}  // namespace recplayer
