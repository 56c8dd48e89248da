/*
 * Programs a capture device from its channel settings and commits pending settings.
 * ProgramCaptureDevice pulses the controller's video engine register off and on, runs the decoder
 * programme with channel 0's video standard, writes the transfer modes and the channel-size mask,
 * then sets each channel's colours. CommitDeviceSettings frees capture buffers and drains the main
 * frame queues before calling ApplySettings. Each step reads the settings through
 * TheApp().ChannelsOf and falls back to defaults when the device has none.
 */
#include "device_programming.h"

#include <mutex>
#include <shared_mutex>

#include "capture_engine.h"
#include "decoder_operations.h"
#include "device_channels.h"
#include "frame_queue.h"
#include "platform/clock.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr uint8_t kVideoEngineRegister = 0;
constexpr uint8_t kChannelSizeRegister = 1;
constexpr uint8_t kVideoEngineOff = 0;
constexpr uint8_t kVideoEngineOn = 16;
constexpr int kAllChannelsRated = 8;

}  // namespace

// Bit c is set when channel c's capture mode is full size: full mode on channels 0 and 3 gives
// 0b1001, which is 9. Null channels give 0.
uint8_t ChannelSizeMask(const DeviceChannels *channels) {
  uint8_t mask = 0;
  if (!channels) return mask;
  for (int c = 0; c < kMaxSubChannels; ++c)
    if (channels->captureMode[static_cast<size_t>(c)].load() == kFullCaptureMode) mask |= static_cast<uint8_t>(1u << c);
  return mask;
}

void WriteChannelSizeMask(CVideoHardwareDriver &device) {
  device.WriteRegisterOnce(kControllerChip, kChannelSizeRegister, ChannelSizeMask(TheApp().ChannelsOf(&device)));
}

void ProgramCaptureDevice(CVideoHardwareDriver &device, DecoderOperations &decoder) {
  const DeviceChannels *channels = TheApp().ChannelsOf(&device);

  // The engine goes off and then on, with pauses of 10, 1 and 10 plat::Sleep units around the two
  // writes.
  plat::Sleep(10);
  device.WriteRegisterOnce(kControllerChip, kVideoEngineRegister, kVideoEngineOff);
  plat::Sleep(1);
  device.WriteRegisterOnce(kControllerChip, kVideoEngineRegister, kVideoEngineOn);
  plat::Sleep(10);

  const int standard = channels ? channels->videoStandard[0].load() : kDefaultVideoStandard;
  // The eight group transfer modes are written only when the programme returns 8.
  if (decoder.RunProgramme(device, standard) == kAllChannelsRated)
    for (int group = 0; group < 8; ++group)
      device.WriteTransferMode(group, kGroupTransferModes[group], kTransferModeValue2);

  WriteChannelSizeMask(device);
  const int count = device.ChannelCount();
  for (int c = 0; c < count; ++c) {
    const bool deinterlace = channels && channels->deinterlace[static_cast<size_t>(c)].load() != 0;
    // Without deinterlace, even channels get mode 0 and odd ones get 1, so channel 5 gets 1;
    // deinterlaced channels get mode 3.
    device.WriteTransferMode(c, deinterlace ? kDeinterlaceTransferMode : (c % 2), kTransferModeValue2);
  }

  for (int c = 0; c < count; ++c) {
    int colour[4] = {kDefaultColourValue, kDefaultColourValue, kDefaultColourValue, kDefaultColourValue};
    if (channels)
      for (int i = 0; i < 4; ++i) colour[i] = channels->colour[static_cast<size_t>(c)][static_cast<size_t>(i)].load();
    decoder.ProgramPicture(device, c, colour[0], colour[1], colour[2], colour[3]);
  }
}

void CommitDeviceSettings(CVideoHardwareDriver &device, CaptureEngine *engine, DecoderOperations &ops) {
  DeviceChannels *channels = TheApp().ChannelsOf(&device);
  // exchange(0) reads and clears the flag in one step, so when two callers race, only the one that
  // saw it set goes on.
  if (!channels || channels->settingsPending.exchange(0) == 0) return;
  if (engine) {
    std::shared_lock buffers(engine->BufferLock());
    if (BufferSet *capture = engine->Set(BufferRole::kCapture))
      for (auto &channel : *capture)
        for (auto &buffer : channel)
          if (buffer) {
            // A picture the preview thread still draws stays in use until the preview releases
            // it; completion must not take the buffer again before that.
            plat::CsLock hold(buffer->Lock());
            if (!buffer->PreviewHolds()) buffer->inUse = 0;
          }
    for (int c = 0; c < kBufferChannels; ++c) {
      FrameQueue &queue = engine->Queue(StreamKind::kMain, c);
      plat::CsLock hold(queue.Lock());
      FrameQueueEntry entry;
      // An emptied entry's stream buffer would otherwise stay marked with no encoder to free it.
      while (queue.Pop(entry))
        if (entry.buffer) entry.buffer->SetReadyMarker(0);
    }
  }
  // The settings are applied even when engine is null.
  ops.ApplySettings(device);
}

}  // namespace vexohw
