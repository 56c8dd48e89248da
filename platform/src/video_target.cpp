#include "platform/video_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/aligned.h"
#include "platform/row_blend.h"

namespace plat {

namespace {

std::mutex g_displayMutex;
DisplayFacts g_display;

// The products of the conversion formula for each chroma byte, computed once. Using them gives
// bit for bit the values of evaluating the formula in double precision for every pixel.
struct ChromaTables {
  std::array<double, 256> redV, greenU, greenV, blueU;
  ChromaTables() {
    for (int c = 0; c < 256; ++c) {
      redV[c] = 1.402 * (c - 128);
      greenU[c] = 0.34414 * (c - 128);
      greenV[c] = 0.71414 * (c - 128);
      blueU[c] = 1.772 * (c - 128);
    }
  }
};

const ChromaTables &Tables() {
  static const ChromaTables tables;
  return tables;
}

// Truncation toward zero, then the 0..255 limits (the sums lie within -230..480).
inline uint8_t Limit(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); }

// The formula in integers: Y plus a whole offset per chroma value (per U and V pair for green),
// then the limits. Truncating Y + term toward zero and limiting to 0..255 is flooring it and
// limiting (a sum in -1..0 ends at 0 either way), and flooring an integer plus a term is the
// integer plus the term's floor, so the offsets are the floors of the double products. Only where
// the products' decimal sum is a whole number can the double sum land just beside it depending
// on Y; such a U and V pair (three of them exist) is checked for every Y when the tables are made
// and, where one offset does not give the double's result, converted by the double formula.
struct OffsetTables {
  static constexpr int16_t kUseFormula = INT16_MIN;
  std::array<int16_t, 256> blue, red;
  std::array<int16_t, 256 * 256> green;  // [U * 256 + V]
  OffsetTables() {
    const ChromaTables &t = Tables();
    for (int c = 0; c < 256; ++c) {
      blue[c] = static_cast<int16_t>(std::floor(t.blueU[c]));
      red[c] = static_cast<int16_t>(std::floor(t.redV[c]));
    }
    for (int u = 0; u < 256; ++u)
      for (int v = 0; v < 256; ++v) {
        const int offset = static_cast<int>(std::floor(-t.greenU[u] - t.greenV[v]));
        int16_t &entry = green[static_cast<size_t>(u * 256 + v)];
        entry = static_cast<int16_t>(offset);
        if ((34414 * (u - 128) + 71414 * (v - 128)) % 100000 != 0) continue;
        for (int y = 0; y < 256; ++y)
          if (Limit(y - t.greenU[u] - t.greenV[v]) != std::clamp(y + offset, 0, 255)) entry = kUseFormula;
      }
  }
};

const OffsetTables &Offsets() {
  static const OffsetTables tables;
  return tables;
}

inline uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// One pixel of luma y and chroma u, v as blue, green and red.
inline void YuvToBgr(const OffsetTables &o, int y, int u, int v, uint8_t *pixel) {
  const int green = o.green[static_cast<size_t>(u * 256 + v)];
  pixel[0] = Clamp(y + o.blue[static_cast<size_t>(u)]);
  pixel[1] = green != OffsetTables::kUseFormula ? Clamp(y + green)
                                                 : Limit(y - Tables().greenU[static_cast<size_t>(u)] -
                                                         Tables().greenV[static_cast<size_t>(v)]);
  pixel[2] = Clamp(y + o.red[static_cast<size_t>(v)]);
}

inline void YuvToBgr(int y, int u, int v, uint8_t *pixel) { YuvToBgr(Offsets(), y, u, v, pixel); }

template <int kStep>
void ConvertRow(const uint8_t *in, int pairs, uint8_t *out) {
  for (int pair = 0; pair < pairs; ++pair, in += 4, out += 2 * kStep) {
    YuvToBgr(in[0], in[1], in[3], out);
    YuvToBgr(in[2], in[1], in[3], out + kStep);
  }
}

// One axis of a bilinear stretch: for each target position the source sample before its centre,
// the one after (the same one at the edges) and the weight of the one after, in 1/256.
struct Tap {
  int first = 0, second = 0, weight = 0;
};

std::vector<Tap> Taps(int sourceStart, int sourceLength, int targetLength) {
  std::vector<Tap> taps(static_cast<size_t>(targetLength));
  for (int t = 0; t < targetLength; ++t) {
    // The centre of target pixel t in source pixels, (t + 1/2) * source / target - 1/2, in 1/65536.
    const int64_t at = (2 * int64_t{t} + 1) * sourceLength * 65536 / (2 * int64_t{targetLength}) - 32768;
    int first = static_cast<int>(at >> 16);
    int weight = static_cast<int>((at & 0xFFFF) >> 8);
    if (at < 0) first = weight = 0;
    if (first >= sourceLength - 1) {
      first = sourceLength - 1;
      weight = 0;
    }
    taps[static_cast<size_t>(t)] = {sourceStart + first, sourceStart + first + (weight ? 1 : 0), weight};
  }
  return taps;
}

// A column of a scaled row: where its two samples start in a source row, and the weight of the second.
struct ColumnBytes {
  int first = 0, second = 0;              // luma (YUY2) or pixel (RGB) bytes
  int firstPair = 0, secondPair = 0;      // the YUY2 pairs holding the chroma
  int weight = 0;
};

// Blends of each column's two samples in 16-bit lanes, eight columns a step where SSE2 is there:
// the same rounding as BlendByte, so the bytes are BlendByte's.
struct Blend8 {
  alignas(16) uint16_t a[8], b[8], w[8];
  alignas(16) uint16_t out[8];
  void Run() {
#if defined(__SSE2__)
    const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i *>(w));
    const __m128i upper = _mm_mullo_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(a)),
                                          _mm_sub_epi16(_mm_set1_epi16(256), weights));
    const __m128i lower = _mm_mullo_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(b)), weights);
    _mm_store_si128(reinterpret_cast<__m128i *>(out),
                    _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper, lower), _mm_set1_epi16(128)), 8));
