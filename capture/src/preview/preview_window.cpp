#include "preview_window.h"

#include <cstring>

namespace vexohw {

plat::WindowRef DrawableWindow(VexoWindowHandle handle, size_t pictureSize, const VexoRect &rect) {
  if (!handle || pictureSize == 0 || rect.right - rect.left <= 1) return {};
  plat::WindowRef window = plat::FindWindow(handle);
  plat::VideoTarget *target = window.Video();
  if (!target || !target->IsVisible()) return {};
  return window;
}

void FillSurface(plat::Surface &surface, const uint8_t *picture, int pictureWidth, int width, int height) {
  uint8_t *pixels = surface.Lock();
  if (!pixels || !picture || width <= 0 || height <= 0) return;
  const int sourcePitch = pictureWidth * 2;
  if (surface.Format() == plat::PixelFormat::kYuy2) {
    const auto rowBytes = static_cast<size_t>(width) * 2;
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels + static_cast<ptrdiff_t>(row) * surface.Pitch(),
                  picture + static_cast<ptrdiff_t>(row) * sourcePitch, rowBytes);
  } else {
    plat::ConvertYuy2(picture, sourcePitch, width, height, pixels, surface.Pitch(), surface.Format());
  }
}

}  // namespace vexohw
