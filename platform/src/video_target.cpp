#include "platform/video_target.h"

#include <algorithm>
#include <array>
#include <atomic>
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
#include "scale_paths.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
  std::vector<uint16_t> formulaPairs;     // U * 256 + V of each kUseFormula entry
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
        if (entry == kUseFormula) formulaPairs.push_back(static_cast<uint16_t>(u * 256 + v));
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

// The columns of a scaled YUY2 row, worked out once per call: each column's bytes and weight
// (padded to whole steps of sixteen with the last column, read and never written) and, where the
// window step can take them, its blocks of eight columns.
struct Yuy2Columns {
  std::vector<ColumnBytes> bytes;
  std::vector<uint16_t> weights;
#if defined(__SSE2__)
  // The window step: each block of eight columns reads its samples from `loads` 16-byte loads of
  // the row starting at its base byte; per block, for luma, U and V and each load, a byte
  // shuffle that moves the first and the second sample of each column into the low and the high
  // byte of the column's 16-bit lane (0x80 where another load supplies the byte), the shuffles
  // of two neighbouring blocks side by side as the step takes them. No loads where a block's
  // samples lie too far apart or the row is shorter than the window.
  struct alignas(16) Shuffle {
    uint8_t bytes[16];
  };
  int loads = 0;
  std::vector<int> bases;          // per block
  std::vector<Shuffle> shuffles;   // [pair of blocks][luma, U, V][load][block of the pair]
  std::vector<int16_t> rounding;   // per column, its weight x 128
  const Shuffle *BlockShuffles(size_t block) const { return &shuffles[block / 2 * 6 * static_cast<size_t>(loads) + block % 2]; }
#endif
};

#if defined(__SSE2__)
constexpr int kMostWindowLoads = 4;

// Lays out the window step for columns whose samples all lie within the first rowBytes bytes of
// a row: the window of each block starts at its first byte or, near the row's end, so that it
// ends with the row, and so never reads outside it.
void PlanWindows(Yuy2Columns &c, int rowBytes) {
  const size_t blocks = c.bytes.size() / 8;
  int widest = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const ColumnBytes *block = &c.bytes[b * 8];
    int low = INT_MAX, high = 0;
    for (int i = 0; i < 8; ++i) {
      low = std::min(low, block[i].firstPair);
      high = std::max(high, block[i].secondPair + 4);  // a pair's U and V lie before its end
    }
    widest = std::max(widest, high - low);
  }
  const int loads = (widest + 15) / 16;
  if (loads > kMostWindowLoads || loads * 16 > rowBytes) return;
  c.loads = loads;
  c.bases.resize(blocks);
  Yuy2Columns::Shuffle none;
  std::memset(none.bytes, 0x80, sizeof none.bytes);
  c.shuffles.assign(blocks * 3 * static_cast<size_t>(loads), none);
  c.rounding.resize(c.bytes.size());
  for (size_t b = 0; b < blocks; ++b) {
    const ColumnBytes *block = &c.bytes[b * 8];
    int low = INT_MAX;
    for (int i = 0; i < 8; ++i) low = std::min(low, block[i].firstPair);
    const int base = std::min(low, rowBytes - loads * 16);
    c.bases[b] = base;
    Yuy2Columns::Shuffle *shuffles = &c.shuffles[b / 2 * 6 * static_cast<size_t>(loads) + b % 2];
    for (int i = 0; i < 8; ++i) {
      const ColumnBytes &column = block[i];
      const int samples[3][2] = {{column.first, column.second},
                                 {column.firstPair + 1, column.secondPair + 1},
                                 {column.firstPair + 3, column.secondPair + 3}};
      for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 2; ++s) {
          const int at = samples[k][s] - base;
          shuffles[2 * (k * loads + at / 16)].bytes[2 * i + s] = static_cast<uint8_t>(at % 16);
        }
      c.rounding[b * 8 + static_cast<size_t>(i)] = static_cast<int16_t>(column.weight * 128);
    }
  }
}

// BlendByte of the 16-bit lanes of a and b by the weights in w.
inline __m128i Blend16(__m128i a, __m128i b, __m128i w) {
  const __m128i upper = _mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(256), w));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper, _mm_mullo_epi16(b, w)), _mm_set1_epi16(128)), 8);
}

