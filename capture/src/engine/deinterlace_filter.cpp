#include "deinterlace_filter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/aligned.h"
#include "platform/row_blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexohw {
namespace {

constexpr uint8_t kBlackLuma = 0;
constexpr uint8_t kBlackChroma = 128;
// The largest field the filter keeps: 1920 x 1080 YUY2 and 255 bytes, as the device family's
// buffers are sized. A field beyond it is not stored.
constexpr size_t kMaxFieldBytes = 4'147'455;
constexpr int kLongFieldLimit = 2048;  // field lines kept of a picture higher than 4097 lines
constexpr int kLongPictureHeight = 4097;
constexpr int kGroupBytes = 8;         // every loop works on 8 bytes per step
constexpr int kPackedGroupBytes = 12;  // 8 pixels of the 12-bit line format
constexpr int kPackedGroupPixels = 8;
constexpr int kMotionMargin = 16;      // lines and bytes left out at each edge of the motion measure
constexpr int kCombLimit = 150;
constexpr int kMoveLimit = 75;
constexpr int kLowStrength = 35;
constexpr int kHighStrength = 85;
constexpr uint32_t kUnchangedFactor = 65535;  // 1.0 in 16.16: the group keeps the newer field
constexpr uint32_t kNearlyUnchangedFactor = 65534;
constexpr uint32_t kOneFactor = 65536;
constexpr uint32_t kLoudGroupFactor = 78643;  // 1.2 in 16.16

void FillBlackLine(uint8_t *line, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) line[i] = kBlackLuma, line[i + 1] = kBlackChroma;
}

// One luma-chroma pair of the line AdaptiveWeave computes for a row of field n lying between
// rows a and b of the other field (n2, p2a, p2b: the same rows a frame older). The decision is
// taken on the luma byte and applied to the pair.
inline void AdaptivePair(const uint8_t *n, const uint8_t *pa, const uint8_t *pb, const uint8_t *n2,
                         const uint8_t *p2a, const uint8_t *p2b, uint8_t *out) {
  const int lumaN = n[0], lumaA = pa[0], lumaB = pb[0];
  const int combA = (lumaA - lumaN) >> 1, combB = (lumaB - lumaN) >> 1;
  const int moveN = (lumaN - n2[0]) >> 1, moveA = (lumaA - p2a[0]) >> 1, moveB = (lumaB - p2b[0]) >> 1;
  const bool comb = (combA * combA > kCombLimit) & (combB * combB > kCombLimit);
  const bool moved = (moveN * moveN > kMoveLimit) | (moveA * moveA > kMoveLimit) | (moveB * moveB > kMoveLimit);
  const bool blend = comb & moved;
  const uint8_t averageLuma = static_cast<uint8_t>((lumaA >> 1) + (lumaB >> 1));
  const uint8_t averageChroma = static_cast<uint8_t>((pa[1] >> 1) + (pb[1] >> 1));
  out[0] = blend ? averageLuma : n[0];
  out[1] = blend ? averageChroma : n[1];
}

#if defined(__SSE2__)
inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void Store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Halved luma difference a - b squared, per pixel (16-bit lanes), compared with limit.
inline __m128i SquareAbove(__m128i a, __m128i b, __m128i limit) {
  const __m128i half = _mm_srai_epi16(_mm_sub_epi16(a, b), 1);
  return _mm_cmpgt_epi16(_mm_mullo_epi16(half, half), limit);
}
#endif

