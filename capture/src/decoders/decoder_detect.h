// InitDevice: identifies a capture device's board model and video decoder chip, applies the
// first set-up writes the decoder needs and gives the device's channel count.
#pragma once

#include <atomic>

#include "decoder_state.h"

namespace vexohw {

class CVideoHardwareDriver;

inline constexpr char kMissingChipText[] = "Don't Find Video Chip";
inline constexpr char kMissingChipCaption[] = "Search Video chip";

// Reads the board model byte from the controller (register 0x30), finds the decoder where that
// board carries it and stores the board model byte and decoder kind in the device, the paged
// decoder identifier, filter mode, packet geometry and init marker in state. Returns the channel
// count (1, 4 or 8), or 0 when the controller does not answer, no known decoder answers, or the
// device-information zone cannot be read.
//
// When no decoder answers at all, "Don't Find Video Chip" goes to the message-box hook, at most
// once per device and never after the device once initialised (state.missingChipReported).
// libraryInitialised: the library-wide flag that lets frame completion run; some boards set or
// clear it here. May be null.
//
// Runs on the thread that initialises or re-initialises the device (the host's thread in
// InitDSPs, the USB reader in link recovery), before the device streams: it reads registers out
// of band. Holds the device's decoder lock throughout. Takes one to several seconds on a device
// (pauses and register round trips). The board model byte is 0xFF when the controller did not
// answer.
int InitDecoderDevice(CVideoHardwareDriver &device, DecoderState &state, std::atomic<int> *libraryInitialised);

}  // namespace vexohw
