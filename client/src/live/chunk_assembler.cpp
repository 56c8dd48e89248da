#include "chunk_assembler.h"

#include <cstring>

#include "client/stream_player.h"
#include "wire/stream_chunk.h"

namespace client {

namespace {

// A piece header the client reads: magic, both marker bytes, and a length it accepts.
bool ValidHeader(const uint8_t *data, size_t size, wire::StreamChunkHeader *header) {
  return wire::DecodeStreamChunkHeader(data, size, header) && header->payloadLength >= 1 &&
         header->payloadLength <= wire::kViewerChunkPayload;
}

constexpr uint8_t kMagic[4] = {'T', 'C', 'P', 'D'};

}  // namespace

ChunkAssembler::ChunkAssembler() : receive_(kReceiveBufferSize), frame_(kFrameBufferSize) {}

size_t ChunkAssembler::FreeRoom() const { return pending_ >= kReceiveBufferSize - 1 ? 0 : kReceiveBufferSize - 1 - pending_; }

void ChunkAssembler::Reset() {
  pending_ = 0;
  frameLength_ = 0;
}

size_t ChunkAssembler::Commit(size_t received, const FrameSink &sink) {
  if (received > FreeRoom()) received = FreeRoom();
  pending_ += received;
  const size_t parsed = pending_;
  Parse(sink);
  return parsed;
}

void ChunkAssembler::Keep(size_t from) {
  if (from >= pending_) {
    pending_ = 0;
    return;
  }
  std::memmove(receive_.data(), receive_.data() + from, pending_ - from);
  pending_ -= from;
}

void ChunkAssembler::Parse(const FrameSink &sink) {
  size_t cursor = 0;
  while (cursor < pending_) {
    const size_t left = pending_ - cursor;
    const uint8_t *at = receive_.data() + cursor;
    wire::StreamChunkHeader header;
    // A piece header may still be arriving: keep a short tail that could begin one.
    if (left < wire::kStreamChunkHeaderSize &&
        std::memcmp(at, kMagic, left < sizeof kMagic ? left : sizeof kMagic) == 0) {
      Keep(cursor);
      return;
    }
    if (!ValidHeader(at, left, &header)) {
      // Resynchronise: the next valid header after this byte; a tail that may begin one is kept.
      size_t next = cursor + 1;
      for (; next < pending_; ++next) {
        const size_t rest = pending_ - next;
        if (rest < wire::kStreamChunkHeaderSize) {
          if (std::memcmp(receive_.data() + next, kMagic, rest < sizeof kMagic ? rest : sizeof kMagic) == 0) break;
          continue;
        }
        if (ValidHeader(receive_.data() + next, rest, &header)) break;
      }
      Keep(next);
      if (pending_ == 0) return;
      cursor = 0;
      continue;
    }
    const size_t length = header.payloadLength;
    if (left < wire::kStreamChunkHeaderSize + length) {
      Keep(cursor);
      return;
    }
    if (frameLength_ + length > kMaxFrameLength) {
      frameLength_ = 0;  // the frame so far and this piece are lost
    } else {
      std::memcpy(frame_.data() + frameLength_, at + wire::kStreamChunkHeaderSize, length);
      frameLength_ += length;
    }
    cursor += wire::kStreamChunkHeaderSize + length;
    if (header.last && frameLength_ > 0 && sink && sink(frame_.data(), frameLength_)) frameLength_ = 0;
  }
  pending_ = 0;
}

}  // namespace client
