// Segment boundaries on the manual clock, and the tables the station keeps by device version.
#include <gtest/gtest.h>

#include "recording_fixture.h"
#include "station/record/device_versions.h"
#include "station/record/segment_schedule.h"

namespace station::test {
namespace {

// One case of the segment tests: the configured segment length in minutes, the segment start as a
// local epoch time in milliseconds, and the next boundary expected from it.
struct SegmentCase {
  const char *what;
  int minutes;
  int64_t start;  // the segment start, local
  int64_t boundary;
};

// 2024-03-05, the time of day in hours, minutes, seconds and milliseconds.
int64_t At(int h, int m, int s, int ms = 0) { return LocalMs(2024, 3, 5, h, m, s, ms); }

// Both segment tests read this table. For example, with M 7 at 10:50:10 the multiples of 7 minutes
// in the hour are 49 and 56, so the boundary is 10:56. From 10:56 the next multiple would pass the
// hour, so the segment ends at 11:00. A start of 10:04:59.600 counts as 10:05:00, so its boundary
// is 10:10 and not 10:05.
const SegmentCase kSegments[] = {
    {"M 5 from the middle of a segment", 5, At(10, 2, 30), At(10, 5, 0)},
    {"M 5 from a boundary lasts M", 5, At(10, 5, 0), At(10, 10, 0)},
    {"M 5: the start is taken to the nearest second", 5, At(10, 4, 59, 600), At(10, 10, 0)},
    {"M 5: a start just after a second", 5, At(10, 2, 30, 400), At(10, 5, 0)},
    {"M 7 mid-hour", 7, At(10, 50, 10), At(10, 56, 0)},
    {"M 7: the last segment of the hour ends on the hour", 7, At(10, 56, 0), At(11, 0, 0)},
    {"M 7 from the hour", 7, At(11, 0, 0), At(11, 7, 0)},
    {"M 60 mid-hour ends on the hour", 60, At(10, 20, 0), At(11, 0, 0)},
    {"M 90 from the hour lasts one hour", 90, At(10, 0, 0), At(11, 0, 0)},
    {"M 90 mid-hour: the next multiple of 90 minutes of its hour", 90, At(10, 20, 0), At(11, 30, 0)},
    {"M 0 takes the default 5", 0, At(10, 2, 30), At(10, 5, 0)},
    {"negative M takes the default 5", -3, At(10, 12, 0), At(10, 15, 0)},
    {"across midnight", 30, At(23, 45, 0), LocalMs(2024, 3, 6, 0, 0, 0)},
};

// NextSegmentBoundaryMs is checked on its own here, with no clock and no channels.
TEST(RecordSegments, BoundariesAreMultiplesOfTheSegmentCountedFromEachHour) {
  for (const SegmentCase &c : kSegments)
    EXPECT_EQ(c.boundary, NextSegmentBoundaryMs(c.start, c.minutes)) << c.what;
}

// The one-second check on the manual clock: the flags of every opened channel rise at the boundary
// (half a second early at most), the segment start moves to that moment, and nothing happens
// before a segment was started.
TEST(RecordSegments, TheOneSecondCheckRaisesTheFlagsOfOpenedChannelsAtTheBoundary) {
  for (const SegmentCase &c : kSegments) {
    SCOPED_TRACE(c.what);
    RecordingStation station(c.start);
    // Each case sets the length in the configuration the recorder reads, so M 0 and negative M
    // reach the recorder's own fallback to 5.
    station.Config().global.nSegmentMinutes = c.minutes;
    // A non-negative handle marks channels 0 and 2 as opened. Channel 1 is left alone, so its flag
    // must stay down.
    station.Channels().handles[0].store(0);
    station.Channels().handles[2].store(2);
    Recorder &rec = station.Rec();
    // A check even 10 seconds past the boundary must raise nothing while no segment has been
    // started.
    rec.CheckRecordSegment(c.boundary + 10000);  // no segment started yet
    EXPECT_FALSE(rec.RotatePending(0));

    rec.StartupRecording();  // nothing records: only the segment start is set
    EXPECT_EQ(c.start, rec.SegmentStart());
    // The timer ticks once a second, at a few milliseconds past the second.
    for (int64_t now = c.start + 3; now < c.boundary - 500; now += 1000) {
      // The jump is the distance from the clock's current reading to now, so the check below sees
      // exactly now. Now only grows, so the cast never sees a negative value.
      station.Jump(static_cast<uint32_t>(now - station.Clock().EpochMs()));
      rec.CheckRecordSegment(station.Clock().EpochMs());
      ASSERT_FALSE(rec.RotatePending(0)) << "early at " << now - c.start;
    }
    // This tick lands exactly 500 ms before the boundary, the earliest moment the flags may rise.
    station.Jump(static_cast<uint32_t>(c.boundary - 500 - station.Clock().EpochMs()));
    rec.CheckRecordSegment(station.Clock().EpochMs());
    EXPECT_TRUE(rec.RotatePending(0));
    EXPECT_FALSE(rec.RotatePending(1));  // not opened
    EXPECT_TRUE(rec.RotatePending(2));
    // The new segment starts at the tick that raised the flags, not at the boundary itself.
    EXPECT_EQ(c.boundary - 500, rec.SegmentStart());
    // The handles go back to -1 so that no channel is left marked opened after the case.
    station.Channels().handles[0].store(-1);
    station.Channels().handles[2].store(-1);
  }
}

TEST(DeviceVersionTables, RecordFrameSize) {
  struct Case {
    int version, resolution, standard;
    bool fullSize;
    std::optional<FrameSize> size;
  };
  // Each case gives version, resolution, standard, full size and the expected size. Combinations
  // with no size in the table give nullopt, and version -1 is tested too.
  const Case cases[] = {
      {27, 0, 0, false, FrameSize{640, 720}}, {50, 1, 0, true, FrameSize{1280, 720}},
      {54, 3, 1, false, FrameSize{1280, 720}}, {38, 4, 0, false, std::nullopt},
      {60, 0, 0, true, FrameSize{640, 720}}, {60, 1, 0, false, FrameSize{1280, 720}},
      {60, 2, 0, false, FrameSize{960, 1080}}, {60, 3, 0, false, FrameSize{1920, 1080}},
      {60, 7, 0, false, FrameSize{640, 720}}, {41, 0, 0, false, FrameSize{720, 576}},
      {41, 1, 1, true, FrameSize{960, 480}}, {45, 2, 0, false, std::nullopt},
      {-1, 0, 1, false, FrameSize{720, 480}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.size, RecordFrameSize(c.version, c.resolution, c.standard, c.fullSize))
        << c.version << " " << c.resolution << " " << c.standard << " " << c.fullSize;
}

TEST(DeviceVersionTables, EncoderPictureFormat) {
  struct Case {
    int version, resolution, format;
  };
  // Each pair after the version gives the resolution and the expected format. For version 53 only
  // resolution 2 keeps its own value. Resolutions 1 and 3 give 0.
  const Case cases[] = {{27, 3, 3}, {52, 2, 2}, {60, 1, 1}, {53, 2, 2}, {53, 1, 0}, {53, 3, 0},
                        {41, 1, 2}, {41, 2, 0}, {45, 0, 0}, {37, 0, 0}};
  for (const Case &c : cases) EXPECT_EQ(c.format, EncoderPictureFormat(c.version, c.resolution)) << c.version;
}

TEST(DeviceVersionTables, FirstStartPictureDefaults) {
  struct Case {
    int version;
    PictureDefaults defaults;
  };
  const Case cases[] = {
      {5, {0, 150, 147, 128, 12, std::nullopt}},  {35, {0, 150, 147, 128, 12, std::nullopt}},
      {41, {0, 150, 147, 128, 12, std::nullopt}}, {18, {59, 60, 81, 50, std::nullopt, std::nullopt}},
      {51, {8, 136, 95, 0, 12, 0}},               {60, {8, 136, 95, 0, 12, 0}},
      {45, {128, 255, 147, 128, 12, std::nullopt}}, {16, {100, 168, 218, 96, std::nullopt, std::nullopt}},
      {43, {100, 168, 218, 96, std::nullopt, std::nullopt}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.defaults, FirstStartPictureDefaults(c.version)) << c.version;
    // The audio volume is 16 for every version listed, whatever its picture defaults are.
    EXPECT_EQ(16, FirstStartPictureDefaults(c.version).audioVolume);
  }
}

TEST(DeviceVersionTables, RecordFileRate) {
  // With the flag set, the rate is doubled and 24 is written as 25, so 12 gives 25 and 25 gives
  // 50. Without the flag, 24 also becomes 25 and 12 stays 12.
  EXPECT_EQ(25, RecordFileRate(12, true));  // 24 is written as 25
  EXPECT_EQ(25, RecordFileRate(24, false));
  EXPECT_EQ(12, RecordFileRate(12, false));
  EXPECT_EQ(50, RecordFileRate(25, true));
}

}  // namespace
}  // namespace station::test
