#include "gdi_render.h"

#include <algorithm>

#include "platform/aligned.h"

namespace vexoplay {

bool CGdiRender::ResizeBuffer(int width, int height) {
  FreeBuffer();
  const size_t rounded = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t rows = static_cast<size_t>(height);
  // width x height x 4 bytes, but never less than the rows of the bitmap (rounded width x 3 bytes
  // each): for pictures narrower than 9 pixels the rounded rows are the longer.
  const size_t bytes = std::max(static_cast<size_t>(width) * rows * 4, rounded * 3 * rows);
  rgb_ = static_cast<uint8_t *>(plat::AlignedAlloc(bytes));
  if (!rgb_) return false;
  width_ = width;
  height_ = height;
  header_ = GdiBitmapInfoHeader{};
  header_.width = static_cast<int32_t>(rounded);
  header_.height = -height;
  header_.sizeImage = static_cast<uint32_t>(rounded * 3 * rows);
  return true;
}

void CGdiRender::FreeBuffer() {
  plat::AlignedFree(rgb_);
  rgb_ = nullptr;
  width_ = height_ = 0;
}

int CGdiRender::Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height,
                     const plat::Rect &client) {
  plat::WindowRef found = DrawableWindow(window, picture, size);
  if (!found || !HoldsPicture(size, width, height) || client.Width() <= 1) return 1;
  window_ = window;
  if ((width != width_ || height != height_ || !rgb_) && !ResizeBuffer(width, height)) return 1;

  const int rowBytes = header_.width * 3;
  plat::ConvertYuy2(picture, width * 2, width, height, rgb_, rowBytes, plat::PixelFormat::kBgr24);
  const plat::Picture converted{rgb_, plat::PixelFormat::kBgr24, width, height, rowBytes};
  PresentWhileBusy(*found.Video(), converted, plat::Rect{0, 0, width, height}, client);
  return 1;
}

}  // namespace vexoplay
