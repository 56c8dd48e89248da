// Pixel conversions of the no-signal picture, LoadYUVFromBmpFile and the JPEG snapshots.
// RGB pictures are three bytes per pixel in the order red, green, blue, rows top to bottom
// without padding; the YUV pictures are packed 4:2:2, two bytes per pixel. Pure functions, any
// thread; the callers size every buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexohw {

// Bilinear scaling with 8-bit fractions: output pixel (x, y) interpolates between source column
// x * (w * 256 / W) / 256 and its right neighbour, then between that row and the one below
// (the last column and row repeat themselves); results truncated. src holds w x h pixels, dst
// W x H.
void ScaleRgb(const uint8_t *src, int w, int h, uint8_t *dst, int W, int H);

// The no-signal picture's form: YUY2 (Y0 U Y1 V) with studio-range luma (16..235) and chroma
// taken from each pixel itself, U on even and V on odd pixels. Values clamped to 0..255.
void RgbToYuy2(const uint8_t *rgb, size_t pixels, uint8_t *yuy2);

// LoadYUVFromBmpFile's form: full-range luma, chroma from each pixel itself, the first pixel of
// the picture carrying V and the second U (Y V Y U), alternating over the whole picture.
void RgbToYvyu(const uint8_t *rgb, size_t pixels, uint8_t *yvyu);

// A YUY2 picture (Y0 U Y1 V; width x height x 2 bytes, top row first) to RGB with the suite's
// one YUY2 conversion (plat::ConvertYuy2). An odd last column has no V byte of its own and takes
// neutral red-difference chroma. width, height > 0.
void Yuy2ToRgb(const uint8_t *yuy2, int width, int height, uint8_t *rgb);

}  // namespace vexohw
