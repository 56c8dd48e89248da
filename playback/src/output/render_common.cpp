/*
 * Gives all renderers one pre-draw gate and one present loop, so they reject and retry
 * identically.
 */
#include "render_common.h"

namespace vexoplay {

plat::WindowRef DrawableWindow(plat::WindowHandle handle, const uint8_t *picture, size_t size) {
  if (!picture || !handle || size == 0) return {};
  plat::WindowRef window = plat::FindWindow(handle);
  plat::VideoTarget *target = window.Video();
  if (!target || !target->IsVisible()) return {};
  return window;
}

plat::Rect ClientRect(plat::VideoTarget &target) {
  const plat::Size client = target.ClientSize();
  return plat::Rect{0, 0, client.width, client.height};
}

plat::PresentResult PresentWhileBusy(plat::VideoTarget &target, const plat::Picture &picture,
                                     const plat::Rect &source, const plat::Rect &destination) {
  plat::PresentResult result;
  // Retries with no bound or pause until Present reports anything but kStillDrawing.
  do {
    result = target.Present(picture, source, destination);
  } while (result == plat::PresentResult::kStillDrawing);
  return result;
}

bool HoldsPicture(size_t size, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // No product is formed, so nothing overflows: size 6144 and width 64 give 6144/2/64 = 48, so
  // heights up to 48 fit.
  return size / 2 / static_cast<size_t>(width) >= static_cast<size_t>(height);
}

}  // namespace vexoplay