void AdaptiveLine(const uint8_t *n, const uint8_t *pa, const uint8_t *pb, const uint8_t *n2, const uint8_t *p2a,
                  const uint8_t *p2b, uint8_t *out, size_t bytes) {
  size_t x = 0;
#if defined(__SSE2__)
  // Eight pixels (16 bytes) a step: the decisions on the luma words, applied to whole pairs.
  const __m128i lumaMask = _mm_set1_epi16(0x00FF);
  const __m128i halfMask = _mm_set1_epi8(0x7F);
  const __m128i comb = _mm_set1_epi16(kCombLimit);
  const __m128i move = _mm_set1_epi16(kMoveLimit);
  for (; x + 16 <= bytes; x += 16) {
    const __m128i vn = Load(n + x), va = Load(pa + x), vb = Load(pb + x);
    const __m128i ln = _mm_and_si128(vn, lumaMask), la = _mm_and_si128(va, lumaMask), lb = _mm_and_si128(vb, lumaMask);
    const __m128i combed = _mm_and_si128(SquareAbove(la, ln, comb), SquareAbove(lb, ln, comb));
    const __m128i moved = _mm_or_si128(
        SquareAbove(ln, _mm_and_si128(Load(n2 + x), lumaMask), move),
        _mm_or_si128(SquareAbove(la, _mm_and_si128(Load(p2a + x), lumaMask), move),
                     SquareAbove(lb, _mm_and_si128(Load(p2b + x), lumaMask), move)));
    const __m128i blend = _mm_and_si128(combed, moved);
    const __m128i average = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(va, 1), halfMask),
                                         _mm_and_si128(_mm_srli_epi16(vb, 1), halfMask));
    Store(out + x, _mm_or_si128(_mm_and_si128(blend, average), _mm_andnot_si128(blend, vn)));
  }
#endif
  for (; x + kGroupBytes <= bytes; x += kGroupBytes)
    for (size_t i = x; i < x + kGroupBytes; i += 2) AdaptivePair(n + i, pa + i, pb + i, n2 + i, p2a + i, p2b + i, out + i);
  for (; x + 1 < bytes; x += 2) AdaptivePair(n + x, pa + x, pb + x, n2 + x, p2a + x, p2b + x, out + x);
}

// The noise factor of a group whose absolute differences sum to sum (16.16; 65535 and above: the
// group keeps its values).
inline uint32_t NoiseFactor(uint32_t sum, uint32_t multiplier) {
  const uint32_t factor = std::min<uint32_t>(sum, 255) * multiplier;
  if (factor >= kLoudGroupFactor) return kUnchangedFactor;
  return factor >= kOneFactor ? kNearlyUnchangedFactor : factor;
}

// Noise reduction of one group of up to 8 bytes of n against n2.
inline void ReduceGroup(uint8_t *n, const uint8_t *n2, size_t count, uint32_t multiplier) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(std::abs(n[i] - n2[i]));
  const uint32_t factor = NoiseFactor(sum, multiplier);
  if (factor == kUnchangedFactor) return;  // every byte keeps its value
  for (size_t i = 0; i < count; ++i) {
    const int older = n2[i];
    const uint32_t d = static_cast<uint32_t>(std::abs(n[i] - older));
    uint32_t step = (d * factor) >> 16;
    if (d > 0 && step == 0) step = 1;
    n[i] = static_cast<uint8_t>(n[i] > older ? older + static_cast<int>(step) : older - static_cast<int>(step));
  }
}

}  // namespace

bool FullSizeTarget(int width, int height, int &targetWidth, int &targetHeight) {
  if (width == 960 && (height == 576 || height == 480)) return false;
  const int newWidth = (width < 704 ? 2 * width : width) <= 960 ? 960 : 1280;
  const int newHeight = newWidth == 1280 ? 720 : (height < 480 ? 2 * height : height);
  targetWidth = newWidth;  // may be width itself
  targetHeight = newHeight;
  return true;
}

