// libFuzzer target of the stream player's input ring and parser: live stream bytes come from a
// station over the network. The input is the stream itself; its first bytes choose the piece
// sizes the host pushes, which steps find a frame not due, and a small ring so that pieces wrap
// and frames cross the ring's end often. Every frame handed over must be exactly the bytes the
// host pushed at the parsed position, with a header that claims no more than the ring holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stream_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint32_t ringSize = 64 + (static_cast<uint32_t>(data[0]) << 4);  // 64 .. 4144 bytes
  const uint8_t pieceSeed = data[1];
  const uint8_t dueSeed = data[2];
  data += 3;
  size -= 3;

  vexoplay::StreamRing ring;
  if (!ring.Allocate(ringSize)) return 0;
  std::vector<uint8_t> accepted;  // every byte the ring took, in stream order
  size_t at = 0;
  unsigned turn = 0;
  const vexoplay::StreamRing::Deliver deliver = [&](const vexoplay::FrameHeader &header,
                                                     std::span<const uint8_t> frame) {
    if ((dueSeed >> (turn % 8)) & 1) return false;  // not due: must stay unread
    if (frame.size() != header.length || header.length > ringSize) __builtin_trap();
    if (header.length < header.HeaderBytes()) __builtin_trap();
    if (ring.consumed + frame.size() > accepted.size()) __builtin_trap();
    if (std::memcmp(frame.data(), accepted.data() + ring.consumed, frame.size()) != 0) __builtin_trap();
    return true;
  };
  // Pushes and steps in turn until the input is spent and the parser rests, or nothing moves for
  // two rounds of the not-due pattern (a full ring whose frames never fall due).
  for (int still = 0; still < 16; ++turn) {
    bool moved = false;
    if (at < size) {
      const size_t piece = std::min<size_t>(1 + ((pieceSeed * (turn + 1)) % 97) * (turn % 3 == 0 ? 17 : 1), size - at);
      if (ring.Write(data + at, static_cast<uint32_t>(piece))) {
        accepted.insert(accepted.end(), data + at, data + at + piece);
        at += piece;
        moved = true;
      }
    }
    const uint64_t before = ring.consumed;
    const auto result = ring.Step(deliver);
    if (ring.consumed > accepted.size()) __builtin_trap();
    if (result == vexoplay::StreamRing::StepResult::kIdle && ring.consumed != before) __builtin_trap();
    moved = moved || ring.consumed != before;
    still = moved ? 0 : still + 1;
  }
  return 0;
}
