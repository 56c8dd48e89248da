/*
 * Holders that each make one ADPCM codec for mu-law input and pass encode and decode calls to it;
 * without a codec, Encode yields 0 and Decode yields -1.
 */
#include "adpcm_codec.h"

namespace vexohw {

// ---- Holders ---------------------------------------------------------------------------------

CAudioCode::CAudioCode() : codec_(AdpcmCodec::Create(kAdpcmMulawInput)) {}

int CAudioCode::Encode(std::span<const uint8_t> input) {
  if (!codec_) return 0;
  const int bytes = codec_->Encode(input, kSamplesPerCall, output_);
  // A negative codec result becomes 0 bytes, the same as a missing codec.
  return bytes > 0 ? bytes : 0;
}

CAdpcmDecoder::CAdpcmDecoder() : codec_(AdpcmCodec::Create(kAdpcmMulawInput)) {}

int CAdpcmDecoder::Decode(std::span<const uint8_t> block, std::span<int16_t> out) {
  return codec_ ? codec_->Decode(block, out) : -1;
}

}  // namespace vexohw
