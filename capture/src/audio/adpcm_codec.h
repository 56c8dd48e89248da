// The ADPCM holders the audio-only driver uses (CAudioCode encodes, CAdpcmDecoder decodes), over
// the suite's IMA ADPCM codec (common/audio, where the block layout is described).
//
// Threads: a holder belongs to one thread at a time (no locks inside).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/adpcm_codec.h"

namespace vexohw {

using adpcm::AdpcmBlockBytes;
using adpcm::AdpcmCodec;
using adpcm::kAdpcmHeaderBytes;
using adpcm::kAdpcmMaxStepIndex;
using adpcm::kAdpcmMulawInput;
using adpcm::MulawToLinear;

// The encoding side of the audio-only driver: one mu-law codec and an output area inside the
// holder for one block of 320 samples.
class CAudioCode {
 public:
  static constexpr int kSamplesPerCall = 320;
  static constexpr size_t kOutputBytes = AdpcmBlockBytes(kSamplesPerCall);  // 168

  CAudioCode();
  // Codes the first 320 mu-law bytes of input into Output(). Bytes written (168); 0 when the
  // holder has no codec or input holds fewer than 320 samples.
  int Encode(std::span<const uint8_t> input);
  // The last block, valid until the next Encode.
  std::span<const uint8_t> Output() const { return output_; }
  const AdpcmCodec *Codec() const { return codec_.get(); }

 private:
  std::unique_ptr<AdpcmCodec> codec_;
  std::array<uint8_t, kOutputBytes> output_{};
};

// The decoding side: one mu-law codec (the decoder's output is 16-bit linear whatever the kind).
class CAdpcmDecoder {
 public:
  CAdpcmDecoder();
  // AdpcmCodec::Decode; -1 when the holder has no codec.
  int Decode(std::span<const uint8_t> block, std::span<int16_t> out);

 private:
  std::unique_ptr<AdpcmCodec> codec_;
};

}  // namespace vexohw
