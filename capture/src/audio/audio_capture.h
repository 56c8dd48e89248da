// Audio blocks of a capture device. The device sends its audio in the USB stream as packets of
// channel 8; the stream reader collects three packets' payload into one of the engine's two audio
// buffers and wakes the event thread, which runs DispatchAudio: take the block (strictly in turn),
// split it into one 8-bit sample sequence per audio channel (four interleaved channels, or one on
// board model 53), play the channel chosen for audio preview, and hand every captured channel's
// block, behind a StreamFrameHeader of type 4 (8000 Hz, mono, 8-bit PCM), to the main, sub and
// QCIF stream callbacks.
//
// Threads: Dispatch runs on the device's event thread only, with the engine's buffer lock held
// shared. ResetTake runs on the thread that applies the device's settings.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture_buffers.h"

namespace vexohw {

class CaptureEngine;
class CVideoHardwareDriver;

inline constexpr int kAudioWorkAreas = 4;                 // audio channels of a device, at most
inline constexpr size_t kAudioWorkAreaBytes = 4351;       // header room + one channel's samples
inline constexpr size_t kAudioHeaderRoom = 28;            // a StreamFrameHeader
inline constexpr size_t kAudioWorkSamples = kAudioWorkAreaBytes - kAudioHeaderRoom;
inline constexpr uint8_t kSingleAudioChannelModel = 53;   // the board whose device has one channel

// Samples per channel in one audio block: the payload of three audio packets, shared by four
// interleaved channels (one channel on board model 53). 0 for a geometry without payload.
int AudioBlockSamples(uint8_t boardModel, int packetSize, int packetHeaderSize);
// Audio channels in a block of the board model: 1 or 4.
int AudioChannelsOf(uint8_t boardModel);

class AudioCapture {
 public:
  explicit AudioCapture(CVideoHardwareDriver &device);
  AudioCapture(const AudioCapture &) = delete;
  AudioCapture &operator=(const AudioCapture &) = delete;

  // Takes every audio block that is ready, strictly in turn: splits, previews and delivers it,
  // then frees its buffer for the reader. A block that is not ready yet leaves everything as it
  // was.
  void Dispatch(CaptureEngine &engine);
  // The next block is taken from buffer 0 again (the reader starts there after the settings).
  void ResetTake() { take_ = 0; }
  // The buffer the next dispatch takes (0 or 1).
  int NextTake() const { return take_.load(); }

 private:
  // Copies channel j's samples of the block into work area j; false when the work areas or the
  // buffer cannot hold a block of that size.
  bool Split(const CAudioBuffer &buffer, int channels, int samples);
  // Hands the split block to the preview and to the streams of the captured channels.
  void Deliver(CaptureEngine &engine, int channels, int samples);

  std::atomic<int> take_{0};
  std::array<AlignedArea, kAudioWorkAreas> work_;
};

// The audio capture of a device, created at its first use; the registry forgets it at
// DropAudioCapture, which runs once the device's event thread has ended.
std::shared_ptr<AudioCapture> AudioCaptureOf(CVideoHardwareDriver &device);
void DropAudioCapture(const CVideoHardwareDriver &device);

}  // namespace vexohw
