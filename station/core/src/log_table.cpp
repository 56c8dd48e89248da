/*
 * Keeps the activity log in the LOG_TB table of the station database: appending a row, reading
 * rows back filtered by the logged-in user, and clearing the table. Each function holds
 * StationDbLock() for all of its queries, so a count and the insert or delete that depends on it
 * are not split by another caller.
 */
#include "station/core/log_table.h"

#include "station/core/user_store.h"

namespace station {

void AppendLogEntry(StationDb &db, std::string_view user, std::string_view text) {
  plat::CsLock lock(StationDbLock());
  // The new row's ID is the row count before the insert: with 3 rows present the new row gets ID
  // 3. If the count query fails, rows stays 0 and the row is still inserted with ID 0.
  int rows = 0;
  if (db.ExecQuery("SELECT count(*) AS ROWS_NOW FROM LOG_TB")) {
    db.GetFieldInt("ROWS_NOW", rows);
    db.FinalizeQuery();
    // Once the count goes past kLogTableLimit the whole table is emptied, and the IDs start again
    // from 0.
    if (rows > kLogTableLimit) {
      db.ExecDml("DELETE  From  LOG_TB");
      rows = 0;
    }
  }
  db.ExecDml("insert into LOG_TB(ID,UPDATE_TIME,ADMIN_NAME,LOG_DATA) values (?,?,?,?) ",
             {rows, FormatDbTime(plat::LocalTime()), user, text});
}

std::vector<LogRow> ReadLogEntries(StationDb &db, std::string_view loggedInUser) {
  std::vector<LogRow> rows;
  plat::CsLock lock(StationDbLock());
  if (!db.ExecQuery("SELECT * FROM LOG_TB")) return rows;
  for (; !db.Eof(); db.NextRow()) {
    LogRow row{db.GetFieldText("UPDATE_TIME"), db.GetFieldText("ADMIN_NAME"), db.GetFieldText("LOG_DATA")};
    // The admin user sees every row; any other user sees only the rows written under their own
    // name.
    if (loggedInUser == kAdminUser || loggedInUser == row.user) rows.push_back(std::move(row));
  }
  db.FinalizeQuery();
  return rows;
}

bool ClearLog(StationDb &db, std::string_view caller) {
  // Only the admin user may clear the log.
  if (caller != kAdminUser) return false;
  plat::CsLock lock(StationDbLock());
  int rows = 0;
  if (!db.ExecQuery("SELECT count(*) AS ROWS_NOW FROM LOG_TB")) return false;
  db.GetFieldInt("ROWS_NOW", rows);
  db.FinalizeQuery();
  // An empty table, or a failed count query, gives false, as does a failed delete.
  return rows > 0 && db.ExecDml("DELETE  FROM LOG_TB;");
}

}  // namespace station
