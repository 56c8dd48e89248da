#include "audio_capture.h"

#include <cstring>

#include "audio_preview.h"
#include "capture_engine.h"
#include "channel_table.h"
#include "device_channels.h"
#include "device_registry.h"
#include "stream_delivery.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr int kPacketsPerBlock = 3;  // audio positions 0 to 2; the device's fourth is not used

}  // namespace

int AudioChannelsOf(uint8_t boardModel) { return boardModel == kSingleAudioChannelModel ? 1 : kAudioWorkAreas; }

int AudioBlockSamples(uint8_t boardModel, int packetSize, int packetHeaderSize) {
  const int payload = packetSize - packetHeaderSize;
  if (payload <= 0) return 0;
  return kPacketsPerBlock * payload / AudioChannelsOf(boardModel);
}

AudioCapture::AudioCapture(CVideoHardwareDriver &) {
  for (AlignedArea &area : work_) area.Allocate(kAudioWorkAreaBytes);
}

bool AudioCapture::Split(const CAudioBuffer &buffer, int channels, int samples) {
  const size_t n = static_cast<size_t>(samples);
  const size_t blockBytes = n * static_cast<size_t>(channels);
  // The block never reaches the buffer's last byte, its ready marker.
  if (n > kAudioWorkSamples || !buffer.Data() || blockBytes >= buffer.RequestedLength()) return false;
  for (int j = 0; j < channels; ++j)
    if (!work_[static_cast<size_t>(j)].get()) return false;

  const uint8_t *block = buffer.Data();
  if (channels == 1) {
    std::memcpy(work_[0].get() + kAudioHeaderRoom, block, n);
    return true;
  }
  std::array<uint8_t *, kAudioWorkAreas> out{};
  for (size_t j = 0; j < out.size(); ++j) out[j] = work_[j].get() + kAudioHeaderRoom;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < out.size(); ++j) out[j][i] = block[kAudioWorkAreas * i + j];
  return true;
}

void AudioCapture::Dispatch(CaptureEngine &engine) {
  CVideoHardwareDriver &device = engine.Device();
  const uint8_t model = device.BoardModel();
  const DecoderState &decoder = device.Decoder();
  const int samples = AudioBlockSamples(model, decoder.packetSize.load(), decoder.packetHeaderSize.load());
  if (samples <= 0) return;

  // The buffers are consumed strictly in turn, every ready one at this wake: when the thread comes
  // late, both may be ready behind one event, and the reader, which drops blocks while both are
  // held, signals nothing for a dropped one. Taking only one would leave the other ready for
  // good, and every second block would be dropped from then on. A block that is not ready yet is
  // tried again at the next event.
  const int channels = AudioChannelsOf(model);
  for (int taken = 0; taken < kAudioBuffers; ++taken) {
    const int take = take_.load();
    CAudioBuffer *buffer = engine.Audio(take);
    if (!buffer || !buffer->Data() || buffer->ReadyMarker() != 1) return;
    take_ = take ^ 1;

    const bool split = Split(*buffer, channels, samples);
    // The samples are in the work areas now: the reader may have the buffer back at once, rather
    // than keep writing into a buffer still marked ready while the host takes its time.
    buffer->SetReadyMarker(0);
    if (split) Deliver(engine, channels, samples);
  }
}

void AudioCapture::Deliver(CaptureEngine &engine, int channels, int samples) {
  DeviceChannels *api = engine.Channels();
  for (int j = 0; api && j < channels; ++j) {
    ChannelStreamInfo *stream = api->streams[static_cast<size_t>(j)].load();
    if (!stream) continue;
    uint8_t *frame = work_[static_cast<size_t>(j)].get();
    if (stream->audioPreviewOn.load()) WriteAudioPreview(frame + kAudioHeaderRoom, static_cast<size_t>(samples));
    if (stream->captureOn.load()) DeliverAudioBlock(stream->openIndex.load(), frame, static_cast<uint32_t>(samples));
  }
}

// ---- Registry ------------------------------------------------------------------------------------

namespace {

DeviceRegistry<AudioCapture> &AudioRegistry() {
  return DeviceRegistry<AudioCapture>::Library();
}

}  // namespace

std::shared_ptr<AudioCapture> AudioCaptureOf(CVideoHardwareDriver &device) { return AudioRegistry().Of(device); }

void DropAudioCapture(const CVideoHardwareDriver &device) { AudioRegistry().Drop(device); }

}  // namespace vexohw
