// IMA ADPCM, 4 bits a sample, as the payload of audio frames with codec 49: the codec object and
// the block layout. Shared by the capture library (which encodes) and the playback library (which
// decodes blocks read from record files and live streams, so a block is outside input).
//
// Block (little-endian):
//   offset  size           field
//   0       2              predictor at the start of the block (16-bit signed)
//   2       2              0 (readers ignore it)
//   4       4              step index at the start of the block (0..88)
//   8       ceil(n / 2)    codes: the first sample in the high nibble, the second in the low one
//
// The header records the codec's state at the start of the block, so every block decodes on its
// own, while one codec's state carries on from block to block.
//
// Threads: a codec object belongs to one thread at a time (no locks inside).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace adpcm {

inline constexpr size_t kAdpcmHeaderBytes = 8;
inline constexpr int kAdpcmMaxStepIndex = 88;
// Codec kind whose encoder input is 8-bit G.711 mu-law bytes (expanded to 16-bit linear first);
// any other kind takes 16-bit linear samples.
inline constexpr int kAdpcmMulawInput = 1;

// The 16-bit linear value of a G.711 mu-law byte (-32124 .. 32124).
int16_t MulawToLinear(uint8_t mulaw);

// Bytes of a block that codes count samples: the header and ceil(count / 2) code bytes.
constexpr size_t AdpcmBlockBytes(size_t count) { return kAdpcmHeaderBytes + (count + 1) / 2; }

class AdpcmCodec {
 public:
  // A codec in its start state (predictor 0, step index 0); null only when memory runs out.
  static std::unique_ptr<AdpcmCodec> Create(int kind);

  int Kind() const { return kind_; }
  int16_t Predictor() const { return predictor_; }
  int StepIndex() const { return stepIndex_; }

  // Codes count samples of input into one block at out: count mu-law bytes for kind 1, else count
  // 16-bit little-endian samples (2 x count bytes). An odd count leaves the last low nibble 0.
  // Returns the bytes written, AdpcmBlockBytes(count); -1, nothing written and the state kept,
  // when count is negative, input is short or out cannot hold the block.
  int Encode(std::span<const uint8_t> input, int count, std::span<uint8_t> out);

  // Decodes one block (header and codes, block.size() its length) into out, starting from the
  // header's predictor and step index; the codec then holds the state at the block's end.
  // Returns the samples written, 2 x (length - 8). -1, nothing written and the state kept, when
  // the block is shorter than its header, its step index lies outside 0..88, or out cannot hold
  // every sample. The block itself is only read.
  int Decode(std::span<const uint8_t> block, std::span<int16_t> out);

 private:
  explicit AdpcmCodec(int kind) : kind_(kind) {}
  uint8_t EncodeSample(int sample);
  int16_t DecodeNibble(uint8_t code);

  int kind_;
  int16_t predictor_ = 0;
  int stepIndex_ = 0;
};

}  // namespace adpcm
