// Feeds arbitrary bytes, in receives of the sizes the first bytes choose, to the request buffer of
// the live server and the P2P connections, and classifies every whole request the way a P2P
// connection does.
#include <cstddef>
#include <cstdint>

#include "wire/jpnm_request_buffer.h"
#include "wire/p2p_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Two piece sizes (1 .. 1024), used in turn.
  const size_t pieces[2] = {static_cast<size_t>(data[0]) * 4 + 1, static_cast<size_t>(data[1]) * 4 + 1};
  data += 2;
  size -= 2;
  wire::JpnmRequestBuffer buffer;
  for (size_t at = 0, turn = 0; at < size; ++turn) {
    size_t piece = pieces[turn % 2];
    if (piece > size - at) piece = size - at;
    wire::JpnmPacket packet;
    if (buffer.Append(data + at, piece, &packet)) {
      (void)wire::ClassifyP2PPacket(packet);
      if (buffer.Fill() != 0) __builtin_trap();  // a whole request empties the buffer
    } else if (buffer.Fill() >= wire::kJpnmPacketSize) {
      __builtin_trap();  // without a whole request only a possible start is kept
    }
    at += piece;
  }
  return 0;
}
