// StreamFrameHeader: the 28 bytes in front of every encoded video frame and every audio block
// the capture library hands to its host, and the frame type codes and sequence rules that go with
// it. The host stores the header with the frame (record files) and sends it on (live clients), so
// its layout is fixed: little-endian, fixed-width fields, written and read byte by byte.
//
//   offset type   field       video frame                       audio block
//   0      u32    magic       400                               400
//   4      u32    length      28 + encoded bytes                28 + samples
//   8      u8     frameCheck  low byte of (byte 24 + byte 4)    the same (byte 24 is the codec, 50)
//   9      u8     frameType   1 I, 3 P, 2 B, 10 S               4
//   10     u16    reserved    0                                 0
//   12     u32    frameSeq    the stream's sequence number      the same counter
//   16     u32    timestamp   millisecond tick at framing       the same
//   20     u16    width       encoder width                     u8 channels 1, u8 bits 8
//   22     u16    height      encoder height                    u16 sample rate 8000
//   24     u16    aux         main: audio samples per block,    codec 50 (8-bit PCM)
//                             sub and QCIF: 50
//   26     u16    kind        1 video                           2 audio
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexohw {

inline constexpr uint32_t STREAM_FRAME_MAGIC = 400;
inline constexpr size_t kStreamFrameHeaderBytes = 28;

inline constexpr uint8_t FRAME_TYPE_I = 1;
inline constexpr uint8_t FRAME_TYPE_B = 2;
inline constexpr uint8_t FRAME_TYPE_P = 3;
inline constexpr uint8_t FRAME_TYPE_AUDIO = 4;
inline constexpr uint8_t FRAME_TYPE_S = 10;

inline constexpr uint16_t STREAM_KIND_VIDEO = 1;
inline constexpr uint16_t STREAM_KIND_AUDIO = 2;

inline constexpr uint16_t AUDIO_CODEC_ADPCM = 49;  // IMA ADPCM payloads (not produced here)
inline constexpr uint16_t AUDIO_CODEC_PCM8 = 50;
inline constexpr uint16_t kSubStreamAux = 50;      // aux of sub and QCIF video frames
inline constexpr uint8_t kAudioChannels = 1;
inline constexpr uint8_t kAudioBitsPerSample = 8;
inline constexpr uint16_t kAudioSampleRate = 8000;

// A video delivery that raises its counter above this sets it to 0.
inline constexpr uint32_t kVideoSequenceLimit = 0xFFFFFFF0;

struct StreamFrameHeader {
  uint32_t magic = STREAM_FRAME_MAGIC;
  uint32_t length = kStreamFrameHeaderBytes;
  uint8_t frameCheck = 0;
  uint8_t frameType = 0;
  uint16_t reserved = 0;
  uint32_t frameSeq = 0;
  uint32_t timestamp = 0;
  // Video: width and height. Audio: byte 20 channels, byte 21 bits per sample, 22..23 sample rate.
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t aux = 0;
  uint16_t kind = 0;
};
static_assert(sizeof(StreamFrameHeader) == kStreamFrameHeaderBytes, "StreamFrameHeader is 28 bytes");

// The check byte the header carries at offset 8: the low byte of (aux low byte + length low byte).
inline uint8_t FrameCheck(uint32_t length, uint16_t aux) { return static_cast<uint8_t>((length & 0xFF) + (aux & 0xFF)); }

// Writes header into the 28 bytes at out, little-endian (reserved written as 0).
void WriteStreamFrameHeader(const StreamFrameHeader &header, uint8_t *out);
// Reads a header from the first 28 of size bytes; false when fewer are given.
bool ReadStreamFrameHeader(const uint8_t *in, size_t size, StreamFrameHeader &header);

// The header of a video frame of payloadBytes encoded bytes (frameCheck filled in).
StreamFrameHeader VideoFrameHeader(uint32_t payloadBytes, uint8_t frameType, uint32_t frameSeq, uint32_t timestamp,
                                   uint16_t width, uint16_t height, uint16_t aux);
// The header of an audio block of samples 8-bit samples at 8000 Hz, mono (frameCheck filled in).
StreamFrameHeader AudioFrameHeader(uint32_t samples, uint32_t frameSeq, uint32_t timestamp);

// The frameType of the encoder's frame kind (1 intra, 2 predicted, 3 bidirectional, 4 sprite);
// 0 for any other kind.
uint8_t FrameTypeOfKind(int encoderKind);

// Sequence numbers: each delivery increments the stream's counter and stamps the new value. A
// video delivery that takes the counter above kVideoSequenceLimit stamps and leaves 0; audio runs
// through 2^32. Callers hold the stream's delivery lock, so numbers reach the host in order.
uint32_t NextVideoSequence(std::atomic<uint32_t> &counter);
uint32_t NextAudioSequence(std::atomic<uint32_t> &counter);

}  // namespace vexohw
