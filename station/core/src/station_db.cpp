/*
 * Owns the station's SQLite database file: creating it from kStationDbSchema, checking an existing
 * file, and running queries and statements. OpenStationDb creates a missing file, opens it, and
 * lets Examine sort it into a Health. A damaged or foreign file is renamed aside and replaced, a
 * locked or unwritable one is reopened read-only, and an unreadable one is closed. Each public
 * method takes the one process-wide StationDbLock. One current query is kept per StationDb, with
 * its SQL and arguments stored so GetRowCount can run it again.
 */
#include "station/core/station_db.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/system.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

// The columns every user of the file relies on, table by table.
struct TableColumns {
  const char *table;
  std::initializer_list<const char *> columns;
};
// Examine requires each listed column in its table, compared without case. Extra tables or columns
// do not fail the check.
const TableColumns kExpectedTables[] = {
    {"KZ_ADMIN", {"ID", "KZ_US", "KZ_PS", "KZ_DESC"}},
    {"LOG_TB", {"ID", "UPDATE_TIME", "ADMIN_NAME", "LOG_DATA"}},
    {"CAM_FUN_SET", {"KZ_ID", "KZ_CAM_NUM", "KZ_PREVIEW", "KZ_CAM_CTL", "KZ_REPLAY", "KZ_SYS_ADMIN", "KZ_REMOTE", "KZ_SYS_EXIT"}},
    {"REC_TABLE", {"REC_NAME", "CH_NUM", "REC_PATH", "REC_TIME", "REC_END_TIME"}},
};

// These codes get the file renamed aside instead of only reported.
bool IsDamageCode(int rc) { return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT; }
// These codes lead to a read-only open, not a replacement.
bool IsLockCode(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

}  // namespace

// CreateStationDb runs these in order. The admin row starts with an empty password.
const char *const kStationDbSchema[5] = {
    "create table KZ_ADMIN(ID int ,KZ_US char(64),KZ_PS char(64),KZ_DESC char(64));",
    "insert into KZ_ADMIN values (1,'admin','','');",
    "create table LOG_TB(ID int,UPDATE_TIME DATETIME ,ADMIN_NAME char(64),LOG_DATA char(128));",
    ("create table CAM_FUN_SET(KZ_ID int,KZ_CAM_NUM int,KZ_PREVIEW int ,KZ_CAM_CTL int,KZ_REPLAY int,KZ_SYS_ADMIN int,"
     "KZ_REMOTE int,KZ_SYS_EXIT int);"),  // one statement, split only to fit the line
    "create table REC_TABLE(REC_NAME char(128),CH_NUM int, REC_PATH char(128),REC_TIME DATETIME ,REC_END_TIME DATETIME);",
};

plat::CriticalSection &StationDbLock() {
  static plat::CriticalSection lock;
  return lock;
}

std::string FormatDbTime(const plat::LocalDateTime &t) { return plat::FormatDateTime(t); }

bool StationDb::CreateStationDb(const std::string &path) {
  CppSQLite3DB db;
  // Each statement's result is ignored, so success means only that the file opened.
  if (db.Open(path, false, true) != SQLITE_OK) return false;
  for (const char *statement : kStationDbSchema) db.Exec(statement);
  db.Close();
  return true;
}

bool StationDb::OpenFile(const std::string &path, bool readOnly) {
  if (db_.Open(path, readOnly, false) != SQLITE_OK) return false;
  // OpenFile clears AbandonWaits, so a connection reopened after CloseStationDb waits for locks
  // again.
  db_.SetBusyTimeout(CppSQLite3DB::kDefaultBusyTimeoutMs);
  db_.AbandonWaits(false);
  return true;
}

