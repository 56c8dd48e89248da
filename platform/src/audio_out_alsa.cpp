// The ALSA backend: one writer thread per open output owns the PCM handle and feeds it the queued
// blocks in short chunks (the volume applied to a copy), so that a reset or a close is answered
// within one chunk. A block is done once all of its bytes went to ALSA.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio_out_queue.h"
#include "platform/debug_output.h"
#include "platform/sync.h"

namespace plat {
namespace {

constexpr unsigned kLatencyUs = 200'000;   // what ALSA may hold ahead of the speaker
constexpr int kChunksPerSecond = 50;       // 20 ms a write: the longest a reset waits for
constexpr int kWaitMs = 50;                // one wait for room in the device's buffer

// ALSA reports its own errors on standard error; ours go to the debug output instead.
void AlsaErrorToDebugOutput(const char *file, int line, const char *function, int err, const char *fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  char out[768];
  std::snprintf(out, sizeof out, "ALSA %s:%d %s: %s (%d)", file ? file : "", line, function ? function : "", text, err);
  DebugOutput(out);
}

void RouteAlsaErrors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&AlsaErrorToDebugOutput); });
}

snd_pcm_format_t AlsaFormat(const WaveFormat &format) {
  return format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
}

class AlsaAudioOut final : public QueuedAudioOut {
 public:
  explicit AlsaAudioOut(std::string device) : device_(std::move(device)) {}
  ~AlsaAudioOut() override { Shutdown(); }

  AudioBackend Backend() const override { return AudioBackend::kAlsa; }

 protected:
  AudioResult StartDevice(const WaveFormat &format) override {
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return AudioResult::kNoDevice;
    if (snd_pcm_set_params(pcm, AlsaFormat(format), SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                           format.samplesPerSecond, 1, kLatencyUs) < 0) {
      snd_pcm_close(pcm);
      return AudioResult::kBadFormat;
    }
    pcm_ = pcm;
    {
      std::lock_guard<std::mutex> lock(writerMutex_);
      stop_ = false;
      drop_ = false;
      paused_ = false;
      busy_ = false;
    }
    if (!writer_.Start("vexo-audio", [this] { WriterThread(); })) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
      return AudioResult::kError;
    }
    return AudioResult::kOk;
  }

  void StopDevice() override {
    {
      std::lock_guard<std::mutex> lock(writerMutex_);
      stop_ = true;
    }
    wake_.NotifyAll();
    writer_.Join();
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  void BlockQueued(const WaveBlock &) override {
    { std::lock_guard<std::mutex> lock(writerMutex_); }  // the writer is waiting or will see the block
    wake_.NotifyAll();
  }

  void Halt() override {
    std::unique_lock<std::mutex> lock(writerMutex_);
    paused_ = true;
    drop_ = true;
    wake_.NotifyAll();
    idle_.Wait(lock, [&] { return !busy_ && !drop_; });
  }

  void Resume() override {
    {
      std::lock_guard<std::mutex> lock(writerMutex_);
      paused_ = false;
    }
    wake_.NotifyAll();
  }

 private:
  void WriterThread() {
    const WaveFormat format = Format();
    const size_t frameBytes = std::max<size_t>(1, format.BlockAlign());
    const size_t chunkFrames = std::max<size_t>(1, format.samplesPerSecond / kChunksPerSecond);
    std::vector<uint8_t> chunk(chunkFrames * frameBytes);
    for (;;) {
      WaveBlock *block = nullptr;
      {
        std::unique_lock<std::mutex> lock(writerMutex_);
        busy_ = false;
        idle_.NotifyAll();
        wake_.Wait(lock, [&] { return stop_ || drop_ || (!paused_ && (block = Front()) != nullptr); });
        if (stop_) break;
        if (drop_) {
          snd_pcm_drop(pcm_);
          snd_pcm_prepare(pcm_);
          drop_ = false;
          continue;
        }
        busy_ = true;
      }
      if (PlayBlock(*block, chunk, frameBytes)) Finish(block);
    }
  }

  // Writes the block; false when a reset or a close stopped it first.
  bool PlayBlock(const WaveBlock &block, std::vector<uint8_t> &chunk, size_t frameBytes) {
    const WaveFormat format = Format();
    for (size_t offset = 0; offset < block.bytes;) {
      const size_t bytes = std::min(chunk.size(), block.bytes - offset);
      std::copy_n(block.data + offset, bytes, chunk.data());
      ApplyVolume(format, chunk.data(), bytes, LeftVolume(), RightVolume());
      if (!WriteChunk(chunk.data(), bytes / frameBytes, frameBytes)) return false;
      offset += bytes;
    }
    return true;
  }

  bool Interrupted() {
    std::lock_guard<std::mutex> lock(writerMutex_);
    return stop_ || drop_;
  }

  bool WriteChunk(const uint8_t *data, size_t frames, size_t frameBytes) {
    size_t written = 0;
    while (written < frames) {
      if (Interrupted()) return false;
      snd_pcm_wait(pcm_, kWaitMs);
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data + written * frameBytes, frames - written);
      if (n == -EAGAIN) continue;
      if (n < 0) {
        // An underrun or a suspend: recover and go on; a device that cannot recover drops the rest.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return true;
        continue;
      }
      written += static_cast<size_t>(n);
    }
    return true;
  }

  std::string device_;
  snd_pcm_t *pcm_ = nullptr;  // the writer thread's while it runs
  Thread writer_;
  std::mutex writerMutex_;
  Condition wake_;
  Condition idle_;
  bool stop_ = false;
  bool drop_ = false;
  bool paused_ = false;
  bool busy_ = false;  // the writer is inside a block
};

}  // namespace

std::unique_ptr<AudioOut> CreateAlsaAudioOut(const std::string &device) {
  RouteAlsaErrors();
  snd_pcm_t *probe = nullptr;
  const int result = snd_pcm_open(&probe, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    DebugOutput("audio: no ALSA playback device \"" + device + "\" (" + snd_strerror(result) + "); output is silent");
    return CreateSilentAudioOut();
  }
  snd_pcm_close(probe);
  return std::make_unique<AlsaAudioOut>(device);
}

}  // namespace plat
