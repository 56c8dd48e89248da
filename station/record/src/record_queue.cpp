#include "station/record/record_queue.h"

#include <cstring>

namespace station {

namespace {

// Every item starts with its stored length (a multiple of kAlign); kWrapMark instead tells the
// consumer that the items go on at the start of the ring.
constexpr size_t kAlign = 8;
constexpr uint32_t kWrapMark = 0xFFFFFFFFu;
constexpr size_t kLengthField = kAlign;

size_t ItemBytes(size_t payload) {
  const size_t raw = kLengthField + sizeof(RecordItem) + payload;
  return (raw + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

RecordQueue::RecordQueue(size_t capacity, size_t commandReserve)
    : ring_((capacity + kAlign - 1) / kAlign * kAlign), reserve_(commandReserve < capacity ? commandReserve : 0) {}

bool RecordQueue::PushFrame(const RecordItem &item, const uint8_t *payload, size_t size) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (PushLocked(item, payload, size, ring_.size() - reserve_)) return true;
  ++dropped_;
  return false;
}

bool RecordQueue::PushCommand(const RecordItem &item, const uint8_t *payload, size_t size, bool wait) {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    if (PushLocked(item, payload, size, ring_.size())) return true;
    if (!wait || stop_ || ItemBytes(size) > ring_.size()) return false;
    changed_.wait(hold);
  }
}

bool RecordQueue::PushLocked(const RecordItem &item, const uint8_t *payload, size_t size, size_t limit) {
  if (stop_ || size > UINT32_MAX) return false;
  const size_t bytes = ItemBytes(size);
  if (used_ == 0) write_ = read_ = 0;
  size_t at = write_;
  size_t gap = 0;
  if (used_ > 0 && write_ <= read_) {
    // The free bytes lie between the newest and the oldest item.
    if (bytes > read_ - write_) return false;
  } else if (bytes > ring_.size() - write_) {
    // Not enough room at the end: leave the end unused and go on at the start.
    gap = ring_.size() - write_;
    if (used_ > 0 && bytes > read_) return false;
    at = 0;
  }
  if (used_ + gap + bytes > limit) return false;

  if (gap > 0) std::memcpy(ring_.data() + write_, &kWrapMark, sizeof kWrapMark);
  const uint32_t stored = static_cast<uint32_t>(bytes);
  std::memcpy(ring_.data() + at, &stored, sizeof stored);
  RecordItem copy = item;
  copy.payloadSize = static_cast<uint32_t>(size);
  std::memcpy(ring_.data() + at + kLengthField, &copy, sizeof copy);
  if (size > 0) std::memcpy(ring_.data() + at + kLengthField + sizeof copy, payload, size);
  used_ += gap + bytes;
  write_ = at + bytes;
  if (write_ == ring_.size()) write_ = 0;
  ++pushed_;
  changed_.notify_all();
  return true;
}

bool RecordQueue::Front(RecordItem &item, const uint8_t *&payload) {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [&] { return used_ > 0 || stop_; });
  if (used_ == 0) return false;
  uint32_t stored = 0;
  std::memcpy(&stored, ring_.data() + read_, sizeof stored);
  if (stored == kWrapMark) {
    used_ -= ring_.size() - read_;
    read_ = 0;
    std::memcpy(&stored, ring_.data(), sizeof stored);
  }
  std::memcpy(&item, ring_.data() + read_ + kLengthField, sizeof item);
  payload = ring_.data() + read_ + kLengthField + sizeof item;
  return true;
}

void RecordQueue::Pop() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (used_ == 0) return;
  uint32_t stored = 0;
  std::memcpy(&stored, ring_.data() + read_, sizeof stored);
  used_ -= stored;
  read_ += stored;
  if (read_ == ring_.size()) read_ = 0;
  ++popped_;
  changed_.notify_all();
}

void RecordQueue::Stop() {
  std::lock_guard<std::mutex> hold(mutex_);
  stop_ = true;
  changed_.notify_all();
}

void RecordQueue::WaitDrained() {
  std::unique_lock<std::mutex> hold(mutex_);
  const uint64_t target = pushed_;
  changed_.wait(hold, [&] { return popped_ >= target || (stop_ && used_ == 0); });
}

uint64_t RecordQueue::DroppedFrames() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return dropped_;
}

}  // namespace station
