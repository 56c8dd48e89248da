/*
 * Keeps the REC_TABLE rows in step with the recording files on the drives. Single rows are added
 * or removed through StationDb, and record files are indexed from fields parsed out of their
 * fixed-length names. RecordTableRebuild walks each drive's video folder on its own thread. Marker
 * files in the program folder record whether a full rebuild has started and whether one has
 * finished, and a run is full while no done marker exists. CheckRecordTableRebuild and
 * ResetRecordTable choose the kind of run and hand it to Start, and Stop or WaitFinished join the
 * thread.
 */
#include "station/core/record_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/system.h"
#include "station/core/fixed_text.h"
#include "station/core/record_folder_walk.h"
#include "station/core/record_paths.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

// The characters [first, first + count) of name read like atoi reads them.
int NumberAt(std::string_view name, size_t first, size_t count) {
  // Reading stops at the first non-digit, so a slice with no leading digits gives 0.
  return std::atoi(std::string(name.substr(first, count)).c_str());
}

std::string MarkerPath(const char *name) { return plat::ProgramFile(name); }

// A marker holds one byte of value 1.
void WriteMarker(const char *name) {
  // Any earlier marker is truncated. A failure to open or write is only logged, and callers carry
  // on as if the marker were written.
  const int fd = ::open(MarkerPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    LogDebug("record-table rebuild: cannot write %s\n", name);
    return;
  }
  const char one = 1;
  if (::write(fd, &one, 1) != 1) LogDebug("record-table rebuild: cannot write %s\n", name);
  ::close(fd);
}

bool MarkerExists(const char *name) { return FileExists(MarkerPath(name)); }

// True when a row matches; the query is finalised again. StationDbLock held.
bool RowExists(StationDb &db, std::string_view sql, const SqlArgs &args) {
  db.ExecQuery(sql, args);
  const bool exists = !db.Eof();
  db.FinalizeQuery();
  return exists;
}

}  // namespace

bool InsertRecordRow(StationDb &db, int channel, std::string_view name, std::string_view path,
                     const plat::LocalDateTime &start, const plat::LocalDateTime &end) {
  // The lock spans the check and the insert, so no other thread can add the same name between
  // them. A name already present counts as success, and its row keeps its old path and times.
  plat::CsLock lock(StationDbLock());
  if (RowExists(db, "SELECT * FROM REC_TABLE where REC_NAME=?", {name})) return true;
  return db.ExecDml("insert into  REC_TABLE (REC_NAME,CH_NUM,REC_PATH,REC_TIME,REC_END_TIME) values (?,?,?,?,?) ",
             {name, channel, path, FormatDbTime(start), FormatDbTime(end)});
}

bool RemoveRecordRow(StationDb &db, std::string_view path) {
  return db.ExecDml("DELETE FROM REC_TABLE WHERE REC_PATH=?", {path});
}

bool IndexRecordFile(StationDb &db, const std::string &path) {
  const std::string name = FileNameOfPath(path);
  // Names of any other length are not treated as record files and are skipped.
  if (name.size() != kRecordFileNameLength) return false;
  plat::LocalDateTime start;
  start.year = NumberAt(name, 4, 4);
  start.month = NumberAt(name, 8, 2);
  start.day = NumberAt(name, 10, 2);
  start.hour = NumberAt(name, 12, 2);
  start.minute = NumberAt(name, 14, 2);
  start.second = NumberAt(name, 16, 2);
  // The first two characters are the 1-based channel, so "01" becomes channel 0. Characters 4 to
  // 17 give the start time as year, month, day, hour, minute and second, and characters 2 and 3
  // are not read.
  const int channel = NumberAt(name, 0, 2) - 1;

  plat::CsLock lock(StationDbLock());
  // Unlike InsertRecordRow, a row with the same name and path makes this return false. No end time
  // is stored.
  if (RowExists(db, "SELECT * FROM REC_TABLE where REC_NAME=? and REC_PATH=?", {name, path})) return false;
  return db.ExecDml("insert into  REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values (?,?,?,?) ",
                    {name, channel, path, FormatDbTime(start)});
}

std::vector<std::string> DriveRootsOf(const GlobalConfig &config) {
  std::vector<std::string> roots;
  // A negative count gives no rows, and a count above kDriveRows is cut to kDriveRows, so the
  // table is not read past its end.
  const int rows = std::clamp(config.nDriveCount, 0, kDriveRows);
  for (int row = 0; row < rows; ++row) {
    const std::string_view root = TextOf(config.DriveTable[row].szRoot);
    if (!root.empty()) roots.emplace_back(root);
  }
  return roots;
}

// True when the file was last written before the moment.
static bool WrittenBefore(const std::string &path, const timespec &moment) {
  struct stat st {};
  // A file that cannot be stat'ed counts as not older than the moment.
  if (::stat(path.c_str(), &st) != 0) return false;
  return st.st_mtim.tv_sec < moment.tv_sec || (st.st_mtim.tv_sec == moment.tv_sec && st.st_mtim.tv_nsec < moment.tv_nsec);
}

