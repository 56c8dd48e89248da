#include "d3d_preview.h"

namespace vexohw {

namespace {

bool SameRect(const VexoRect &a, const VexoRect &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

int D3DPreviewWindow::Draw(int colourMode, VexoWindowHandle window, const uint8_t *picture, size_t pictureSize,
                           int width, int height, const VexoRect &rect) {
  plat::WindowRef found = DrawableWindow(window, pictureSize, rect);
  if (!found || !picture) return 1;

  const bool changed = width != width_ || height != height_ || !SameRect(rect, stored_) || window != window_;
  width_ = width;
  height_ = height;
  stored_ = rect;
  window_ = window;
  if (changed) SetUp(colourMode);

  if (!surface_.Exists() || (mode_ != kYuy2Surface && mode_ != kArgbSurface)) {
    SetUp(colourMode);
    return 0;
  }
  // A YUY2 surface would hold the picture byte for byte: the target is given the picture itself
  // (valid for this call; the target converts or copies it before it returns), which saves a copy
  // of every picture. An ARGB surface takes the picture converted.
  plat::Picture shown{picture, plat::PixelFormat::kYuy2, width_, height_, width_ * 2};
  if (mode_ == kArgbSurface) {
    CopyIntoSurface(picture);
    shown = surface_.View();
  }
  if (device_) {
    // The back buffer is the window's client area; the surface goes onto the target rectangle.
    const plat::Rect whole{0, 0, width_, height_};
    const plat::Rect onto{target_.left, target_.top, target_.right, target_.bottom};
    found.Video()->Present(shown, whole, onto);
  }
  return 1;
}

uint32_t D3DPreviewWindow::SetUp(int colourMode) {
  mode_ = kYuy2Surface;
  if (colourMode == 0) {
    if (!CreateDevice()) {
      mode_ = kUnusable;
      return kD3dNotFound;
    }
    if (plat::CurrentDisplayFacts().yuy2Surfaces &&
        surface_.Create(width_, height_, plat::PixelFormat::kYuy2, memory_.allocate, memory_.deallocate))
      return 0;
  }
  // RGB surfaces wanted, or the YUY2 surface could not be made: a fresh device and an ARGB surface.
  if (!CreateDevice()) {
    mode_ = kUnusable;
    return kD3dNotFound;
  }
  mode_ = kArgbSurface;
  if (!surface_.Create(width_, height_, plat::PixelFormat::kBgrx32, memory_.allocate, memory_.deallocate)) {
    mode_ = kUnusable;
    return kD3dNotFound;
  }
  return 0;
}

bool D3DPreviewWindow::CreateDevice() {
  Release();
  object_ = true;
  target_ = stored_;
  if (target_.left < 0) target_.left = 0;
  spare_[0] = spare_[1] = 0;
  plat::WindowRef found = plat::FindWindow(window_);
  plat::VideoTarget *target = found.Video();
  // A device that cannot be made is tried once more before the channel gives up on it.
  device_ = target && (target->CreateDevice() || target->CreateDevice());
  return device_;
}

bool D3DPreviewWindow::CopyIntoSurface(const uint8_t *picture) {
  if (!surface_.Exists() || (mode_ != kYuy2Surface && mode_ != kArgbSurface)) return false;
  plat::FillSurface(surface_, picture, width_, width_, height_);
  return true;
}

void D3DPreviewWindow::Release() {
  object_ = false;
  device_ = false;
  surface_.Release();
}

}  // namespace vexohw
