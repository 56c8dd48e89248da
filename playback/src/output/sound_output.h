// The library's audio output: one wave-out player for the whole library, playing the blocks of
// the sound port. Created at the first open of any port, re-opened when a block of another format
// comes, released at shutdown. Without a sound device (or one that plays the format) the output
// exists but stays closed: writes are refused and audio is silent, video goes on.
//
// Threads: the players' threads write; the host's threads create, query and release. SoundLock
// serialises all of them; the player's own event thread frees the blocks that were played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output_log.h"
#include "platform/sync.h"
#include "platform/wave_player.h"

namespace vexoplay {

// While more than this many blocks wait, new blocks are dropped.
inline constexpr int kMaxQueuedSoundBlocks = 5;

// The wave-out player of the library: the platform's player with the library's queue limit.
class CWaveOut : public plat::WavePlayer {
 public:
  CWaveOut(int channels, int samplesPerSecond, int bitsPerSample)
      : plat::WavePlayer(channels, samplesPerSecond, bitsPerSample, kMaxQueuedSoundBlocks) {}
};

class SoundOutput {
 public:
  // log: the library's debug log (outlives the object).
  explicit SoundOutput(OutputLogSink log = {}) : log_(std::move(log)) {}
  ~SoundOutput() { ReleaseOutput(); }
  SoundOutput(const SoundOutput &) = delete;
  SoundOutput &operator=(const SoundOutput &) = delete;

  // Creates the output with the current format and opens it; only the first call acts. Whether
  // the output opened (0 for later calls).
  int CreateOutput();
  // Makes channels, samplesPerSecond and bits the current format; an existing output is closed
  // and opened again with it, but only when the format differs. Returns 0.
  int SetFormat(int channels, int samplesPerSecond, int bits);
  // Queues a copy of the block: 1 when queued or dropped because six wait, 0 when there is no
  // output, no data, or the output is closed (no sound device) or refused the block.
  int WriteBlock(const uint8_t *data, size_t length);
  int OutputExists();
  // The low 16 bits of the device's volume; 0 when there is no open output.
  uint16_t GetVolume();
  // Closes and deletes the output (shutdown).
  void ReleaseOutput();

  // The current player (tests); null when none exists. Valid until the next call that changes it.
  CWaveOut *Output();

 private:
  void OpenLocked();

  OutputLogSink log_;
  plat::CriticalSection lock_;  // SoundLock
  std::unique_ptr<CWaveOut> output_;
  bool created_ = false;
  bool ready_ = false;
  bool silenceLogged_ = false;  // said once that there is no sound, until an open succeeds
  int channels_ = 1;
  int samplesPerSecond_ = 8000;
  int bits_ = 8;
};

}  // namespace vexoplay
