// The per-device state of the three encoded streams: for every channel (0..7) and stream, the
// hand-off's slot index and every-other counter with their picture lock, and the stream's
// Xvid_Encoder with the rules that create it again (first picture, a new picture size, new
// encoder settings).
//
// Lifetime: one DeviceStreams per device, created when a picture first reaches its streams and
// dropped when the device's threads have stopped (DropDeviceStreams). Lookups hand out shared
// owners, so a caller keeps its object even while the device stops.
//
// Threads: the hand-off fields belong to the completion thread (under the picture lock, or the
// main frame-queue lock for the main stream); an encoder is created and used on its stream's
// encoder thread; the exports (host thread) release encoders, mark them for re-creation and ask
// for key frames. The encoder pointer changes only under the channel's encoder lock, and the
// encoder thread keeps its own owner for a whole encode and delivery, so a release from the host
// never frees an encoder in use.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "capture_services.h"
#include "platform/sync.h"
#include "xvid_encoder.h"

namespace vexohw {

class CVideoHardwareDriver;
class DeviceChannels;

inline constexpr int kStreamChannels = 8;
inline constexpr int kSubKeyFrameInterval = 6;
inline constexpr double kRecorderFullRate = 25.0;  // recorder mode 1 (every picture)
inline constexpr double kRecorderHalfRate = 12.0;

struct StreamChannelState {
  plat::CriticalSection pictureLock;  // sub and QCIF hand-offs
  int slot = 0;                       // the stream buffer to fill next, 0..4
  int everyOther = 0;                 // sub and QCIF: every other hand-off call goes on

  std::mutex encoderLock;
  std::shared_ptr<Xvid_Encoder> encoder;
  bool stale = false;  // settings changed: create again at the next picture
};

class DeviceStreams {
 public:
  explicit DeviceStreams(const CVideoHardwareDriver &) {}

  // The state of a stream of a channel; channel is clamped to 0..7.
  StreamChannelState &At(StreamKind kind, int channel);

  // The stream's encoder of a channel for a picture of width x height: the one there is, or a new
  // one when there is none, its size differs or its settings changed. Null when the channel is not
  // below the device's channel count. channels: the device's settings (null: the defaults).
  // Encoder thread.
  std::shared_ptr<Xvid_Encoder> EncoderFor(const CVideoHardwareDriver &device, const DeviceChannels *channels,
                                           StreamKind kind, int channel, int width, int height);
  // Creates the stream's encoder of the channel again for width x height.
  std::shared_ptr<Xvid_Encoder> Recreate(const CVideoHardwareDriver &device, const DeviceChannels *channels,
                                         StreamKind kind, int channel, int width, int height);
  std::shared_ptr<Xvid_Encoder> Current(StreamKind kind, int channel);

  // Host thread: drop every encoder; mark one for re-creation; key frame at the next main picture.
  void ReleaseEncoders();
  void Invalidate(StreamKind kind, int channel);
  void RequestKeyFrame(int channel);
  // Size of the channel's main encoder; false when it does not exist.
  bool MainEncoderSize(int channel, int &width, int &height);

 private:
  std::array<std::array<StreamChannelState, kStreamChannels>, kStreamKinds> states_;
};

// The settings a stream's encoder of a channel is created with: the channel record's bit-rate
// mode and I/B/P pattern (the sub and QCIF encoders always use a key-frame interval of 6).
EncoderSettings EncoderSettingsFor(const DeviceChannels *channels, StreamKind kind, int channel);
// Frames per second an encoder is created for: 25 when the channel records every picture, else 12.
double EncoderFrameRateFor(const DeviceChannels *channels, int channel);

// The stream state of a device, created when missing.
std::shared_ptr<DeviceStreams> StreamsOf(CVideoHardwareDriver &device);
// The stream state of a device; null when it has none.
std::shared_ptr<DeviceStreams> FindStreams(const CVideoHardwareDriver &device);
// Forgets the device's stream state (its encoders go with the last owner).
void DropDeviceStreams(const CVideoHardwareDriver &device);

}  // namespace vexohw
