// How long each picture buffer of a device is: the room its role needs at the largest picture the
// device's board model can deliver, over both standards (the 576-line one is the larger), the
// capture modes the model allows, de-interlaced or not and scaled to full size or not. An area a
// role never touches is not allocated:
//
//   role          data area (record included)           second area
//   capture       the raw picture the reader writes      the converted picture
//   main copy     the picture record only (its marker)   the converted picture
//   sub copy      the converted picture                  none
//   QCIF copy     half width and half height of it        none
//
// A picture that would not fit a buffer of the largest size (kVideoBufferBytes) is refused by
// frame completion whatever the model, so it does not count towards any length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture_buffers.h"

namespace vexohw {

// Requested lengths of a picture buffer's two areas (each is given 255 bytes more); second 0:
// the buffer has no second area.
struct PictureBufferLengths {
  size_t data = 0;
  size_t second = 0;
  bool operator==(const PictureBufferLengths &) const = default;
};

PictureBufferLengths PictureBufferLengthsFor(BufferRole role, uint8_t boardModel);

}  // namespace vexohw
