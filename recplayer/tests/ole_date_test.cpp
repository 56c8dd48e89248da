// OLE date-time values: known values both ways, the negative side before 1899-12-30, spans
// across day and year ends, and the texts of the record table.
#include <gtest/gtest.h>

#include "recplayer/ole_date.h"

namespace recplayer {
namespace {

// One date-time text paired with the OLE day count it must parse to and format back from.
struct Known {
  const char *text;
  double value;
};

TEST(OleDate, KnownValuesBothWays) {
  const Known cases[] = {
      {"1899-12-30 00:00:00", 0.0},        {"1899-12-31 00:00:00", 1.0},
      {"1899-12-30 12:00:00", 0.5},        {"1899-12-29 06:00:00", -1.25},
      {"1899-12-29 00:00:00", -1.0},       {"1900-01-01 00:00:00", 2.0},
      {"1900-03-01 00:00:00", 61.0},       {"2000-01-01 00:00:00", 36526.0},
      {"2012-03-01 10:15:00", 40969.0 + (10 * 3600 + 15 * 60) / 86400.0},
      {"2012-02-29 23:59:59", 40968.0 + 86399 / 86400.0},
      {"0100-01-01 00:00:00", -657434.0},  {"9999-12-31 00:00:00", 2958465.0},
  };
  // Each case runs both ways: the parse must land within 1e-9 of the value, and formatting the
  // value must give back the exact text. In -1.25 the whole part counts days back from 1899-12-30,
  // while the fraction still counts forward into that day: day -1 is 1899-12-29, and 0.25 of it is
  // 06:00.
  for (const Known &c : cases) {
    SCOPED_TRACE(c.text);
    const OleDateTime parsed = OleParseDateTime(c.text);
    ASSERT_TRUE(parsed.valid);
    EXPECT_NEAR(parsed.value, c.value, 1e-9);
    EXPECT_EQ(OleFormatDbTime(OleDateTime{c.value, true}), c.text);
  }
}

TEST(OleDate, PartsAndWeekday) {
  plat::LocalDateTime t;
  ASSERT_TRUE(OleToLocal(OleParseDateTime("2012-03-01 10:15:00"), t));
  EXPECT_EQ(t.year, 2012);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 15);
  EXPECT_EQ(t.second, 0);
  // dayOfWeek counts from Sunday as 0, so Thursday is 4 and Friday is 5.
  EXPECT_EQ(t.dayOfWeek, 4);  // a Thursday
  ASSERT_TRUE(OleToLocal(OleDateTime{-1.25, true}, t));
  EXPECT_EQ(t.dayOfWeek, 5);  // 1899-12-29 was a Friday
  // A value flagged invalid yields no parts.
  EXPECT_FALSE(OleToLocal(OleDateTime{0.0, false}, t));
}

TEST(OleDate, TextsThatAreNotDateTimes) {
  const char *bad[] = {"",  "2012-13-01 00:00:00", "2012-02-30 10:00:00", "2011-02-29 00:00:00",
                       "2012-03-01 24:00:00", "2012-03-01 10:60:00", "0099-12-31 23:59:59",
                       "2012-3-1 10:15:00", "2012-03-01T10:15:00", "2012-03-01 10:15:00x", "abc"};
  // Each text is rejected: a month or day out of range, 29 February in a non-leap year, hour 24,
  // minute 60, a year below 100, unpadded fields, a 'T' separator and trailing text.
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(OleParseDateTime(text).valid);
  }
  // A date alone and a time alone both parse. A time alone is a fraction of day 0, so 06:00 is
  // 6/24 = 0.25.
  EXPECT_TRUE(OleParseDateTime("2012-02-29").valid);
  EXPECT_NEAR(OleParseDateTime("06:00:00").value, 0.25, 1e-12);
  EXPECT_EQ(OleFormatDbTime(OleDateTime{0.0, false}), "");
  EXPECT_EQ(OleFormatDayName(OleParseDateTime("2012-03-01 23:59:59")), "20120301");
}

TEST(OleDate, AddingSpans) {
  struct Case {
    const char *from;
    int64_t seconds;
    const char *to;
  };
  // 4294967295 seconds is the largest unsigned 32-bit count. It is about 49710 days, which carries
  // the date into 2148.
  const Case cases[] = {
      {"2012-03-01 10:00:00", 3600, "2012-03-01 11:00:00"},
      {"2012-03-01 23:00:00", 3600, "2012-03-02 00:00:00"},  // the last hour of a day
      {"2012-12-31 23:59:59", 1, "2013-01-01 00:00:00"},
      {"2012-02-28 12:00:00", 86400, "2012-02-29 12:00:00"},
      {"1899-12-30 00:00:00", -1, "1899-12-29 23:59:59"},     // across the epoch
      {"1899-12-29 06:00:00", 86400, "1899-12-30 06:00:00"},
      {"2012-03-01 10:58:00", 1320, "2012-03-01 11:20:00"},
      {"2012-03-01 10:00:00", 0, "2012-03-01 10:00:00"},
      {"2012-03-01 10:00:00", 4294967295LL, "2148-04-07 16:28:15"},  // the largest length a file reports
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(OleFormatDbTime(OleAddSeconds(OleParseDateTime(c.from), c.seconds)), c.to);
  }
  // Each of these fails: a result past 9999-12-31, an invalid start, or a span of seconds too
  // large to add.
  EXPECT_FALSE(OleAddSeconds(OleParseDateTime("9999-12-31 23:59:59"), 1).valid);
  EXPECT_FALSE(OleAddSeconds(OleDateTime{0.0, false}, 1).valid);
  EXPECT_FALSE(OleAddSeconds(OleParseDateTime("2012-03-01 10:00:00"), INT64_MAX).valid);
  plat::LocalDateTime t;
  EXPECT_FALSE(OleToLocal(OleDateTime{1e300, true}, t));
  EXPECT_FALSE(OleToLocal(OleDateTime{-1e300, true}, t));
}

}  // namespace
}  // namespace recplayer
