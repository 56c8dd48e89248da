/*
 * Implements the looping buffer. Create opens the platform output, and Write copies into the ring
 * and queues one or two pieces. CollectPlayedLocked runs in Write, Unplayed and the destructor: it
 * takes back finished pieces and lowers the unplayed count. The pieces in flight form a queue of
 * inFlight_ entries in pieces_, starting at oldest_, in the order the output hands them back.
 */
#include "sound_buffer.h"

#include <algorithm>
#include <cstring>

namespace vexohw {

bool SoundOutputAvailable(const plat::WaveFormat &format) {
  const std::unique_ptr<plat::AudioOut> probe = plat::CreateAudioOut();
  return probe && probe->QueryFormat(format) == plat::AudioResult::kOk;
}

std::unique_ptr<LoopingSoundBuffer> LoopingSoundBuffer::Create(const plat::WaveFormat &format, size_t bytes) {
  if (bytes == 0) return nullptr;
  std::unique_ptr<plat::AudioOut> out = plat::CreateAudioOut();
  if (!out || out->Open(format, nullptr) != plat::AudioResult::kOk) return nullptr;
  return std::unique_ptr<LoopingSoundBuffer>(new LoopingSoundBuffer(std::move(out), bytes));
}

LoopingSoundBuffer::LoopingSoundBuffer(std::unique_ptr<plat::AudioOut> out, size_t bytes)
    : out_(std::move(out)), ring_(bytes, 0x80) {}  // 8-bit silence

LoopingSoundBuffer::~LoopingSoundBuffer() {
  std::lock_guard<std::mutex> hold(mutex_);
  out_->Reset();  // every queued piece comes back at once
  CollectPlayedLocked();
  out_->Close();
}

bool LoopingSoundBuffer::SetVolume(uint16_t volume) {
  std::lock_guard<std::mutex> hold(mutex_);
  return out_->SetVolume(volume, volume) == plat::AudioResult::kOk;
}

size_t LoopingSoundBuffer::WritePosition() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return writePosition_;
}

size_t LoopingSoundBuffer::Unplayed() {
  std::lock_guard<std::mutex> hold(mutex_);
  CollectPlayedLocked();
  return unplayed_;
}

void LoopingSoundBuffer::CollectPlayedLocked() {
  // The output returns the pieces in the order they were written.
  while (inFlight_ > 0 && out_->TakeDone()) {
    unplayed_ -= pieces_[oldest_].bytes;
    oldest_ = (oldest_ + 1) % kPieces;
    --inFlight_;
  }
}

bool LoopingSoundBuffer::QueueLocked(size_t offset, size_t bytes) {
  // The next free slot follows the run of pieces in flight.
  plat::WaveBlock &piece = pieces_[(oldest_ + inFlight_) % kPieces];
  piece.data = ring_.data() + offset;
  piece.bytes = bytes;
  if (out_->Write(&piece) != plat::AudioResult::kOk) return false;
  ++inFlight_;
  unplayed_ += piece.bytes;
  return true;
}

bool LoopingSoundBuffer::Write(std::span<const uint8_t> data) {
  std::lock_guard<std::mutex> hold(mutex_);
  CollectPlayedLocked();
  const size_t size = ring_.size();
  // Two free slots are required so that a write crossing the end can queue both halves. For
  // example, a 16,000-byte ring with 15,500 bytes unplayed refuses a 660-byte write.
  if (data.empty() || data.size() > size - unplayed_ || inFlight_ + 2 > kPieces) return false;

  // With the position at 15,800 in a 16,000-byte ring and 660 bytes to write, 200 bytes go at the
  // end and 460 at the start, and the new position is 460.
  const size_t first = std::min(data.size(), size - writePosition_);
  const size_t second = data.size() - first;
  std::memcpy(ring_.data() + writePosition_, data.data(), first);
  if (second > 0) std::memcpy(ring_.data(), data.data() + first, second);
  const size_t start = writePosition_;
  writePosition_ = (writePosition_ + data.size()) % size;
  const bool queued = QueueLocked(start, first) && (second == 0 || QueueLocked(0, second));
  return queued;
}

}  // namespace vexohw
