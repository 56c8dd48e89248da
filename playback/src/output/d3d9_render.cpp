#include "d3d9_render.h"

#include <algorithm>

namespace vexoplay {

int CD3D9Render::Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height,
                      const plat::Rect &client) {
  plat::WindowRef found = DrawableWindow(window, picture, size);
  if (!found || !HoldsPicture(size, width, height)) return 1;
  // A window without a client area (minimised to nothing) has nowhere to draw; its device is left
  // as it is rather than made for an empty back buffer.
  if (client.Empty()) return 1;

  if (state_ == kNew || width != width_ || height != height_ || !(client == client_) || window != window_) {
    width_ = width;
    height_ = height;
    client_ = client;
    window_ = window;
    CreateDeviceAndSurface();
  }
  if (!CopyIntoSurface(picture)) {
    state_ = kFailed;  // the player draws through DirectDraw from its next picture
    return 0;
  }
  // The back buffer is cleared to black, then the surface is stretched onto the destination.
  const plat::Rect whole{0, 0, width_, height_};
  if (PresentWhileBusy(*found.Video(), surface_.View(), whole, destination_) == plat::PresentResult::kSurfaceLost)
    state_ = kFailed;
  return 1;
}

void CD3D9Render::CreateDeviceAndSurface() {
  state_ = kYuy2Surface;
  if (settings_.cardMode.load() == kCardModeYuy2First) {
    if (!CreateDevice()) {
      state_ = kFailed;
      return;
    }
    if (plat::CurrentDisplayFacts().yuy2Surfaces && surface_.Create(width_, height_, plat::PixelFormat::kYuy2)) return;
  }
  // RGB surfaces wanted, or the YUY2 surface could not be made: a fresh device and an ARGB surface.
  if (!CreateDevice()) {
    state_ = kFailed;
    return;
  }
  state_ = kArgbSurface;
  if (!surface_.Create(width_, height_, plat::PixelFormat::kBgrx32)) state_ = kFailed;
}

bool CD3D9Render::CreateDevice() {
  Release();
  object_ = true;
  destination_ = client_;
  destination_.left = std::max(destination_.left, 0);
  plat::WindowRef found = plat::FindWindow(window_);
  plat::VideoTarget *target = found.Video();
  // A device that cannot be made is tried once more before the player gives up on it.
  device_ = target && (target->CreateDevice() || target->CreateDevice());
  if (device_) ++deviceCreations_;
  return device_;
}

bool CD3D9Render::CopyIntoSurface(const uint8_t *picture) {
  if (!device_ || !surface_.Exists() || (state_ != kYuy2Surface && state_ != kArgbSurface)) return false;
  plat::FillSurface(surface_, picture, width_, width_, height_);
  return true;
}

void CD3D9Render::Release() {
  object_ = false;
  device_ = false;
  surface_.Release();
}

}  // namespace vexoplay
