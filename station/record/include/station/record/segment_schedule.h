// Record segment boundaries: multiples of M minutes counted from each full hour (the last segment
// of an hour ends at the full hour when 60 is not a multiple of M). For M of 60 or more a segment
// that starts on the hour lasts one hour, and one that starts later ends at the next multiple of
// M minutes counted from its own hour. Times are whole seconds: a segment start is taken to the
// nearest second. Pure functions; any thread.
#pragma once

#include <cstdint>

namespace station {

inline constexpr int kDefaultSegmentMinutes = 5;

// The segment length to use for a configured value: below 1 (no length) the default.
int EffectiveSegmentMinutes(int configured);

// Seconds from a start at (minute, second) of its hour to the next boundary.
int64_t SegmentSpanSeconds(int segmentMinutes, int minute, int second);

// The next boundary after a segment that started at startEpochMs (local time decides minute and
// second), in milliseconds since 1970.
int64_t NextSegmentBoundaryMs(int64_t startEpochMs, int segmentMinutes);

// True when the boundary has come: now is at or after it, or within half a second before it.
bool SegmentBoundaryReached(int64_t nowEpochMs, int64_t boundaryEpochMs);

}  // namespace station
