/*
 * Puts the suite's ADPCM codec behind the players' audio decoder base. The codec is made at
 * construction, Create can retry making it, and Decode passes each block straight to it.
 */
#include "adpcm_decoder.h"

namespace vexoplay {

CAdpcmDecoder::CAdpcmDecoder() : codec_(adpcm::AdpcmCodec::Create(kCodecKind)) {}

int CAdpcmDecoder::Create() {
  if (!codec_) codec_ = adpcm::AdpcmCodec::Create(kCodecKind);
  return codec_ ? 1 : 0;
}

int CAdpcmDecoder::Decode(std::span<const uint8_t> block, std::span<int16_t> output, uint32_t &count) {
  if (!codec_ || output.empty()) return 1;
  const int samples = codec_->Decode(block, output);
  if (samples >= 0) count = static_cast<uint32_t>(samples);
  return 1;
}

}  // namespace vexoplay
