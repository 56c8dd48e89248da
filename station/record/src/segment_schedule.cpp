/*
 * Computes when a recording segment should end, aligning segments to multiples of their length
 * within each local hour after rounding the start to the nearest second.
 */
#include "station/record/segment_schedule.h"

#include <algorithm>

#include "platform/clock.h"

namespace station {

namespace {

constexpr int64_t kHourSeconds = 3600;
constexpr int64_t kHalfSecondMs = 500;

}  // namespace

int EffectiveSegmentMinutes(int configured) { return configured >= 1 ? configured : kDefaultSegmentMinutes; }

int64_t SegmentSpanSeconds(int segmentMinutes, int minute, int second) {
  const int m = EffectiveSegmentMinutes(segmentMinutes);
  const int64_t length = 60 * int64_t{m};
  const int64_t intoHour = 60 * minute + second;
  const int64_t r = intoHour % length;
  // At 60 minutes or more the span is not clipped to the hour end, and an aligned start runs a
  // full hour.
  if (m >= 60) return r == 0 ? kHourSeconds : length - r;
  const int64_t span = r == 0 ? length : length - r;
  // With 50-minute segments at 50:00, the span of 3000 seconds is clipped to the 600 left in the
  // hour.
  return std::min(span, kHourSeconds - intoHour);
}

int64_t NextSegmentBoundaryMs(int64_t startEpochMs, int segmentMinutes) {
  const int64_t startSecondMs = (startEpochMs + kHalfSecondMs) / 1000 * 1000;  // nearest second
  const plat::LocalDateTime start = plat::LocalTimeOf(startSecondMs);
  return startSecondMs + 1000 * SegmentSpanSeconds(segmentMinutes, start.minute, start.second);
}

bool SegmentBoundaryReached(int64_t nowEpochMs, int64_t boundaryEpochMs) {
  // Counts the boundary as reached half a second early.
  return nowEpochMs >= boundaryEpochMs - kHalfSecondMs;
}

}  // namespace station