StationDb::Health StationDb::Examine(std::string &detail) {
  int rc = SQLITE_OK;
  // Listing the tables is the first read of the file, so a file that is not a database fails here.
  CppSQLite3Query tables = db_.Query("SELECT name FROM sqlite_master WHERE type='table'", {}, &rc);
  tables.Finalize();
  if (IsLockCode(rc)) return Health::Locked;
  // rc is the result of the first step, and only a row or done means the read worked.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    detail = db_.LastError();
    return IsDamageCode(rc) ? Health::NotADatabase : Health::Unreadable;
  }
  for (const TableColumns &expected : kExpectedTables) {
    for (const char *column : expected.columns) {
      CppSQLite3Query found = db_.Query("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE",
                                        {expected.table, column}, &rc);
      if (IsLockCode(rc)) return Health::Locked;
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        detail = db_.LastError();
        return IsDamageCode(rc) ? Health::NotADatabase : Health::Unreadable;
      }
      if (found.Eof()) {
        detail = std::string("table ") + expected.table + " lacks column " + column;
        return Health::ForeignSchema;
      }
    }
  }
  // quick_check(1) stops at the first problem and yields one row, which is "ok" when none is
  // found.
  CppSQLite3Query check = db_.Query("PRAGMA quick_check(1)", {}, &rc);
  if (IsLockCode(rc)) return Health::Locked;
  if (rc != SQLITE_ROW) {
    detail = db_.LastError();
    return IsDamageCode(rc) ? Health::NotADatabase : Health::Unreadable;
  }
  if (check.FieldText(0) != "ok") {
    detail = check.FieldText(0);
    return Health::NotADatabase;
  }
  check.Finalize();
  // A connection SQLite holds read-only is reported here, before the write probe.
  if (sqlite3_db_readonly(db_.Handle(), "main") == 1) return Health::ReadOnly;
  // Taking the write lock shows whether another process holds the file.
  rc = db_.Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    // The probe's transaction is rolled back at once, so nothing is written.
    db_.Exec("ROLLBACK");
    return Health::Good;
  }
  if (IsLockCode(rc)) return Health::Locked;
  detail = db_.LastError();
  return rc == SQLITE_READONLY ? Health::ReadOnly : Health::Unreadable;
}

