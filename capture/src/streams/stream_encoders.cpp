/*
 * Holds each device's encoder state per stream and channel in a library-wide registry, and creates
 * Xvid encoders on demand. EncoderFor hands back the cached encoder while its size matches and it
 * is not stale. Otherwise Recreate swaps the old one out under the channel's encoder lock and
 * builds a new one from EncoderSettingsFor, the channel's quality and EncoderFrameRateFor.
 * Invalidate only marks a slot stale, so the re-creation happens at the next EncoderFor. Callers
 * receive shared owners, so dropping an encoder here never destroys one a caller still holds.
 */
#include "stream_encoders.h"

#include <algorithm>

#include "device_channels.h"
#include "device_registry.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

DeviceRegistry<DeviceStreams> &TheRegistry() {
  return DeviceRegistry<DeviceStreams>::Library();
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kStreamChannels; }

}  // namespace

// Without channels, a valid channel or its record, the settings stay default-constructed; sub and
// QCIF take interval 6 in every case.
EncoderSettings EncoderSettingsFor(const DeviceChannels *channels, StreamKind kind, int channel) {
  EncoderSettings settings;
  if (channels && ValidChannel(channel)) {
    if (const ChannelRecord *record = channels->records[static_cast<size_t>(channel)].load()) {
      settings.bitrateMode = record->bitrateControlMode.load();
      settings.keyFrameInterval = record->ibpPattern.load();
    }
  }
  if (kind != StreamKind::kMain) settings.keyFrameInterval = kSubKeyFrameInterval;
  return settings;
}

double EncoderFrameRateFor(const DeviceChannels *channels, int channel) {
  if (!channels || !ValidChannel(channel)) return kRecorderHalfRate;
  // Divisor 1 gives 25.0; any other divisor, null channels or an invalid channel gives 12.0.
  return channels->recordDivisor[static_cast<size_t>(channel)].load() == 1 ? kRecorderFullRate : kRecorderHalfRate;
}

StreamChannelState &DeviceStreams::At(StreamKind kind, int channel) {
  // Clamping keeps the index in range: channel -3 reads channel 0's state and 12 reads channel
  // 7's.
  return states_[static_cast<size_t>(kind)][static_cast<size_t>(std::clamp(channel, 0, kStreamChannels - 1))];
}

std::shared_ptr<Xvid_Encoder> DeviceStreams::EncoderFor(const CVideoHardwareDriver &device,
                                                        const DeviceChannels *channels, StreamKind kind, int channel,
                                                        int width, int height) {
  {
    StreamChannelState &state = At(kind, channel);
    std::lock_guard<std::mutex> hold(state.encoderLock);
    if (state.encoder && !state.stale && state.encoder->Width() == width && state.encoder->Height() == height)
      return state.encoder;
  }
  // The lock is released first because Recreate takes the same non-recursive mutex.
  return Recreate(device, channels, kind, channel, width, height);
}

std::shared_ptr<Xvid_Encoder> DeviceStreams::Recreate(const CVideoHardwareDriver &device,
                                                      const DeviceChannels *channels, StreamKind kind, int channel,
                                                      int width, int height) {
  StreamChannelState &state = At(kind, channel);
  std::shared_ptr<Xvid_Encoder> old;
  {
    std::lock_guard<std::mutex> hold(state.encoderLock);
    old = std::move(state.encoder);
    // stale is cleared even when the channel turns out invalid and null is returned.
    state.stale = false;
  }
  old.reset();  // destroyed here unless a caller still holds it
  if (!ValidChannel(channel) || channel >= device.ChannelCount()) return nullptr;

  auto encoder = std::make_shared<Xvid_Encoder>();
  encoder->SetSettings(EncoderSettingsFor(channels, kind, channel));
  encoder->SetQuality(channels ? channels->quality[static_cast<size_t>(channel)].load() : kDefaultQuality);
  encoder->Configure(width, height, EncoderFrameRateFor(channels, channel));
  std::lock_guard<std::mutex> hold(state.encoderLock);
  // An encoder that could not be created stays in place without a handle: it encodes nothing
  // until the next size or settings change creates it again.
  state.encoder = encoder;
  return encoder;
}

std::shared_ptr<Xvid_Encoder> DeviceStreams::Current(StreamKind kind, int channel) {
  StreamChannelState &state = At(kind, channel);
  std::lock_guard<std::mutex> hold(state.encoderLock);
  return state.encoder;
}

void DeviceStreams::ReleaseEncoders() {
  for (auto &kind : states_)
    for (StreamChannelState &state : kind) {
      // old is declared before the guard, so the guard unlocks first and the encoder is destroyed
      // outside the lock.
      std::shared_ptr<Xvid_Encoder> old;
      std::lock_guard<std::mutex> hold(state.encoderLock);
      old = std::move(state.encoder);
    }
}

void DeviceStreams::Invalidate(StreamKind kind, int channel) {
  // Unlike At, this ignores an out-of-range channel rather than clamping it.
  if (!ValidChannel(channel)) return;
  StreamChannelState &state = At(kind, channel);
  std::lock_guard<std::mutex> hold(state.encoderLock);
  state.stale = true;
}

void DeviceStreams::RequestKeyFrame(int channel) {
  if (!ValidChannel(channel)) return;
  if (auto encoder = Current(StreamKind::kMain, channel)) encoder->RequestKeyFrame();
}

// width and height are left untouched when false is returned.
bool DeviceStreams::MainEncoderSize(int channel, int &width, int &height) {
  if (!ValidChannel(channel)) return false;
  auto encoder = Current(StreamKind::kMain, channel);
  if (!encoder) return false;
  width = encoder->Width();
  height = encoder->Height();
  return true;
}

std::shared_ptr<DeviceStreams> StreamsOf(CVideoHardwareDriver &device) { return TheRegistry().Of(device); }

std::shared_ptr<DeviceStreams> FindStreams(const CVideoHardwareDriver &device) { return TheRegistry().Find(device); }

void DropDeviceStreams(const CVideoHardwareDriver &device) { TheRegistry().Drop(device); }

}  // namespace vexohw
