// The client's log: one row of LOG_TB (in the address book "sysClient.dll") per line, with the
// local time and the user name of the settings. The table is emptied before a line would make it
// hold more than 65501 rows.
//
// Threads: any; ClientLogLock serialises the writers. The connection is the caller's (the
// settings object's own connection on the address book).
#pragma once

#include <string_view>

#include "platform/sync.h"
#include "sqldb/sqlite_db.h"

namespace client {

inline constexpr int kClientLogLimit = 65500;

plat::CriticalSection &ClientLogLock();

// Adds one line; the text and the user go in as bound values, so any text is stored as given.
// A failed statement is logged to the debug output and the line is lost.
void AppendClientLog(sqldb::CppSQLite3DB &db, std::string_view user, std::string_view text);

}  // namespace client
