/*
 * Builds the headers for video frames and audio blocks, and advances the per-stream sequence
 * counters. Each header's frameCheck is computed last, from the final length and aux.
 */
#include "stream_frame_header.h"

namespace vexohw {

StreamFrameHeader VideoFrameHeader(uint32_t payloadBytes, uint8_t frameType, uint32_t frameSeq, uint32_t timestamp,
                                   uint16_t width, uint16_t height, uint16_t aux) {
  StreamFrameHeader h{};
  h.magic = STREAM_FRAME_MAGIC;
  h.length = static_cast<uint32_t>(kStreamFrameHeaderBytes) + payloadBytes;
  h.frameType = frameType;
  h.frameSeq = frameSeq;
  h.timestamp = timestamp;
  h.width = width;
  h.height = height;
  h.aux = aux;
  h.kind = STREAM_KIND_VIDEO;
  h.frameCheck = FrameCheck(h.length, h.aux);
  return h;
}

StreamFrameHeader AudioFrameHeader(uint32_t samples, uint32_t frameSeq, uint32_t timestamp) {
  StreamFrameHeader h{};
  h.magic = STREAM_FRAME_MAGIC;
  h.length = static_cast<uint32_t>(kStreamFrameHeaderBytes) + samples;
  h.frameType = FRAME_TYPE_AUDIO;
  h.frameSeq = frameSeq;
  h.timestamp = timestamp;
  // Channels go in the low byte and bits per sample in the high byte: 1 | 8 << 8 gives 0x0801.
  h.width = static_cast<uint16_t>(kAudioChannels | (kAudioBitsPerSample << 8));
  h.height = kAudioSampleRate;
  h.aux = AUDIO_CODEC_PCM8;
  h.kind = STREAM_KIND_AUDIO;
  h.frameCheck = FrameCheck(h.length, h.aux);
  return h;
}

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
  uint32_t next = counter.load() + 1;
  // From 0xFFFFFFF0, the next value 0xFFFFFFF1 exceeds the limit, so 0 is stamped and stored; the
  // separate load and store rely on the caller's delivery lock.
  if (next > kVideoSequenceLimit) next = 0;
  counter.store(next);
  return next;
}

uint32_t NextAudioSequence(std::atomic<uint32_t> &counter) { return counter.fetch_add(1) + 1; }

}  // namespace vexohw
