#include "station/core/log_table.h"

namespace station {

void AppendLogEntry(StationDb &db, std::string_view user, std::string_view text) {
  plat::CsLock lock(StationDbLock());
  int rows = 0;
  if (db.ExecQuery("SELECT count(*) AS ROWS_NOW FROM LOG_TB")) {
    db.GetFieldInt("ROWS_NOW", rows);
    db.FinalizeQuery();
    if (rows > kLogTableLimit) {
      db.ExecDml("DELETE  From  LOG_TB");
      rows = 0;
    }
  }
  db.ExecDml("insert into LOG_TB(ID,UPDATE_TIME,ADMIN_NAME,LOG_DATA) values (?,?,?,?) ",
             {rows, FormatDbTime(plat::LocalTime()), user, text});
}

}  // namespace station
