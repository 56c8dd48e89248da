// The per-channel preview renderer without surfaces: the picture is converted to 24-bit RGB in a
// buffer of its own and stretched (halftone: the backend's smooth scaling) into the window at
// (0, 0) with the size of the stored rectangle. Serves every channel when the host chooses it or
// the DirectDraw set-up failed, and draws only every second picture of a channel.
//
// Threads: only the preview thread touches a window state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "preview_window.h"
#include "vexohw.h"

namespace vexohw {

// The bitmap headers that describe the RGB buffer (kept with it as the picture's description).
struct GdiBitmapHeaders {
  uint16_t fileType = 0x4D42;  // "BM"
  uint32_t fileSize = 0;       // 54 + imageSize
  uint32_t pixelOffset = 54;
  uint32_t infoSize = 40;
  int32_t width = 0;           // the picture's width rounded up to a multiple of 4
  int32_t height = 0;          // minus the picture's height: rows top to bottom
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t imageSize = 0;      // 3 x height x rounded width
};

class GdiPreviewWindow {
 public:
  explicit GdiPreviewWindow(PreviewMemory memory = {}) : memory_(memory) {}
  ~GdiPreviewWindow() { Release(); }
  GdiPreviewWindow(const GdiPreviewWindow &) = delete;
  GdiPreviewWindow &operator=(const GdiPreviewWindow &) = delete;

  // The every-second-picture rule, applied to every picture of the channel before any other
  // check: true when this picture is not drawn.
  bool SkipThisPicture();
  // Draws a YUY2 picture of width x height (pictureSize bytes) into window within rect. A picture
  // whose RGB buffer cannot be had is not drawn (logged).
  void Draw(VexoWindowHandle window, const uint8_t *picture, size_t pictureSize, int width, int height,
            const VexoRect &rect);
  void Release();

  const GdiBitmapHeaders &Headers() const { return headers_; }
  int SkipCounter() const { return skipCounter_; }

 private:
  bool ResizeBuffer(int width, int height);

  PreviewMemory memory_;
  int width_ = 0;
  int height_ = 0;
  VexoWindowHandle window_ = nullptr;
  uint8_t *rgb_ = nullptr;  // width x height x 4 bytes, of which width x height x 3 are used
  GdiBitmapHeaders headers_;
  int skipCounter_ = 0;
};

}  // namespace vexohw
