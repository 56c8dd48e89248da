// The two frame header forms the playback library recognises wherever it parses frames (record
// files and live streams): the capture library's StreamFrameHeader (28 bytes, magic 400) and the
// older 24-byte header (magic 393) that no program of the suite writes any more. Both are
// little-endian and read field by field.
//
//   offset  magic 400           magic 393
//   0       u32 magic           u32 magic
//   4       u32 length          u16 length            (the whole frame, header included)
//   8 / 6   u8  frameCheck      u8  frameCheck        (low 8 bits of byte 4 + byte 24 / byte 20)
//   9 / 7   u8  frameType       u8  frameType
//   12 / 8  u32 frameSeq        u32 frameSeq
//   16 / 12 u32 timestamp (ms)  u32 timestamp (ms)
//   20 / 16 u16 width           u16 width             audio: u8 channels, u8 bits per sample
//   22 / 18 u16 height          u16 height            audio: sample rate
//   24 / 20 u16 aux             u16 aux               audio: codec (49 ADPCM, 50 PCM8)
//   26 / 22 u16 kind            u16 kind
//
// Thread-safe (no state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vexohw.h"

namespace vexoplay {

// The current form and the codes are the capture library's, as its public header gives them.
inline constexpr uint32_t kFrameMagic = STREAM_FRAME_MAGIC;
inline constexpr uint32_t kLegacyFrameMagic = 393;
inline constexpr size_t kFrameHeaderBytes = STREAM_FRAME_HEADER_SIZE;
inline constexpr size_t kLegacyFrameHeaderBytes = 24;

inline constexpr uint8_t kFrameTypeI = FRAME_TYPE_I;
inline constexpr uint8_t kFrameTypeB = FRAME_TYPE_B;
inline constexpr uint8_t kFrameTypeP = FRAME_TYPE_P;
inline constexpr uint8_t kFrameTypeAudio = FRAME_TYPE_AUDIO;
inline constexpr uint8_t kFrameTypeS = FRAME_TYPE_S;
inline constexpr uint16_t kAudioCodecAdpcm = AUDIO_CODEC_ADPCM;
inline constexpr uint16_t kAudioCodecPcm8 = AUDIO_CODEC_PCM8;

// A recognised header, either form.
struct FrameHeader {
  uint32_t magic = 0;
  uint32_t length = 0;  // the whole frame, header included
  uint8_t frameCheck = 0;
  uint8_t frameType = 0;
  uint32_t frameSeq = 0;
  uint32_t timestamp = 0;
  uint16_t width = 0;   // audio: channels in the low byte, bits per sample in the high byte
  uint16_t height = 0;  // audio: sample rate
  uint16_t aux = 0;     // audio: codec
  uint16_t kind = 0;

  size_t HeaderBytes() const { return magic == kFrameMagic ? kFrameHeaderBytes : kLegacyFrameHeaderBytes; }
  size_t PayloadBytes() const { return length - HeaderBytes(); }
  uint8_t AudioChannels() const { return static_cast<uint8_t>(width & 0xFF); }
  uint8_t AudioBits() const { return static_cast<uint8_t>(width >> 8); }
};

// The header size of the form whose magic opens bytes (28 or 24), or 0 when the first word is
// neither magic or fewer than 4 bytes are given.
size_t FrameHeaderBytesOfMagic(std::span<const uint8_t> bytes);

// Recognises a header at the start of bytes: the magic, enough bytes for its form, and a check
// byte that matches. A length shorter than the header itself (a payload of negative size) is not
// a header either. False leaves out untouched.
bool ParseFrameHeader(std::span<const uint8_t> bytes, FrameHeader &out);

}  // namespace vexoplay
