// The audio preview: the library keeps one wave-out player (CWaveOut) on the machine's sound output
// from InitDSPs to DeInitDSPs, and DispatchAudio writes to it every block of the one channel chosen
// with SetAudioPreview. A wave event thread (CWaveEventThread) takes back the blocks the output has
// played and frees them. The audio sample rate change (ChangeAudioSampleRate) programs the
// device's audio codec and opens the player again at the rate now in effect.
//
// Locks: the library's audio-output lock guards the current player: its opening and closing (host
// threads) and every write (the event threads of all devices). Inside the player a second lock
// serialises open, close and write, and the queue lock guards the count of queued blocks against
// the wave event thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture_services.h"
#include "platform/audio_out.h"
#include "platform/sync.h"

namespace vexohw {

class CVideoHardwareDriver;
class CWaveOut;

inline constexpr int kMaxQueuedAudioBlocks = 10;  // beyond this many, new blocks are dropped
inline constexpr int kCodecSampleRate = 44100;     // the one other rate a codec takes

// Takes the played blocks of one player back: waits for the output's done event and hands every
// done block to CWaveOut::BufferDone.
class CWaveEventThread {
 public:
  explicit CWaveEventThread(CWaveOut &owner) : owner_(owner) {}
  ~CWaveEventThread() { Stop(); }
  CWaveEventThread(const CWaveEventThread &) = delete;
  CWaveEventThread &operator=(const CWaveEventThread &) = delete;

  bool Start();
  void Stop();
  // Set by the output each time blocks are done.
  plat::Event &DoneMessage() { return doneMessage_; }

 private:
  void Run();

  CWaveOut &owner_;
  plat::Thread thread_;
  plat::Event stop_;
  plat::Event doneMessage_;
};

class CWaveOut {
 public:
  CWaveOut(int channels, int samplesPerSecond, int bitsPerSample);
  ~CWaveOut();  // closes
  CWaveOut(const CWaveOut &) = delete;
  CWaveOut &operator=(const CWaveOut &) = delete;

  // Starts the event thread and opens the default output with the format; false when the output
  // refuses the format or cannot be opened. Nothing happens when already open.
  bool Open();
  // Queues a copy of the samples. While more than kMaxQueuedAudioBlocks wait, the samples are
  // dropped (still true). False when closed or the output refuses the block.
  bool Write(const uint8_t *data, size_t bytes);
  // Resets the output, waits (up to 200 ms) for the blocks to come back, closes the output and
  // stops the event thread. Every block is freed.
  void Close();

  bool IsOpen();
  int QueuedBlocks();
  const plat::WaveFormat &Format() const { return format_; }
  plat::AudioResult LastResult() const { return lastResult_; }

  // A block the output is done with (the event thread): frees it and counts it out.
  void BufferDone(plat::WaveBlock *block);
  // The output, for the event thread; null while none is open.
  plat::AudioOut *Output() { return output_.get(); }

 private:
  void CloseLocked();
  void DrainDone();

  std::atomic<int> stopping_{0};
  plat::Event doneEvent_;  // the last block came back while stopping
  std::unique_ptr<plat::AudioOut> output_;
  int playing_ = 0;        // 1 while blocks are queued; queueLock_
  plat::WaveFormat format_;
  std::unique_ptr<CWaveEventThread> eventThread_;
  plat::AudioResult lastResult_ = plat::AudioResult::kOk;
  int queued_ = 0;
  plat::CriticalSection queueLock_;
  bool open_ = false;
  plat::CriticalSection lock_;  // open, close and write
};

// The library-wide player. All three take the library's audio-output lock.
// Stores the rate as the library's audio sample rate, replaces the player by a new one of
// 1 channel, that rate and 8 bits, and opens it; whether the open succeeded.
bool OpenAudioOutput(int samplesPerSecond);
void CloseAudioOutput();
// Queues the samples to the player when one exists (the device event threads).
void WriteAudioPreview(const uint8_t *data, size_t samples);
// The current player (the audio-output lock held), null when none exists.
CWaveOut *CurrentWaveOut();

// Writes the sample rate to the device's audio codec and returns the rate now in effect: 44100
// when asked for and the board has a codec, otherwise 8000.
int ProgramAudioSampleRate(CVideoHardwareDriver &device, int samplesPerSecond);

// The audio preview as the library's audio output service (install with SetAudioOutputService).
AudioOutputService &AudioPreviewService();

}  // namespace vexohw
