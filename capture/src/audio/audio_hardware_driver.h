// The driver of an audio-only capture board: four playback outputs and ADPCM-coded audio frames.
//
// Its frame completion takes every completed buffer of a channel; each holds 640 steps of four
// interleaved 8-bit mu-law samples (one byte per audio channel). The samples are split into one
// area per audio channel, and for every audio channel whose stream-info record has capture on,
// its first 320 samples are coded into one 168-byte IMA ADPCM block and delivered as an audio
// frame (codec 49, 8000 Hz, mono; 16 bits in the main-stream header, 8 in the sub-stream header)
// to the main and then the sub stream callback, each under its delivery lock.
//
// The capture library never creates this driver: its initialisation brings up video devices
// only. It is complete and tested on its own.
//
// Threads: CompleteFrame runs on one thread at a time (the driver's completion thread); the
// buffers hand over through their ready markers as the video buffers do. WriteOutput may be
// called from any thread. The stream-info records and the buffers must outlive their use here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "adpcm_codec.h"
#include "capture_buffers.h"
#include "sound_buffer.h"
#include "stream_frame_header.h"

namespace vexohw {

struct ChannelStreamInfo;

inline constexpr int kAudioDriverChannels = 4;           // audio channels of the board
inline constexpr int kAudioDriverCoders = 8;             // one coder per possible channel
inline constexpr size_t kAudioDriverAreaBytes = 1279;    // one channel's samples of a buffer
inline constexpr int kAudioDriverSteps = 640;            // interleaved steps in one buffer
inline constexpr int kSoundOutputs = 4;
inline constexpr size_t kSoundOutputBytes = 16'000;      // two seconds at 8000 Hz, 8-bit mono
inline constexpr size_t kSoundWriteBytes = 660;          // one write to an output

// The header of an ADPCM audio frame of codedBytes bytes: length 28 + codedBytes, type 4, mono
// 8000 Hz, codec 49, kind 2, bitsPerSample as given (frameCheck filled in).
StreamFrameHeader AdpcmFrameHeader(uint32_t codedBytes, uint8_t bitsPerSample, uint32_t frameSeq,
                                   uint32_t timestamp);

class CAudioHardwareDriver {
 public:
  // Opens the four outputs (8000 Hz, mono, 8-bit, 16,000 bytes each, full volume) on the default
  // audio output. When that output cannot play the format the driver has no sound output and
  // creates no outputs; an output that alone fails to open is missing and refuses writes.
  CAudioHardwareDriver();
  ~CAudioHardwareDriver();
  CAudioHardwareDriver(const CAudioHardwareDriver &) = delete;
  CAudioHardwareDriver &operator=(const CAudioHardwareDriver &) = delete;

  // The operations an audio-only board has: audio arrives with the channel's buffers, so the
  // audio dispatch and the two stream encoders are empty.
  void DispatchAudio() {}
  void EncodeMainStream(int) {}
  void EncodeSubStream(int) {}
  // Completes every buffer of the channel (0..7) waiting now: at most one round over its five
  // buffers from the take index on. Each buffer taken is given back (marker cleared) when done.
  void CompleteFrame(int channel);

  // --- Buffers and channels (what the device threads of a board would fill in) --------------
  // Creates the five buffers of every channel when missing. False when memory ran out.
  bool CreateBuffers();
  // The buffer of a channel (0..7) and slot (0..4); null outside or before CreateBuffers.
  CAudioBuffer *Buffer(int channel, int slot) const;
  // The stream-info record of audio channel j (0..3): its capture flag and channel handle decide
  // the delivery. Null: the channel is not delivered.
  void SetStreamInfo(int audioChannel, ChannelStreamInfo *stream);
  int AudioChannelCount() const { return kAudioDriverChannels; }
  const CAudioCode &Coder(int audioChannel) const { return coders_[static_cast<size_t>(audioChannel)]; }

  // --- Sound outputs -------------------------------------------------------------------------
  bool HasSoundOutput() const { return soundOutput_; }
  // Copies 660 bytes of samples (8-bit unsigned) at output's write position, in two pieces at
  // the wrap. False when the output does not exist, samples holds fewer than 660 bytes, or the
  // output refuses them (it still has more than 15,340 bytes to play).
  bool WriteOutput(int output, std::span<const uint8_t> samples);
  LoopingSoundBuffer *Output(int output) const;

 private:
  void CompleteBuffer(const CAudioBuffer &buffer);
  void Split(const uint8_t *block);
  void Deliver(int handle, std::span<const uint8_t> block);

  bool soundOutput_ = false;
  std::array<std::unique_ptr<LoopingSoundBuffer>, kSoundOutputs> outputs_;
  std::array<CAudioCode, kAudioDriverCoders> coders_;
  std::array<std::array<uint8_t, kAudioDriverAreaBytes>, kAudioDriverCoders> areas_{};
  std::array<uint8_t, kStreamFrameHeaderBytes + CAudioCode::kOutputBytes> frame_{};
  std::array<ChannelStreamInfo *, kAudioDriverChannels> streams_{};
  std::array<std::array<std::unique_ptr<CAudioBuffer>, kBuffersPerChannel>, kBufferChannels> buffers_;
  std::array<int, kBufferChannels> takeIndex_{};
};

}  // namespace vexohw
