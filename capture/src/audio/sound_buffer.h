// A looping playback buffer over the platform's wave-out model: a ring of a fixed number of bytes
// with a write position. Each write copies its bytes into the ring at the write position (in two
// pieces where it crosses the end), moves the position on, and queues the pieces on the buffer's
// own output, which plays them in order.
//
// A looping buffer of a sound card plays its ring over and over; here what was written plays once,
// and an output that is not fed stays silent instead of repeating its last two seconds.
//
// The ring is also the memory the queued pieces play from, so a write that would overwrite bytes
// not yet played is refused (the writer is then a whole ring ahead of the output). Played pieces
// are collected at the next write.
//
// Threads: every member may be called from any thread (one lock inside). The output's done event
// is not used: nothing waits for a piece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio_out.h"

namespace vexohw {

// Whether the process's default audio output can play format (the sound device exists).
bool SoundOutputAvailable(const plat::WaveFormat &format);

class LoopingSoundBuffer {
 public:
  // Opens a default output (plat::CreateAudioOut) with format and a ring of bytes bytes (more than
  // 0). Null when no output opens with the format.
  static std::unique_ptr<LoopingSoundBuffer> Create(const plat::WaveFormat &format, size_t bytes);
  ~LoopingSoundBuffer();  // stops playing (reset), takes every piece back and closes the output
  LoopingSoundBuffer(const LoopingSoundBuffer &) = delete;
  LoopingSoundBuffer &operator=(const LoopingSoundBuffer &) = delete;

  bool SetVolume(uint16_t volume);
  // Copies data at the write position and queues it. False, nothing written, when data is empty
  // or larger than the ring, when it would overwrite bytes still to be played, or when the output
  // refuses it.
  bool Write(std::span<const uint8_t> data);

  size_t Size() const { return ring_.size(); }
  size_t WritePosition() const;
  // Bytes written and not played yet (after collecting what has been played).
  size_t Unplayed();

 private:
  // Pieces in flight at most: a ring's worth of writes of a few hundred bytes, two at the wrap.
  static constexpr size_t kPieces = 64;

  LoopingSoundBuffer(std::unique_ptr<plat::AudioOut> out, size_t bytes);
  void CollectPlayedLocked();
  bool QueueLocked(size_t offset, size_t bytes);

  std::unique_ptr<plat::AudioOut> out_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> ring_;
  size_t writePosition_ = 0;
  size_t unplayed_ = 0;
  std::array<plat::WaveBlock, kPieces> pieces_;
  size_t oldest_ = 0;    // the piece the output returns next
  size_t inFlight_ = 0;  // pieces queued and not taken back
};

}  // namespace vexohw
