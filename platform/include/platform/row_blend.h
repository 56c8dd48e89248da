// The vertical step of the suite's bilinear scalers: a row between two rows of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

// One byte between a and b: (a x (256 - weight) + b x weight + 128) / 256, weight in 0..256.
inline uint8_t BlendByte(int a, int b, int weight) {
  return static_cast<uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

// BlendByte for each of bytes bytes of upper and lower into out, sixteen a step where SSE2 is there.
inline void BlendRows(const uint8_t *upper, const uint8_t *lower, uint8_t *out, size_t bytes, int weight) {
  size_t x = 0;
#if defined(__SSE2__)
  // 16-bit lanes: a x (256 - w) + b x w + 128 stays below 65536.
  const __m128i zero = _mm_setzero_si128();
  const __m128i upperWeight = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
  const __m128i lowerWeight = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i rounding = _mm_set1_epi16(128);
  auto mix = [&](__m128i a, __m128i b) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, upperWeight), _mm_mullo_epi16(b, lowerWeight)), rounding), 8);
  };
  for (; x + 16 <= bytes; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lower + x));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                     _mm_packus_epi16(mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                      mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero))));
  }
#endif
  for (; x < bytes; ++x) out[x] = BlendByte(upper[x], lower[x], weight);
}

}  // namespace plat
