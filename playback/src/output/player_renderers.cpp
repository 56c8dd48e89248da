/*
 * Picks one renderer per picture from the shared display settings and the device renderer's state,
 * and maps the host's card-mode values onto those settings.
 */
#include "player_renderers.h"

namespace vexoplay {

namespace {

// The client rectangle of window; empty when it names no video target.
plat::Rect ClientRectOf(plat::WindowHandle window) {
  plat::WindowRef found = plat::FindWindow(window);
  plat::VideoTarget *target = found.Video();
  return target ? ClientRect(*target) : plat::Rect{};
}

}  // namespace

int PlayerRenderers::Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height) {
  // The flag is read on every picture, so a mode change applies from the next Draw.
  if (settings_.gdiDrawing.load()) return gdi_.Draw(window, picture, size, width, height, ClientRectOf(window));
  if (d3d_.State() == CD3D9Render::kFailed) return ddraw_.Draw(window, picture, size, width, height);
  return d3d_.Draw(window, picture, size, width, height, ClientRectOf(window));
}

void SetDisplayCardMode(DisplaySettings &settings, int mode) {
  if (mode == kCardModeYuy2First) {
    settings.cardMode = kCardModeYuy2First;
    settings.gdiDrawing = 0;
  } else if (mode == kCardModeRgbOnly) {
    settings.cardMode = kCardModeRgbOnly;
  } else {
    // Mode 1, for example, lands here: GDI drawing turns on and the card mode is kept.
    settings.gdiDrawing = 1;
  }
}

}  // namespace vexoplay
