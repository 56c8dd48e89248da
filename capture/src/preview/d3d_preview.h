// The per-channel device renderer of the preview, tried first for every channel: each channel
// gets its own drawing device bound to its window and an off-screen surface of the picture's
// size (YUY2, or 32-bit ARGB when YUY2 surfaces are not wanted or cannot be made); the surface is
// stretched onto the target rectangle of the window. A channel whose device cannot be made moves
// to the DirectDraw renderer for the rest of the preview thread's life (surface mode -1).
//
// Threads: only the preview thread touches a window state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "preview_window.h"
#include "vexohw.h"

namespace vexohw {

// The result of a set-up whose drawing object or device could not be made.
inline constexpr uint32_t kD3dNotFound = 0x88760866u;

class D3DPreviewWindow {
 public:
  // Surface modes.
  static constexpr int kNotSetUp = 0, kYuy2Surface = 1, kArgbSurface = 2, kUnusable = -1;

  explicit D3DPreviewWindow(PreviewMemory memory = {}) : memory_(memory) {}
  D3DPreviewWindow(const D3DPreviewWindow &) = delete;
  D3DPreviewWindow &operator=(const D3DPreviewWindow &) = delete;

  // Draws a YUY2 picture of width x height (pictureSize bytes) into window within rect (the stored
  // rectangle of the channel). colourMode: the library's surface colour mode. 1 when drawn or
  // skipped, 0 when the picture could not be copied (the state is set up again).
  int Draw(int colourMode, VexoWindowHandle window, const uint8_t *picture, size_t pictureSize, int width, int height,
           const VexoRect &rect);
  // Releases the drawing object, the device and the surface, in that order.
  void Release();

  int SurfaceMode() const { return mode_; }
  const VexoRect &TargetRect() const { return target_; }
  plat::PixelFormat SurfaceFormat() const { return surface_.Format(); }

 private:
  // 0 when set up; the failing step's result otherwise (the mode is then -1).
  uint32_t SetUp(int colourMode);
  bool CreateDevice();
  bool CopyIntoSurface(const uint8_t *picture);

  PreviewMemory memory_;
  bool object_ = false;
  bool device_ = false;
  plat::Surface surface_;
  int width_ = 0;
  int height_ = 0;
  int mode_ = kNotSetUp;
  VexoRect stored_{0, 0, 0, 0};
  VexoRect target_{0, 0, 0, 0};
  VexoWindowHandle window_ = nullptr;
  int spare_[2] = {0, 0};
};

}  // namespace vexohw