void RecordTableRebuild::CheckRecordTableRebuild(std::vector<std::string> driveRoots) {
  bool full = false;
  {
    plat::CsLock lock(StationDbLock());
    // With no done marker, no full rebuild has finished yet, so this run is full. The started
    // marker is written under the same lock that ResetRecordTable checks it under.
    full = !MarkerExists(kRebuildDoneMarker);
    if (full) WriteMarker(kRebuildStartedMarker);
  }
  Start(std::move(driveRoots), full);
}

void RecordTableRebuild::ResetRecordTable(std::vector<std::string> driveRoots) {
  {
    plat::CsLock lock(StationDbLock());
    // Either marker means a rebuild has finished or begun, so the table is kept. A full run that
    // was stopped leaves the started marker, so resets are declined from then on.
    if (MarkerExists(kRebuildDoneMarker) || MarkerExists(kRebuildStartedMarker)) return;
    db_.ExecDml("DELETE From REC_TABLE ");
    WriteMarker(kRebuildStartedMarker);
  }
  Start(std::move(driveRoots), true);
}

bool RecordTableRebuild::Start(std::vector<std::string> driveRoots, bool full) {
  std::lock_guard<std::mutex> control(control_);
  // A finished earlier thread is joined so the handle can be reused. A running one makes Start
  // return false, and the new roots are dropped.
  if (thread_.Joinable()) {
    if (!ended_.IsSignalled()) return false;  // one rebuild at a time
    thread_.Join();
  }
  stop_.store(false);
  ::clock_gettime(CLOCK_REALTIME, &startedAt_);  // file times are wall-clock times
  running_.store(true);
  busy_.store(true);
  // Flags and the start time are set before the thread exists, so Run and Visit see this run's
  // values.
  ended_.Reset();
  const bool started = thread_.Start("rec rebuild", [this, full, roots = std::move(driveRoots)] { Run(roots, full); });
  if (!started) {
    LogDebug("record-table rebuild: no thread can be started\n");
    // Finish clears running_ and busy_ and signals ended_, so waiters return as though the run had
    // failed.
    Finish(false, full);
  }
  return started;
}

void RecordTableRebuild::Visit(const std::string &path, bool full) {
  const bool old = WrittenBefore(path, startedAt_);
  if (!old && !full) return;  // this run's recording writes it and adds its row
  // Only files older than the run go through recovery_. A file it removes is not indexed.
  if (old && recovery_) {
    recovery_(path);
    if (!FileExists(path)) return;  // held nothing
  }
  // In a full run, files written after startedAt_ are indexed too, without recovery.
  IndexRecordFile(db_, path);
}

void RecordTableRebuild::Run(const std::vector<std::string> &driveRoots, bool full) {
  // One transaction for the whole rebuild keeps thousands of inserts from syncing the file each.
  if (full && !db_.ExecDml("begin transaction;")) {
    LogDebug("record-table rebuild: the database cannot be written; the rebuild waits for the next start\n");
    Finish(false, full);
    return;
  }
  bool walked = true;
  // A stop request or a failed walk of any root ends the loop with walked false.
  for (const std::string &root : driveRoots) {
    walked = !stop_.load() &&
             WalkVideoFolder(RecordKindFolder(root, RecordKind::Video), stop_, [this, full](const std::string &path) { Visit(path, full); });
    if (!walked) break;
    plat::Sleep(1);
  }
  // A partial run opened no transaction, so each insert was already committed on its own.
  if (!full) {
    Finish(walked, full);
    return;
  }
  const bool committed = db_.ExecDml("commit transaction;");
  if (!committed) {
    // Left open, the transaction would swallow every later statement of the station.
    db_.ExecDml("rollback transaction;");
    LogDebug("record-table rebuild: its rows could not be committed; the next start indexes again\n");
  }
  // A stopped full run still commits the rows it added. Finish gets false, though, so no done
  // marker is written and the next CheckRecordTableRebuild runs full again.
  Finish(committed && walked, full);
}

void RecordTableRebuild::Finish(bool completed, bool full) {
  // running_ drops first and ended_ is set last, so a caller woken by ended_ finds the markers
  // already updated.
  running_.store(false);
  // A completed full run leaves only the done marker. An incomplete one keeps the started marker.
  if (completed && full) {
    if (!MarkerExists(kRebuildDoneMarker)) WriteMarker(kRebuildDoneMarker);
    ::unlink(MarkerPath(kRebuildStartedMarker).c_str());
  }
  busy_.store(false);
  ended_.Set();
}

void RecordTableRebuild::Stop(uint32_t timeoutMs) {
  // The stop is requested before control_ is taken.
  RequestStop();
  std::lock_guard<std::mutex> control(control_);
  if (!thread_.Joinable()) return;
  if (!ended_.Wait(timeoutMs)) LogDebug("record-table rebuild: not stopped after %u ms; waiting for its current step\n", timeoutMs);
  // After a timeout the join still blocks until the worker returns.
  thread_.Join();
}

bool RecordTableRebuild::WaitFinished(uint32_t timeoutMs) {
  std::lock_guard<std::mutex> control(control_);
  if (!thread_.Joinable()) return true;
  // On a timeout the thread stays joinable, so a later Start refuses while it runs.
  if (!ended_.Wait(timeoutMs)) return false;
  thread_.Join();
  return true;
}

}  // namespace station
