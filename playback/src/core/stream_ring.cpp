#include "stream_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vexoplay {

bool StreamRing::Allocate(uint32_t size) {
  Free();
  try {
    ring_.assign(static_cast<size_t>(size) + kSlack, 0);
  } catch (const std::bad_alloc &) {
    ring_.clear();
    return false;
  }
  size_ = size;
  Clear();
  return true;
}

void StreamRing::Free() {
  std::vector<uint8_t>().swap(ring_);
  size_ = 0;
  Clear();
}

void StreamRing::Clear() {
  r_ = w_ = e_ = 0;
  linear_ = 1;
}

int StreamRing::Write(const uint8_t *data, uint32_t length) {
  if (ring_.empty()) return 0;
  if (linear_) {
    if (static_cast<uint64_t>(w_) + length > size_) {
      e_ = w_;
      if (r_ < length) return 0;  // the reader has not yet freed the piece's length at the start
      linear_ = 0;
      std::memcpy(ring_.data(), data, length);
      w_ = length;
      return 1;
    }
    std::memcpy(ring_.data() + w_, data, length);
    w_ += length;
    e_ = std::max(e_, w_);
    return 1;
  }
  if (static_cast<uint64_t>(w_) + length > r_) return 0;  // it would reach the reader
  std::memcpy(ring_.data() + w_, data, length);
  w_ += length;
  return 1;
}

uint32_t StreamRing::Unread() const { return linear_ ? e_ - r_ : (e_ - r_) + w_; }

uint8_t StreamRing::Peek(uint32_t offset) const {
  if (linear_ || offset < e_ - r_) return ring_[r_ + offset];
  return ring_[offset - (e_ - r_)];
}

StreamRing::HeaderState StreamRing::HeaderAt(uint32_t unread, FrameHeader &header) const {
  uint8_t bytes[kHeaderWindow];
  const uint32_t n = std::min(unread, kHeaderWindow);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = Peek(i);
  if (ParseFrameHeader(std::span<const uint8_t>(bytes, n), header))
    return header.length <= size_ ? HeaderState::kValid : HeaderState::kInvalid;
  return n < kHeaderWindow ? HeaderState::kNeedMore : HeaderState::kInvalid;
}

void StreamRing::Advance(uint32_t count) {
  if (linear_ || count < e_ - r_) {
    r_ += count;
    return;
  }
  // The reader passes E: what is left starts at the ring's beginning.
  r_ = count - (e_ - r_);
  linear_ = 1;
  e_ = w_;
}

StreamRing::StepResult StreamRing::Step(const Deliver &deliver) {
  if (ring_.empty()) return StepResult::kIdle;
  if (!linear_ && r_ >= e_) Advance(0);  // the wrapped tail is all read
  if (linear_ && r_ >= e_) return StepResult::kIdle;

  FrameHeader header;
  HeaderState state = HeaderAt(Unread(), header);
  if (state == HeaderState::kNeedMore) return StepResult::kIdle;
  if (state == HeaderState::kInvalid) {
    // Resynchronise: skip a byte at a time until a header starts at R or too few bytes are left
    // to judge one; the next step parses what was found.
    do {
      Advance(1);
      ++consumed;
      state = HeaderAt(Unread(), header);
    } while (state == HeaderState::kInvalid);
    return StepResult::kSkipped;
  }

  const uint32_t unread = Unread();
  if (header.length >= unread) return StepResult::kIdle;
  std::span<const uint8_t> frame;
  const uint32_t tail = e_ - r_;
  if (linear_ || header.length <= tail) {
    frame = std::span<const uint8_t>(ring_.data() + r_, header.length);
  } else {
    if (assembly_.size() < header.length) assembly_.assign(header.length, 0);
    std::memcpy(assembly_.data(), ring_.data() + r_, tail);
    std::memcpy(assembly_.data() + tail, ring_.data(), header.length - tail);
    frame = std::span<const uint8_t>(assembly_.data(), header.length);
  }
  if (!deliver(header, frame)) return StepResult::kNotDue;
  Advance(header.length);
  consumed += header.length;
  return StepResult::kFrame;
}

}  // namespace vexoplay