void FillBlackPicture(uint8_t *picture, int width, int height) {
  if (!picture || width <= 0 || height <= 0) return;
  FillBlackLine(picture, static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
}

void ConvertPackedLine(const uint8_t *luma, const uint8_t *uLine, const uint8_t *vLine, int width, uint8_t *out) {
  const int groups = width / kPackedGroupPixels;
  for (int g = 0; g < groups; ++g) {
    const uint8_t *y = luma + g * kPackedGroupBytes;
    const uint8_t *u = uLine + g * kPackedGroupBytes + 4;
    const uint8_t *v = vLine + g * kPackedGroupBytes + 4;
    uint8_t *o = out + g * 16;
    o[0] = y[0], o[1] = u[0], o[2] = y[1], o[3] = v[0];
    o[4] = y[2], o[5] = u[1], o[6] = y[3], o[7] = v[1];
    o[8] = y[8], o[9] = u[2], o[10] = y[9], o[11] = v[2];
    o[12] = y[10], o[13] = u[3], o[14] = y[11], o[15] = v[3];
  }
  const size_t done = static_cast<size_t>(groups) * 16;
  FillBlackLine(out + done, static_cast<size_t>(width) * 2 - done);
}

namespace {

// One sample position of the bilinear grid: the two source indexes and the weight of the second.
struct GridTap {
  int first, second, weight;  // weight 0..255 in 1/256 steps
};

inline GridTap TapAt(int i, int sourceCount, int targetCount) {
  const int64_t at = targetCount > 1 ? int64_t{i} * (sourceCount - 1) * 256 / (targetCount - 1) : 0;
  const int first = static_cast<int>(at >> 8);
  return {first, std::min(first + 1, sourceCount - 1), static_cast<int>(at & 255)};
}

// a x (256 - w) + b x w + 128, shifted down by 8, written so that it needs one multiply: the
// a x 256 term is a whole multiple of 256, so it passes through the (flooring) shift unchanged.
inline uint8_t Blend(int a, int b, int weight) { return static_cast<uint8_t>(a + (((b - a) * weight + 128) >> 8)); }

// The horizontal pass of one source width onto one target width, as one tap per target byte:
// luma bytes from the pixel grid, U and V bytes from the grid of pixel pairs. Built once per size
// pair and kept by the thread, so steady-state scaling allocates nothing.
struct AcrossTable {
  int sourceWidth = -1, targetWidth = -1;
  std::vector<uint32_t> first, second;  // byte offsets in the source line
  std::vector<uint16_t> weight;
  // Bytes past the last chroma pair of an odd target width: no pair covers them, they stay 0.
  size_t covered = 0;
  // The same taps with both samples read by one load: a luma pixel's two samples are bytes 0 and 2
  // of the 4 bytes at lumaAt, a pair's U and V samples bytes 1, 3, 5 and 7 of the 8 at pairAt.
  // The last tap (second == first, weight 0) starts one sample earlier with weights 0 and 256, so
  // no load passes the end of the line. Weights as (256 - w, w) per output byte. Built when the
  // source has two pairs or more and the target width is even.
  bool paired = false;
  std::vector<uint32_t> lumaAt, pairAt;
  std::vector<int16_t> lumaWeights, pairWeights;

  void Build(int sw, int tw) {
    sourceWidth = sw, targetWidth = tw;
    const size_t line = static_cast<size_t>(tw) * 2;
    first.assign(line, 0), second.assign(line, 0), weight.assign(line, 0);
    const int sourcePairs = std::max(1, sw / 2), targetPairs = std::max(1, tw / 2);
    for (int j = 0; j < tw; ++j) {
      const GridTap t = TapAt(j, sw, tw);
      first[2 * static_cast<size_t>(j)] = static_cast<uint32_t>(2 * t.first);
      second[2 * static_cast<size_t>(j)] = static_cast<uint32_t>(2 * t.second);
      weight[2 * static_cast<size_t>(j)] = static_cast<uint16_t>(t.weight);
    }
    for (int q = 0; q < tw / 2; ++q) {
      const GridTap t = TapAt(q, sourcePairs, targetPairs);
      for (int c : {1, 3}) {
        const size_t x = 4 * static_cast<size_t>(q) + static_cast<size_t>(c);
        first[x] = static_cast<uint32_t>(4 * t.first + c);
        second[x] = static_cast<uint32_t>(4 * t.second + c);
        weight[x] = static_cast<uint16_t>(t.weight);
      }
    }
    covered = tw % 2 ? line - 1 : line;
    paired = sw >= 4 && tw % 2 == 0;
    if (!paired) return;
    auto shifted = [](GridTap t) {
      if (t.second == t.first) t = {t.first - 1, t.first, 256};  // only the last tap; its weight is 0
      return t;
    };
    lumaAt.assign(static_cast<size_t>(tw), 0), lumaWeights.assign(static_cast<size_t>(tw) * 2, 0);
    for (int j = 0; j < tw; ++j) {
      const GridTap t = shifted(TapAt(j, sw, tw));
      lumaAt[static_cast<size_t>(j)] = static_cast<uint32_t>(2 * t.first);
      lumaWeights[2 * static_cast<size_t>(j)] = static_cast<int16_t>(256 - t.weight);
      lumaWeights[2 * static_cast<size_t>(j) + 1] = static_cast<int16_t>(t.weight);
    }
    pairAt.assign(static_cast<size_t>(targetPairs), 0), pairWeights.assign(static_cast<size_t>(targetPairs) * 4, 0);
    for (int q = 0; q < targetPairs; ++q) {
      const GridTap t = shifted(TapAt(q, sourcePairs, targetPairs));
      pairAt[static_cast<size_t>(q)] = static_cast<uint32_t>(4 * t.first);
      for (size_t k = 0; k < 4; k += 2) {
        pairWeights[4 * static_cast<size_t>(q) + k] = static_cast<int16_t>(256 - t.weight);
        pairWeights[4 * static_cast<size_t>(q) + k + 1] = static_cast<int16_t>(t.weight);
      }
    }
  }

#if defined(__SSE2__)
  // Eight pixels (16 bytes) of the line from the paired taps, starting at pixel j: each output
  // byte is one multiply-add of its two samples with (256 - w, w) in 32-bit lanes.
  __m128i EightPaired(const uint8_t *in, size_t j) const {
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i rounding = _mm_set1_epi32(128);
    auto word = [&](size_t pixel) {
      uint32_t v;
      std::memcpy(&v, in + lumaAt[pixel], sizeof v);
      return static_cast<int>(v);
    };
    auto lumas = [&](size_t at) {  // four luma results
      const __m128i samples = _mm_and_si128(_mm_setr_epi32(word(at), word(at + 1), word(at + 2), word(at + 3)), lowBytes);
      return _mm_madd_epi16(samples, _mm_loadu_si128(reinterpret_cast<const __m128i *>(lumaWeights.data() + 2 * at)));
    };
    auto pairs = [&](size_t q) {  // U, V of pair q, then of pair q + 1
      uint64_t a, b;
      std::memcpy(&a, in + pairAt[q], sizeof a);
      std::memcpy(&b, in + pairAt[q + 1], sizeof b);
      // 16-bit lanes U, V, next U, next V of each pair, reordered to U, next U, V, next V.
      __m128i samples = _mm_srli_epi16(_mm_set_epi64x(static_cast<int64_t>(b), static_cast<int64_t>(a)), 8);
      samples = _mm_shufflehi_epi16(_mm_shufflelo_epi16(samples, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
      return _mm_madd_epi16(samples, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairWeights.data() + 4 * q)));
    };
    const __m128i l0 = lumas(j), l1 = lumas(j + 4), c0 = pairs(j / 2), c1 = pairs(j / 2 + 2);
    auto done = [&](__m128i v) { return _mm_srai_epi32(_mm_add_epi32(v, rounding), 8); };
    // Interleaved as the line is: Y U Y V ...
    const __m128i low = _mm_packs_epi32(done(_mm_unpacklo_epi32(l0, c0)), done(_mm_unpackhi_epi32(l0, c0)));
    const __m128i high = _mm_packs_epi32(done(_mm_unpacklo_epi32(l1, c1)), done(_mm_unpackhi_epi32(l1, c1)));
    return _mm_packus_epi16(low, high);
  }
#endif

  void Run(const uint8_t *in, uint8_t *out) const {
    const uint32_t *f = first.data(), *s = second.data();
    const uint16_t *w = weight.data();
    size_t x = 0;
#if defined(__SSE2__)
    // The samples are gathered one by one (SSE2 has no byte shuffle by table); the blend then runs
    // in eight 16-bit lanes: a x (256 - w) + b x w + 128 stays below 65536.
    const __m128i full = _mm_set1_epi16(256);
    const __m128i rounding = _mm_set1_epi16(128);
    auto eight = [&](size_t at) {
      const uint32_t *p = f + at, *q = s + at;
      const __m128i a = _mm_setr_epi16(in[p[0]], in[p[1]], in[p[2]], in[p[3]], in[p[4]], in[p[5]], in[p[6]], in[p[7]]);
      const __m128i b = _mm_setr_epi16(in[q[0]], in[q[1]], in[q[2]], in[q[3]], in[q[4]], in[q[5]], in[q[6]], in[q[7]]);
      const __m128i lowerWeight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + at));
      const __m128i upperWeight = _mm_sub_epi16(full, lowerWeight);
      return _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, upperWeight), _mm_mullo_epi16(b, lowerWeight)), rounding), 8);
    };
    if (paired)
      for (; x + 16 <= covered; x += 16) Store(out + x, EightPaired(in, x / 2));
    for (; x + 16 <= covered; x += 16) Store(out + x, _mm_packus_epi16(eight(x), eight(x + 8)));
