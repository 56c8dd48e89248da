/*
 * Keeps outgoing frames in a fixed ring of slots, each owning its copied buffer, with one mutex
 * guarding all state. Enqueue copies a frame into the slot at write_, Peek shows the slot at
 * read_, and Release frees it and advances, so frames leave in arrival order. A full ring, a
 * failed grow or a fresh Allocate puts it in drop mode, which discards frames until a key frame
 * comes.
 */
#include "station/net/send_ring.h"

#include <cstring>
#include <new>

namespace station::net {

// All buffers are made before the lock is taken; if one fails, false returns and the current ring
// is left as it was.
bool SendRing::Allocate() {
  std::array<Slot, kRingSlots> fresh;
  for (Slot &slot : fresh) {
    slot.buffer.reset(new (std::nothrow) uint8_t[kRingSlotCapacity]);
    if (!slot.buffer) return false;
    slot.capacity = kRingSlotCapacity;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  slots_ = std::move(fresh);
  write_ = read_ = 0;
  // Starting in drop mode makes the first queued frame a key frame.
  dropMode_ = true;
  allocated_ = true;
  queued_ = dropped_ = 0;
  return true;
}

void SendRing::Free() {
  std::array<Slot, kRingSlots> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old.swap(slots_);
    write_ = read_ = 0;
    dropMode_ = true;
    allocated_ = false;
  }
  // The buffers are freed here, outside the lock.
}

bool SendRing::Allocated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocated_;
}

bool SendRing::Enqueue(const uint8_t *frame, size_t length, int frameType) {
  if (!frame || length == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!allocated_) return false;
  Slot &slot = slots_[write_];
  // The slot at write_ still busy means the consumer has not released it, so the ring is full.
  if (slot.busy) {
    dropMode_ = true;
    ++dropped_;
    return false;
  }
  // Frames after a drop cannot be used without a key frame, so every non-key frame is discarded
  // until one arrives.
  if (dropMode_ && frameType != kKeyFrameType) {
    ++dropped_;
    return false;
  }
  if (slot.capacity < length) {
    // Slots grow to the largest frame they carried and never shrink.
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[length]);
    if (!bigger) {
      dropMode_ = true;
      ++dropped_;
      return false;
    }
    slot.buffer = std::move(bigger);
    slot.capacity = length;
  }
  // Only a slot that is not busy is written or regrown, so a buffer handed out by Peek stays
  // unchanged until its Release.
  std::memcpy(slot.buffer.get(), frame, length);
  slot.length = length;
  slot.frameType = frameType;
  slot.busy = true;
  write_ = (write_ + 1) % kRingSlots;
  dropMode_ = false;
  ++queued_;
  return true;
}

bool SendRing::Peek(Pending *out) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Slot &slot = slots_[read_];
  if (!allocated_ || !slot.busy) return false;
  out->data = slot.buffer.get();
  out->length = slot.length;
  out->frameType = slot.frameType;
  out->slot = read_;
  return true;
}

void SendRing::Release(const Pending &pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A stale or repeated Release, naming a slot other than read_, changes nothing.
  if (!allocated_ || pending.slot != read_) return;
  slots_[read_].busy = false;
  read_ = (read_ + 1) % kRingSlots;
}

uint64_t SendRing::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_;
}

uint64_t SendRing::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace station::net
