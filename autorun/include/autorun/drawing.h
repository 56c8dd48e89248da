// Colours of the drawing routines, without a canvas: system colours resolved to RGB, the colour of
// one step of a gradient, and the colour of each pixel line of a gradient rectangle. The drawing
// side (user-interface layer) draws the lines.
#pragma once

#include <cstdint>

#include "autorun/values.h"

namespace autorun {

// A system colour (negative: 0xFF0000nn) becomes this system's colour for index nn (the classic
// desktop's defaults; an unknown index gives black); any other value is returned as it is.
Color ResolveColor(Color color);
// Each channel c1 + (c2 - c1) x i / n rounded to the nearest, halves to even; n below 1 gives c1.
Color GradientStepColor(Color c1, Color c2, int64_t n, int64_t i);

// Lines of FillGradientRect: horizontal (one per row) for styles 1, 2, 5 and 6, vertical (one per
// column) for 3, 4, 7 and 8; no lines for style 0 or above 8.
bool GradientIsHorizontal(int style);
bool GradientDraws(int style);
// The colour of the line at pos (a row y or column x) of the rectangle [from, to) along the
// gradient's direction.
Color GradientLineColor(int style, Color c1, Color c2, int32_t from, int32_t to, int32_t pos);

// Sizes and positions of windows and object views, which come from the data file, are held where
// the views are placed: a side to 0-kMaxViewExtent pixels (a full-size picture of a view stays
// below 64 MiB) and a position to +-kMaxViewPosition, each worked out in 64 bits first.
inline constexpr int32_t kMaxViewExtent = 4096;
inline constexpr int32_t kMaxViewPosition = 32767;
inline int32_t HeldExtent(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > kMaxViewExtent ? kMaxViewExtent : v); }
inline int32_t HeldPosition(int64_t v) {
  return static_cast<int32_t>(v < -kMaxViewPosition ? -kMaxViewPosition : v > kMaxViewPosition ? kMaxViewPosition : v);
}

// Colour channels of a stored 0x00BBGGRR colour.
inline int RedOf(Color c) { return c & 0xFF; }
inline int GreenOf(Color c) { return (c >> 8) & 0xFF; }
inline int BlueOf(Color c) { return (c >> 16) & 0xFF; }
inline Color MakeColor(int r, int g, int b) { return static_cast<Color>(r | (g << 8) | (b << 16)); }

}  // namespace autorun
