// The per-channel settings a running device takes into its chips: the picture values (brightness,
// contrast, saturation, hue) in the decoder, the frame rate of a sub-channel as a frame-drop
// mask in the controller, and the audio volume in the paired decoder's audio path. Which
// registers are written follows the device's board model byte and decoder kind (InitDevice).
//
// Threads: called on the host's thread by the settings exports and on the thread that applies the
// device's settings (the host's, or the USB reader after link recovery) while the device threads
// stream. Every sequence that selects a decoder page holds the device's decoder lock, so a page
// selection of one writer never lets another writer's value land on the wrong page.
#pragma once

#include "decoder_state.h"

namespace vexohw {

class CVideoHardwareDriver;

// The mask patterns the controller drops frames with.
inline constexpr uint32_t kFrameMaskOnePerSecond = 0xEEEEEEEE;
inline constexpr uint32_t kFrameMaskTwelve = 0x55555555;
inline constexpr uint32_t kFrameMaskTwenty = 0x22222222;
inline constexpr uint32_t kFrameMaskFullKind131 = 0x11111111;
inline constexpr uint32_t kFrameMaskFull = 0;

inline constexpr int kMaxAudioVolume = 32;
// Sub-channel number that addresses every channel of a paged or kind-131 decoder at once.
inline constexpr int kAllDecoderChannels = 255;

// Writes the four picture values (each taken as a byte) of a sub-channel into the decoder, then
// the sub-channel's transfer mode (3 with de-interlacing, else 1 for odd and 0 for even
// sub-channels). subChannel 0..7; 255 sets every channel of a paged or kind-131 decoder. The
// caller stores the values (they are re-applied with the device's settings).
void ProgramDecoderPicture(CVideoHardwareDriver &device, int subChannel, int brightness, int contrast, int saturation,
                           int hue, bool deinterlace);

// Programs the frame-drop mask of sub-channel 0..7 for the requested frames per second and
// stores the rate the device now delivers (1, 12, 20, 25 or 30) in state.frameRate; returns it.
// A request above 20 keeps 25 or 30 as stored before, so re-applying a stored rate keeps it.
// Out-of-range sub-channels change nothing and return 0.
int ProgramDecoderFrameRate(CVideoHardwareDriver &device, DecoderState &state, int subChannel, int framesPerSecond);

// Sets the audio volume (0..32; other values mean 32) of the paired decoder chip that carries the
// channel's audio; nothing on devices without a paired decoder's audio path.
void ProgramDecoderVolume(CVideoHardwareDriver &device, int channel, int volume);

}  // namespace vexohw
