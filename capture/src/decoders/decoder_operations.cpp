/*
 * Forwards the decoder share of the device operations to detection, programming and the decoder
 * settings. Each call passes along the device's own DecoderState. InitDevice also passes the
 * application's library-wide initialised flag, which detection may set or clear.
 */
#include "decoder_operations.h"

#include "decoder_detect.h"
#include "decoder_programmes.h"
#include "decoder_settings.h"
#include "device_channels.h"
#include "video_hardware_driver.h"
#include "vexo_cap_app.h"

namespace vexohw {

int DecoderOperations::InitDevice(CVideoHardwareDriver &device) {
  return InitDecoderDevice(device, StateOf(device), &TheApp().libraryInitialised);
}

void DecoderOperations::ProgramPicture(CVideoHardwareDriver &device, int subChannel, int brightness, int contrast,
                                       int saturation, int hue) {
  // De-interlacing stays off when the application holds no channel state for the device or the
  // sub-channel is out of range.
  bool deinterlace = false;
  if (const DeviceChannels *channels = TheApp().ChannelsOf(&device);
      channels && subChannel >= 0 && subChannel < kMaxSubChannels)
    deinterlace = channels->deinterlace[subChannel] != 0;
  ProgramDecoderPicture(device, subChannel, brightness, contrast, saturation, hue, deinterlace);
}

void DecoderOperations::ProgramFrameRate(CVideoHardwareDriver &device, int subChannel, int framesPerSecond) {
  ProgramDecoderFrameRate(device, StateOf(device), subChannel, framesPerSecond);
}

void DecoderOperations::ProgramAudioVolume(CVideoHardwareDriver &device, int subChannel, int volume) {
  ProgramDecoderVolume(device, subChannel, volume);
}

int DecoderOperations::RunProgramme(CVideoHardwareDriver &device, int videoStandard) {
  return RunDecoderProgramme(device, StateOf(device), videoStandard);
}

// The state is a member of the device object, so it is created and destroyed with the device.
DecoderState &DecoderOperations::StateOf(CVideoHardwareDriver &device) { return device.Decoder(); }

}  // namespace vexohw