#else
    for (int i = 0; i < 8; ++i) out[i] = BlendByte(a[i], b[i], w[i]);
#endif
  }
};

void ScaleYuy2Row(const uint8_t *row, const ColumnBytes *columns, int width, uint8_t *out) {
  const OffsetTables &o = Offsets();
  int x = 0;
  for (; x < width; x += 8) {
    const int n = std::min(8, width - x);
    // Luma, U and V of up to eight columns, each blended between its two samples.
    Blend8 luma, u, v;
    for (int i = 0; i < 8; ++i) {
      const ColumnBytes &c = columns[x + (i < n ? i : 0)];
      const auto weight = static_cast<uint16_t>(c.weight);
      luma.a[i] = row[c.first], luma.b[i] = row[c.second], luma.w[i] = weight;
      u.a[i] = row[c.firstPair + 1], u.b[i] = row[c.secondPair + 1], u.w[i] = weight;
      v.a[i] = row[c.firstPair + 3], v.b[i] = row[c.secondPair + 3], v.w[i] = weight;
    }
    luma.Run();
    u.Run();
    v.Run();
    for (int i = 0; i < n; ++i, out += 4) YuvToBgr(o, luma.out[i], u.out[i], v.out[i], out);
  }
}

void ScaleRgbRow(const uint8_t *row, const ColumnBytes *columns, int width, uint8_t *out) {
  for (int x = 0; x < width; ++x, out += 4) {
    const ColumnBytes &c = columns[x];
    for (int k = 0; k < 3; ++k) out[k] = plat::BlendByte(row[c.first + k], row[c.second + k], c.weight);
  }
}

}  // namespace

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kYuy2: return 2;
    case PixelFormat::kBgrx32: return 4;
    case PixelFormat::kBgr24: return 3;
  }
  return 4;
}

DisplayFacts CurrentDisplayFacts() {
  std::lock_guard<std::mutex> hold(g_displayMutex);
  return g_display;
}

void SetDisplayFacts(const DisplayFacts &facts) {
  std::lock_guard<std::mutex> hold(g_displayMutex);
  g_display = facts;
}

void ConvertYuy2(const uint8_t *src, int srcPitch, int width, int height, uint8_t *dst, int dstPitch,
                 PixelFormat dstFormat) {
  if (!src || !dst || width < 2 || height < 1 || dstFormat == PixelFormat::kYuy2) return;
  const int pairs = width / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t *in = src + static_cast<ptrdiff_t>(row) * srcPitch;
    uint8_t *out = dst + static_cast<ptrdiff_t>(row) * dstPitch;
    if (dstFormat == PixelFormat::kBgrx32)
      ConvertRow<4>(in, pairs, out);
    else
      ConvertRow<3>(in, pairs, out);
  }
}

