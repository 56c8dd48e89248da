#include "frame_header.h"

#include "platform/byte_order.h"

namespace vexoplay {

size_t FrameHeaderBytesOfMagic(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return 0;
  switch (plat::GetLe32(bytes.data())) {
    case kFrameMagic: return kFrameHeaderBytes;
    case kLegacyFrameMagic: return kLegacyFrameHeaderBytes;
    default: return 0;
  }
}

namespace {

// Where each field sits in one header form. The length is 32-bit in the long form and 16-bit in
// the legacy one; the check byte covers the length's low byte and the aux field's low byte.
struct Layout {
  size_t lengthBytes, check, type, seq, timestamp, width, height, aux, kind;
};
constexpr Layout kLongLayout{4, 8, 9, 12, 16, 20, 22, 24, 26};
constexpr Layout kLegacyLayout{2, 6, 7, 8, 12, 16, 18, 20, 22};

}  // namespace

bool ParseFrameHeader(std::span<const uint8_t> bytes, FrameHeader &out) {
  const size_t headerBytes = FrameHeaderBytesOfMagic(bytes);
  if (headerBytes == 0 || bytes.size() < headerBytes) return false;
  const uint8_t *b = bytes.data();
  const Layout &at = headerBytes == kFrameHeaderBytes ? kLongLayout : kLegacyLayout;
  if (b[at.check] != static_cast<uint8_t>(b[4] + b[at.aux])) return false;
  FrameHeader h;
  h.magic = plat::GetLe32(b);
  h.length = at.lengthBytes == 4 ? plat::GetLe32(b + 4) : plat::GetLe16(b + 4);
  h.frameCheck = b[at.check];
  h.frameType = b[at.type];
  h.frameSeq = plat::GetLe32(b + at.seq);
  h.timestamp = plat::GetLe32(b + at.timestamp);
  h.width = plat::GetLe16(b + at.width);
  h.height = plat::GetLe16(b + at.height);
  h.aux = plat::GetLe16(b + at.aux);
  h.kind = plat::GetLe16(b + at.kind);
  if (h.length < headerBytes) return false;
  out = h;
  return true;
}

}  // namespace vexoplay
