// The station database "sysCap.db" in the program folder: users (KZ_ADMIN), their rights
// (CAM_FUN_SET), the operation log (LOG_TB) and the index of record files (REC_TABLE). The
// record player opens the same file and reads REC_TABLE, so table and column names are fixed.
//
// StationDb has one current query shared by every thread. StationDbLock serialises its users:
// hold it around a whole sequence of calls (ExecQuery, reading fields, FinalizeQuery). Each
// member takes it as well, so a single call is safe on its own. Open and close take it too, so a
// statement of another thread never runs on a connection that is being closed.
//
// A file that is not a database, is damaged or has foreign tables is renamed aside (nothing is
// deleted) and a fresh database takes its place; a file that cannot be written, or that another
// process keeps locked, is opened read-only for the run. Each case writes one debug log line.
// When the database cannot be opened at all every call fails without effect.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/sync.h"
#include "station/core/sqlite_db.h"
#include "stationfiles/station_files.h"

namespace station {

inline constexpr const char *kStationDbFileName = stationfiles::kStationDb;
// Record-table rebuild markers in the program folder (record_table.h): a rebuild was started and
// has not finished; a rebuild has completed once.
inline constexpr const char *kRebuildStartedMarker = stationfiles::kDbRebuildStarted;
inline constexpr const char *kRebuildDoneMarker = stationfiles::kDbRebuildDone;

// The global lock of the station database. Recursive.
plat::CriticalSection &StationDbLock();

// The schema of a new database, one statement each, in order.
extern const char *const kStationDbSchema[5];

// "%Y-%m-%d %H:%M:%S", the form of every time stored in the database.
std::string FormatDbTime(const plat::LocalDateTime &time);

// How the last OpenStationDb ended.
enum class StationDbOpen {
  Closed,        // not opened, or it failed: every statement fails without effect
  Open,          // the existing or a newly created file, readable and writable
  Replaced,      // the file was unusable; it was renamed aside and a fresh database is open
  ReadOnly,      // the file cannot be written or another process keeps it locked: reads only
};

class StationDb {
 public:
  // Touches StationDbLock first, so that the lock outlives every database object, a global
  // one included.
  StationDb() { StationDbLock(); }
  ~StationDb() { CloseStationDb(); }
  StationDb(const StationDb &) = delete;
  StationDb &operator=(const StationDb &) = delete;

  // Opens "sysCap.db" in the program folder, creating it with the schema when it is missing,
  // with the busy time-out of 60000 ms. True when open (also when already open).
  bool OpenStationDb();
  // Creates path with the schema (each statement on its own; a failing one is ignored) and
  // closes it. False when the file cannot be created.
  static bool CreateStationDb(const std::string &path);
  void CloseStationDb();

  bool IsOpen();
  StationDbOpen OpenState();
  // The name of the file the damaged one was renamed to by the last open (Replaced), else empty.
  std::string SetAsideName();

  // Finalises the current query and runs sql with args bound; the query then stands on its
  // first row or at its end. True when it ran; a statement SQLite rejects, also on a closed
  // database, leaves an empty query and answers false.
  bool ExecQuery(std::string_view sql, const SqlArgs &args = {});
  // The number of rows of the current query; afterwards the query runs again and stands on its
  // first row. A failing step ends the count.
  int GetRowCount();
  bool Eof();
  // Steps the current query to its next row; false at its end.
  bool NextRow();
  // The named column (compared without case) of the current row as text read as a decimal
  // integer, like atoi: 0 when the column is missing, NULL or not a number. True.
  bool GetFieldInt(std::string_view column, int &value);
  // The named column of the current row as text; empty when missing or NULL.
  std::string GetFieldText(std::string_view column);
  // Index of the named result column without regard to case; -1 when absent or name is empty.
  int FieldIndex(std::string_view column);
  bool FinalizeQuery();
  // Runs one statement without result rows. False when it failed (the caller may ignore it);
  // on a read-only database every statement is refused without reaching the file.
  bool ExecDml(std::string_view sql, const SqlArgs &args = {});

  // The connection, for the busy time-out and for tests.
  CppSQLite3DB &Connection() { return db_; }

 private:
  enum class Health { Good, NotADatabase, ForeignSchema, Locked, ReadOnly, Unreadable };
  Health Examine(std::string &detail);
  bool SetAside(const std::string &path, const std::string &reason);
  bool OpenFile(const std::string &path, bool readOnly);

  CppSQLite3DB db_;
  CppSQLite3Query query_;
  std::string querySql_;
  SqlArgs queryArgs_;
  std::string fileName_ = kStationDbFileName;
  StationDbOpen state_ = StationDbOpen::Closed;
  std::string setAsideName_;
};

}  // namespace station
