/*
 * Builds and reads the fixed-size JPNM packet. The packet holds four magic bytes, a code byte at
 * 4, a request flag at 5, little-endian 32-bit value and channel at 8 and 12, and two
 * kJpnmTextSize text fields at 16 and 80. The Make helpers fill a JpnmPacket for EncodeJpnmPacket.
 * On receipt, FindJpnmPacket locates a magic with a whole packet behind it and DecodeJpnmPacket
 * copies the fields out.
 */
#include "wire/jpnm_packet.h"

#include <cstring>

#include "platform/byte_order.h"
#include "wire/fixed_text.h"

namespace wire {
namespace {
constexpr char kJpnmMagic[4] = {'J', 'P', 'N', 'M'};
}

JpnmBytes EncodeJpnmPacket(const JpnmPacket &packet) {
  // The array is value-initialised, so bytes 6 and 7 and the unused tail of each text field stay
  // zero.
  JpnmBytes out{};
  std::memcpy(out.data(), kJpnmMagic, 4);
  out[4] = packet.code;
  out[5] = packet.requestFlag;
  plat::PutLe32(out.data() + 8, packet.value);
  plat::PutLe32(out.data() + 12, packet.channel);
  PutText(out.data() + 16, kJpnmTextSize, packet.name);
  PutText(out.data() + 80, kJpnmTextSize, packet.text);
  return out;
}

bool DecodeJpnmPacket(const uint8_t *data, size_t size, JpnmPacket *out) {
  // Bytes past kJpnmPacketSize are accepted and ignored. Only null data, a short buffer or a
  // different magic fails, and out is then left untouched.
  if (!data || size < kJpnmPacketSize || std::memcmp(data, kJpnmMagic, 4) != 0) return false;
  out->code = data[4];
  out->requestFlag = data[5];
  out->value = plat::GetLe32(data + 8);
  out->channel = plat::GetLe32(data + 12);
  out->name = GetText(data + 16, kJpnmTextSize);
  out->text = GetText(data + 80, kJpnmTextSize);
  return true;
}

// Returns the first offset where the magic starts and a whole packet still fits behind it, or size
// for none. A 137-byte buffer with the magic at 3 gives 137, because fewer than kJpnmPacketSize
// bytes follow.
size_t FindJpnmPacket(const uint8_t *data, size_t size) {
  if (!data || size < kJpnmPacketSize) return size;
  for (size_t at = 0; at + kJpnmPacketSize <= size; ++at)
    if (std::memcmp(data + at, kJpnmMagic, 4) == 0) return at;
  return size;
}

int StreamKindFromSelector(uint32_t selector) {
  // Selector 1 gives the main stream and 2 the QCIF stream. Any other value, 0 and 0xFFFFFFFF
  // included, falls back to the CIF sub stream.
  if (selector == 1) return kStreamMain;
  if (selector == 2) return kStreamQcif;
  return kStreamCifSub;
}

JpnmPacket MakeOpenLiveRequest(uint32_t channel, uint32_t selector, const std::string &user, const std::string &password) {
  // Open and login requests carry credentials in the two texts and the selector in value. The
  // other requests leave both texts empty.
  return JpnmPacket{kJpnmOpenLive, 1, selector, channel, user, password};
}

JpnmPacket MakeLoginRequest(const std::string &user, const std::string &password) {
  return JpnmPacket{kJpnmLogin, 1, 0, 0, user, password};
}

JpnmPacket MakeSwitchStreamRequest(uint32_t kind) { return JpnmPacket{kJpnmSwitchStream, 1, kind, 0, {}, {}}; }

JpnmPacket MakeInfoRequest() { return JpnmPacket{kJpnmGetInfo, 1, 0, 0, {}, {}}; }

}  // namespace wire
