/*
 * Guards a channel-by-hour table of record buckets with one mutex: a whole hour is swapped in at
 * once while other callers count or clear entries.
 */
#include "recplayer/widgets/day_buckets.h"

namespace recplayer {

int DayBuckets::Replace(int channel, int hour, HourBucket &&fresh) {
  // Declared before the guard, so the old entries are destroyed after the mutex is released.
  HourBucket old;
  {
    std::lock_guard<std::mutex> guard(lock_);
    HourBucket &bucket = buckets_.At(channel, hour);
    old.swap(bucket);
    bucket = std::move(fresh);
    return static_cast<int>(bucket.size());
  }  // the old entries are freed outside the lock
}

int DayBuckets::Count(int channel, int hour) const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(buckets_.At(channel, hour).size());
}

void DayBuckets::ClearHourBuckets() {
  std::lock_guard<std::mutex> guard(lock_);
  buckets_.ClearHourBuckets();
}

}  // namespace recplayer