// The green offsets of eight lanes of ku = U - 128 and kv = V - 128 as the offset table holds them
// (but for the pairs it leaves to the formula): floor(-(34414 ku + 71414 kv) / 100000) exactly.
// Writing 71414 kv as 100000 kv - 28586 kv, that is floor(X / 50000) - kv with
// X = 14293 kv - 17207 ku, a multiply-add of 16-bit lanes, and floor(X / 50000) is
// floor(Y / 3125) with Y = floor(X / 16), an arithmetic shift. That division is done in single
// precision on Y + 0.5 lifted above zero by 81 x 3125 (|Y| <= 252000, so the value is exact): its
// true quotient lies at least 0.5 / 3125 from a whole number and the float multiply's two
// roundings stay within 2e-5 of it, so truncating gives the floor.
inline __m128i GreenOffsets(__m128i ku, __m128i kv) {
  const __m128i factors = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(-17207)) << 16) | 14293u));
  const __m128 lift = _mm_set1_ps(81 * 3125 + 0.5f), third = _mm_set1_ps(1.0f / 3125);
  auto quotient = [&](__m128i kvku) {
    const __m128 y = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_madd_epi16(kvku, factors), 4));
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(y, lift), third));
  };
  const __m128i q = _mm_packs_epi32(quotient(_mm_unpacklo_epi16(kv, ku)), quotient(_mm_unpackhi_epi16(kv, ku)));
  return _mm_sub_epi16(_mm_sub_epi16(q, _mm_set1_epi16(81)), kv);
}

// The chroma pairs whose green the formula decides per Y (at most three: only where the products
// sum to a whole number can the table leave a pair to the formula), each in every lane.
struct FormulaLanes {
  __m128i pairs[3];
  size_t count;
  explicit FormulaLanes(const OffsetTables &o) : count(std::min<size_t>(o.formulaPairs.size(), 3)) {
    for (size_t i = 0; i < count; ++i) pairs[i] = _mm_set1_epi16(static_cast<int16_t>(o.formulaPairs[i]));
    for (size_t i = count; i < 3; ++i) pairs[i] = _mm_setzero_si128();
  }
};

// The greens of the first n pixels at out whose lanes are marked in lanes (bit 2i for pixel i, as
// a byte mask of 16-bit lanes gives), by the formula from their Y, U and V.
inline void GreensByFormula(uint32_t lanes, const uint16_t *ys, const uint16_t *us, const uint16_t *vs, int n,
                            uint8_t *out) {
  for (int i = 0; i < n; ++i)
    if (lanes & (1u << (2 * i))) out[4 * i + 1] = GreenByFormula(ys[i], us[i], vs[i]);
}

// Eight pixels from the 16-bit lanes of their blended Y, U and V into the first n (1..8) target
// pixels, whose fourth bytes are kept as they were. The blue and red offsets are worked out in
// the lanes (k + floor(1.772 k - k) and k + floor(1.402 k - k) for k = U - 128 and V - 128 come
// out of a multiply's high half exactly for every k), the green one by GreenOffsets, and Y plus
// each offset is limited by the saturating pack to bytes: the sums lie within -230..480, so 16-bit
// lanes hold them. Where a lane holds one of the chroma pairs that the formula decides per Y,
// its green is worked out by the formula afterwards.
__attribute__((always_inline)) inline void ConvertEight(const FormulaLanes &formula, __m128i luma, __m128i u, __m128i v,
                                                        int n, uint8_t *out) {
  const __m128i half = _mm_set1_epi16(128);
  const __m128i ku = _mm_sub_epi16(u, half), kv = _mm_sub_epi16(v, half);
  const __m128i blue = _mm_add_epi16(ku, _mm_mulhi_epi16(_mm_add_epi16(ku, ku), _mm_set1_epi16(25297)));
  const __m128i red = _mm_add_epi16(kv, _mm_mulhi_epi16(kv, _mm_set1_epi16(26345)));
  const __m128i green = GreenOffsets(ku, kv);
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(u, 8), v);
  __m128i byFormula = _mm_setzero_si128();
  for (size_t i = 0; i < formula.count; ++i) byFormula = _mm_or_si128(byFormula, _mm_cmpeq_epi16(pairs, formula.pairs[i]));
  const int formulaLanes = _mm_movemask_epi8(byFormula);
  // Blue and green, red and a zero, interleaved into eight pixels.
  const __m128i blueGreen = _mm_packus_epi16(_mm_add_epi16(luma, blue), _mm_add_epi16(luma, green));
  const __m128i redZero = _mm_packus_epi16(_mm_add_epi16(luma, red), _mm_setzero_si128());
  const __m128i interleaved = _mm_unpacklo_epi8(blueGreen, _mm_unpackhi_epi64(blueGreen, blueGreen));
  const __m128i withRed = _mm_unpacklo_epi8(redZero, _mm_setzero_si128());
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  alignas(16) uint8_t pixels[32];
  uint8_t *to = n == 8 ? out : pixels;
  if (n < 8) std::memcpy(pixels, out, static_cast<size_t>(n) * 4);
  const __m128i before0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(to)), keep);
  const __m128i before1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(to + 16)), keep);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_or_si128(before0, _mm_unpacklo_epi16(interleaved, withRed)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), _mm_or_si128(before1, _mm_unpackhi_epi16(interleaved, withRed)));
  if (n < 8) std::memcpy(out, pixels, static_cast<size_t>(n) * 4);
  if (formulaLanes != 0) {
    alignas(16) uint16_t ys[8], us[8], vs[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(ys), luma);
    _mm_store_si128(reinterpret_cast<__m128i *>(us), u);
    _mm_store_si128(reinterpret_cast<__m128i *>(vs), v);
    GreensByFormula(static_cast<uint32_t>(formulaLanes), ys, us, vs, n, out);
  }
}