#endif
    for (; x < covered; ++x) out[x] = Blend(in[f[x]], in[s[x]], w[x]);
    for (x = covered; x < first.size(); ++x) out[x] = 0;
  }
};

}  // namespace

void BilinearScaleYuy2(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *target, int targetWidth,
                       int targetHeight) {
  // Each completion thread scales its own channels; the tables and row buffers are per thread.
  thread_local AcrossTable across;
  thread_local std::vector<uint8_t> lines;
  if (across.sourceWidth != sourceWidth || across.targetWidth != targetWidth) across.Build(sourceWidth, targetWidth);
  const size_t sourceLine = static_cast<size_t>(sourceWidth) * 2;
  const size_t targetLine = static_cast<size_t>(targetWidth) * 2;
  if (lines.size() < targetLine * 2) lines.resize(targetLine * 2);

  // Two source rows scaled across, kept while consecutive target rows use them.
  int cached[2] = {-1, -1};
  auto scaled = [&](int row, int which) -> const uint8_t * {
    uint8_t *out = lines.data() + static_cast<size_t>(which) * targetLine;
    if (cached[which] != row) across.Run(source + static_cast<size_t>(row) * sourceLine, out);
    cached[which] = row;
    return out;
  };
  for (int i = 0; i < targetHeight; ++i) {
    const GridTap t = TapAt(i, sourceHeight, targetHeight);
    uint8_t *out = target + static_cast<size_t>(i) * targetLine;
    if (t.weight == 0) {
      // The row lies on a source row (every row when the heights are equal): the vertical blend
      // would give the scaled row unchanged, so scale straight into the target.
      across.Run(source + static_cast<size_t>(t.first) * sourceLine, out);
      continue;
    }
    // Keep the line buffer that already holds one of the two rows.
    const int firstSlot = cached[1] == t.first ? 1 : 0;
    const uint8_t *upper = scaled(t.first, firstSlot);
    const uint8_t *lower = scaled(t.second, 1 - firstSlot);
    plat::BlendRows(upper, lower, out, targetLine, t.weight);
  }
}

