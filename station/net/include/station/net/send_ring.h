// The send ring of one live viewer: six slots that the capture thread fills with whole frames
// and the viewer's connection thread drains. The capture thread never waits for the network: it
// copies a frame into the free slot at the write index or drops it.
//
// Rules: a new ring is in drop mode, so the first frame it takes is a key frame (frame type 1);
// when the slot at the write index is still busy the frame is dropped and drop mode goes on, and
// every frame (audio blocks included) is then dropped until a key frame finds a free slot.
//
// One lock per ring guards the write index, the read index, the busy flags and drop mode
// together: the sender releases a slot (busy off and read index on) in one step, so the capture
// thread can never refill a slot that the read index still points at.
//
// Threads: Enqueue on the capture library's delivery threads; Peek and Release on the
// connection thread; Allocate and Free on the connection thread. The ring must outlive both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace station::net {

inline constexpr int kRingSlots = 6;
inline constexpr size_t kRingSlotCapacity = 4194304;
inline constexpr int kKeyFrameType = 1;

class SendRing {
 public:
  // A frame waiting to be sent. data stays valid until Release of its slot.
  struct Pending {
    const uint8_t *data = nullptr;
    size_t length = 0;
    int frameType = -1;
    int slot = -1;
  };

  // Six slot buffers of 4 MB each, indexes 0, drop mode on. False when memory is short.
  bool Allocate();
  // Frees the slots; Enqueue then takes nothing. Safe to call twice.
  void Free();
  bool Allocated() const;

  // Copies the frame into the slot at the write index, or drops it (see above). True when it was
  // queued: the caller then signals the viewer's data event.
  bool Enqueue(const uint8_t *frame, size_t length, int frameType);
  // The frame at the read index, false when that slot is not busy (the ring is empty).
  bool Peek(Pending *out);
  // Clears the busy flag of the slot that Peek gave and moves the read index past it.
  void Release(const Pending &pending);

  // Counters since Allocate (tests and the benchmark).
  uint64_t Queued() const;
  uint64_t Dropped() const;

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    size_t length = 0;
    int frameType = -1;
    bool busy = false;
  };

  mutable std::mutex mutex_;
  std::array<Slot, kRingSlots> slots_;
  int write_ = 0;
  int read_ = 0;
  bool dropMode_ = true;
  bool allocated_ = false;
  uint64_t queued_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace station::net
