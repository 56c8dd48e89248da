// The part every audio output shares: the open state and format, the volume, and the two lists of
// the wave-out model (blocks written and not yet done, in play order; blocks done and not yet taken
// back by the writer). A backend only plays: it takes the front block, and finishes it when played.
//
// Locks: control_ serialises the writer's operations (open, write, reset, close), so a reset or a
// close never overlaps a write; mutex_ guards the lists and is the only lock the playing side (a
// timer callback, the ALSA thread) takes. The hooks run with control_ held and mutex_ free.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/audio_out.h"

namespace plat {

// Formats any backend accepts: 1 or 2 channels, 8 or 16 bits, 1000 to 192000 samples a second.
bool IsPlayableFormat(const WaveFormat &format);

class QueuedAudioOut : public AudioOut {
 public:
  AudioResult QueryFormat(const WaveFormat &format) override;
  AudioResult Open(const WaveFormat &format, Event *doneEvent) override;
  AudioResult Write(WaveBlock *block) override;
  WaveBlock *TakeDone() override;
  AudioResult Reset() override;
  AudioResult Close() override;
  AudioResult SetVolume(uint16_t left, uint16_t right) override;
  AudioResult GetVolume(uint16_t &left, uint16_t &right) override;

 protected:
  // Backends call Shutdown from their destructor: reset and close while their hooks still exist.
  void Shutdown();

  // --- Hooks (control_ held) ---
  // Prepares the device for format; anything but kOk leaves the output closed.
  virtual AudioResult StartDevice(const WaveFormat &format) = 0;
  virtual void StopDevice() = 0;
  // A block was queued behind the others: start playing when idle.
  virtual void BlockQueued(const WaveBlock &block) = 0;
  // Reset: stop playing and touch no block until Resume (the queued blocks are then returned).
  virtual void Halt() = 0;
  virtual void Resume() = 0;

  // --- For the playing side (any thread; takes mutex_) ---
  // The block to play next; null when none is queued.
  WaveBlock *Front();
  // block has been played: it becomes done (and the done event is set) when it is still the
  // front block. False when it was not (a reset returned it meanwhile).
  bool Finish(WaveBlock *block);

  const WaveFormat &Format() const { return format_; }  // the open format (control_ or playing side)
  uint16_t LeftVolume() const { return left_.load(); }
  uint16_t RightVolume() const { return right_.load(); }

 private:
  void MarkDone(WaveBlock *block);  // mutex_ held

  std::mutex control_;
  std::mutex mutex_;
  bool open_ = false;
  WaveFormat format_;
  Event *doneEvent_ = nullptr;
  std::deque<WaveBlock *> queued_;
  std::deque<WaveBlock *> done_;
  std::atomic<uint16_t> left_{kFullVolume};
  std::atomic<uint16_t> right_{kFullVolume};
};

}  // namespace plat
