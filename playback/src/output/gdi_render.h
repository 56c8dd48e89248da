// The per-player renderer without surfaces: the picture is converted to 24-bit RGB in a buffer of
// its own and stretched (halftone: the backend's smooth scaling) from the whole picture onto the
// whole client area. Serves every player while the library's GDI drawing flag is set.
//
// Threads: belongs to one player; used on its player thread and, by Refresh, on the host's thread
// (the player's lock serialises them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "render_common.h"

namespace vexoplay {

// The bitmap header that describes the RGB buffer.
struct GdiBitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;   // the picture's width rounded up to a multiple of 4
  int32_t height = 0;  // minus the picture's height: rows top to bottom
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;  // BI_RGB
  uint32_t sizeImage = 0;    // rounded width x height x 3
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

class CGdiRender {
 public:
  CGdiRender() = default;
  ~CGdiRender() { FreeBuffer(); }
  CGdiRender(const CGdiRender &) = delete;
  CGdiRender &operator=(const CGdiRender &) = delete;

  // Draws a YUY2 picture of width x height (size bytes) onto client, the window's client
  // rectangle. Always 1.
  int Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height,
           const plat::Rect &client);

  const GdiBitmapInfoHeader &Header() const { return header_; }

 private:
  bool ResizeBuffer(int width, int height);
  void FreeBuffer();

  plat::WindowHandle window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  uint8_t *rgb_ = nullptr;
  GdiBitmapInfoHeader header_;
};

}  // namespace vexoplay
