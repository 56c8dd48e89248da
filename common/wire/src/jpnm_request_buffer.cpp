/*
 * Gathers received bytes in a fixed buffer until a whole JPNM packet can be found, then decodes it
 * and empties the buffer. Between finds it keeps only a tail that could still begin a packet, so
 * fill_ stays below one packet.
 */
#include "wire/jpnm_request_buffer.h"

#include <cstring>

namespace wire {

bool JpnmRequestBuffer::Append(const uint8_t *bytes, size_t count, JpnmPacket *packet) {
  const size_t room = buffer_.size() - fill_;
  if (!bytes) count = 0;
  if (count > room) count = room;
  if (count > 0) std::memcpy(buffer_.data() + fill_, bytes, count);
  fill_ += count;

  const size_t at = FindJpnmPacket(buffer_.data(), fill_);
  if (at >= fill_) {
    // Keep what could still begin a packet.
    const size_t keep = fill_ < kJpnmPacketSize ? fill_ : kJpnmPacketSize - 1;
    std::memmove(buffer_.data(), buffer_.data() + fill_ - keep, keep);
    fill_ = keep;
    return false;
  }
  // Clearing the whole buffer also discards any bytes that followed the decoded packet.
  DecodeJpnmPacket(buffer_.data() + at, fill_ - at, packet);
  fill_ = 0;
  return true;
}

}  // namespace wire
