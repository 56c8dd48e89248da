// CAdpcmDecoder: the audio decoder of a player. IMA ADPCM blocks (audio frames of codec 49: an
// 8-byte predictor header and 4-bit codes) to 16-bit samples, through the suite's ADPCM codec
// (common/audio). Blocks of 8-bit PCM, the only audio the station records, need no decoder.
//
// Threads: a player calls its decoder from its own thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "audio/adpcm_codec.h"
#include "decoder.h"

namespace vexoplay {

class CAdpcmDecoder : public CAudioDecoder {
 public:
  // The codec kind the players use (16-bit linear output).
  static constexpr int kCodecKind = 3;

  CAdpcmDecoder();
  ~CAdpcmDecoder() override = default;

  // 1 when the codec object exists or could be created now, else 0.
  int Create();
  // Decodes block into output: count := the samples written when there is a codec and the block
  // is whole (header, valid step index, output big enough); otherwise count is left as it was,
  // so the caller's cleared count makes the block silent. Returns 1.
  int Decode(std::span<const uint8_t> block, std::span<int16_t> output, uint32_t &count);

 private:
  std::unique_ptr<adpcm::AdpcmCodec> codec_;
};

}  // namespace vexoplay
