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

// The formula's green for a pixel whose offset entry says to evaluate it in double.
inline uint8_t GreenByFormula(int y, int u, int v) {
  return Limit(y - Tables().greenU[static_cast<size_t>(u)] - Tables().greenV[static_cast<size_t>(v)]);
}

// One pixel of luma y and chroma u, v as blue, green and red.
inline void YuvToBgr(const OffsetTables &o, int y, int u, int v, uint8_t *pixel) {
  const int green = o.green[static_cast<size_t>(u * 256 + v)];
  pixel[0] = Clamp(y + o.blue[static_cast<size_t>(u)]);
  pixel[1] = green != OffsetTables::kUseFormula ? Clamp(y + green) : GreenByFormula(y, u, v);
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

#if defined(__SSE2__)
// BlendByte of the 16-bit lanes of a and b by the weights in w.
inline __m128i Blend16(__m128i a, __m128i b, __m128i w) {
  const __m128i upper = _mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(256), w));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper, _mm_mullo_epi16(b, w)), _mm_set1_epi16(128)), 8);
}

inline int Load16(const uint8_t *p) {
  uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline int Load32(const uint8_t *p) {
  int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The pairs Y0 U Y1 V holding the chroma of four columns' first (or second) samples, each as a
// 32-bit lane; shifted right by 8 in 16-bit lanes, they are U and V.
template <bool kSecond>
inline __m128i ChromaPairs(const uint8_t *row, const ColumnBytes *c) {
  auto at = [&](int i) { return Load32(row + (kSecond ? c[i].secondPair : c[i].firstPair)); };
  return _mm_srli_epi16(_mm_set_epi32(at(3), at(2), at(1), at(0)), 8);
}

// Eight columns a step: the two samples of each gathered into 16-bit lanes and blended, the
// blue and red offsets worked out in the lanes (k + floor(1.772 k - k) and k + floor(1.402 k - k)
// for k = U - 128 and V - 128 come out of a multiply's high half exactly for every k, which a test
// checks against the tables across every chroma pair), the green offset looked up per pixel, and
// Y plus each offset limited by the saturating pack to bytes: the sums lie within -230..480, so
// 16-bit lanes hold them. columns and weights hold a multiple of eight entries.
void ScaleYuy2Row(const uint8_t *row, const ColumnBytes *columns, const uint16_t *weights, int width, uint8_t *out) {
  const OffsetTables &o = Offsets();
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int x = 0; x < width; x += 8, columns += 8, weights += 8) {
    const int n = std::min(8, width - x);
    const ColumnBytes *c = columns;
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights));
    // Luma: the 16-bit word at each sample, its low byte.
    const __m128i lumaA = _mm_set_epi16(
        static_cast<int16_t>(Load16(row + c[7].first)), static_cast<int16_t>(Load16(row + c[6].first)),
        static_cast<int16_t>(Load16(row + c[5].first)), static_cast<int16_t>(Load16(row + c[4].first)),
        static_cast<int16_t>(Load16(row + c[3].first)), static_cast<int16_t>(Load16(row + c[2].first)),
        static_cast<int16_t>(Load16(row + c[1].first)), static_cast<int16_t>(Load16(row + c[0].first)));
    const __m128i lumaB = _mm_set_epi16(
        static_cast<int16_t>(Load16(row + c[7].second)), static_cast<int16_t>(Load16(row + c[6].second)),
        static_cast<int16_t>(Load16(row + c[5].second)), static_cast<int16_t>(Load16(row + c[4].second)),
        static_cast<int16_t>(Load16(row + c[3].second)), static_cast<int16_t>(Load16(row + c[2].second)),
        static_cast<int16_t>(Load16(row + c[1].second)), static_cast<int16_t>(Load16(row + c[0].second)));
    const __m128i luma = Blend16(_mm_and_si128(lumaA, lowBytes), _mm_and_si128(lumaB, lowBytes), w);
    // Chroma: U and V of each sample, blended with its pixel's weight.
    const __m128i weightsLow = _mm_unpacklo_epi16(w, w), weightsHigh = _mm_unpackhi_epi16(w, w);
    const __m128i uvLow = Blend16(ChromaPairs<false>(row, c), ChromaPairs<true>(row, c), weightsLow);
    const __m128i uvHigh = Blend16(ChromaPairs<false>(row, c + 4), ChromaPairs<true>(row, c + 4), weightsHigh);
    const __m128i u = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(uvLow, 16), 16),
                                      _mm_srai_epi32(_mm_slli_epi32(uvHigh, 16), 16));
    const __m128i v = _mm_packs_epi32(_mm_srli_epi32(uvLow, 16), _mm_srli_epi32(uvHigh, 16));
    const __m128i ku = _mm_sub_epi16(u, half), kv = _mm_sub_epi16(v, half);
    const __m128i blue = _mm_add_epi16(ku, _mm_mulhi_epi16(_mm_add_epi16(ku, ku), _mm_set1_epi16(25297)));
    const __m128i red = _mm_add_epi16(kv, _mm_mulhi_epi16(kv, _mm_set1_epi16(26345)));
    alignas(16) uint16_t us[8], vs[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(us), u);
    _mm_store_si128(reinterpret_cast<__m128i *>(vs), v);
    // Inserted lane by lane: a vector load of values just stored one by one would wait for them.
    auto green = [&](int i) { return o.green[static_cast<size_t>(us[i] * 256 + vs[i])]; };
    __m128i greenOffsets = _mm_cvtsi32_si128(static_cast<uint16_t>(green(0)));
    greenOffsets = _mm_insert_epi16(greenOffsets, green(1), 1);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(2), 2);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(3), 3);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(4), 4);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(5), 5);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(6), 6);
    greenOffsets = _mm_insert_epi16(greenOffsets, green(7), 7);
    const bool formula =
        _mm_movemask_epi8(_mm_cmpeq_epi16(greenOffsets, _mm_set1_epi16(OffsetTables::kUseFormula))) != 0;
    auto plus = [&](__m128i offsets) {
      const __m128i sum = _mm_add_epi16(luma, offsets);
      return _mm_packus_epi16(sum, sum);
    };
    // Blue and green, red and a zero, interleaved into eight pixels; the fourth byte of each
    // target pixel is kept as it was.
    const __m128i blueGreen = _mm_unpacklo_epi8(plus(blue), plus(greenOffsets));
    const __m128i redZero = _mm_unpacklo_epi8(plus(red), _mm_setzero_si128());
    alignas(16) uint8_t pixels[32];
    uint8_t *to = n == 8 ? out : pixels;
    if (n < 8) std::memcpy(pixels, out, static_cast<size_t>(n) * 4);
    const __m128i before0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(to)), keep);
    const __m128i before1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(to + 16)), keep);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_or_si128(before0, _mm_unpacklo_epi16(blueGreen, redZero)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), _mm_or_si128(before1, _mm_unpackhi_epi16(blueGreen, redZero)));
    if (n < 8) std::memcpy(out, pixels, static_cast<size_t>(n) * 4);
    if (formula) {
      alignas(16) uint16_t ys[8];
      _mm_store_si128(reinterpret_cast<__m128i *>(ys), luma);
      for (int i = 0; i < n; ++i)
        if (green(i) == OffsetTables::kUseFormula) out[4 * i + 1] = GreenByFormula(ys[i], us[i], vs[i]);
    }
    out += 4 * n;
  }
}
#else
void ScaleYuy2Row(const uint8_t *row, const ColumnBytes *columns, const uint16_t *, int width, uint8_t *out) {
  const OffsetTables &o = Offsets();
  for (int x = 0; x < width; ++x, out += 4) {
    const ColumnBytes &c = columns[x];
    YuvToBgr(o, BlendByte(row[c.first], row[c.second], c.weight),
             BlendByte(row[c.firstPair + 1], row[c.secondPair + 1], c.weight),
             BlendByte(row[c.firstPair + 3], row[c.secondPair + 3], c.weight), out);
  }
}
#endif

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
  // Padded to a whole step of eight with the last column (read, never written).
  const size_t padded = (columns.size() + 7) / 8 * 8;
  std::vector<ColumnBytes> offsets(padded);
  std::vector<uint16_t> weights(padded);
  for (size_t x = 0; x < padded; ++x) {
    const Tap &c = columns[std::min(x, columns.size() - 1)];
    offsets[x] = yuy2 ? ColumnBytes{c.first * 2, c.second * 2, c.first / 2 * 4, c.second / 2 * 4, c.weight}
                      : ColumnBytes{c.first * bytes, c.second * bytes, 0, 0, c.weight};
    weights[x] = static_cast<uint16_t>(c.weight);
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
      ScaleYuy2Row(row, offsets.data(), weights.data(), width, out);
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
