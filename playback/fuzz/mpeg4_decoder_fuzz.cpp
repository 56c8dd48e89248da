// The players' MPEG-4 decoder (CXvidDecoder) fed a stream of frames as a file player reads them
// from a record or a stream player receives them: the input chooses the frame header's picture size
// and the slack the player keeps past the picture (up to 255 bytes), then holds the frames, each
// after a 16-bit length (little-endian; the last takes the rest). Before each frame the picture
// buffer is sized as the stream player sizes it: for the larger of the header's picture and the one
// the decoder last announced, plus the slack.
//
// What must hold: the decoder never writes outside the buffer, a decode returns -1 or at most the
// payload's length, and the size it hands back is the caller's or the one the stream announced.
// xvidcore is not built with the sanitizer, so its writes are not checked where they happen: a
// guard area after the buffer must come back untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "xvid_decoder.h"

namespace {

constexpr int kMaxSide = 4096;  // the stream player passes over headers with a larger side
constexpr size_t kGuard = 64 * 1024;
constexpr uint8_t kGuardByte = 0xA5;

size_t PictureBytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const size_t slack = data[0];
  int headerWidth = (data[1] | data[2] << 8) % (kMaxSide + 1);
  int headerHeight = (data[3] | data[4] << 8) % (kMaxSide + 1);
  data += 5;
  size -= 5;

  vexoplay::CXvidDecoder decoder;
  // Kept from frame to frame while its size stays, as a player keeps its picture buffer.
  std::unique_ptr<uint8_t[]> picture;
  size_t allocated = 0;
  while (size > 0) {
    size_t length = size;
    if (size >= 2) {
      length = std::min<size_t>(data[0] | data[1] << 8, size - 2);
      data += 2;
      size -= 2;
    }
    const std::span<const uint8_t> payload(data, length);
    data += length;
    size -= length;

    const size_t bytes = std::max(PictureBytes(headerWidth, headerHeight), PictureBytes(decoder.Width(), decoder.Height())) + slack;
    if (!picture || bytes != allocated) {
      picture.reset(new uint8_t[bytes + kGuard]);
      std::fill(picture.get() + bytes, picture.get() + bytes + kGuard, kGuardByte);
      allocated = bytes;
    }
    int width = headerWidth, height = headerHeight;
    const int used = decoder.Decode(payload, std::span<uint8_t>(picture.get(), bytes), width, height);
    for (size_t i = bytes; i < bytes + kGuard; ++i)
      if (picture[i] != kGuardByte) __builtin_trap();
    if (used < -1 || (used >= 0 && static_cast<size_t>(used) > payload.size())) __builtin_trap();
    if ((width != headerWidth || height != headerHeight) && (width != decoder.Width() || height != decoder.Height()))
      __builtin_trap();
    // The next frame's header names what this one showed, as a player's does.
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
      headerWidth = width;
      headerHeight = height;
    }
  }
  return 0;
}
