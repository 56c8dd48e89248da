// The device programming of ApplySettings and the commit of pending settings.
//
// Threads: the thread that applies the settings (the host's, or the USB reader in link
// recovery) while the device is not streaming pictures (video off).
#pragma once

#include <cstdint>

namespace vexohw {

class CaptureEngine;
class CVideoHardwareDriver;
class DecoderOperations;
class DeviceChannels;

// Transfer-mode values of the eight groups on boards that program all eight channels' rates.
inline constexpr int kGroupTransferModes[8] = {0, 1, 1, 0, 0, 1, 1, 0};
inline constexpr int kTransferModeValue2 = 0x41;
inline constexpr int kDeinterlaceTransferMode = 3;
inline constexpr int kFullCaptureMode = 2;

// The channel-size mask: one bit per channel (0..7) whose capture mode is full size.
uint8_t ChannelSizeMask(const DeviceChannels *channels);
// Writes the device's channel-size mask to controller register 1: the device sends each channel's
// pictures at the size of its capture mode from then on.
void WriteChannelSizeMask(CVideoHardwareDriver &device);

// Between the stream reset and video on: the video engine pulse on register 0, the decoder
// programme with the frame rates (and the group transfer modes on 8-channel boards), the
// channel-size mask on register 1 and every channel's transfer mode, then every channel's
// colours.
void ProgramCaptureDevice(CVideoHardwareDriver &device, DecoderOperations &decoder);

// When the device's settings are pending: clears the flag and the in-use flag of every capture
// buffer the preview side does not hold, empties every main frame queue (their stream buffers
// freed), and applies the settings.
// engine may be null (no threads: only the settings are applied).
void CommitDeviceSettings(CVideoHardwareDriver &device, CaptureEngine *engine, DecoderOperations &ops);

}  // namespace vexohw
