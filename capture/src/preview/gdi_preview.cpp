/*
 * Draws a channel's YUY2 pictures into its preview window through a BGR buffer that the window
 * state owns. Draw checks the window and rebuilds the buffer only when the picture size changes or
 * no buffer is held. It then converts into the buffer and presents it stretched to the stored
 * rectangle's size. Release frees the buffer and resets the size and headers. SkipThisPicture is
 * separate from Draw, so the caller applies the skip rule first.
 */
#include "gdi_preview.h"

#include "debug_log.h"
#include "platform/aligned.h"

namespace vexohw {

bool GdiPreviewWindow::SkipThisPicture() {
  // Alternates between false and true. From 0 it returns false and counts to 1, then returns true
  // and resets to 0, so the second, fourth and later even pictures are skipped.
  if (skipCounter_ == 1) {
    skipCounter_ = 0;
    return true;
  }
  ++skipCounter_;
  return false;
}

bool GdiPreviewWindow::ResizeBuffer(int width, int height) {
  // Frees the old buffer before allocating the new one, so the two are never held at the same
  // time.
  Release();
  // The buffer takes 4 bytes per pixel although conversion writes 3. For example, 352x288
  // allocates 405504 bytes, of which 304128 are filled.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  rgb_ = static_cast<uint8_t *>(memory_.allocate ? memory_.allocate(bytes) : plat::AlignedAlloc(bytes));
  if (!rgb_) {
    // Left without size, so that the next picture asks for the buffer again.
    DebugLog("GDI preview: no memory for a %dx%d picture, not drawn\n", width, height);
    return false;
  }
  width_ = width;
  height_ = height;
  // Rounds the width up to a multiple of 4, so 350 becomes 352 and imageSize is 3 x height x 352.
  const int rounded = (width + 3) / 4 * 4;
  headers_.width = rounded;
  headers_.height = -height;
  headers_.imageSize = static_cast<uint32_t>(3 * height * rounded);
  headers_.fileSize = headers_.pixelOffset + headers_.imageSize;
  return true;
}

void GdiPreviewWindow::Draw(VexoWindowHandle window, const uint8_t *picture, size_t pictureSize, int width,
                            int height, const VexoRect &rect) {
  plat::WindowRef found = DrawableWindow(window, pictureSize, rect);
  if (!found || !picture || width <= 0 || height <= 0) return;
  // A size change or a buffer lost to an earlier failed allocation rebuilds the buffer; when that
  // fails too, the picture is dropped.
  if ((width != width_ || height != height_ || !rgb_) && !ResizeBuffer(width, height)) return;
  window_ = window;
  // Rows of exactly 3 x width bytes: the presented picture says so, whatever the header's
  // rounded width.
  const int pitch = width * 3;
  // YUY2 source rows take 2 bytes per pixel, so width x 2 is the input pitch.
  plat::ConvertYuy2(picture, width * 2, width, height, rgb_, pitch, plat::PixelFormat::kBgr24);
  const plat::Picture converted{rgb_, plat::PixelFormat::kBgr24, width, height, pitch};
  // The whole picture goes to a destination at (0, 0) with the rectangle's size, not at the
  // rectangle's own position.
  found.Video()->Present(converted, plat::Rect{0, 0, width, height},
                         plat::Rect{0, 0, rect.right - rect.left, rect.bottom - rect.top});
}

void GdiPreviewWindow::Release() {
  if (rgb_) {
    if (memory_.deallocate)
      memory_.deallocate(rgb_);
    else
      plat::AlignedFree(rgb_);
  }
  rgb_ = nullptr;
  width_ = height_ = 0;
  // Restores the header defaults, including the 54-byte pixel offset that ResizeBuffer adds to
  // imageSize.
  headers_ = GdiBitmapHeaders{};
}

}  // namespace vexohw
