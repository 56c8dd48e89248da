// Frame completion: what the completion thread of a device does with each captured picture the
// USB reader marked ready. For one channel it takes every waiting capture buffer in turn, decides
// whether the channel has a signal, has the picture converted (de-interlace filter) or replaced
// (no-signal picture or caption), stamps time and text, hands it to the host's captured-picture
// callback, to the preview thread and to the three encoded streams, reports the channel's video
// status, and gives the buffer back to the reader.
//
// Buffer protocol (CDataBuffer): the reader fills a capture buffer and sets its ready marker;
// completion takes it (in use, both release flags clear); the preview side and the encoder side
// each release it once, and the second release clears the marker for the reader. A picture that
// is dropped on the way is released by both sides at once, so no buffer stays marked.
//
// Threads: CompleteFrame runs only on the device's completion thread, with the engine's buffer
// lock held shared (the buffers stay valid for the call). The host's callbacks run under their
// slots' locks; the captured picture is valid only during the call. Nothing is allocated per
// picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture_buffers.h"
#include "platform/sync.h"

namespace vexohw {

class CaptureEngine;
class CVideoHardwareDriver;
class DeviceOperations;
class DeviceChannels;
struct ChannelRecord;

// Pictures whose text must be drawn have to fit a text surface of at most this size.
inline constexpr int kMaxTextSurfaceWidth = 1920;
inline constexpr int kMaxTextSurfaceHeight = 1080;
// The signal count after which a decoder's no-signal bit is believed: it must have been seen on
// this many earlier pictures.
inline constexpr int kLossConfirmPictures = 2;

// Where the time text goes on a captured picture of width x height; sizes the table leaves open
// take the channel record's time position (recordX, recordY).
void TimeTextPosition(int width, int height, int recordX, int recordY, int &x, int &y);

// Video-loss test of the boards without a decoder status (board models 0 and 1): counts the
// 16-bit words 0x1010 at two sample points per step down the raw picture. True (no signal) when
// the count exceeds height / 5 - 5. Sample points beyond rawBytes are not read.
bool RawPictureShowsNoSignal(const uint8_t *raw, size_t rawBytes, int width, int height);

// The frame completion of one device.
class FrameCompletion {
 public:
  explicit FrameCompletion(CVideoHardwareDriver &device) : device_(device) {}
  FrameCompletion(const FrameCompletion &) = delete;
  FrameCompletion &operator=(const FrameCompletion &) = delete;

  // Completes every picture of the channel (0..7) waiting now: at most one round over its five
  // capture buffers, from the take index on. ops programs the decoder (colours, frame rates).
  void CompleteFrame(CaptureEngine &engine, DeviceOperations &ops, int channel);

  // The video-loss test of a taken picture: 1 = no signal. On decoder boards it also lowers the
  // channel's frame rate while the signal is gone and restores it when the signal returns.
  int VideoLossTest(CaptureEngine &engine, DeviceOperations &ops, int channel, const PictureDescription &picture);

  // The next buffer completion takes from (0..4).
  int TakeIndex(int channel) const;

 private:
  struct ChannelState {
    int takeIndex = 0;
    int lossCount = 0;           // pictures the decoder's no-signal bit was seen on, up to 2
    bool coloursApplied = false;
    bool rateLowered = false;    // this completion set the frame rate to 1 for a lost signal
    int savedFrameRate = 0;
    int recorderCount = 0;       // pictures since the last main-stream hand-off
    int qcifCount = 0;           // every 2nd picture goes to the QCIF stream
    int subCount = 0;            // and to the sub stream
    plat::CriticalSection filterLock;
  };

  // Takes the next ready buffer of the channel, scanning circularly from the take index up to the
  // wrap limit (a whole round on the first take of a call).
  bool TakePicture(BufferSet &set, int channel, int wrapLimit, bool firstTake, PictureDescription &picture);
  // Steps 2 to 12 for one taken picture; every path releases the buffer's two sides exactly once.
  void CompletePicture(CaptureEngine &engine, DeviceOperations &ops, DeviceChannels *channels,
                       PictureDescription &picture);
  // Converts a picture with signal (filter lock held) or prepares one without; updates its size.
  // False when the picture does not fit its buffer.
  bool ConvertPicture(DeviceChannels &channels, PictureDescription &picture, bool lost);
  // The no-signal picture or caption over a picture without signal. False: dropped.
  bool PaintNoSignal(PictureDescription &picture);
  // Time, channel text and marker of a channel whose on-screen text is on. False: dropped.
  bool StampTexts(const ChannelRecord &record, bool deinterlaced, PictureDescription &picture);
  // Gives the channel's text surface the picture's size. False when it cannot have it.
  bool SizeTextSurface(int channel, int width, int height);
  void ApplyColours(DeviceOperations &ops, DeviceChannels *channels, int channel);

  CVideoHardwareDriver &device_;
  std::array<ChannelState, kBufferChannels> channels_{};
};

// The frame completion of a device, created at its first use and forgotten by
// DropFrameCompletion once the device's completion thread has ended.
std::shared_ptr<FrameCompletion> FrameCompletionOf(CVideoHardwareDriver &device);
void DropFrameCompletion(const CVideoHardwareDriver &device);

// Clears the last completed picture of every channel record serving the device (null channels:
// nothing). Run when the device's capture buffers have been freed, so GetOriginalImage finds no
// picture instead of freed memory.
void ForgetLastPictures(DeviceChannels *channels);

}  // namespace vexohw