// GreenOffsets and ConvertEight for sixteen pixels in the two halves of 32-byte lanes (AVX2).
// Written out at this width rather than as ConvertEight on each half: that mixes code compiled
// for SSE2 into the AVX2 step, and measured nearly twice as slow per picture.
__attribute__((target("avx2"), always_inline)) inline __m256i GreenOffsets(__m256i ku, __m256i kv) {
  const __m256i factors = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(-17207)) << 16) | 14293u));
  const __m256 lift = _mm256_set1_ps(81 * 3125 + 0.5f), third = _mm256_set1_ps(1.0f / 3125);
  const __m256 low = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(kv, ku), factors), 4));
  const __m256 high = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(kv, ku), factors), 4));
  const __m256i q = _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(low, lift), third)),
                                       _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(high, lift), third)));
  return _mm256_sub_epi16(_mm256_sub_epi16(q, _mm256_set1_epi16(81)), kv);
}

__attribute__((target("avx2"), always_inline)) inline void ConvertSixteen(const FormulaLanes &formula, __m256i luma,
                                                                         __m256i u, __m256i v, int n, uint8_t *out) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i ku = _mm256_sub_epi16(u, half), kv = _mm256_sub_epi16(v, half);
  const __m256i blue = _mm256_add_epi16(ku, _mm256_mulhi_epi16(_mm256_add_epi16(ku, ku), _mm256_set1_epi16(25297)));
  const __m256i red = _mm256_add_epi16(kv, _mm256_mulhi_epi16(kv, _mm256_set1_epi16(26345)));
  const __m256i green = GreenOffsets(ku, kv);
  const __m256i pairs = _mm256_or_si256(_mm256_slli_epi16(u, 8), v);
  __m256i byFormula = _mm256_setzero_si256();
  for (size_t i = 0; i < formula.count; ++i)
    byFormula = _mm256_or_si256(byFormula, _mm256_cmpeq_epi16(pairs, _mm256_broadcastsi128_si256(formula.pairs[i])));
  const uint32_t formulaLanes = static_cast<uint32_t>(_mm256_movemask_epi8(byFormula));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i blueGreen = _mm256_packus_epi16(_mm256_add_epi16(luma, blue), _mm256_add_epi16(luma, green));
  const __m256i redZero = _mm256_packus_epi16(_mm256_add_epi16(luma, red), zero);
  const __m256i interleaved = _mm256_unpacklo_epi8(blueGreen, _mm256_unpackhi_epi64(blueGreen, blueGreen));
  const __m256i withRed = _mm256_unpacklo_epi8(redZero, zero);
  // Per half: pixels 0 to 3 of its block, then 4 to 7.
  const __m256i low = _mm256_unpacklo_epi16(interleaved, withRed), high = _mm256_unpackhi_epi16(interleaved, withRed);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  alignas(32) uint8_t pixels[64];
  uint8_t *to = n == 16 ? out : pixels;
  if (n < 16) std::memcpy(pixels, out, static_cast<size_t>(n) * 4);
  auto *at = reinterpret_cast<__m256i *>(to);
  _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep),
                                          _mm256_permute2x128_si256(low, high, 0x20)));
  _mm256_storeu_si256(at + 1, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at + 1), keep),
                                              _mm256_permute2x128_si256(low, high, 0x31)));
  if (n < 16) std::memcpy(out, pixels, static_cast<size_t>(n) * 4);
  if (formulaLanes != 0) {
    alignas(32) uint16_t ys[16], us[16], vs[16];
    _mm256_store_si256(reinterpret_cast<__m256i *>(ys), luma);
    _mm256_store_si256(reinterpret_cast<__m256i *>(us), u);
    _mm256_store_si256(reinterpret_cast<__m256i *>(vs), v);
    GreensByFormula(formulaLanes, ys, us, vs, n, out);
  }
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

