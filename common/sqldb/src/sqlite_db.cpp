/*
 * Wraps one SQLite connection and its prepared statements. Prepare compiles the text and binds
 * each SqlArg in order. Exec runs its statement to completion and finalises it; Query steps once
 * and hands the statement to a CppSQLite3Query, which owns it until Finalize, a move or
 * destruction, with eof_ telling whether a current row exists. Lock waits go through OnBusy, which
 * paces retries on the process clock until the busy time-out or AbandonWaits.
 */
#include "sqldb/sqlite_db.h"

#include <algorithm>
#include <cctype>

#include "platform/clock.h"

namespace sqldb {

int SqlArg::BindTo(sqlite3_stmt *statement, int index) const {
  // Text is bound with SQLITE_TRANSIENT, so SQLite keeps its own copy; a monostate value falls
  // through to NULL.
  if (const auto *number = std::get_if<int64_t>(&value_)) return sqlite3_bind_int64(statement, index, *number);
  if (const auto *text = std::get_if<std::string>(&value_))
    return sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return sqlite3_bind_null(statement, index);
}

CppSQLite3Query::CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool eof)
    : db_(db), statement_(statement), eof_(eof), ownsStatement_(statement != nullptr) {
  columnCount_ = statement ? sqlite3_column_count(statement) : 0;
}

CppSQLite3Query &CppSQLite3Query::operator=(CppSQLite3Query &&other) noexcept {
  // A self-move would otherwise finalise the statement it is about to keep.
  if (this == &other) return *this;
  Finalize();
  db_ = other.db_;
  statement_ = other.statement_;
  eof_ = other.eof_;
  columnCount_ = other.columnCount_;
  ownsStatement_ = other.ownsStatement_;
  // The source is left empty and non-owning, so its destructor does not finalise the moved
  // statement.
  other.statement_ = nullptr;
  other.ownsStatement_ = false;
  other.eof_ = true;
  other.columnCount_ = 0;
  return *this;
}

bool CppSQLite3Query::NextRow() {
  if (!statement_ || eof_) return false;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE keeps the statement for Rerun; any other code drops it, after which HasStatement
  // is false.
  if (rc != SQLITE_DONE) Finalize();
  eof_ = true;
  return false;
}

bool CppSQLite3Query::Rerun() {
  if (!statement_) return false;
  // sqlite3_reset keeps the bound parameter values, so the same query runs again.
  sqlite3_reset(statement_);
  const int rc = sqlite3_step(statement_);
  eof_ = rc != SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Finalize();
    return false;
  }
  return true;
}

int CppSQLite3Query::FieldIndex(std::string_view name) const {
  if (name.empty() || !statement_) return -1;
  for (int i = 0; i < columnCount_; ++i) {
    const char *column = sqlite3_column_name(statement_, i);
    if (!column) continue;
    const std::string_view text(column);
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return i;
  }
  return -1;
}

std::string CppSQLite3Query::FieldText(int column) const {
  if (!statement_ || eof_ || column < 0 || column >= columnCount_) return {};
  // The text is fetched before its length, so the byte count describes that text; the length also
  // keeps embedded NUL bytes.
  const unsigned char *text = sqlite3_column_text(statement_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

void CppSQLite3Query::Finalize() {
  if (statement_ && ownsStatement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
  ownsStatement_ = false;
  eof_ = true;
  columnCount_ = 0;
}

int CppSQLite3DB::Open(const std::string &path, bool readOnly, bool create) {
  Close();
  // CREATE is added only for a writable open, so readOnly with create never creates a file.
  int flags = SQLITE_OPEN_FULLMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may return a handle even when it fails, so it is closed here before the
    // error code is returned.
    sqlite3_close_v2(db);
    return rc;
  }
  // Primary result codes only, so callers compare against SQLITE_BUSY and the like without
  // masking.
  sqlite3_extended_result_codes(db, 0);
  // The handler receives this object's address, so the object must stay in place while the
  // connection is open.
  sqlite3_busy_handler(db, &CppSQLite3DB::OnBusy, this);
  db_ = db;
  return SQLITE_OK;
}

void CppSQLite3DB::Close() {
  if (!db_) return;
  // Statements still held by queries are finalised by their owners; v2 defers the close until
  // then instead of failing.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

int CppSQLite3DB::OnBusy(void *self, int count) {
  auto *db = static_cast<CppSQLite3DB *>(self);
  if (db->abandonWaits_.load()) return 0;
  const uint32_t now = plat::TickCount();
  // The first call of a wait (count 0) records its start; later calls measure from it.
  if (count == 0) db->busyStartTick_ = now;
  const uint32_t waited = plat::TickElapsed(now, db->busyStartTick_);
  if (waited >= db->busyTimeoutMs_) return 0;
  // Short retries first, then at most every 100 ms.
  static constexpr uint32_t kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
  // Example: count 3 sleeps 10 ms; from count 11 on each sleep is 100 ms, cut to the remaining
  // time so the total stays within the time-out.
  const uint32_t step = count < static_cast<int>(std::size(kSteps)) ? kSteps[count] : 100;
  plat::Sleep(std::min(step, db->busyTimeoutMs_ - waited));
  // Non-zero asks SQLite to retry; the zero returns above end the wait with SQLITE_BUSY.
  return 1;
}

sqlite3_stmt *CppSQLite3DB::Prepare(std::string_view sql, const SqlArgs &args, int *result) {
  *result = SQLITE_MISUSE;
  if (!db_) return nullptr;
  sqlite3_stmt *statement = nullptr;
  *result = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (*result != SQLITE_OK || !statement) {
    sqlite3_finalize(statement);
    if (*result == SQLITE_OK) *result = SQLITE_MISUSE;  // empty text: nothing to run
    return nullptr;
  }
  // Each parameter needs exactly one argument; a count mismatch is refused as SQLITE_RANGE.
  if (static_cast<size_t>(sqlite3_bind_parameter_count(statement)) != args.size()) {
    sqlite3_finalize(statement);
    *result = SQLITE_RANGE;
    return nullptr;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    *result = args[i].BindTo(statement, static_cast<int>(i + 1));
    if (*result != SQLITE_OK) {
      sqlite3_finalize(statement);
      return nullptr;
    }
  }
  return statement;
}

int CppSQLite3DB::Exec(std::string_view sql, const SqlArgs &args) {
  int rc = SQLITE_OK;
  sqlite3_stmt *statement = Prepare(sql, args, &rc);
  if (!statement) return rc;
  do {
    rc = sqlite3_step(statement);
  } while (rc == SQLITE_ROW);
  sqlite3_finalize(statement);
  // Rows are stepped past until SQLITE_DONE, which is reported as SQLITE_OK; any other code is
  // returned as it is.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

CppSQLite3Query CppSQLite3DB::Query(std::string_view sql, const SqlArgs &args, int *result) {
  int rc = SQLITE_OK;
  sqlite3_stmt *statement = Prepare(sql, args, &rc);
  if (statement) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
      if (result) *result = rc;
      // SQLITE_DONE gives a query that already reads as Eof but still holds its statement for
      // Rerun.
      return CppSQLite3Query(db_, statement, rc == SQLITE_DONE);
    }
    sqlite3_finalize(statement);
  }
  if (result) *result = rc;
  return CppSQLite3Query();
}

std::string CppSQLite3DB::LastError() const {
  if (!db_) return "database not open";
  const char *message = sqlite3_errmsg(db_);
  return message ? message : "";
}

}  // namespace sqldb