CDeinterlaceFilter::CDeinterlaceFilter() = default;

CDeinterlaceFilter::~CDeinterlaceFilter() {
  FreeBuffers();
  plat::AlignedFree(work_);
}

void CDeinterlaceFilter::FreeBuffers() {
  for (auto &field : fields_) {
    plat::AlignedFree(field);
    field = nullptr;
  }
  fieldBytes_ = 0;
}

bool CDeinterlaceFilter::EnsureBuffers() {
  if (fields_[0]) return true;
  // One extra line: the 12-bit conversion blackens the line below the field as well.
  const size_t bytes = (static_cast<size_t>(fieldHeight_) + 1) * lineBytes_;
  if (bytes > kMaxFieldBytes) return false;
  for (auto &field : fields_) {
    field = static_cast<uint8_t *>(plat::AlignedAlloc(bytes));
    if (!field) {
      FreeBuffers();
      return false;
    }
    std::memset(field, 0, bytes);
  }
  fieldBytes_ = bytes;
  return true;
}

void CDeinterlaceFilter::ResetFilterForSize(int width, int height) {
  if (geometrySet_ && width == width_ && height == height_) return;
  for (int &slot : slots_) slot = -1;
  writeIndex_ = 0;
  FreeBuffers();  // the next field allocates for the new size
  width_ = width;
  height_ = height;
  fieldHeight_ = height > kLongPictureHeight ? kLongFieldLimit : height / 2;
  lineBytes_ = width > 0 ? static_cast<size_t>(width) * 2 : 0;
  // A size the filter cannot hold stores nothing (and so writes nothing).
  geometrySet_ = width > 0 && width % 2 == 0 && fieldHeight_ >= 2;
}

