// A thin layer over one SQLite connection: the connection with its busy time-out
// (CppSQLite3DB) and one prepared statement stepped row by row (CppSQLite3Query).
//
// Outside text never becomes part of an SQL text: every value goes in as a bound parameter
// (SqlArg), written as '?' in the statement.
//
// Threads: SQLite serialises the calls on one connection itself, but a query object is one
// cursor and must be used by one thread at a time (the station does that under
// StationDbLock; the client uses its address book on its user-interface thread only).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sqldb {

// One bound value: NULL, an integer or UTF-8 text. The text is copied when bound; the argument
// only has to live during the call that takes it.
class SqlArg {
 public:
  SqlArg(std::nullptr_t) {}
  SqlArg(int value) : value_(int64_t{value}) {}
  SqlArg(int64_t value) : value_(value) {}
  SqlArg(std::string_view text) : value_(std::string(text)) {}
  SqlArg(const char *text) : value_(std::string(text)) {}
  SqlArg(const std::string &text) : value_(text) {}

  // Binds the value as parameter index (1-based) of statement; an SQLite result code.
  int BindTo(sqlite3_stmt *statement, int index) const;

 private:
  std::variant<std::monostate, int64_t, std::string> value_;
};
using SqlArgs = std::vector<SqlArg>;

// One statement and its position. A query that is assigned from another finalises its own
// statement and takes over the other's (which is left empty); destroying a query finalises it.
class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool eof);
  ~CppSQLite3Query() { Finalize(); }
  CppSQLite3Query(CppSQLite3Query &&other) noexcept { *this = std::move(other); }
  CppSQLite3Query &operator=(CppSQLite3Query &&other) noexcept;
  CppSQLite3Query(const CppSQLite3Query &) = delete;
  CppSQLite3Query &operator=(const CppSQLite3Query &) = delete;

  // True when there is no current row: the result is used up, or the statement failed or was
  // never prepared.
  bool Eof() const { return eof_; }
  // Steps to the next row. False at the end and on an error; an error also finalises the
  // statement (the query then reads as empty).
  bool NextRow();
  // Puts the statement back before its first row and steps to it (same bound values).
  // False when the statement is gone or the step fails.
  bool Rerun();
  int ColumnCount() const { return columnCount_; }
  // Index of the result column whose name equals name without regard to ASCII case; -1 when
  // there is none or name is empty.
  int FieldIndex(std::string_view name) const;
  // The column's value of the current row as text; empty for NULL, a bad index or no row.
  std::string FieldText(int column) const;
  bool HasStatement() const { return statement_ != nullptr; }
  void Finalize();

 private:
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *statement_ = nullptr;
  bool eof_ = true;
  int columnCount_ = 0;
  bool ownsStatement_ = false;
};

// The connection. Waits on a lock held by another connection (another process, such as the
// record player, or another connection in this one) up to the busy time-out, measured and slept on
// the process clock (platform/clock.h), so tests drive it with a manual clock.
class CppSQLite3DB {
 public:
  static constexpr uint32_t kDefaultBusyTimeoutMs = 60000;

  CppSQLite3DB() = default;
  ~CppSQLite3DB() { Close(); }
  CppSQLite3DB(const CppSQLite3DB &) = delete;
  CppSQLite3DB &operator=(const CppSQLite3DB &) = delete;

  // Opens (readOnly: for reading only; create: creating a missing file) the UTF-8 path. An
  // SQLite result code; on failure the object stays closed.
  int Open(const std::string &path, bool readOnly, bool create);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3 *Handle() const { return db_; }

  void SetBusyTimeout(uint32_t ms) { busyTimeoutMs_ = ms; }
  uint32_t BusyTimeout() const { return busyTimeoutMs_; }
  // While set, a wait for another connection's lock gives up at once (used when shutting down).
  void AbandonWaits(bool abandon) { abandonWaits_.store(abandon); }

  // Runs one statement to its end with args bound in order; rows it returns are skipped.
  // The SQLite result code (SQLITE_OK when it ran); a closed connection gives SQLITE_MISUSE.
  int Exec(std::string_view sql, const SqlArgs &args = {});
  // Prepares sql with args bound in order and steps to the first row. A statement that fails
  // to prepare, bind or step gives an empty query; result (optional) receives the code: SQLITE_ROW
  // or SQLITE_DONE when it ran.
  CppSQLite3Query Query(std::string_view sql, const SqlArgs &args = {}, int *result = nullptr);
  // SQLite's text for the connection's last error.
  std::string LastError() const;

 private:
  static int OnBusy(void *self, int count);
  // A prepared statement with args bound; nullptr on failure (code in *result).
  sqlite3_stmt *Prepare(std::string_view sql, const SqlArgs &args, int *result);

  sqlite3 *db_ = nullptr;
  uint32_t busyTimeoutMs_ = kDefaultBusyTimeoutMs;
  uint32_t busyStartTick_ = 0;
  std::atomic<bool> abandonWaits_{false};
};

}  // namespace sqldb