void ScaleToBgrx32(const Picture &picture, const Rect &source, uint8_t *dst, int dstPitch, int width, int height) {
  if (!picture.pixels || !dst || width <= 0 || height <= 0) return;
  const bool yuy2 = picture.format == PixelFormat::kYuy2;
  const int usableWidth = yuy2 ? picture.width / 2 * 2 : picture.width;
  const Rect from{std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, usableWidth),
                  std::min(source.bottom, picture.height)};
  if (from.Empty()) return;
  const std::vector<Tap> columns = Taps(from.left, from.Width(), width);
  const std::vector<Tap> rows = Taps(from.top, from.Height(), height);
  const int bytes = BytesPerPixel(picture.format);
  // The bytes of a row the columns read: whole pairs of a YUY2 picture.
  const int begin = yuy2 ? from.left / 2 * 4 : from.left * bytes;
  const int end = yuy2 ? (from.right + 1) / 2 * 4 : from.right * bytes;
  // Each column's two samples as byte offsets into a row, worked out once per call rather than
  // once per pixel: for YUY2 the two luma bytes and the two pairs holding their chroma.
  std::vector<ColumnBytes> offsets(columns.size());
  for (size_t x = 0; x < columns.size(); ++x) {
    const Tap &c = columns[x];
    offsets[x] = yuy2 ? ColumnBytes{c.first * 2, c.second * 2, c.first / 2 * 4, c.second / 2 * 4, c.weight}
                      : ColumnBytes{c.first * bytes, c.second * bytes, 0, 0, c.weight};
  }
  std::vector<uint8_t> between(static_cast<size_t>(end));  // a row blended from two, indexed as the picture's
  for (int y = 0; y < height; ++y) {
    const Tap &r = rows[static_cast<size_t>(y)];
    const uint8_t *row = picture.pixels + static_cast<ptrdiff_t>(r.first) * picture.pitch;
    if (r.weight != 0) {
      const uint8_t *next = picture.pixels + static_cast<ptrdiff_t>(r.second) * picture.pitch;
      plat::BlendRows(row + begin, next + begin, between.data() + begin, static_cast<size_t>(end - begin), r.weight);
      row = between.data();
    }
    uint8_t *out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    if (yuy2)
      ScaleYuy2Row(row, offsets.data(), width, out);
    else
      ScaleRgbRow(row, offsets.data(), width, out);
  }
}

bool Surface::Create(int width, int height, PixelFormat format, Allocator allocate, Deallocator deallocate) {
  Release();
  if (width <= 0 || height <= 0) return false;
  if (!allocate || !deallocate) {
    allocate = AlignedAlloc;
    deallocate = AlignedFree;
  }
  // Rows start on 64-byte boundaries, as a display driver's surfaces do.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(format));
  const size_t pitch = (rowBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  pixels_ = static_cast<uint8_t *>(allocate(pitch * static_cast<size_t>(height)));
  if (!pixels_) return false;
  deallocate_ = deallocate;
  width_ = width;
  height_ = height;
  pitch_ = static_cast<int>(pitch);
  format_ = format;
  return true;
}

void Surface::Release() {
  if (pixels_) deallocate_(pixels_);
  pixels_ = nullptr;
  deallocate_ = nullptr;
  width_ = height_ = pitch_ = 0;
}

void FillSurface(Surface &surface, const uint8_t *picture, int pictureWidth, int width, int height) {
  uint8_t *pixels = surface.Lock();
  if (!pixels || !picture || width <= 0 || height <= 0) return;
  const int sourcePitch = pictureWidth * 2;
  if (surface.Format() == PixelFormat::kYuy2) {
    const auto rowBytes = static_cast<size_t>(width) * 2;
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels + static_cast<ptrdiff_t>(row) * surface.Pitch(),
                  picture + static_cast<ptrdiff_t>(row) * sourcePitch, rowBytes);
  } else {
    ConvertYuy2(picture, sourcePitch, width, height, pixels, surface.Pitch(), surface.Format());
  }
}

int CreateRendererSurface(Surface &surface, int width, int height, bool yuy2First,
                          const std::function<void(const char *line)> &log, Surface::Allocator allocate,
                          Surface::Deallocator deallocate) {
  const DisplayFacts facts = CurrentDisplayFacts();
  if (facts.colourDepth != 16 && facts.colourDepth != 24 && facts.colourDepth != 32) {
    log("Color depth  error \n");
    return 0;
  }
  uint32_t result = 1;  // 1: no YUY2 surface was tried
  if (yuy2First) {
    errno = 0;
    if (facts.yuy2Surfaces && surface.Create(width, height, PixelFormat::kYuy2, allocate, deallocate)) return 1;
    result = kSurfaceCreationFailed;
  }
  char line[96];
  std::snprintf(line, sizeof line, "[2]CreateSurface  Fail  =%X  Errors= %d \n", result, errno);
  log(line);
  errno = 0;
  if (surface.Create(width, height, PixelFormat::kBgrx32, allocate, deallocate)) return 2;
  std::snprintf(line, sizeof line, "[3]CreateSurface  Fail  =%X  Errors= %d\n", kSurfaceCreationFailed, errno);
  log(line);
  return -1;
}

}  // namespace plat
