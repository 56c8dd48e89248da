/*
 * Returns the registered, visible window of a channel's handle, or an empty reference.
 */
#include "preview_window.h"

namespace vexohw {

plat::WindowRef DrawableWindow(VexoWindowHandle handle, size_t pictureSize, const VexoRect &rect) {
  // The cheap checks run before the window lookup.
  if (!handle || pictureSize == 0 || rect.right - rect.left <= 1) return {};
  plat::WindowRef window = plat::FindWindow(handle);
  plat::VideoTarget *target = window.Video();
  if (!target || !target->IsVisible()) return {};
  return window;
}

}  // namespace vexohw
