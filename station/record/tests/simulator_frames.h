// Frames the shipped capture library made from the simulator's pictures: one group of pictures of
// channel 0's main stream (from its first key frame up to the next one) with the audio blocks
// delivered meanwhile, in delivery order, recorded once the library reports the channel's signal.
// Captured once per test program.
#pragma once

#include <cstdint>
#include <vector>

namespace station::test {

struct Frame {
  int type;
  std::vector<uint8_t> bytes;  // the whole frame with its StreamFrameHeader
};

const std::vector<Frame> &SimulatorFrames();

}  // namespace station::test
