// StreamChunk: one piece of a frame on the live protocol, a 12-byte header and its payload.
//
//   offset size  field
//   0      4     "TCPD"
//   4      1     1
//   5      1     1
//   6      4     u32 payload length, little-endian, not aligned
//   10     1     first-piece flag
//   11     1     last-piece flag
//   12     n     payload
//
// A frame (a StreamFrameHeader and its payload) of at most 1200 bytes travels as one piece with
// both flags set; a longer one as pieces of exactly 1200 bytes and a last piece of 1 to 1200.
// Viewers accept pieces of up to 1400 payload bytes. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

inline constexpr size_t kStreamChunkHeaderSize = 12;
inline constexpr size_t kStationChunkPayload = 1200;  // the most the station puts in one piece
inline constexpr size_t kViewerChunkPayload = 1400;   // the most a viewer accepts
inline constexpr size_t kStationChunkSize = kStreamChunkHeaderSize + kStationChunkPayload;

struct StreamChunkHeader {
  uint32_t payloadLength = 0;
  bool first = false;
  bool last = false;
};

void EncodeStreamChunkHeader(const StreamChunkHeader &header, uint8_t *out);
// Reads a header: false (out untouched) when fewer than 12 bytes are given, the magic is not
// "TCPD" or the bytes at 4 and 5 are not both 1. The payload length is not judged here: the
// reader compares it with the most it accepts.
bool DecodeStreamChunkHeader(const uint8_t *data, size_t size, StreamChunkHeader *out);

// The number of pieces a frame of frameLength bytes travels in (0 for an empty frame).
size_t StreamChunkCount(size_t frameLength);

// Writes the piece of frame[0..frameLength) that starts at offset into out (room for
// kStationChunkSize bytes): header and at most 1200 payload bytes. Returns the bytes written
// (12 + payload), or 0 when offset is not below frameLength. *last tells whether it is the last.
size_t BuildStreamChunk(const uint8_t *frame, size_t frameLength, size_t offset, uint8_t *out, bool *last);

}  // namespace wire
