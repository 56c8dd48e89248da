// REC_TABLE, the index of record files in "sysCap.db" that the record player and the playback
// server search: one row per file with its name, 0-based channel, full path, start and (for
// files the station closed itself) end time.
//
// The rebuild indexes the record folders of every drive once per installation, on its own
// thread. Two marker files in the program folder keep its state: "dblocking.dll" (started and
// not finished) and "dblocked.dll" (finished once; deleting it makes the next start rebuild).
// Every later start walks the same folders again for the files a killed station left behind:
// each file last written before the start is completed (through the recovery hook) and gets its
// row if it has none.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "station/core/station_config.h"
#include "station/core/record_storage.h"
#include "station/core/station_db.h"

namespace station {

// Adds the row of a closed record file unless a row with that name exists. Any thread (the
// capture threads close record files); takes StationDbLock. False when the row could not be
// written (the caller tries again later).
bool InsertRecordRow(StationDb &db, int channel, std::string_view name, std::string_view path,
                     const plat::LocalDateTime &start, const plat::LocalDateTime &end);

// Removes the rows of the file at path (a deleted record file). True when the statement ran.
bool RemoveRecordRow(StationDb &db, std::string_view path);

// Takes the row of every record file that the storage's deletion pass removed out of the table.
class RecordRowRemover final : public RecordFileListener {
 public:
  explicit RecordRowRemover(StationDb &db) : db_(db) {}
  void RecordFileDeleted(const std::string &path) override { RemoveRecordRow(db_, path); }

 private:
  StationDb &db_;
};

// Indexes one file found by the rebuild: a name (the text after the last '/') of exactly 22
// bytes gives channel (its first two characters as a number, minus 1) and start time (characters
// 5 to 18 as YYYYMMDDhhmmss); the extension is not checked. Adds a row without end time unless
// one with the same name and path exists. True when a row was added. Takes StationDbLock.
bool IndexRecordFile(StationDb &db, const std::string &path);

// The drive roots of the table's used rows, whatever their use flag.
std::vector<std::string> DriveRootsOf(const GlobalConfig &config);

// The record-table rebuild. The station owns one; its destructor stops a running rebuild.
// Every member may be called from any thread.
class RecordTableRebuild {
 public:
  // Completes a record file its writer never finished (the station was killed); runs on the
  // rebuild's thread for each file last written before the start, and may delete a file that
  // holds nothing.
  using FileRecovery = std::function<void(const std::string &path)>;

  explicit RecordTableRebuild(StationDb &db) : db_(db) {}
  ~RecordTableRebuild() { Stop(); }
  RecordTableRebuild(const RecordTableRebuild &) = delete;
  RecordTableRebuild &operator=(const RecordTableRebuild &) = delete;

  // Set once before the first check or reset: what completes an unfinished record file.
  void SetFileRecovery(FileRecovery recovery) { recovery_ = std::move(recovery); }

  // After the database opened, before recording starts: unless "dblocked.dll" exists, writes
  // "dblocking.dll" and starts the rebuild over driveRoots (copied: the drive table may change
  // meanwhile). When it exists, starts the recovery walk instead: the files last written before
  // now are completed and indexed when they have no row (no markers, no transaction, so the
  // rows the recording adds meanwhile are committed at once). Takes StationDbLock for the check.
  void CheckRecordTableRebuild(std::vector<std::string> driveRoots);
  // After a failed open and at the first start: unless either marker exists, empties REC_TABLE,
  // writes "dblocking.dll" and starts the rebuild.
  void ResetRecordTable(std::vector<std::string> driveRoots);

  // True from the start of a rebuild until its commit.
  bool Running() const { return running_.load(); }
  // True until the rebuild has also written its markers.
  bool Busy() const { return busy_.load(); }

  // Sets the stop flag; the rebuild commits what it indexed and ends after its current entry,
  // leaving "dblocking.dll" so that the next start goes on.
  void RequestStop() { stop_.store(true); }
  // RequestStop, then waits up to timeoutMs for the rebuild to end and joins its thread. A
  // rebuild that has not ended by then is waited for all the same (it is inside one statement,
  // which the busy time-out bounds), with a log line: its thread uses the database, which must
  // not go away under it.
  void Stop(uint32_t timeoutMs = 60000);
  // Waits up to timeoutMs for a running rebuild to end by itself; true (and the thread joined)
  // when none runs afterwards.
  bool WaitFinished(uint32_t timeoutMs);

 private:
  bool Start(std::vector<std::string> driveRoots, bool full);
  void Run(const std::vector<std::string> &driveRoots, bool full);
  // Completes (when it is older than the start) and indexes one file the walk found.
  void Visit(const std::string &path, bool full);
  void Finish(bool committed, bool full);

  StationDb &db_;
  FileRecovery recovery_;
  timespec startedAt_{};  // files written since belong to this run's recording
  std::mutex control_;  // starting, stopping and joining the thread
  plat::Thread thread_;
  plat::Event ended_{true, true};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> busy_{false};
};

}  // namespace station
