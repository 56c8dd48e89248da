// The live client's piece reassembly: a station's byte stream (StreamChunk pieces, damage between
// them) handed to ChunkAssembler in receives of sizes the input chooses, with a frame sink that
// refuses the frames the input chooses. The same stream is then handed over again in receives as
// large as the buffer takes, and read plainly one position at a time: the frames offered must be
// the same all three times, so how the network splits the stream never changes what the viewer
// gets, and the quick resynchronisation skips no piece a byte-by-byte search finds. Every frame
// is 1 .. kMaxFrameLength bytes, and at most one unfinished piece stays pending after a parse.
//
// Input: [repeat - 1] [refusal mask] [receive size a] [receive size b] [stream part]. The stream is
// the part repeated, so a frame longer than the longest one a station sends is within reach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chunk_assembler.h"
#include "client/stream_player.h"
#include "wire/stream_chunk.h"

namespace {

constexpr size_t kMaxStream = 120000;  // beyond the longest frame and one more piece
constexpr size_t kMostPending = wire::kStreamChunkHeaderSize + wire::kViewerChunkPayload - 1;

struct Offer {
  std::vector<uint8_t> frame;
  bool taken;
};

// Feeds stream in receives of sizes[0], sizes[1], ... in turn (0: as much as the buffer takes).
std::vector<Offer> Reassemble(const std::vector<uint8_t> &stream, const size_t (&sizes)[2], uint8_t refusals) {
  // One assembler, reset for each stream as a player resets its own for each connection (a fresh
  // one per input would spend most of the run allocating its buffers).
  static client::ChunkAssembler assembler;
  assembler.Reset();
  std::vector<Offer> offers;
  const auto sink = [&](const uint8_t *frame, size_t length) {
    if (length == 0 || length > client::kMaxFrameLength) __builtin_trap();
    const bool taken = ((refusals >> (offers.size() % 8)) & 1) == 0;
    offers.push_back({std::vector<uint8_t>(frame, frame + length), taken});
    return taken;
  };
  for (size_t at = 0, turn = 0; at < stream.size(); ++turn) {
    const size_t room = assembler.FreeRoom();
    if (room == 0) __builtin_trap();  // a parse leaves at most one piece pending
    // A long stream goes in at most about 2000 receives, so that each input stays quick.
    size_t piece = sizes[turn % 2] == 0 ? room : std::max(sizes[turn % 2], stream.size() / 2000);
    if (piece > room) piece = room;
    if (piece > stream.size() - at) piece = stream.size() - at;
    std::memcpy(assembler.WriteArea(), stream.data() + at, piece);
    const size_t before = assembler.Pending();
    if (assembler.Commit(piece, sink) != before + piece) __builtin_trap();
    if (assembler.Pending() > kMostPending || assembler.FrameLength() > client::kMaxFrameLength) __builtin_trap();
    at += piece;
  }
  return offers;
}

// The same stream read the plain way, one position at a time: a valid piece whose payload is all
// there is taken, anything else skips one byte; the reading stops at a piece still arriving or at
// a tail shorter than a header that may begin one.
std::vector<Offer> ReadPlainly(const std::vector<uint8_t> &stream, uint8_t refusals) {
  static const uint8_t kMagic[4] = {'T', 'C', 'P', 'D'};
  std::vector<Offer> offers;
  std::vector<uint8_t> frame;
  for (size_t at = 0; at < stream.size();) {
    const size_t left = stream.size() - at;
    if (left < wire::kStreamChunkHeaderSize) {
      if (std::memcmp(&stream[at], kMagic, std::min(left, sizeof kMagic)) == 0) break;
      ++at;
      continue;
    }
    wire::StreamChunkHeader header;
    if (!wire::DecodeStreamChunkHeader(&stream[at], left, &header) || header.payloadLength == 0 ||
        header.payloadLength > wire::kViewerChunkPayload) {
      ++at;
      continue;
    }
    if (left < wire::kStreamChunkHeaderSize + header.payloadLength) break;
    const uint8_t *payload = &stream[at + wire::kStreamChunkHeaderSize];
    if (frame.size() + header.payloadLength > client::kMaxFrameLength) frame.clear();
    else frame.insert(frame.end(), payload, payload + header.payloadLength);
    at += wire::kStreamChunkHeaderSize + header.payloadLength;
    if (header.last && !frame.empty()) {
      const bool taken = ((refusals >> (offers.size() % 8)) & 1) == 0;
      offers.push_back({frame, taken});
      if (taken) frame.clear();
    }
  }
  return offers;
}

bool Same(const std::vector<Offer> &a, const std::vector<Offer> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].taken != b[i].taken) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const size_t repeat = static_cast<size_t>(data[0]) + 1;
  const uint8_t refusals = data[1];
  const size_t sizes[2] = {static_cast<size_t>(data[2]) * 64 + 1, static_cast<size_t>(data[3]) * 8 + 1};
  const uint8_t *part = data + 4;
  const size_t partSize = size - 4;
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < repeat && stream.size() + partSize <= kMaxStream; ++i) stream.insert(stream.end(), part, part + partSize);

  const std::vector<Offer> split = Reassemble(stream, sizes, refusals);
  const size_t whole[2] = {0, 0};
  const std::vector<Offer> together = Reassemble(stream, whole, refusals);
  if (!Same(split, together) || !Same(together, ReadPlainly(stream, refusals))) __builtin_trap();
  return 0;
}
