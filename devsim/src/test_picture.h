// The moving test picture a simulated channel streams: a grey ramp in the channel's colour, the
// channel number, a six-digit frame counter and a white block that moves 8 pixels per picture, in
// the device's line format (the 12-bit format: groups of 8 pixels as 4 luma, 4 chroma, 4 luma
// bytes, U on even lines and V on odd ones; or YUY2).
//
// The background (ramp and colour, or black without a signal) is built once per channel and
// picture geometry; each picture is that background with only the parts that change painted on
// (block, digits), so a channel costs one copy per picture, not a pass over every pixel.
// Not thread-safe by itself: the simulator's lock covers every call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "devsim/devsim.h"

namespace devsim {

class TestPicture {
 public:
  // The payload bytes (g.packets x g.payloadBytes) of picture `frame` of the channel, valid until
  // the next call for the same channel. still: block and counter stay as in picture 0.
  const std::vector<uint8_t> &Field(int channel, uint32_t frame, const PictureGeometry &g, bool signal,
                                    bool still = false);

 private:
  struct Channel {
    PictureGeometry geometry;
    bool signal = false;
    bool valid = false;
    bool painted = false;   // field holds picture `frame`
    bool still = false;     // painted as a still picture
    uint32_t frame = 0;
    std::vector<uint8_t> background;
    std::vector<uint8_t> field;
  };
  std::array<Channel, kStreamChannels> channels_;
};

}  // namespace devsim
