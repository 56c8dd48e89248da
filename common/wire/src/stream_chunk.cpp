/*
 * Splits a frame into chunks for a station connection, each a 12-byte TCPD header followed by up
 * to kStationChunkPayload bytes. The header holds two fixed bytes of 1, a little-endian payload
 * length at 6, and first and last flags at 10 and 11. A sender calls BuildStreamChunk with offsets
 * advancing by each payload length until it returns 0.
 */
#include "wire/stream_chunk.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace wire {
namespace {
constexpr char kTcpdMagic[4] = {'T', 'C', 'P', 'D'};
}

void EncodeStreamChunkHeader(const StreamChunkHeader &header, uint8_t *out) {
  std::memcpy(out, kTcpdMagic, 4);
  out[4] = 1;
  out[5] = 1;
  plat::PutLe32(out + 6, header.payloadLength);
  out[10] = header.first ? 1 : 0;
  out[11] = header.last ? 1 : 0;
}

bool DecodeStreamChunkHeader(const uint8_t *data, size_t size, StreamChunkHeader *out) {
  if (!data || size < kStreamChunkHeaderSize || std::memcmp(data, kTcpdMagic, 4) != 0 || data[4] != 1 || data[5] != 1)
    return false;
  // The payload length is not limited to kStationChunkPayload on decoding.
  out->payloadLength = plat::GetLe32(data + 6);
  out->first = data[10] != 0;
  out->last = data[11] != 0;
  return true;
}

size_t StreamChunkCount(size_t frameLength) {
  // Ceiling division with 1200-byte payloads: 1200 bytes make one chunk, 1201 make two and 2401
  // make three. A zero-length frame makes none.
  return (frameLength + kStationChunkPayload - 1) / kStationChunkPayload;
}

size_t BuildStreamChunk(const uint8_t *frame, size_t frameLength, size_t offset, uint8_t *out, bool *last) {
  // A zero-length frame or an offset at or past the end yields no chunk, and out and last are not
  // touched.
  if (offset >= frameLength) return 0;
  const size_t remaining = frameLength - offset;
  const size_t n = std::min(remaining, kStationChunkPayload);
  // last is set when the rest fits in this chunk. For a 1201-byte frame at offset 1200, remaining
  // is 1, so this chunk is last but not first.
  StreamChunkHeader header{static_cast<uint32_t>(n), offset == 0, remaining <= kStationChunkPayload};
  EncodeStreamChunkHeader(header, out);
  std::memcpy(out + kStreamChunkHeaderSize, frame + offset, n);
  if (last) *last = header.last;
  return kStreamChunkHeaderSize + n;
}

}  // namespace wire
