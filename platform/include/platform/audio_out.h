// Audio output in the wave-out model: open a device with a PCM format, write blocks that play in
// the order written, learn through an event when blocks are done, reset (every queued block comes
// back at once), close, and a volume per side.
//
// Backends:
//   ALSA      - the default output; when there is no sound card (or ALSA cannot open its default
//               playback device) CreateAlsaAudioOut gives a silent output instead.
//   silent    - plays nothing; a block is done when its playing time has passed on the process
//               clock (plat::TimeSetEvent), so a test's manual clock decides when blocks finish.
//   recording - a silent output that also keeps everything it was asked to do in an AudioRecording
//               (tests read what would have been heard).
//
// Threads: every member may be called from any thread; the done event is set from the backend's
// own thread (ALSA), the clock's timer thread or the thread that advances a manual clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace plat {

// Linear PCM: 8-bit samples are unsigned, 16-bit ones signed little-endian; channels interleave.
struct WaveFormat {
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 8000;
  uint16_t bitsPerSample = 8;

  uint16_t BlockAlign() const { return static_cast<uint16_t>(bitsPerSample * channels / 8); }
  uint32_t BytesPerSecond() const { return samplesPerSecond * BlockAlign(); }
  bool operator==(const WaveFormat &) const = default;
};

// One block of samples handed to an output (the wave header). The writer owns the block and its
// bytes; both must stay valid and unchanged from Write until the output returns the block through
// TakeDone.
struct WaveBlock {
  const uint8_t *data = nullptr;
  size_t bytes = 0;
  uintptr_t user = 0;          // the writer's own value
  std::atomic<bool> done{false};  // set by the output when the block was played or reset
};

enum class AudioResult {
  kOk,
  kNoDevice,      // no output device could be opened
  kBadFormat,     // the device does not play this format
  kNotOpen,
  kAlreadyOpen,
  kStillPlaying,  // Close while written blocks have not all come back through TakeDone
  kInvalid,       // a null or empty block, or one already queued
  kError,
};

enum class AudioBackend { kAlsa, kSilent, kRecording };

// Full volume on both sides, as wave-out volumes count it (low word left, high word right).
inline constexpr uint16_t kFullVolume = 0xFFFF;

class AudioOut {
 public:
  virtual ~AudioOut() = default;  // implementations close (resetting what is queued)

  virtual AudioBackend Backend() const = 0;
  // The format query: whether the output would open with format. Opens nothing.
  virtual AudioResult QueryFormat(const WaveFormat &format) = 0;
  // Opens the output. doneEvent (may be null; must outlive the open output) is set each time a
  // block is done; the owner then collects the done blocks with TakeDone.
  virtual AudioResult Open(const WaveFormat &format, Event *doneEvent) = 0;
  // Queues a block behind those already written. The block's byte count is cut to whole sample
  // frames of the format.
  virtual AudioResult Write(WaveBlock *block) = 0;
  // The next done block in the order written, or null when none is done yet.
  virtual WaveBlock *TakeDone() = 0;
  // Stops playing: every queued block is done at once and playing starts again with the next write.
  virtual AudioResult Reset() = 0;
  // Closes an open output. kStillPlaying (the output stays open) while a written block has not
  // come back through TakeDone.
  virtual AudioResult Close() = 0;
  // Volume of each side, 0 (silent) .. kFullVolume. A mono output uses the left value.
  virtual AudioResult SetVolume(uint16_t left, uint16_t right) = 0;
  virtual AudioResult GetVolume(uint16_t &left, uint16_t &right) = 0;
};

// Everything recording outputs were asked to do, in order. Thread-safe.
class AudioRecording {
 public:
  struct Written {
    WaveFormat format;
    std::vector<uint8_t> bytes;
    uint16_t leftVolume = kFullVolume;
    uint16_t rightVolume = kFullVolume;
  };

  std::vector<Written> Blocks() const;
  // The bytes of every block written so far, one after the other.
  std::vector<uint8_t> Bytes() const;
  size_t BlockCount() const;
  int Opens() const;
  int Closes() const;
  int Resets() const;
  // The format of the latest open; false before the first one.
  bool LastFormat(WaveFormat &format) const;
  void Clear();

  // What the recording outputs report.
  void RecordOpen(const WaveFormat &format);
  void RecordClose();
  void RecordReset();
  void RecordWrite(const WaveFormat &format, const uint8_t *data, size_t bytes, uint16_t left, uint16_t right);

 private:
  mutable std::mutex mutex_;
  std::vector<Written> blocks_;
  std::vector<WaveFormat> opens_;
  int closes_ = 0;
  int resets_ = 0;
};

// The ALSA output of a playback device ("default": the system's choice); a silent output when
// ALSA cannot open that device (no sound card).
std::unique_ptr<AudioOut> CreateAlsaAudioOut(const std::string &device = "default");
std::unique_ptr<AudioOut> CreateSilentAudioOut();
std::unique_ptr<AudioOut> CreateRecordingAudioOut(std::shared_ptr<AudioRecording> recording);
// The output of a machine without any sound device: every request is refused (kNoDevice to the
// format query and open, kNotOpen to the rest). For tests of the paths without sound.
std::unique_ptr<AudioOut> CreateRefusingAudioOut();

// The process's default output: what the installed factory makes, else CreateAlsaAudioOut().
std::unique_ptr<AudioOut> CreateAudioOut();
using AudioOutFactory = std::function<std::unique_ptr<AudioOut>()>;
// Installs factory (empty: the default again) and returns the previous one.
AudioOutFactory SetAudioOutFactory(AudioOutFactory factory);

// Makes every default output a recording one into recording() for the lifetime of the guard.
class ScopedAudioRecording {
 public:
  ScopedAudioRecording();
  ~ScopedAudioRecording();
  ScopedAudioRecording(const ScopedAudioRecording &) = delete;
  ScopedAudioRecording &operator=(const ScopedAudioRecording &) = delete;
  AudioRecording &recording() { return *recording_; }

 private:
  std::shared_ptr<AudioRecording> recording_;
  AudioOutFactory previous_;
};

// Scales samples in place by a volume (0 .. kFullVolume per side): unsigned 8-bit samples around
// 128, signed 16-bit ones around 0. Stereo frames take left and right; mono takes left.
void ApplyVolume(const WaveFormat &format, uint8_t *data, size_t bytes, uint16_t left, uint16_t right);

}  // namespace plat