bool CDeinterlaceFilter::StoreFieldByMarker(const uint8_t *raw, size_t rawBytes, int filterMode) {
  if (!raw || rawBytes == 0) return false;
  return StoreField(raw, rawBytes, filterMode, (raw[0] & 1) ? kBottomField : kTopField);
}

bool CDeinterlaceFilter::StoreFieldAlternating(const uint8_t *raw, size_t rawBytes, int filterMode) {
  const int parity = lastParity_ == kTopField ? kBottomField : kTopField;
  if (!StoreField(raw, rawBytes, filterMode, parity)) return false;
  lastParity_ = parity;
  return true;
}

bool CDeinterlaceFilter::StoreField(const uint8_t *raw, size_t rawBytes, int filterMode, int parity) {
  if (!raw || !geometrySet_) return false;
  const size_t needed = filterMode ? FieldPictureBytes()
                                   : static_cast<size_t>(fieldHeight_) * (static_cast<size_t>(width_) * 3 / 2);
  if (rawBytes < needed || !EnsureBuffers()) return false;
  uint8_t *field = fields_[writeIndex_];
  parities_[writeIndex_] = parity;
  if (filterMode)
    std::memcpy(field, raw, needed);
  else
    ConvertPackedField(raw, field);
  return true;
}

void CDeinterlaceFilter::ConvertPackedField(const uint8_t *raw, uint8_t *field) const {
  const size_t packedLine = static_cast<size_t>(width_) * 3 / 2;
  for (int r = 0; r + 1 < fieldHeight_ - 1; ++r) {
    // U travels on the even line of the pair (r, r + 1), V on the odd one.
    const uint8_t *line = raw + static_cast<size_t>(r) * packedLine;
    const uint8_t *next = line + packedLine;
    const bool even = (r & 1) == 0;
    ConvertPackedLine(line, even ? line : next, even ? next : line, width_, field + static_cast<size_t>(r) * lineBytes_);
  }
  // The last two lines of the field and the one below it are black.
  FillBlackLine(field + static_cast<size_t>(fieldHeight_ - 2) * lineBytes_, 3 * lineBytes_);
}

bool CDeinterlaceFilter::HistoryFull() const {
  return fields_[0] && slots_[0] >= 0 && slots_[1] >= 0 && slots_[2] >= 0 && slots_[3] >= 0;
}

int CDeinterlaceFilter::MeasureFieldDifference(const uint8_t *n, const uint8_t *n2) const {
  int sum = 0;
  if (lineBytes_ < 2 * kMotionMargin) return sum;
  const size_t end = lineBytes_ - kMotionMargin;
  for (int line = kMotionMargin; line <= fieldHeight_ - kMotionMargin - 1; ++line) {
    const uint8_t *a = n + static_cast<size_t>(line) * lineBytes_;
    const uint8_t *b = n2 + static_cast<size_t>(line) * lineBytes_;
    int lineSum = 0;
    size_t x = kMotionMargin;
#if defined(__SSE2__)
    // Two groups a step: luma words, differences squared and summed in pairs, each pair shifted.
    const __m128i lumaMask = _mm_set1_epi16(0x00FF);
    __m128i sums = _mm_setzero_si128();
    for (; x + 16 <= end; x += 16) {
      const __m128i d = _mm_sub_epi16(_mm_and_si128(Load(a + x), lumaMask), _mm_and_si128(Load(b + x), lumaMask));
      sums = _mm_add_epi32(sums, _mm_srli_epi32(_mm_madd_epi16(d, d), kDifferenceShift));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    lineSum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; x + kGroupBytes <= end; x += kGroupBytes) {
      const int d0 = a[x] - b[x], d1 = a[x + 2] - b[x + 2], d2 = a[x + 4] - b[x + 4], d3 = a[x + 6] - b[x + 6];
      lineSum += ((d0 * d0 + d1 * d1) >> kDifferenceShift) + ((d2 * d2 + d3 * d3) >> kDifferenceShift);
    }
    sum += lineSum;
  }
  return sum;
}

