/*
 * Encodes 16-bit linear or one-byte mu-law input into blocks of 4-bit adaptive codes, and decodes
 * such blocks back into 16-bit samples. A codec carries a predictor and a step index from call to
 * call. Encode writes that state into the block header before it codes anything, and Decode loads
 * it back from the header, so every block decodes on its own. EncodeSample and DecodeNibble move
 * the state by the same QuantisedDifference sum, predictor clamp and index clamp, so both sides
 * stay in step.
 */
#include "audio/adpcm_codec.h"

#include <algorithm>
#include <new>

#include "platform/byte_order.h"

namespace adpcm {
namespace {

// Step sizes looked up by stepIndex_. ClampIndex keeps that index within 0..kAdpcmMaxStepIndex, so
// every lookup is in range.
constexpr std::array<int, kAdpcmMaxStepIndex + 1> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index change for each 4-bit code. The sign bit (8) has no effect here, so entries 8..15 repeat
// 0..7: the three smallest magnitudes lower the step, the larger ones raise it.
constexpr std::array<int, 16> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Block header: the predictor as 16 bits at 0, a 16-bit field written as zero at 2, then the step
// index as 32 bits at 4, all little-endian.
constexpr size_t kPredictorOffset = 0;
constexpr size_t kSpareOffset = 2;
constexpr size_t kStepIndexOffset = 4;

int ClampIndex(int index) { return std::clamp(index, 0, kAdpcmMaxStepIndex); }

// The quantised difference of a code at a step: step / 8, plus step, step / 2 and step / 4 for
// the magnitude bits set. Encoder and decoder use the same sum, so they track each other exactly.
int QuantisedDifference(uint8_t code, int step) {
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  return diff;
}

// Saturates rather than wraps, so a predictor pushed past the 16-bit range stays at the limit on
// both sides.
int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

int16_t MulawToLinear(uint8_t mulaw) {
  // Worked case: 0xFF inverts to 0, so t = 132 and the sign bit gives 132 - 132 = 0. For 0x00,
  // inverted is 0xFF, so t = (15*8 + 132) << 7 = 32256 and the result is 132 - 32256 = -32124.
  const int inverted = static_cast<uint8_t>(~mulaw);
  const int t = ((inverted & 0x0F) * 8 + 132) << ((inverted >> 4) & 7);
  return static_cast<int16_t>((mulaw & 0x80) ? t - 132 : 132 - t);
}

std::unique_ptr<AdpcmCodec> AdpcmCodec::Create(int kind) {
  // Uses nothrow new, so the caller gets null instead of an exception when allocation fails.
  return std::unique_ptr<AdpcmCodec>(new (std::nothrow) AdpcmCodec(kind));
}

// Trace: at index 0 (step 7) with predictor 0, sample 10 gives diff 10 >= 7, so code 4 with 3
// left. Then 3 >= 3 gives code 6 with 0 left, and 0 < 1 adds nothing. The quantised difference is
// 0 + 7 + 3 = 10, the predictor becomes 10 and the index becomes 6.
uint8_t AdpcmCodec::EncodeSample(int sample) {
  const int step = kStepTable[static_cast<size_t>(stepIndex_)];
  int diff = sample - predictor_;
  uint8_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  if (diff >= step) {
    code |= 4;
    diff -= step;
  }
  if (diff >= step >> 1) {
    code |= 2;
    diff -= step >> 1;
  }
  if (diff >= step >> 2) code |= 1;
  // The predictor moves exactly as the decoder's will.
  const int quantised = QuantisedDifference(code, step);
  predictor_ = Clamp16((code & 8) ? predictor_ - quantised : predictor_ + quantised);
  // The code is at most 15 here, so it indexes kIndexAdjust without a mask.
  stepIndex_ = ClampIndex(stepIndex_ + kIndexAdjust[code]);
  return code;
}

int16_t AdpcmCodec::DecodeNibble(uint8_t code) {
  const int quantised = QuantisedDifference(code, kStepTable[static_cast<size_t>(stepIndex_)]);
  predictor_ = Clamp16((code & 8) ? predictor_ - quantised : predictor_ + quantised);
  stepIndex_ = ClampIndex(stepIndex_ + kIndexAdjust[code & 0x0F]);
  return predictor_;
}

int AdpcmCodec::Encode(std::span<const uint8_t> input, int count, std::span<uint8_t> out) {
  if (count < 0) return -1;
  const auto n = static_cast<size_t>(count);
  const bool mulaw = kind_ == kAdpcmMulawInput;
  // Mu-law input takes one byte per sample and linear input two. A negative count, short input or
  // short output returns -1 before anything is written.
  if (input.size() < (mulaw ? n : 2 * n) || out.size() < AdpcmBlockBytes(n)) return -1;

  // The state saved here is the state before this block is coded, which is where Decode must
  // start.
  plat::PutLe16(out.data() + kPredictorOffset, static_cast<uint16_t>(predictor_));
  plat::PutLe16(out.data() + kSpareOffset, 0);
  plat::PutLe32(out.data() + kStepIndexOffset, static_cast<uint32_t>(stepIndex_));

  auto sampleAt = [&](size_t i) -> int {
    if (mulaw) return MulawToLinear(input[i]);
    return static_cast<int16_t>(plat::GetLe16(input.data() + 2 * i));
  };
  uint8_t *codes = out.data() + kAdpcmHeaderBytes;
  // Two samples go into each byte, the first in the high nibble. With an odd count the last byte
  // keeps a zero low nibble.
  for (size_t i = 0; i < n; i += 2) {
    uint8_t byte = static_cast<uint8_t>(EncodeSample(sampleAt(i)) << 4);
    if (i + 1 < n) byte |= EncodeSample(sampleAt(i + 1));
    codes[i / 2] = byte;
  }
  return static_cast<int>(AdpcmBlockBytes(n));
}

int AdpcmCodec::Decode(std::span<const uint8_t> block, std::span<int16_t> out) {
  // The index is checked before it can select a step table entry. A bad index rejects the block
  // and leaves the codec state untouched.
  if (block.size() < kAdpcmHeaderBytes) return -1;
  const uint32_t index = plat::GetLe32(block.data() + kStepIndexOffset);
  if (index > static_cast<uint32_t>(kAdpcmMaxStepIndex)) return -1;
  const std::span<const uint8_t> codes = block.subspan(kAdpcmHeaderBytes);
  // Every code byte yields two samples, so out must hold twice as many samples as there are code
  // bytes.
  if (out.size() / 2 < codes.size()) return -1;

  // The stored 16 bits are read back as a signed value, undoing the cast in Encode.
  predictor_ = static_cast<int16_t>(plat::GetLe16(block.data() + kPredictorOffset));
  stepIndex_ = static_cast<int>(index);
  size_t written = 0;
  for (uint8_t byte : codes) {
    out[written++] = DecodeNibble(static_cast<uint8_t>(byte >> 4));
    out[written++] = DecodeNibble(static_cast<uint8_t>(byte & 0x0F));
  }
  return static_cast<int>(written);
}

}  // namespace adpcm
