// The per-player device renderer, the normal path: a drawing device bound to the player's window
// and an off-screen surface of the picture's size (YUY2, or 32-bit ARGB when the display card mode
// asks for RGB surfaces or YUY2 ones cannot be made), stretched onto the window's client area.
// Device and surface are made at the first picture and made again whenever the picture's size, the
// window or its client rectangle change. Once anything fails the state stays -1 and the player
// draws through the library's DDrawRender from its next picture.
//
// Threads: belongs to one player; used on its player thread and, by Refresh, on the host's thread
// (the player's lock serialises them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "render_common.h"

namespace vexoplay {

class CD3D9Render {
 public:
  // States.
  static constexpr int kNew = 0, kYuy2Surface = 1, kArgbSurface = 2, kFailed = -1;

  // settings: the library's display settings (the card mode is read at each device creation).
  explicit CD3D9Render(const DisplaySettings &settings) : settings_(settings) {}
  CD3D9Render(const CD3D9Render &) = delete;
  CD3D9Render &operator=(const CD3D9Render &) = delete;

  // Draws a YUY2 picture of width x height (size bytes) stretched onto client (the window's client
  // rectangle). 1 when drawn or skipped, 0 when the picture could not be copied into the surface
  // (the state is then -1).
  int Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height,
           const plat::Rect &client);
  // Releases surface, device and drawing object (the player's destruction).
  void Release();

  int State() const { return state_; }
  const plat::Rect &Destination() const { return destination_; }
  int DeviceCreations() const { return deviceCreations_; }

 private:
  void CreateDeviceAndSurface();
  bool CreateDevice();
  bool CopyIntoSurface(const uint8_t *picture);

  const DisplaySettings &settings_;
  bool object_ = false;
  bool device_ = false;
  plat::Surface surface_;
  int width_ = 0;
  int height_ = 0;
  int state_ = kNew;
  plat::Rect client_;
  plat::Rect destination_;
  plat::WindowHandle window_ = nullptr;
  int deviceCreations_ = 0;  // successful device creations (tests read how often it was re-made)
};

}  // namespace vexoplay
