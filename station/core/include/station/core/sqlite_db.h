// The station reaches the shared SQLite layer (common/sqldb) under its own namespace.
#pragma once

#include "sqldb/sqlite_db.h"

namespace station {

using sqldb::CppSQLite3DB;
using sqldb::CppSQLite3Query;
using sqldb::SqlArg;
using sqldb::SqlArgs;

}  // namespace station
