// Dates and times of the record player as OLE date-time values: days since 1899-12-30 00:00 as a
// double, the fraction being the time of day. Before that day the value is negative and its
// fraction still counts forwards from midnight (-1.25 is 1899-12-29 06:00), so sums and
// differences go through a linear count of seconds, never through the raw double. A time of day
// alone stands on 1899-12-30 (value 0.0 to 1.0).
//
// Pure functions: no state, any thread. Precision is one second (what every time of the record
// table carries); conversions round to the nearest second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace recplayer {

// An OLE date-time value and whether it holds a date (an unparsable text or impossible parts give
// an invalid one).
struct OleDateTime {
  double value = 0.0;
  bool valid = true;
};

// Years 100 to 9999, as the OLE date-time type allows.
inline constexpr int kOleMinYear = 100;
inline constexpr int kOleMaxYear = 9999;

// The value of the given local date and time (milliseconds and weekday ignored); invalid when the
// parts do not form a date-time in the range above.
OleDateTime OleFromParts(int year, int month, int day, int hour, int minute, int second);
OleDateTime OleFromLocal(const plat::LocalDateTime &t);
// The parts of a valid value (weekday filled in, milliseconds 0); false for an invalid value or
// one outside the range.
bool OleToLocal(const OleDateTime &date, plat::LocalDateTime &t);

// Seconds since 1899-12-30 00:00 (negative before), and back.
int64_t OleToSeconds(const OleDateTime &date);
OleDateTime OleFromSeconds(int64_t seconds);
// date plus a span of seconds (any size, also negative); invalid in, or out of range, gives invalid.
OleDateTime OleAddSeconds(const OleDateTime &date, int64_t seconds);

// "YYYY-MM-DD hh:mm:ss" (also "YYYY-MM-DD", midnight, and "hh:mm:ss", on 1899-12-30), the forms
// the record table and the player's own texts use; anything else is invalid.
OleDateTime OleParseDateTime(std::string_view text);
// "%Y-%m-%d %H:%M:%S" of a valid value; empty for an invalid one.
std::string OleFormatDbTime(const OleDateTime &date);
// "%Y%m%d" of a valid value, the name of a day folder; empty for an invalid one.
std::string OleFormatDayName(const OleDateTime &date);

}  // namespace recplayer
