/*
 * Fills the idle picture that views show when they have no preview, as YUY2 or as four-byte BGRx
 * pixels to match the surface. LoadIdlePicture reads the BMP in folder when it can and otherwise
 * uses the generated gradient. Both sources go through RgbToYuy2 or BgrxToYuy2, which differ only
 * in byte order and share PutYuy2 for the per-pixel arithmetic.
 */
#include "station/app/idle_picture.h"

#include <algorithm>
#include <cstring>

#include "picture/bmp_file.h"

namespace station::app {

namespace {

// Chroma around 128, clamped at both ends: pure green's V lies below -128.
uint8_t Chroma(double value) {
  // The cast truncates toward zero before the offset. For pure green, V = -0.515 * 255 = -131.3,
  // so the stored value is -131 + 128 = -3, which is clamped to 0; U = -73.7 gives 55.
  const int stored = static_cast<int>(value) + 128;
  return static_cast<uint8_t>(std::clamp(stored, 0, 255));
}

// One pixel of YUY2 output: Y with U on the first of a pair, with V on the second.
void PutYuy2(uint8_t *&out, bool &first, int r, int g, int b) {
  *out++ = static_cast<uint8_t>(static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b));
  *out++ = first ? Chroma(0.436 * b - 0.289 * g - 0.147 * r) : Chroma(0.615 * r - 0.515 * g - 0.1 * b);
  // The pairing follows pixel order and is not averaged: pixel 0 stores Y and its own U, and pixel
  // 1 stores Y and its own V. An odd pixel count ends on a U.
  first = !first;
}

}  // namespace

void RgbToYuy2(uint8_t *destination, const uint8_t *source, int pixels) {
  bool first = true;
  for (int i = 0; i < pixels; ++i, source += 3) PutYuy2(destination, first, source[0], source[1], source[2]);
}

void BgrxToYuy2(uint8_t *destination, const uint8_t *source, int pixels) {
  bool first = true;
  for (int i = 0; i < pixels; ++i, source += 4) PutYuy2(destination, first, source[2], source[1], source[0]);
}

std::vector<uint8_t> BuiltInIdlePicture() {
  // A quiet dark gradient with a lighter band, in the window's colours.
  std::vector<uint8_t> bgrx(static_cast<size_t>(kIdleWidth) * kIdleHeight * 4, 0);
  for (int y = 0; y < kIdleHeight; ++y) {
    for (int x = 0; x < kIdleWidth; ++x) {
      uint8_t *p = &bgrx[(static_cast<size_t>(y) * kIdleWidth + static_cast<size_t>(x)) * 4];
      // Rows darken toward the top: the shade rises from 20 by up to 15 with y, plus 14 inside the
      // band at rows 111 to 129. At y = 0 the pixel is B 22, G 24, R 20, and the fourth byte stays
      // 0.
      const int shade = 20 + (y * 16) / kIdleHeight + ((y > 110 && y < 130) ? 14 : 0);
      p[0] = static_cast<uint8_t>(shade + 2);
      p[1] = static_cast<uint8_t>(shade + 4);
      p[2] = static_cast<uint8_t>(shade);
    }
  }
  return bgrx;
}

IdlePicture LoadIdlePicture(const std::string &folder, bool surfaceYuy2) {
  IdlePicture idle;
  idle.yuy2 = surfaceYuy2;
  const int pixels = kIdleWidth * kIdleHeight;
  picture::RgbPicture file;
  if (picture::ReadBmpFile(folder + kIdlePictureFile, file)) {
    // A wrong-sized file leaves loaded, width and height unset, and it does not fall back to the
    // built-in picture.
    if (file.width != kIdleWidth || file.height != kIdleHeight) return idle;
    if (surfaceYuy2) {
      RgbToYuy2(idle.buffer.data(), file.rgb.data(), pixels);
    } else {
      for (int i = 0; i < pixels; ++i) {
        // The BMP reader gives R, G, B; the buffer takes B, G, R and leaves its fourth byte
        // untouched.
        idle.buffer[4 * static_cast<size_t>(i)] = file.rgb[3 * static_cast<size_t>(i) + 2];
        idle.buffer[4 * static_cast<size_t>(i) + 1] = file.rgb[3 * static_cast<size_t>(i) + 1];
        idle.buffer[4 * static_cast<size_t>(i) + 2] = file.rgb[3 * static_cast<size_t>(i)];
      }
    }
  } else {
    const std::vector<uint8_t> builtIn = BuiltInIdlePicture();
    if (surfaceYuy2) BgrxToYuy2(idle.buffer.data(), builtIn.data(), pixels);
    else std::memcpy(idle.buffer.data(), builtIn.data(), builtIn.size());
  }
  idle.width = kIdleWidth;
  idle.height = kIdleHeight;
  idle.loaded = true;
  return idle;
}

}  // namespace station::app
