// The renderers of one player and the rule that picks one for each picture: GDI while the
// library's GDI drawing flag is set; otherwise the player's device renderer, or the library's
// DirectDraw renderer once the device renderer has failed.
//
// Threads: belongs to one player; Draw runs on its player thread (Step) and on the host's thread
// (Refresh), serialised by the player's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d9_render.h"
#include "ddraw_render.h"
#include "gdi_render.h"
#include "render_common.h"

namespace vexoplay {

class PlayerRenderers {
 public:
  // settings and ddraw are the library's; both outlive the player.
  PlayerRenderers(DisplaySettings &settings, DDrawRender &ddraw) : settings_(settings), ddraw_(ddraw), d3d_(settings) {}
  ~PlayerRenderers() { d3d_.Release(); }
  PlayerRenderers(const PlayerRenderers &) = delete;
  PlayerRenderers &operator=(const PlayerRenderers &) = delete;

  // Draws a YUY2 picture of width x height (size bytes) into window with the renderer the rule
  // picks; that renderer's result (1 drawn or skipped, 0 failed).
  int Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height);

  CD3D9Render &D3D9() { return d3d_; }
  CGdiRender &Gdi() { return gdi_; }

 private:
  DisplaySettings &settings_;
  DDrawRender &ddraw_;
  CD3D9Render d3d_;
  CGdiRender gdi_;
};

// _SetDisplayCard_Mode@4: 0 sets the card mode to 0 and turns GDI drawing off; 2 sets the card
// mode to 2 (RGB surfaces only); any other value turns GDI drawing on.
void SetDisplayCardMode(DisplaySettings &settings, int mode);

}  // namespace vexoplay