// Eight columns a step with SSE2 alone: the two samples of each gathered into 16-bit lanes one
// load at a time and blended, then converted.
void ScaleYuy2RowGather(const uint8_t *row, const Yuy2Columns &columns, int width, uint8_t *out) {
  const FormulaLanes formula(Offsets());
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (int x = 0; x < width; x += 8) {
    const ColumnBytes *c = &columns.bytes[static_cast<size_t>(x)];
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&columns.weights[static_cast<size_t>(x)]));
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
    ConvertEight(formula, luma, u, v, std::min(8, width - x), out + 4 * x);
  }
}

// The blended samples of two blocks' sixteen columns from their windows' loads and the shuffles
// of luma, U or V: see ScaleYuy2RowWindowPairs.
template <int kLoads>
__attribute__((target("avx2"), always_inline)) inline __m256i WindowSamples(const __m256i *chunks,
                                                                           const Yuy2Columns::Shuffle *shuffles,
                                                                           __m256i rounding) {
  __m256i pairs = _mm256_shuffle_epi8(chunks[0], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffles)));
#pragma GCC unroll 4
  for (int j = 1; j < kLoads; ++j)
    pairs = _mm256_or_si256(
        pairs, _mm256_shuffle_epi8(chunks[j], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffles + 2 * j))));
  const __m256i minusPlus = _mm256_set1_epi16(0x01FF);
  return _mm256_add_epi16(_mm256_and_si256(pairs, _mm256_set1_epi16(0x00FF)),
                          _mm256_mulhrs_epi16(_mm256_maddubs_epi16(pairs, minusPlus), rounding));
}

// The same from the blocks' windows (AVX2), two blocks a step in the two halves of 32-byte lanes:
// per block, kLoads loads of the row, and per luma, U and V one byte shuffle per load that puts
// both samples of each column into its lane. The blend a + ((b - a) w + 128) / 256, floored, is
// the row blend's (a (256 - w) + b w + 128) / 256 (256 a is whole), and pmulhrsw of b - a
// (pmaddubsw of the byte pair by -1, +1) by w x 128 gives exactly that quotient:
// (d w 128 + 2^14) >> 15.
template <int kLoads>
__attribute__((target("avx2"))) void ScaleYuy2RowWindowPairs(const uint8_t *row, const Yuy2Columns &columns, int width,
                                                              uint8_t *out) {
  const FormulaLanes formula(Offsets());
  for (int x = 0; x < width; x += 16) {
    const size_t block = static_cast<size_t>(x / 8);
    const uint8_t *first = row + columns.bases[block], *second = row + columns.bases[block + 1];
    __m256i chunks[kLoads];
#pragma GCC unroll 4
    for (int j = 0; j < kLoads; ++j)
      chunks[j] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(second + 16 * j),
                                      reinterpret_cast<const __m128i *>(first + 16 * j));
    const Yuy2Columns::Shuffle *shuffles = columns.BlockShuffles(block);
    const __m256i rounding = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&columns.rounding[block * 8]));
    const __m256i luma = WindowSamples<kLoads>(chunks, shuffles, rounding);
    const __m256i u = WindowSamples<kLoads>(chunks, shuffles + 2 * kLoads, rounding);
    const __m256i v = WindowSamples<kLoads>(chunks, shuffles + 4 * kLoads, rounding);
    ConvertSixteen(formula, luma, u, v, std::min(16, width - x), out + 4 * x);
  }
}
// plat::BlendRows 32 bytes a step (AVX2), the same bytes: each byte pair interleaved, then
// a + ((b - a) w + 128) / 256 as in the window steps. The rest of the row goes to BlendRows.
__attribute__((target("avx2"))) void BlendRowsWide(const uint8_t *upper, const uint8_t *lower, uint8_t *out,
                                                    size_t bytes, int weight) {
  const __m256i minusPlus = _mm256_set1_epi16(0x01FF), lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i rounding = _mm256_set1_epi16(static_cast<int16_t>(weight * 128));
  size_t x = 0;
  for (; x + 32 <= bytes; x += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower + x));
    const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
    const __m256i blendedLow = _mm256_add_epi16(_mm256_and_si256(low, lowBytes),
                                                _mm256_mulhrs_epi16(_mm256_maddubs_epi16(low, minusPlus), rounding));
    const __m256i blendedHigh = _mm256_add_epi16(_mm256_and_si256(high, lowBytes),
                                                 _mm256_mulhrs_epi16(_mm256_maddubs_epi16(high, minusPlus), rounding));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_packus_epi16(blendedLow, blendedHigh));
  }
  BlendRows(upper + x, lower + x, out + x, bytes - x, weight);
}
#endif

