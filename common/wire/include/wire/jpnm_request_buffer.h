// The request buffer of one live or P2P connection: received bytes are appended until a whole
// JpnmPacket is in it. The buffer has a fixed size (1024 bytes); bytes beyond its room are
// dropped, and without a whole packet only what could still begin one (at most 143 bytes) is
// kept, so a peer that sends junk can never grow it.
//
// Plain value owned by one connection thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wire/jpnm_packet.h"

namespace wire {

inline constexpr size_t kJpnmRequestBufferSize = 1024;

class JpnmRequestBuffer {
 public:
  // Appends count bytes and looks for the first whole packet: true with *packet filled and the
  // buffer emptied; false when none is there yet.
  bool Append(const uint8_t *bytes, size_t count, JpnmPacket *packet);
  size_t Fill() const { return fill_; }

 private:
  std::array<uint8_t, kJpnmRequestBufferSize> buffer_{};
  size_t fill_ = 0;
};

}  // namespace wire