void CDeinterlaceFilter::TemporalNoiseReduction(uint8_t *n, const uint8_t *n2, int strength) const {
  if (strength <= 0) return;
  const uint32_t multiplier = static_cast<uint32_t>((strength / 2 + 65536) / strength);
  const size_t bytes = FieldPictureBytes();
  size_t x = 0;
#if defined(__SSE2__)
  // Two groups a step: their sums of absolute differences, a factor each, and the step of every
  // byte as the high half of difference x factor.
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  for (; x + 16 <= bytes; x += 16) {
    const __m128i a = Load(n + x), b = Load(n2 + x);
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    const __m128i sums = _mm_sad_epu8(difference, zero);
    const uint32_t low = NoiseFactor(static_cast<uint32_t>(_mm_cvtsi128_si32(sums)), multiplier);
    const uint32_t high = NoiseFactor(static_cast<uint32_t>(_mm_extract_epi16(sums, 4)), multiplier);
    if (low == kUnchangedFactor && high == kUnchangedFactor) continue;
    auto reduce = [&](__m128i newer, __m128i older, __m128i d, uint32_t factor) {
      if (factor == kUnchangedFactor) return newer;
      __m128i step = _mm_mulhi_epu16(d, _mm_set1_epi16(static_cast<int16_t>(factor)));
      step = _mm_max_epi16(step, _mm_min_epi16(d, one));  // at least 1 where they differ
      const __m128i above = _mm_cmpgt_epi16(newer, older);
      return _mm_or_si128(_mm_and_si128(above, _mm_add_epi16(older, step)),
                          _mm_andnot_si128(above, _mm_sub_epi16(older, step)));
    };
    const __m128i first = reduce(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                 _mm_unpacklo_epi8(difference, zero), low);
    const __m128i second = reduce(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(difference, zero), high);
    Store(n + x, _mm_packus_epi16(first, second));
  }
#endif
  for (; x < bytes; x += kGroupBytes) ReduceGroup(n + x, n2 + x, std::min<size_t>(kGroupBytes, bytes - x), multiplier);
}

void CDeinterlaceFilter::ReduceNoise() {
  if (noiseLevel_ == 1)
    noiseStrength_ = kLowStrength;
  else if (noiseLevel_ == 2)
    noiseStrength_ = kHighStrength;
  else
    return;
  TemporalNoiseReduction(fields_[slots_[0]], fields_[slots_[2]], noiseStrength_);
}

void CDeinterlaceFilter::DecideMode(int motion) {
  if (motion < kLowMotionThreshold) {
    ++staticCount_;
    ++lowMotionCount_;
    if (mode_ != kStaticMode && staticCount_ >= kStaticFieldLimit)
      mode_ = kStaticMode;
    else if (mode_ == kHighMotionMode && lowMotionCount_ >= kLowMotionFieldLimit)
      mode_ = kLowMotionMode;
  } else if (motion < kHighMotionThreshold) {
    ++lowMotionCount_;
    staticCount_ = 0;
    if ((mode_ == kHighMotionMode && lowMotionCount_ >= kLowMotionFieldLimit) || mode_ == kStaticMode) {
      mode_ = kLowMotionMode;
      lowMotionCount_ = 0;
    }
  } else {
    staticCount_ = 0;
    lowMotionCount_ = 0;
    mode_ = kHighMotionMode;
  }
}

int CDeinterlaceFilter::DeinterlaceAdaptive(uint8_t *output, size_t outputBytes) {
  if (mode_ == -1) {
    mode_ = kStaticMode;
    staticCount_ = lowMotionCount_ = 0;
  }
  if (!HistoryFull()) {
    motion_ = INT_MAX;
    return kFilterHistoryNotFull;
  }
  uint8_t *n = fields_[slots_[0]];
  const uint8_t *p = fields_[slots_[1]], *n2 = fields_[slots_[2]], *p2 = fields_[slots_[3]];
  motion_ = MeasureFieldDifference(n, n2);
  ReduceNoise();
  DecideMode(motion_);
  const int parity = parities_[slots_[0]];
  if (parity == lastParity_) return kFilterSameParity;
  if (!output || outputBytes < 2 * FieldPictureBytes()) return kFilterHistoryNotFull;
  lastParity_ = parity;
  if (mode_ == kStaticMode)
    parity == kTopField ? WeaveFields(n, p, output) : WeaveFields(p, n, output);
  else
    AdaptiveWeave(n, parity, p, n2, p2, output);
  return kFilterWritten;
}

