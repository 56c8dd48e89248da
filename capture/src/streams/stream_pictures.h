// Where a stream picture of a given size lies in a picture buffer, checked against the buffer:
// sizes come from the device's picture records, so a picture that does not fit is never copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture_buffers.h"

namespace vexohw {

// width x height x 2 for a picture that a frame header and a queue entry can describe (both sides
// 1..65535); 0 otherwise.
inline size_t PictureBytes(int width, int height) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
}

// The buffer's second area when a width x height picture fits it; null otherwise.
inline uint8_t *SecondAreaFor(const CVideoBuffer &buffer, int width, int height) {
  const size_t bytes = PictureBytes(width, height);
  if (bytes == 0 || !buffer.SecondArea() || bytes > buffer.SecondLength()) return nullptr;
  return buffer.SecondArea();
}

// The buffer's data area when a width x height picture fits in front of the picture record (whose
// first byte is the ready marker); null otherwise.
inline uint8_t *DataAreaFor(const CVideoBuffer &buffer, int width, int height) {
  const size_t bytes = PictureBytes(width, height);
  if (bytes == 0 || bytes > buffer.DataRoom()) return nullptr;
  return buffer.Data();
}

}  // namespace vexohw
