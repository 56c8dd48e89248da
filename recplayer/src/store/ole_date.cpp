/*
 * Converts between OLE-style date values (whole days from 1899-12-30 plus the fraction of a day),
 * calendar parts, seconds from that epoch and text. Every conversion goes through the seconds
 * count: OleFromParts and OleFromSeconds build values, OleToSeconds and OleToLocal take them apart
 * with the civil-day helpers. A value outside the years kOleMinYear to kOleMaxYear comes back
 * invalid, and the formatters give an empty string for it.
 */
#include "recplayer/ole_date.h"

#include <cmath>
#include <cstdio>

namespace recplayer {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 1899-12-30 counted in days from 1970-01-01.
constexpr int64_t kOleEpochDays = -25569;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-day algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is counted from March so the leap day falls last; for example 1970-01-01 gives y
  // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: z days from 1970-01-01 back to year, month (1 to 12) and day.
void CivilFromDays(int64_t z, int &year, int &month, int &day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Both bounds are inclusive; kMaxSeconds is the last second of December 31 of kOleMaxYear.
const int64_t kMinSeconds = (DaysFromCivil(kOleMinYear, 1, 1) - kOleEpochDays) * kSecondsPerDay;
const int64_t kMaxSeconds = (DaysFromCivil(kOleMaxYear, 12, 31) - kOleEpochDays + 1) * kSecondsPerDay - 1;

OleDateTime Invalid() { return OleDateTime{0.0, false}; }

// Reads exactly `count` digits at text[at]; false when any is not a digit.
bool Digits(std::string_view text, size_t at, size_t count, int &value) {
  // Checked first, so a short text fails instead of being read past its end.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool ParseDate(std::string_view text, int &y, int &m, int &d) {
  // The exact length means no trailing text is accepted.
  return text.size() == 10 && Digits(text, 0, 4, y) && text[4] == '-' && Digits(text, 5, 2, m) && text[7] == '-' &&
         Digits(text, 8, 2, d);
}

bool ParseTime(std::string_view text, int &h, int &mi, int &s) {
  return text.size() == 8 && Digits(text, 0, 2, h) && text[2] == ':' && Digits(text, 3, 2, mi) && text[5] == ':' &&
         Digits(text, 6, 2, s);
}

}  // namespace

OleDateTime OleFromParts(int year, int month, int day, int hour, int minute, int second) {
  // The day is checked against the month's length, so February 29 passes only in a leap year.
  if (year < kOleMinYear || year > kOleMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return Invalid();
  }
  const int64_t days = DaysFromCivil(year, month, day) - kOleEpochDays;
  return OleFromSeconds(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

OleDateTime OleFromLocal(const plat::LocalDateTime &t) {
  return OleFromParts(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

int64_t OleToSeconds(const OleDateTime &date) {
  // Before the epoch the whole days count backwards but the fraction forwards.
  const double whole = date.value >= 0 ? std::floor(date.value) : std::ceil(date.value);
  const double fraction = std::fabs(date.value - whole);
  // Rounding to the nearest second lets a fraction close to 1 become 0:00 of the next day.
  return static_cast<int64_t>(whole) * kSecondsPerDay + std::llround(fraction * kSecondsPerDay);
}

OleDateTime OleFromSeconds(int64_t seconds) {
  if (seconds < kMinSeconds || seconds > kMaxSeconds) return Invalid();
  int64_t day = seconds / kSecondsPerDay;
  int64_t ofDay = seconds % kSecondsPerDay;
  // Floor division keeps the time of day within 0 to 86399; -64800 becomes day -1 and 21600
  // seconds, encoded again as -1.25.
  if (ofDay < 0) {
    ofDay += kSecondsPerDay;
    --day;
  }
  const double fraction = static_cast<double>(ofDay) / kSecondsPerDay;
  return OleDateTime{day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction, true};
}

bool OleToLocal(const OleDateTime &date, plat::LocalDateTime &t) {
  if (!date.valid || !std::isfinite(date.value)) return false;
  // Outside the range the day count would not fit the arithmetic below.
  if (date.value < -700000.0 || date.value > 3000000.0) return false;
  const int64_t seconds = OleToSeconds(date);
  if (seconds < kMinSeconds || seconds > kMaxSeconds) return false;
  int64_t day = seconds / kSecondsPerDay;
  int64_t ofDay = seconds % kSecondsPerDay;
  if (ofDay < 0) {
    ofDay += kSecondsPerDay;
    --day;
  }
  t = plat::LocalDateTime{};
  CivilFromDays(day + kOleEpochDays, t.year, t.month, t.day);
  const int64_t unixDays = day + kOleEpochDays;  // 1970-01-01 was a Thursday
  // 0 is Sunday: 1970-01-01 (unixDays 0) gives 4, Thursday; unixDays -1 gives (-1 + 7 + 4) % 7 =
  // 3, Wednesday.
  t.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
  t.hour = static_cast<int>(ofDay / 3600);
  t.minute = static_cast<int>(ofDay / 60 % 60);
  t.second = static_cast<int>(ofDay % 60);
  return true;
}

OleDateTime OleAddSeconds(const OleDateTime &date, int64_t seconds) {
  plat::LocalDateTime check;
  // Rejects invalid, non-finite and out-of-range dates before any seconds are added.
  if (!OleToLocal(date, check)) return Invalid();
  const int64_t base = OleToSeconds(date);
  // Spans far beyond the range are invalid without overflowing the sum.
  if (seconds > kMaxSeconds - kMinSeconds || seconds < kMinSeconds - kMaxSeconds) return Invalid();
  return OleFromSeconds(base + seconds);
}

OleDateTime OleParseDateTime(std::string_view text) {
  int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
  // The combined form is exactly 19 characters, with the space at index 10 between date and time.
  if (text.size() == 19 && text[10] == ' ' && ParseDate(text.substr(0, 10), y, m, d) &&
      ParseTime(text.substr(11), h, mi, s)) {
    return OleFromParts(y, m, d, h, mi, s);
  }
  if (ParseDate(text, y, m, d)) return OleFromParts(y, m, d, 0, 0, 0);
  // A time alone lands on day 0, so the value is just the fraction of the day.
  if (ParseTime(text, h, mi, s)) return OleFromParts(1899, 12, 30, h, mi, s);
  return Invalid();
}

std::string OleFormatDbTime(const OleDateTime &date) {
  plat::LocalDateTime t;
  if (!OleToLocal(date, t)) return {};
  return plat::FormatDateTime(t);
}

std::string OleFormatDayName(const OleDateTime &date) {
  plat::LocalDateTime t;
  if (!OleToLocal(date, t)) return {};
  char text[16];
  // Year, month and day run together with no separators, the name a day folder is looked up by.
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  return text;
}

}  // namespace recplayer
