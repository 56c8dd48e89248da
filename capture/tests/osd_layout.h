// Where the shipped library puts a channel's on-screen texts on a 352 x 288 picture (board model
// 41) and with which fonts, and the channel text record the tests hand to SetOsdDisplayMode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "osd_typeface.h"
#include "vexohw.h"

namespace vexohw::test {

constexpr int kTimeX = 180;  // where the time goes on a 352 x 288 picture
constexpr int kTimeY = 255;
constexpr int kTextX = 24;
constexpr int kTextY = 20;
constexpr OsdFontStyle kTimeFont{18, 0, 0};
constexpr OsdFontStyle kTextFont{18, 10, 0};

inline VexoOsdText ChannelText(const char *ascii, int16_t x, int16_t y) {
  VexoOsdText text{};
  text.x = x;
  text.y = y;
  for (size_t i = 0; ascii[i] != 0 && i + 1 < std::size(text.text); ++i) text.text[i] = static_cast<uint8_t>(ascii[i]);
  return text;
}

}  // namespace vexohw::test
