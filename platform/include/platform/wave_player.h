// A wave-out player: one open output of the process's default kind (audio_out.h) with a thread
// that takes back the blocks it has played. Writers hand it samples; it keeps a 64-byte aligned
// copy of each block until the output is done with it, and drops new samples while more than a
// set number of blocks wait (the output lags behind the writer).
//
// Locks: one lock serialises open, write and close (any thread); a second guards the count of
// queued blocks against the player's own event thread, which frees the played blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio_out.h"
#include "platform/sync.h"

namespace plat {

class WavePlayer {
 public:
  // maxQueued: while more than this many blocks wait, Write drops the samples.
  WavePlayer(int channels, int samplesPerSecond, int bitsPerSample, int maxQueued);
  ~WavePlayer();  // closes
  WavePlayer(const WavePlayer &) = delete;
  WavePlayer &operator=(const WavePlayer &) = delete;

  // Starts the event thread and opens the default output with the format (asked first whether it
  // plays it); false when the output refuses the format or cannot be opened. True at once when
  // already open.
  bool Open();
  // Queues a copy of the samples: true when queued or dropped because too many wait; false when
  // closed, given nothing, or the output refused the block (the copy is freed).
  bool Write(const uint8_t *data, size_t bytes);
  // Resets the output, waits (up to 200 ms on the process clock, on an event: no timer of the
  // clock runs on the caller) for the blocks to come back, closes the output and stops the event
  // thread. Every block is freed.
  void Close();

  bool IsOpen();
  int QueuedBlocks();
  // Both sides' volume in one value (left in the low word) while open; 0 when closed.
  uint32_t Volume();
  const WaveFormat &Format() const { return format_; }
  AudioResult LastResult() const { return lastResult_; }

 private:
  class EventThread;

  // A block the output is done with (the event thread): frees it and counts it out.
  void BufferDone(WaveBlock *block);
  void CloseLocked();
  void DrainDone();

  const int maxQueued_;
  std::atomic<int> stopping_{0};
  Event doneEvent_;  // the last block came back while stopping
  std::unique_ptr<AudioOut> output_;
  int playing_ = 0;  // 1 while blocks are queued; queueLock_
  WaveFormat format_;
  std::unique_ptr<EventThread> eventThread_;
  AudioResult lastResult_ = AudioResult::kOk;
  int queued_ = 0;
  CriticalSection queueLock_;
  bool open_ = false;
  CriticalSection lock_;  // open, close and write
};

}  // namespace plat
