// The capture library's two fixed per-channel tables (ChannelRecord and ChannelStreamInfo, 128
// entries each), the channel index conventions of the exports and the mapping of a channel index
// onto a device and a sub-channel.
//
// Threads: the exports write the records on the host's thread; the device threads (frame
// completion, encoders, audio, preview) read the flags while capture runs. Words read by those
// threads are atomics (a change takes effect at the next frame); the multi-word fields that a
// thread reads together (OSD text and positions, preview window and rectangle) sit behind the
// record's own lock and are read as one snapshot.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board_list.h"
#include "vexohw.h"

namespace vexohw {

class CVideoHardwareDriver;
class CVideoBuffer;

inline constexpr int kMaxChannels = VEXO_MAX_CHANNELS;  // 128
inline constexpr int kMaxSubChannels = 8;                // sub-channels per device
inline constexpr int kOsdTextBytes = 128;                // OSD text field, zero-terminated
inline constexpr int kInvalidHandle = VEXO_INVALID_HANDLE;

// Default values that InitDSPs gives the records.
inline constexpr int kDefaultMotionPrecision = 5;
inline constexpr int kDefaultIbpPattern = 50;
inline constexpr int kDefaultQuantI = 2;
inline constexpr int kDefaultQuantP = 6;
inline constexpr int kDefaultQuantB = 6;
inline constexpr int kDefaultFrameRateShare = 25;
inline constexpr int kDefaultTargetBitRate = 921600;
inline constexpr uint32_t kDefaultOsdColor = 0xFFFFFF;
inline constexpr int kDefaultStreamType = 1;
inline constexpr int kStreamTypeWithAudio = 3;  // the channel's stream carries audio

// What frame completion needs of the on-screen text, read together as one snapshot.
struct OsdTextSnapshot {
  char text[kOsdTextBytes] = {};  // UTF-8, zero-terminated
  int16_t textX = -1, textY = -1;
  int16_t timeX = -1, timeY = -1;
};

// What the preview needs of a channel, read together as one snapshot.
struct PreviewTarget {
  VexoWindowHandle window = nullptr;
  VexoRect rect{0, 0, 0, 0};
};

struct ChannelRecord {
  int index = 0;                                    // own position, 0..127; never changes
  std::atomic<int> device{-1};                      // device index (position in the device list)
  std::atomic<int> subChannel{0};                   // 0..7 within the device
  std::atomic<int> handle{-1};                      // -1 closed, else the channel index
  std::atomic<CVideoHardwareDriver *> devicePtr{nullptr};
  std::atomic<CVideoBuffer *> lastRawFrame{nullptr};  // written by frame completion
  std::atomic<int> captureOn{0};
  std::atomic<int> osdOn{0};
  std::atomic<int> videoLost{0};                    // written by frame completion
  int maskOn = 0;
  int motionDetectionOn = 0;
  int motionPrecision = kDefaultMotionPrecision;
  std::atomic<int> bitrateControlMode{0};           // read by the encoders
  std::atomic<int> ibpPattern{kDefaultIbpPattern};  // the encoders' key-frame interval
  int quantI = kDefaultQuantI, quantP = kDefaultQuantP, quantB = kDefaultQuantB;
  int frameRateShare = kDefaultFrameRateShare;
  int targetBitRate = kDefaultTargetBitRate;
  uint32_t osdColor1 = kDefaultOsdColor, osdColor2 = kDefaultOsdColor;
  std::vector<VexoRect> maskRects;                  // owned copy, empty when none
  int maskCount = 0;
  int encoderPictureFormat = 0;
  std::atomic<int> previewOn{1};
  // Pictures the channel lost since it was opened, by the stage that had to drop them: a whole
  // picture read off the link with no free capture buffer (the completion thread behind), and a
  // picture the main stream could not take because its encoder was five pictures behind.
  std::atomic<uint32_t> droppedCaptured{0};
  std::atomic<uint32_t> droppedMainStream{0};

  // The OSD text, its position and the time position (SetOsdDisplayMode).
  void SetOsdText(const char *utf8, int16_t x, int16_t y);  // null: no text, position (-1, -1)
  void SetTimePosition(int16_t x, int16_t y);
  OsdTextSnapshot OsdText() const;

  // The preview window and rectangle (StartVideoPreview, StopVideoPreview).
  void SetPreviewTarget(VexoWindowHandle window, const VexoRect &rect);
  PreviewTarget Preview() const;

  // Every field to its value after InitDSPs (closed, no device, defaults above).
  void Reset(int ownIndex);

 private:
  mutable std::mutex textLock_;
  OsdTextSnapshot osd_;
  PreviewTarget preview_;
};

struct ChannelStreamInfo {
  int index = 0;
  std::atomic<int> subChannel{-1};
  std::atomic<int> openIndex{-1};                  // -1 until bound by ChannelOpen
  std::atomic<int> captureOn{0};                   // the device delivers the channel's audio while set
  std::atomic<int> streamType{kDefaultStreamType};
  std::atomic<int> audioPreviewOn{0};
  std::atomic<CVideoHardwareDriver *> devicePtr{nullptr};

  void Reset(int ownIndex);
};

// The two tables and the three frame sequence counter tables (stamped into every frame header
// by the encoders, reset by StartVideoCapture and StopDsp).
struct ChannelTables {
  std::array<ChannelRecord, kMaxChannels> records;
  std::array<ChannelStreamInfo, kMaxChannels> streams;
  std::array<std::atomic<uint32_t>, kMaxChannels> mainSequence{};
  std::array<std::atomic<uint32_t>, kMaxChannels> subSequence{};
  std::array<std::atomic<uint32_t>, kMaxChannels> qcifSequence{};

  ChannelTables() { Reset(); }
  void Reset();
};

// True for 0 <= index < 128.
inline bool InTable(int index) { return index >= 0 && index < kMaxChannels; }

// One board of the board information block, as the channel mapping reads it.
struct BoardSpan {
  int firstChannel = 0;
  int deviceCount = 0;
  int channelCount = 0;
};

// The board spans of a board information block, in block order.
std::vector<BoardSpan> BoardSpans(const BoardInfoBlock &block);

// Maps a channel index onto a device index and a sub-channel by walking the boards in order.
// All channels of a board map onto the board's first device. Returns false, leaving device and
// subChannel unchanged, when no board covers the index.
bool MapChannel(const std::vector<BoardSpan> &boards, int index, int &device, int &subChannel);

// UTF-16 text (zero-terminated, at most maxUnits units read) to UTF-8 that fits maxBytes bytes
// plus a terminating zero, cut at a character boundary. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8Bounded(const uint16_t *text, size_t maxUnits, size_t maxBytes);

}  // namespace vexohw