// One column at a time in plain C++, through the offset tables.
void ScaleYuy2RowPlain(const uint8_t *row, const Yuy2Columns &columns, int width, uint8_t *out) {
  const OffsetTables &o = Offsets();
  for (int x = 0; x < width; ++x, out += 4) {
    const ColumnBytes &c = columns.bytes[static_cast<size_t>(x)];
    YuvToBgr(o, BlendByte(row[c.first], row[c.second], c.weight),
             BlendByte(row[c.firstPair + 1], row[c.secondPair + 1], c.weight),
             BlendByte(row[c.firstPair + 3], row[c.secondPair + 3], c.weight), out);
  }
}

using Yuy2RowConversion = void (*)(const uint8_t *row, const Yuy2Columns &columns, int width, uint8_t *out);

std::atomic<Yuy2ScalePath> g_fastestYuy2Path{Yuy2ScalePath::kWindowPairs};

// The fastest way to convert rows of these columns that the processor and the columns allow.
Yuy2RowConversion ChooseYuy2Row(const Yuy2Columns &columns, Yuy2ScalePath &path) {
  path = g_fastestYuy2Path.load(std::memory_order_relaxed);
#if defined(__SSE2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (path == Yuy2ScalePath::kWindowPairs && (!avx2 || columns.loads == 0)) path = Yuy2ScalePath::kGather;
  if (path == Yuy2ScalePath::kWindowPairs) {
    static constexpr Yuy2RowConversion kByLoads[kMostWindowLoads] = {
        ScaleYuy2RowWindowPairs<1>, ScaleYuy2RowWindowPairs<2>, ScaleYuy2RowWindowPairs<3>, ScaleYuy2RowWindowPairs<4>};
    return kByLoads[columns.loads - 1];
  }
  if (path == Yuy2ScalePath::kGather) return ScaleYuy2RowGather;
#else
  (void)columns;
#endif
  path = Yuy2ScalePath::kPlain;
  return ScaleYuy2RowPlain;
}

void ScaleRgbRow(const uint8_t *row, const ColumnBytes *columns, int width, uint8_t *out) {
  for (int x = 0; x < width; ++x, out += 4) {
    const ColumnBytes &c = columns[x];
    for (int k = 0; k < 3; ++k) out[k] = plat::BlendByte(row[c.first + k], row[c.second + k], c.weight);
  }
}

// What one call of ScaleToBgrx32 works from: the source rectangle clipped to the picture, the
// bytes of a row its columns read, the rows' taps and the columns' bytes.
struct ScalePlan {
  bool yuy2 = false;
  Rect from;
  int begin = 0, end = 0;
  std::vector<Tap> rows;
  Yuy2Columns columns;
};

bool MakePlan(const Picture &picture, const Rect &source, int width, int height, ScalePlan &plan) {
  plan = ScalePlan{};
  if (width <= 0 || height <= 0) return false;
  plan.yuy2 = picture.format == PixelFormat::kYuy2;
  const int usableWidth = plan.yuy2 ? picture.width / 2 * 2 : picture.width;
  plan.from = {std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, usableWidth),
               std::min(source.bottom, picture.height)};
  if (plan.from.Empty()) return false;
  const std::vector<Tap> columns = Taps(plan.from.left, plan.from.Width(), width);
  plan.rows = Taps(plan.from.top, plan.from.Height(), height);
  const int bytes = BytesPerPixel(picture.format);
  // The bytes of a row the columns read: whole pairs of a YUY2 picture.
  plan.begin = plan.yuy2 ? plan.from.left / 2 * 4 : plan.from.left * bytes;
  plan.end = plan.yuy2 ? (plan.from.right + 1) / 2 * 4 : plan.from.right * bytes;
  // Each column's two samples as byte offsets into a row, worked out once per call rather than
  // once per pixel: for YUY2 the two luma bytes and the two pairs holding their chroma.
  const size_t padded = (columns.size() + 15) / 16 * 16;
  plan.columns.bytes.resize(padded);
  plan.columns.weights.resize(padded);
  for (size_t x = 0; x < padded; ++x) {
    const Tap &c = columns[std::min(x, columns.size() - 1)];
    plan.columns.bytes[x] = plan.yuy2 ? ColumnBytes{c.first * 2, c.second * 2, c.first / 2 * 4, c.second / 2 * 4, c.weight}
                                      : ColumnBytes{c.first * bytes, c.second * bytes, 0, 0, c.weight};
    plan.columns.weights[x] = static_cast<uint16_t>(c.weight);
  }
