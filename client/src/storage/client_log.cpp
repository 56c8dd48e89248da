/*
 * Appends one timestamped line per call to LOG_TB. Once the table holds more than kClientLogLimit
 * rows, the whole table is emptied first. The lock keeps the count, delete and insert of
 * concurrent calls apart.
 */
#include "client/client_log.h"

#include <string>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace client {

plat::CriticalSection &ClientLogLock() {
  static plat::CriticalSection lock;
  return lock;
}

void AppendClientLog(sqldb::CppSQLite3DB &db, std::string_view user, std::string_view text) {
  plat::CsLock lock(ClientLogLock());
  sqldb::CppSQLite3Query count = db.Query("SELECT count(*) FROM LOG_TB");
  // The "0" prefix turns an empty count text into 0 instead of a stol exception.
  const long rows = count.Eof() ? 0 : std::stol("0" + count.FieldText(0));
  count.Finalize();
  if (rows > kClientLogLimit && db.Exec("DELETE FROM LOG_TB") != SQLITE_OK)
    plat::DebugOutput("client log: emptying LOG_TB failed: " + db.LastError());
  if (db.Exec("insert into LOG_TB(UPDATE_TIME,ADMIN_NAME,LOG_DATA) values (?,?,?)",
              {plat::FormatDateTime(plat::LocalTime()), user, text}) != SQLITE_OK)
    plat::DebugOutput("client log: adding a line failed: " + db.LastError());
}

}  // namespace client
