// The hour buckets of the loaded day, shared between the time bar's query thread, which refills
// them bucket by bucket, and the window thread's readers (the time bar's playback walk, the file
// lists). Every access holds the lock, so a reader never sees a bucket being replaced; a reader
// keeps no entry pointer past its Read call.
#pragma once

#include <mutex>
#include <utility>

#include "recplayer/record_store.h"

namespace recplayer {

class DayBuckets {
 public:
  // Runs fn(const HourBuckets &) under the lock and returns its result. fn must not call back
  // into this object.
  template <class Fn>
  auto Read(Fn &&fn) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<Fn>(fn)(static_cast<const HourBuckets &>(buckets_));
  }
  // Puts fresh in place of bucket (channel, hour) and frees the old entries; returns the new
  // entry count. Any thread.
  int Replace(int channel, int hour, HourBucket &&fresh);
  // The entry count of bucket (channel, hour).
  int Count(int channel, int hour) const;
  // Frees every entry (the window's end).
  void ClearHourBuckets();

 private:
  mutable std::mutex lock_;
  HourBuckets buckets_;
};

}  // namespace recplayer
