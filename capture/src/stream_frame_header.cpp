/*
 * Serialises and builds the 28-byte stream frame header. Write and read move every field through
 * little-endian helpers at fixed offsets, so the bytes depend on neither the host's byte order nor
 * struct padding. VideoFrameHeader and AudioFrameHeader start from the defaults and compute
 * frameCheck last, once length and aux are final. The two sequence helpers advance the streams'
 * counters.
 */
#include "stream_frame_header.h"

#include "platform/byte_order.h"

namespace vexohw {
namespace {

constexpr auto Put16 = plat::PutLe16;
constexpr auto Put32 = plat::PutLe32;
constexpr auto Get16 = plat::GetLe16;
constexpr auto Get32 = plat::GetLe32;

}  // namespace

void WriteStreamFrameHeader(const StreamFrameHeader &h, uint8_t *out) {
  Put32(out + 0, h.magic);
  Put32(out + 4, h.length);
  out[8] = h.frameCheck;
  out[9] = h.frameType;
  Put16(out + 10, 0);  // readers ignore it; never leave stale bytes of the output area here
  Put32(out + 12, h.frameSeq);
  Put32(out + 16, h.timestamp);
  Put16(out + 20, h.width);
  Put16(out + 22, h.height);
  Put16(out + 24, h.aux);
  Put16(out + 26, h.kind);
}

bool ReadStreamFrameHeader(const uint8_t *in, size_t size, StreamFrameHeader &h) {
  // Fails without changing h when fewer than 28 bytes are given.
  if (!in || size < kStreamFrameHeaderBytes) return false;
  h.magic = Get32(in + 0);
  h.length = Get32(in + 4);
  h.frameCheck = in[8];
  h.frameType = in[9];
  // Reserved is read back as stored, although the writer always puts 0 there.
  h.reserved = Get16(in + 10);
  h.frameSeq = Get32(in + 12);
  h.timestamp = Get32(in + 16);
  h.width = Get16(in + 20);
  h.height = Get16(in + 22);
  h.aux = Get16(in + 24);
  h.kind = Get16(in + 26);
  return true;
}

StreamFrameHeader VideoFrameHeader(uint32_t payloadBytes, uint8_t frameType, uint32_t frameSeq, uint32_t timestamp,
                                   uint16_t width, uint16_t height, uint16_t aux) {
  StreamFrameHeader h;
  // Length includes the header itself, so 1000 payload bytes give 1028.
  h.length = static_cast<uint32_t>(kStreamFrameHeaderBytes) + payloadBytes;
  h.frameType = frameType;
  h.frameSeq = frameSeq;
  h.timestamp = timestamp;
  h.width = width;
  h.height = height;
  h.aux = aux;
  h.kind = STREAM_KIND_VIDEO;
  // For example, length 1028 (low byte 4) and aux 50 give a frameCheck of 54.
  h.frameCheck = FrameCheck(h.length, h.aux);
  return h;
}

StreamFrameHeader AudioFrameHeader(uint32_t samples, uint32_t frameSeq, uint32_t timestamp) {
  StreamFrameHeader h;
  // Samples are 8-bit, so the sample count equals the payload byte count.
  h.length = static_cast<uint32_t>(kStreamFrameHeaderBytes) + samples;
  h.frameType = FRAME_TYPE_AUDIO;
  h.frameSeq = frameSeq;
  h.timestamp = timestamp;
  // Channels go in the low byte and bits in the high byte: 1 | 8 << 8 is 0x0801, written as bytes
  // 1 then 8.
  h.width = static_cast<uint16_t>(kAudioChannels | (kAudioBitsPerSample << 8));
  h.height = kAudioSampleRate;
  h.aux = AUDIO_CODEC_PCM8;
  h.kind = STREAM_KIND_AUDIO;
  h.frameCheck = FrameCheck(h.length, h.aux);
  return h;
}

// The codes do not equal the kinds: kind 2 gives 3 and kind 3 gives 2.
uint8_t FrameTypeOfKind(int encoderKind) {
  switch (encoderKind) {
    case 1: return FRAME_TYPE_I;
    case 2: return FRAME_TYPE_P;
    case 3: return FRAME_TYPE_B;
    case 4: return FRAME_TYPE_S;
    default: return 0;
  }
}

uint32_t NextVideoSequence(std::atomic<uint32_t> &counter) {
  // From 0xFFFFFFF0, next becomes 0xFFFFFFF1, which is above the limit, so 0 is stamped and
  // stored.
  uint32_t next = counter.load() + 1;
  if (next > kVideoSequenceLimit) next = 0;
  counter.store(next);
  return next;
}

// fetch_add wraps, so a counter at 0xFFFFFFFF stamps 0.
uint32_t NextAudioSequence(std::atomic<uint32_t> &counter) { return counter.fetch_add(1) + 1; }

}  // namespace vexohw