#if defined(__SSE2__)
  if (plan.yuy2) PlanWindows(plan.columns, plan.end);
#endif
  return true;
}

// The plan for a call, kept per thread for the last sizes it was made for: the views convert
// picture after picture into a few sizes (a grid's views differ by a pixel or so), and working a
// plan out anew costs as much as a good share of the rows. Null where the call draws nothing.
const ScalePlan *PlanFor(const Picture &picture, const Rect &source, int width, int height) {
  struct Kept {
    bool made = false, drawn = false;
    PixelFormat format = PixelFormat::kYuy2;
    int pictureWidth = 0, pictureHeight = 0, width = 0, height = 0;
    Rect source;
    ScalePlan plan;
    bool For(const Picture &p, const Rect &s, int w, int h) const {
      return made && format == p.format && pictureWidth == p.width && pictureHeight == p.height && source == s &&
             width == w && height == h;
    }
  };
  constexpr size_t kKept = 16;  // as many as a thread's views, which may each have a size of their own
  thread_local std::array<Kept, kKept> kept;
  thread_local size_t next = 0;  // the one to make anew when none fits: the oldest made
  for (const Kept &k : kept)
    if (k.For(picture, source, width, height)) return k.drawn ? &k.plan : nullptr;
  Kept &k = kept[next];
  next = (next + 1) % kKept;
  k.drawn = MakePlan(picture, source, width, height, k.plan);
  k.made = true;
  k.format = picture.format;
  k.pictureWidth = picture.width;
  k.pictureHeight = picture.height;
  k.source = source;
  k.width = width;
  k.height = height;
  return k.drawn ? &k.plan : nullptr;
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
  if (!picture.pixels || !dst) return;
  const ScalePlan *kept = PlanFor(picture, source, width, height);
  if (!kept) return;
  const ScalePlan &plan = *kept;
  Yuy2ScalePath path;
  const Yuy2RowConversion convertYuy2 = ChooseYuy2Row(plan.columns, path);
  void (*blendRows)(const uint8_t *, const uint8_t *, uint8_t *, size_t, int) = BlendRows;
#if defined(__SSE2__)
  if (path == Yuy2ScalePath::kWindowPairs) blendRows = BlendRowsWide;  // it needs AVX2 as well
#endif
  std::vector<uint8_t> between(static_cast<size_t>(plan.end));  // a row blended from two, indexed as the picture's
  for (int y = 0; y < height; ++y) {
    const Tap &r = plan.rows[static_cast<size_t>(y)];
    const uint8_t *row = picture.pixels + static_cast<ptrdiff_t>(r.first) * picture.pitch;
    if (r.weight != 0) {
      const uint8_t *next = picture.pixels + static_cast<ptrdiff_t>(r.second) * picture.pitch;
      blendRows(row + plan.begin, next + plan.begin, between.data() + plan.begin,
                static_cast<size_t>(plan.end - plan.begin), r.weight);
      row = between.data();
    }
    uint8_t *out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    if (plan.yuy2)
      convertYuy2(row, plan.columns, width, out);
    else
      ScaleRgbRow(row, plan.columns.bytes.data(), width, out);
  }
}

void SetFastestYuy2ScalePath(Yuy2ScalePath path) { g_fastestYuy2Path.store(path, std::memory_order_relaxed); }

Yuy2ScalePath Yuy2ScalePathFor(const Picture &picture, const Rect &source, int width, int *windowLoads) {
  ScalePlan plan;
  Yuy2ScalePath path = Yuy2ScalePath::kPlain;
  if (MakePlan(picture, source, width, 1, plan) && plan.yuy2) ChooseYuy2Row(plan.columns, path);
#if defined(__SSE2__)
  if (windowLoads) *windowLoads = plan.columns.loads;
#else
  if (windowLoads) *windowLoads = 0;
#endif
  return path;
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
