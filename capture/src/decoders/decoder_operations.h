// The decoder's share of the device operations the exports call (capture_services.h): InitDevice
// and the picture, frame-rate and audio-volume programming, plus the decoder step of applying a
// device's settings. Keeps each device's DecoderState.
//
// Install it with SetDeviceOperations before InitDSPs, or derive the full device operations from
// it (the device threads, buffers and encoders override the rest). The object must outlive every
// device it served.
#pragma once

#include "capture_services.h"
#include "decoder_state.h"

namespace vexohw {

class DecoderOperations : public DeviceOperations {
 public:
  // Identifies board and decoder (decoder_detect.h); sets or clears the library-initialised flag
  // as the board asks.
  int InitDevice(CVideoHardwareDriver &device) override;
  // De-interlacing follows the sub-channel's setting in the exports' per-device state.
  void ProgramPicture(CVideoHardwareDriver &device, int subChannel, int brightness, int contrast, int saturation,
                      int hue) override;
  void ProgramFrameRate(CVideoHardwareDriver &device, int subChannel, int framesPerSecond) override;
  void ProgramAudioVolume(CVideoHardwareDriver &device, int subChannel, int volume) override;

  // The decoder step of applying settings: the board's programme for the standard of
  // sub-channel 0, then the stored frame rates (decoder_programmes.h).
  int RunProgramme(CVideoHardwareDriver &device, int videoStandard);

  // The decoder state of a device; lives as long as the device.
  static DecoderState &StateOf(CVideoHardwareDriver &device);
};

}  // namespace vexohw
