#include "ddraw_render.h"

#include <algorithm>

namespace vexoplay {

DDrawRender::DDrawRender(DisplaySettings &settings, OutputLogSink log) : settings_(settings), log_(std::move(log)) {}

DDrawRender::~DDrawRender() { Release(); }

bool DDrawRender::IsSetUp() {
  plat::CsLock hold(lock_);
  return setUp_;
}

int DDrawRender::SurfaceMode() {
  plat::CsLock hold(lock_);
  return surfaceMode_;
}

int DDrawRender::SetUp() {
  plat::CsLock hold(lock_);
  // The drawing object of the default display and the screen itself cannot fail here: there is
  // always a display to draw on (the headless one when no screen is attached).
  object_ = true;
  primary_ = true;
  if (!CreateOffScreenSurface(kDDrawSurfaceWidth, kDDrawSurfaceHeight)) {
    OutputLog(log_, "InitOffScreenSurface  ==FAILD \n");
    ReleaseLocked();
    settings_.gdiDrawing = 1;
    return 0;
  }
  setUp_ = true;
  return 1;
}

bool DDrawRender::CreateOffScreenSurface(int width, int height) {
  if (!object_) {
    OutputLog(log_, "DDraw is NULLD \n");
    return false;
  }
  colourDepth_ = plat::CurrentDisplayFacts().colourDepth;
  const int mode = plat::CreateRendererSurface(surface_, width, height, settings_.cardMode.load() == kCardModeYuy2First,
                                               [this](const char *line) { OutputLog(log_, "%s", line); });
  if (mode == 0) return false;  // the colour depth is refused
  surfaceMode_ = mode;
  if (mode == kFailed) return false;
  clipper_ = true;
  return true;
}

void DDrawRender::Release() {
  plat::CsLock hold(lock_);
  if (setUp_) ReleaseLocked();
}

void DDrawRender::ReleaseLocked() {
  surface_.Release();
  clipper_ = false;
  primary_ = false;
  object_ = false;
  setUp_ = false;
}

int DDrawRender::Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height) {
  plat::CsLock hold(lock_);
  plat::WindowRef found = DrawableWindow(window, picture, size);
  if (!found || !HoldsPicture(size, width, height)) return 1;
  // After a failed set-up (the host may have turned GDI drawing off again) there is nothing to
  // draw with.
  if (!setUp_ || !surface_.Exists()) return 1;

  // Copy: a picture larger than the surface is cut to it, never written past it.
  const int copyWidth = std::min(width, surface_.Width());
  const int copyHeight = std::min(height, surface_.Height());
  // A memory surface always locks: the copy cannot fail here.
  plat::FillSurface(surface_, picture, width, copyWidth, copyHeight);

  plat::VideoTarget &target = *found.Video();
  const plat::Rect destination = ClientRect(target);
  const plat::Rect source{1, 1, std::min(width - 3, copyWidth), std::min(height - 1, copyHeight)};
  if (destination.Empty() || source.Empty()) return 1;  // nothing to show it on, or nothing to show
  plat::Picture shown = surface_.View();
  shown.width = copyWidth;
  shown.height = copyHeight;
  // A lost surface is restored by the next copy into it; this picture is skipped.
  PresentWhileBusy(target, shown, source, destination);
  return 1;
}

}  // namespace vexoplay
