// The decoder programmes: which register programme a device runs for its board model, decoder
// kind and video standard, and the programmes themselves (paired decoders, the paged decoder's
// bring-up, the kind-131 decoder). The register values are in decoder_programme_data.cpp.
#pragma once

#include "decoder_state.h"

namespace vexohw {

class CVideoHardwareDriver;

// The decoder step of applying a device's settings: runs the programme of the device's board
// model and decoder kind for videoStandard (the standard of sub-channel 0: 2 = 576 lines, any
// other value 480 lines), then programs the stored frame rate (state.frameRate) of the first 4
// or 8 sub-channels, as the board serves them. Returns that number of sub-channels.
//
// Runs on the thread that applies the device's settings (the host's, or the USB reader after
// link recovery) while the device is not streaming. The whole programme holds the decoder lock.
int RunDecoderProgramme(CVideoHardwareDriver &device, DecoderState &state, int videoStandard);

// The paged decoder's bring-up (chip 0x30): reads and keeps its identifier in state.identifier
// and, for identifiers 0x75, 0x77 and 0x78, programs it for the standard. Returns -1 when it
// also started the device's stream (identifier 0x77), else 0.
int PagedDecoderBringUp(CVideoHardwareDriver &device, DecoderState &state, int videoStandard);

}  // namespace vexohw
