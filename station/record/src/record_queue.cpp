#include "station/record/record_queue.h"

#include <algorithm>
#include <cstring>

namespace station {

namespace {

// Every item starts with its stored length (a multiple of kAlign) and its state; kWrapMark in
// place of the length tells the consumer that the items go on at the start of the ring.
constexpr size_t kAlign = 8;
constexpr uint32_t kWrapMark = 0xFFFFFFFFu;
constexpr size_t kStateOffset = 4;
constexpr size_t kItemOffset = 8;
constexpr uint32_t kPending = 0;
constexpr uint32_t kReady = 1;

// Frames wake a sleeping writer only once this many bytes (at most a quarter of the ring) came in
// since it went to sleep: waking a thread can cost the waker its processor, and a capture thread
// must not give its time away for every frame. Commands and waits for the writer always wake it.
constexpr size_t kWakeBytes = 256 * 1024;

size_t ItemBytes(size_t payload) {
  const size_t raw = kItemOffset + sizeof(RecordItem) + payload;
  return (raw + kAlign - 1) / kAlign * kAlign;
}

std::atomic_ref<uint32_t> StateOf(uint8_t *item) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(item + kStateOffset));
}

}  // namespace

RecordQueue::RecordQueue(size_t capacity, size_t commandReserve)
    : ring_((capacity + kAlign - 1) / kAlign * kAlign),
      reserve_(commandReserve < capacity ? commandReserve : 0),
      wakeBytes_(std::min(kWakeBytes, capacity / 4)) {}

bool RecordQueue::PushFrame(const RecordItem &item, const uint8_t *payload, size_t size) {
  uint8_t *at;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    at = ReserveLocked(item, size, ring_.size() - reserve_);
    if (!at) ++dropped_;
  }
  if (!at) {
    // A full ring needs the writer, whatever came in since it went to sleep.
    if (consumerWaiting_.exchange(false)) WakeConsumer();
    return false;
  }
  Commit(at, payload, size, false);
  return true;
}

bool RecordQueue::PushCommand(const RecordItem &item, const uint8_t *payload, size_t size, bool wait) {
  uint8_t *at;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!(at = ReserveLocked(item, size, ring_.size()))) {
      if (!wait || stop_ || ItemBytes(size) > ring_.size()) return false;
      ++waiters_;
      if (consumerWaiting_.exchange(false)) WakeConsumer();
      changed_.Wait(hold);
      --waiters_;
    }
  }
  Commit(at, payload, size, true);
  return true;
}

uint8_t *RecordQueue::ReserveLocked(const RecordItem &item, size_t size, size_t limit) {
  if (stop_ || size > UINT32_MAX) return nullptr;
  const size_t bytes = ItemBytes(size);
  if (used_ == 0) write_ = read_ = 0;
  size_t at = write_;
  size_t gap = 0;
  if (used_ > 0 && write_ <= read_) {
    // The free bytes lie between the newest and the oldest item.
    if (bytes > read_ - write_) return nullptr;
  } else if (bytes > ring_.size() - write_) {
    // Not enough room at the end: leave the end unused and go on at the start.
    gap = ring_.size() - write_;
    if (used_ > 0 && bytes > read_) return nullptr;
    at = 0;
  }
  if (used_ + gap + bytes > limit) return nullptr;

  if (gap > 0) std::memcpy(ring_.data() + write_, &kWrapMark, sizeof kWrapMark);
  uint8_t *item0 = ring_.data() + at;
  const uint32_t stored = static_cast<uint32_t>(bytes);
  std::memcpy(item0, &stored, sizeof stored);
  StateOf(item0).store(kPending);
  RecordItem copy = item;
  copy.payloadSize = static_cast<uint32_t>(size);
  std::memcpy(item0 + kItemOffset, &copy, sizeof copy);
  used_ += gap + bytes;
  write_ = at + bytes;
  if (write_ == ring_.size()) write_ = 0;
  ++pushed_;
  return item0;
}

void RecordQueue::Commit(uint8_t *at, const uint8_t *payload, size_t size, bool command) {
  if (size > 0) std::memcpy(at + kItemOffset + sizeof(RecordItem), payload, size);
  StateOf(at).store(kReady);
  const size_t bytes = ItemBytes(size);
  const bool wake = command || waiters_.load() > 0 || sinceSleep_.fetch_add(bytes) + bytes >= wakeBytes_;
  if (wake && consumerWaiting_.exchange(false)) WakeConsumer();
}

void RecordQueue::WakeConsumer() {
  {
    std::lock_guard<std::mutex> hold(wakeMutex_);
    wakePending_ = true;
  }
  wake_.NotifyAll();
}

bool RecordQueue::Front(RecordItem &item, const uint8_t *&payload) {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      while (used_ > 0) {
        uint32_t stored = 0;
        std::memcpy(&stored, ring_.data() + read_, sizeof stored);
        if (stored != kWrapMark) break;
        used_ -= ring_.size() - read_;
        read_ = 0;
      }
      if (used_ == 0 && stop_) return false;
      // The oldest item's producer may still be copying it: say so before looking, so that its
      // commit cannot pass unseen.
      sinceSleep_.store(0);
      consumerWaiting_.store(true);
      if (used_ > 0) {
        uint8_t *at = ring_.data() + read_;
        if (StateOf(at).load() == kReady) {
          consumerWaiting_.store(false);
          std::memcpy(&item, at + kItemOffset, sizeof item);
          payload = at + kItemOffset + sizeof item;
          return true;
        }
      }
    }
    std::unique_lock<std::mutex> hold(wakeMutex_);
    wake_.Wait(hold, [&] { return wakePending_; });
    wakePending_ = false;
  }
}

void RecordQueue::Pop() {
  bool waiters;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (used_ == 0) return;
    uint32_t stored = 0;
    std::memcpy(&stored, ring_.data() + read_, sizeof stored);
    used_ -= stored;
    read_ += stored;
    if (read_ == ring_.size()) read_ = 0;
    ++popped_;
    waiters = waiters_ > 0;
  }
  if (waiters) changed_.NotifyAll();
}

void RecordQueue::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  changed_.NotifyAll();
  WakeConsumer();
}

void RecordQueue::WaitDrained() {
  std::unique_lock<std::mutex> hold(mutex_);
  const uint64_t target = pushed_;
  ++waiters_;  // from now on every commit wakes the writer
  if (consumerWaiting_.exchange(false)) WakeConsumer();
  changed_.Wait(hold, [&] { return popped_ >= target || (stop_ && used_ == 0); });
  --waiters_;
}

uint64_t RecordQueue::DroppedFrames() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return dropped_;
}

}  // namespace station
