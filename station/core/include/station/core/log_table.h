// LOG_TB, the station's operation log in "sysCap.db" that the log viewer shows: one row per
// user-visible event with its number, local time, the logged-in user and the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "station/core/station_db.h"

namespace station {

// The log holds at most this many rows before a new line empties it.
inline constexpr int kLogTableLimit = 65500;

// Adds a log line: ID is the number of rows before it, UPDATE_TIME the local time of the process
// clock, ADMIN_NAME user (the logged-in user of GlobalConfig) and LOG_DATA text. When the table
// holds more than kLogTableLimit rows it is emptied first and the line gets ID 0. Any thread;
// takes StationDbLock.
void AppendLogEntry(StationDb &db, std::string_view user, std::string_view text);

struct LogRow {
  std::string time;  // UPDATE_TIME as stored
  std::string user;  // ADMIN_NAME
  std::string text;  // LOG_DATA
  bool operator==(const LogRow &) const = default;
};

// The lines of LOG_TB in table order (oldest first) that loggedInUser may read: every line for
// "admin", else only the lines whose ADMIN_NAME is exactly loggedInUser. Empty when the database
// is closed. Takes StationDbLock.
std::vector<LogRow> ReadLogEntries(StationDb &db, std::string_view loggedInUser);

// Empties LOG_TB for caller, who must be "admin" (checked here, not only by the viewer's button).
// True when lines were deleted; an empty table runs no DELETE. Takes StationDbLock.
bool ClearLog(StationDb &db, std::string_view caller);

}  // namespace station
