// What the exported API keeps per capture device beside the device object itself: the channel
// records that serve each sub-channel, the running flag, the stream-consumer counters and the
// per-sub-channel settings the exports store for the capture pipeline to read.
//
// Threads: the exports write on the host's thread; the device threads read. Single words are
// atomics; the consumer counters sit behind one lock per stream kind.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "capture_services.h"
#include "channel_table.h"
#include "platform/sync.h"

namespace vexohw {

class CVideoHardwareDriver;

inline constexpr int kDefaultVideoStandard = 2;   // 576 lines
inline constexpr int kDefaultQuality = 12;
inline constexpr int kDefaultColourValue = 128;   // brightness, contrast, saturation, hue
inline constexpr int kDefaultExpectedPictures = 200;

class DeviceChannels {
 public:
  DeviceChannels();

  // The channel that serves a sub-channel (set by ChannelOpen; kept when the channel closes).
  std::array<std::atomic<ChannelRecord *>, kMaxSubChannels> records{};
  std::array<std::atomic<ChannelStreamInfo *>, kMaxSubChannels> streams{};

  std::atomic<int> running{0};
  std::atomic<int> expectedPicturesPerSecond{kDefaultExpectedPictures};
  std::atomic<int> initStatus{0};
  std::atomic<int> settingsPending{0};

  // Per sub-channel.
  std::array<std::atomic<int>, kMaxSubChannels> videoStandard;   // 2: 576 lines, other: 480
  std::array<std::atomic<int>, kMaxSubChannels> captureMode{};
  std::array<std::atomic<int>, kMaxSubChannels> recordDivisor;   // 1 every picture, 2 every second
  std::array<std::atomic<int>, kMaxSubChannels> quality;         // encoders derive the bit rate
  std::array<std::atomic<int>, kMaxSubChannels> filterLevel{};   // de-interlace noise reduction
  std::array<std::atomic<int>, kMaxSubChannels> deinterlace{};
  std::array<std::atomic<int>, kMaxSubChannels> fullSize{};      // written under the main lock
  std::array<std::array<std::atomic<int>, 4>, kMaxSubChannels> colour;  // b, c, s, h

  // Stream consumers of a sub-channel: a stream is encoded and delivered only while its count is
  // above 0. Removing at 0 leaves 0. Any thread.
  void AddConsumer(StreamKind kind, int subChannel);
  void RemoveConsumer(StreamKind kind, int subChannel);
  int Consumers(StreamKind kind, int subChannel) const;
  // The lock of a stream kind of this device (also guards the full-size flag for kMain).
  plat::CriticalSection &StreamLock(StreamKind kind) { return locks_[static_cast<int>(kind)]; }

 private:
  mutable std::array<plat::CriticalSection, kStreamKinds> locks_;
  std::array<std::array<int, kMaxSubChannels>, kStreamKinds> consumers_{};
};

// One entry of the library's device list: the device and its API-side state.
struct DeviceSlot {
  std::unique_ptr<CVideoHardwareDriver> driver;
  DeviceChannels channels;
};

}  // namespace vexohw
