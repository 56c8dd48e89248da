/*
 * Converts between the packed RGB and 4:2:2 YUV forms of the pictures and rescales RGB pictures.
 * ScaleRgb walks the output grid in 8-bit fixed point and blends four source pixels with Lerp. The
 * two RGB-to-YUV writers take chroma from each pixel alone instead of averaging a pair. Yuy2ToRgb
 * hands the picture to the platform converter as blue, green, red, patches the odd last column,
 * then reverses each row's byte order to RGB.
 */
#include "picture_convert.h"

#include <algorithm>
#include <utility>

#include "platform/video_target.h"

namespace vexohw {

namespace {

constexpr int kFractionOne = 256;
constexpr uint8_t kNeutralChroma = 128;

// Truncated toward zero, then limited to a byte.
uint8_t ClampByte(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); }

// f is a fraction out of 256 and the result truncates: a = 0, b = 255, f = 128 gives 32640 / 256 =
// 127.
int Lerp(int a, int b, int f) { return (a * (kFractionOne - f) + b * f) / kFractionOne; }

}  // namespace

void ScaleRgb(const uint8_t *src, int w, int h, uint8_t *dst, int W, int H) {
  // Source columns per output column, times 256; W and H must be positive. With w = 640 and W =
  // 1280 the step is 128, so output x = 3 gives posX 384, sx = 1, fx = 128: halfway between source
  // columns 1 and 2.
  const int64_t stepX = int64_t{w} * kFractionOne / W;
  const int64_t stepY = int64_t{h} * kFractionOne / H;
  const size_t srcRow = static_cast<size_t>(w) * 3;
  for (int y = 0; y < H; ++y) {
    const int64_t posY = y * stepY;
    const int sy = static_cast<int>(posY / kFractionOne);
    const int fy = static_cast<int>(posY % kFractionOne);
    const uint8_t *row0 = src + static_cast<size_t>(sy) * srcRow;
    const uint8_t *row1 = src + static_cast<size_t>(std::min(sy + 1, h - 1)) * srcRow;
    uint8_t *out = dst + static_cast<size_t>(y) * W * 3;
    for (int x = 0; x < W; ++x) {
      const int64_t posX = x * stepX;
      const int sx = static_cast<int>(posX / kFractionOne);
      const int fx = static_cast<int>(posX % kFractionOne);
      const size_t left = static_cast<size_t>(sx) * 3;
      const size_t right = static_cast<size_t>(std::min(sx + 1, w - 1)) * 3;
      for (int c = 0; c < 3; ++c) {
        const int top = Lerp(row0[left + c], row0[right + c], fx);
        const int bottom = Lerp(row1[left + c], row1[right + c], fx);
        out[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>(Lerp(top, bottom, fy));
      }
    }
  }
}

void RgbToYuy2(const uint8_t *rgb, size_t pixels, uint8_t *yuy2) {
  for (size_t i = 0; i < pixels; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    yuy2[2 * i] = ClampByte(0.256788 * r + 0.504129 * g + 0.097906 * b + 16);
    // The even pixel of each pair writes the blue difference (U) and the odd one the red
    // difference (V).
    yuy2[2 * i + 1] = (i % 2 == 0) ? ClampByte(0.439216 * b - 0.290993 * g - 0.148223 * r + 128)
                                   : ClampByte(0.439216 * r - 0.367788 * g - 0.071427 * b + 128);
  }
}

void RgbToYvyu(const uint8_t *rgb, size_t pixels, uint8_t *yvyu) {
  for (size_t i = 0; i < pixels; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    yvyu[2 * i] = ClampByte(0.299 * r + 0.587 * g + 0.114 * b);
    // Here the even pixel carries the red difference (V). The chroma is truncated to an int before
    // the offset, so -0.7 becomes 0 and the byte 128.
    const double chroma = (i % 2 == 0) ? 0.615 * r - 0.515 * g - 0.1 * b : 0.436 * b - 0.289 * g - 0.147 * r;
    yvyu[2 * i + 1] = ClampByte(static_cast<int>(chroma) + 128);
  }
}

void Yuy2ToRgb(const uint8_t *yuy2, int width, int height, uint8_t *rgb) {
  const size_t srcPitch = static_cast<size_t>(width) * 2;
  const size_t dstPitch = static_cast<size_t>(width) * 3;
  plat::ConvertYuy2(yuy2, static_cast<int>(srcPitch), width, height, rgb, static_cast<int>(dstPitch),
                    plat::PixelFormat::kBgr24);
  for (int row = 0; row < height; ++row) {
    uint8_t *out = rgb + static_cast<size_t>(row) * dstPitch;
    if (width % 2 != 0) {
      // The last pixel as a pair of its own with neutral V.
      const uint8_t *last = yuy2 + static_cast<size_t>(row) * srcPitch + srcPitch - 2;
      // The last Y is repeated with its own U and neutral V, converted as a two-pixel picture, and
      // its first pixel overwrites whatever the full conversion left in the row's last three
      // bytes.
      const uint8_t pair[4] = {last[0], last[1], last[0], kNeutralChroma};
      uint8_t two[6];
      plat::ConvertYuy2(pair, sizeof pair, 2, 1, two, sizeof two, plat::PixelFormat::kBgr24);
      std::copy(two, two + 3, out + dstPitch - 3);
    }
    // This runs after the odd-column patch, so the patched pixel is swapped to RGB as well.
    for (size_t x = 0; x < dstPitch; x += 3) std::swap(out[x], out[x + 2]);  // blue, green, red -> RGB
  }
}

}  // namespace vexohw