bool StationDb::SetAside(const std::string &path, const std::string &reason) {
  const plat::LocalDateTime t = plat::LocalTime();
  char stamp[32];
  // When the stamped name is taken, "-2", "-3" and so on are appended until a free name is found.
  std::snprintf(stamp, sizeof stamp, ".bad-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string suffix = stamp;
  for (int n = 2; FileExists(path + suffix); ++n) suffix = std::string(stamp) + "-" + std::to_string(n);
  // If the rename fails, the old file stays where it was and OpenStationDb gives up without a
  // database.
  if (std::rename(path.c_str(), (path + suffix).c_str()) != 0) {
    LogDebug("%s: %s, and it cannot be renamed aside; the station runs without its database\n", fileName_.c_str(),
             reason.c_str());
    return false;
  }
  // This holds the file name only, without the folder.
  setAsideName_ = fileName_ + suffix;
  // The fresh file holds no record rows: let the next rebuild index the record folders again.
  ::unlink(plat::ProgramFile(kRebuildDoneMarker).c_str());
  LogDebug("%s: %s; kept as %s, a fresh database is used\n", fileName_.c_str(), reason.c_str(), setAsideName_.c_str());
  return true;
}

bool StationDb::OpenStationDb() {
  plat::CsLock lock(StationDbLock());
  // Any state but Closed, including ReadOnly and Replaced, counts as already open.
  if (state_ != StationDbOpen::Closed) return true;
  setAsideName_.clear();
  const std::string path = plat::ProgramFile(fileName_);
  if (!FileExists(path) && !CreateStationDb(path)) {
    LogDebug("%s: cannot be created in %s; the station runs without its database\n", fileName_.c_str(),
             plat::ProgramFolder().c_str());
    return false;
  }
  // A read-write open is tried first, then a read-only one, which Examine then reports as
  // ReadOnly.
  if (!OpenFile(path, false) && !OpenFile(path, true)) {
    LogDebug("%s: cannot be opened; the station runs without its database\n", fileName_.c_str());
    return false;
  }
  std::string detail;
  const Health health = Examine(detail);
  switch (health) {
    case Health::Good:
      state_ = StationDbOpen::Open;
      return true;
    case Health::NotADatabase:
    case Health::ForeignSchema: {
      // Closing first lets SQLite settle its journal or write-ahead log with the old file, so
      // nothing of it is left behind for the fresh one.
      db_.Close();
      const std::string reason = (detail.empty() ? std::string("not a station database") : "not a station database (" + detail + ")");
      if (!SetAside(path, reason)) return false;
      if (!CreateStationDb(path) || !OpenFile(path, false)) {
        LogDebug("%s: a fresh database cannot be created; the station runs without its database\n", fileName_.c_str());
        db_.Close();
        return false;
      }
      // Replaced marks a fresh writable file, and SetAsideName holds the old file's new name.
      state_ = StationDbOpen::Replaced;
      return true;
    }
    case Health::Locked:
    case Health::ReadOnly: {
      // Reopened read-only, the database makes ExecDml refuse writes for the rest of the run.
      db_.Close();
      if (!OpenFile(path, true)) {
        LogDebug("%s: cannot be opened for reading; the station runs without its database\n", fileName_.c_str());
        return false;
      }
      LogDebug("%s: %s; opened read-only, so log lines, record rows and user changes are not stored in this run\n",
               fileName_.c_str(), health == Health::Locked ? "locked by another process" : "cannot be written");
      state_ = StationDbOpen::ReadOnly;
      return true;
    }
    case Health::Unreadable:
      LogDebug("%s: cannot be read (%s); the station runs without its database\n", fileName_.c_str(), detail.c_str());
      db_.Close();
      return false;
  }
  return false;
}

void StationDb::CloseStationDb() {
  // This is set before the lock is taken, so it reaches the connection even while another thread
  // holds StationDbLock.
  db_.AbandonWaits(true);
  plat::CsLock lock(StationDbLock());
  query_.Finalize();
  db_.Close();
  state_ = StationDbOpen::Closed;
}

bool StationDb::IsOpen() {
  plat::CsLock lock(StationDbLock());
  return state_ != StationDbOpen::Closed;
}

StationDbOpen StationDb::OpenState() {
  plat::CsLock lock(StationDbLock());
  return state_;
}

std::string StationDb::SetAsideName() {
  plat::CsLock lock(StationDbLock());
  return setAsideName_;
}

bool StationDb::ExecQuery(std::string_view sql, const SqlArgs &args) {
  plat::CsLock lock(StationDbLock());
  query_.Finalize();
  // The SQL and arguments are kept so GetRowCount can rerun the query.
  querySql_.assign(sql);
  queryArgs_ = args;
  int rc = SQLITE_OK;
  query_ = db_.Query(sql, args, &rc);
  const bool ran = rc == SQLITE_ROW || rc == SQLITE_DONE;
  // A closed database fails quietly, and only failures on an open one are logged.
  if (!ran && state_ != StationDbOpen::Closed)
    LogDebug("%s: query failed (%s): %.*s\n", fileName_.c_str(), db_.LastError().c_str(), static_cast<int>(sql.size()),
             sql.data());
  return ran;
}

int StationDb::GetRowCount() {
  plat::CsLock lock(StationDbLock());
  int count = 0;
  // Example with three rows: two successful steps count 2, and the step to the end adds the third.
  // A query with no rows is at Eof at once and gives 0.
  while (!query_.Eof()) {
    // A step to the end still counts the row the query stood on; a failing step does not.
    if (query_.NextRow() || query_.HasStatement()) ++count;
  }
  query_.Finalize();
  // The rerun puts the caller back on the first row. Its result code is not checked.
  query_ = db_.Query(querySql_, queryArgs_);
  return count;
}

bool StationDb::Eof() {
  plat::CsLock lock(StationDbLock());
  return query_.Eof();
}

bool StationDb::NextRow() {
  plat::CsLock lock(StationDbLock());
  return query_.NextRow();
}

int StationDb::FieldIndex(std::string_view column) {
  plat::CsLock lock(StationDbLock());
  return query_.FieldIndex(column);
}

std::string StationDb::GetFieldText(std::string_view column) {
  plat::CsLock lock(StationDbLock());
  return query_.FieldText(query_.FieldIndex(column));
}

bool StationDb::GetFieldInt(std::string_view column, int &value) {
  // Text that does not start with a number gives 0, and true is returned in every case.
  const std::string text = GetFieldText(column);
  value = std::atoi(text.c_str());
  return true;
}

bool StationDb::FinalizeQuery() {
  plat::CsLock lock(StationDbLock());
  query_.Finalize();
  return true;
}

bool StationDb::ExecDml(std::string_view sql, const SqlArgs &args) {
  plat::CsLock lock(StationDbLock());
  // The Closed and ReadOnly states refuse without logging.
  if (state_ == StationDbOpen::Closed || state_ == StationDbOpen::ReadOnly) return false;
  if (db_.Exec(sql, args) == SQLITE_OK) return true;
  LogDebug("%s: statement failed (%s): %.*s\n", fileName_.c_str(), db_.LastError().c_str(), static_cast<int>(sql.size()),
           sql.data());
  return false;
}

}  // namespace station
