// The framing of every video frame and audio block the capture library hands to its host: the
// StreamFrameHeader, its frame type codes, kinds and codec values are those of the public header
// (vexohw.h, where the layout is described), so the host and the library share one definition.
// Here: the values only the library needs, the headers it builds and the sequence rules.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vexohw.h"

namespace vexohw {

using ::StreamFrameHeader;
inline constexpr size_t kStreamFrameHeaderBytes = STREAM_FRAME_HEADER_SIZE;

inline constexpr uint16_t kSubStreamAux = 50;      // aux of sub and QCIF video frames
inline constexpr uint8_t kAudioChannels = 1;
inline constexpr uint8_t kAudioBitsPerSample = 8;
inline constexpr uint16_t kAudioSampleRate = 8000;

// A video delivery that raises its counter above this sets it to 0.
inline constexpr uint32_t kVideoSequenceLimit = 0xFFFFFFF0;

inline uint8_t FrameCheck(uint32_t length, uint16_t aux) { return StreamFrameCheck(length, aux); }

// The public header's reader and writer, by reference.
inline void WriteStreamFrameHeader(const StreamFrameHeader &header, uint8_t *out) {
  WriteStreamFrameHeaderBytes(&header, out);
}
inline bool ReadStreamFrameHeader(const uint8_t *in, size_t size, StreamFrameHeader &header) {
  return ReadStreamFrameHeaderBytes(in, size, &header) != 0;
}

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