void CDeinterlaceFilter::WeaveFields(const uint8_t *top, const uint8_t *bottom, uint8_t *output) const {
  for (int i = 0; i < fieldHeight_; ++i) {
    const size_t at = static_cast<size_t>(i) * lineBytes_;
    std::memcpy(output + 2 * at, top + at, lineBytes_);
    std::memcpy(output + 2 * at + lineBytes_, bottom + at, lineBytes_);
  }
}

void CDeinterlaceFilter::AdaptiveWeave(const uint8_t *n, int nParity, const uint8_t *p, const uint8_t *n2,
                                       const uint8_t *p2, uint8_t *output) const {
  const size_t line = lineBytes_;
  auto row = [line](const uint8_t *field, int index) { return field + static_cast<size_t>(index) * line; };
  auto out = [&](int index) { return output + static_cast<size_t>(index) * line; };
  // Field line nLine of n, between lines a and a + 1 of p, to output line target.
  auto computed = [&](int nLine, int a, int target) {
    AdaptiveLine(row(n, nLine), row(p, a), row(p, a + 1), row(n2, nLine), row(p2, a), row(p2, a + 1), out(target), line);
  };
  const int last = fieldHeight_ - 1;
  if (nParity == kTopField) {
    std::memcpy(out(0), row(n, 0), line);
    std::memcpy(out(1), row(p, 0), line);
    for (int k = 0; k < last; ++k) {
      computed(k + 1, k, 2 * k + 2);
      std::memcpy(out(2 * k + 3), row(p, k + 1), line);
    }
  } else {
    std::memcpy(out(0), row(p, 0), line);
    for (int k = 0; k < last; ++k) {
      computed(k, k, 2 * k + 1);
      std::memcpy(out(2 * k + 2), row(p, k + 1), line);
    }
    std::memcpy(out(2 * fieldHeight_ - 1), row(n, last), line);
  }
}

int CDeinterlaceFilter::CopyFieldOutput(uint8_t *output, size_t outputBytes) {
  if (!HistoryFull()) return kFilterHistoryNotFull;
  if (!output || outputBytes < FieldPictureBytes()) return kFilterHistoryNotFull;
  ReduceNoise();
  lastParity_ = parities_[slots_[0]];
  std::memcpy(output, fields_[slots_[0]], FieldPictureBytes());
  return kFilterWritten;
}

bool CDeinterlaceFilter::ScaleFullSize(uint8_t *output, size_t outputBytes, int &width, int &height) {
  int targetWidth = 0, targetHeight = 0;
  if (!FullSizeTarget(width, height, targetWidth, targetHeight)) return true;
  if (!output || width < 2 || height < 1) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
  if (bytes > outputBytes || static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 2 > outputBytes)
    return false;
  if (workBytes_ < bytes) {
    plat::AlignedFree(work_);
    work_ = static_cast<uint8_t *>(plat::AlignedAlloc(bytes));
    workBytes_ = work_ ? bytes : 0;
    if (!work_) return false;
  }
  std::memcpy(work_, output, bytes);
  BilinearScaleYuy2(work_, width, height, output, targetWidth, targetHeight);
  width = targetWidth;
  height = targetHeight;
  return true;
}

bool CDeinterlaceFilter::AdvanceFieldHistory(bool scale, uint8_t *output, size_t outputBytes, int &width,
                                             int &height) {
  const bool scaled = !scale || ScaleFullSize(output, outputBytes, width, height);
  for (int s = kSlots - 1; s > 0; --s) slots_[s] = slots_[s - 1];
  slots_[0] = writeIndex_;
  writeIndex_ = (writeIndex_ + 1) % kHistory;
  return scaled;
}

}  // namespace vexohw
