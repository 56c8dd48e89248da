// The frame queue of one stream of one channel: a ring of 200 entries, each describing one
// picture copied into a stream buffer and waiting for the stream's encoder thread.
//
// Threads: frame completion appends on the completion thread, the stream's encoder thread takes;
// both hold Lock() around each call (the queue itself does not lock, so that a caller can keep the
// lock across a hand-off). Nothing is allocated after construction.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sync.h"

namespace vexohw {

class CVideoBuffer;
struct ChannelRecord;

inline constexpr int kFrameQueueEntries = 200;

struct FrameQueueEntry {
  int pictureChannel = 0;
  int channelIndex = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int pitch = 0;       // 2 x width
  int length = 0;      // width x height x 2
  uint8_t format = 0;
  ChannelRecord *record = nullptr;
  int spare = 0;
  CVideoBuffer *buffer = nullptr;  // the stream buffer; null marks an empty entry
};

class FrameQueue {
 public:
  // False (nothing added) while 200 entries wait.
  bool Push(const FrameQueueEntry &entry) {
    if (count_ >= kFrameQueueEntries) return false;
    entries_[tail_] = entry;
    tail_ = (tail_ + 1) % kFrameQueueEntries;
    ++count_;
    return true;
  }
  // Copies the oldest entry out and zeroes its place; false when the queue is empty.
  bool Pop(FrameQueueEntry &out) {
    if (count_ == 0) return false;
    out = entries_[head_];
    entries_[head_] = FrameQueueEntry{};
    head_ = (head_ + 1) % kFrameQueueEntries;
    --count_;
    return true;
  }
  void Clear() {
    entries_.fill(FrameQueueEntry{});
    head_ = tail_ = count_ = 0;
  }
  int Count() const { return count_; }
  plat::CriticalSection &Lock() { return lock_; }

 private:
  std::array<FrameQueueEntry, kFrameQueueEntries> entries_{};
  int head_ = 0;
  int tail_ = 0;
  int count_ = 0;
  plat::CriticalSection lock_;
};

}  // namespace vexohw
