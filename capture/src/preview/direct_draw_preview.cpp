#include "direct_draw_preview.h"

#include <algorithm>

#include "debug_log.h"

namespace vexohw {

DirectDrawPreview::DirectDrawPreview(plat::CriticalSection &lock, const std::atomic<int> &colourMode,
                                     PreviewMemory memory)
    : lock_(lock), colourMode_(colourMode), memory_(memory) {}

DirectDrawPreview::~DirectDrawPreview() { Release(); }

int DirectDrawPreview::SurfaceMode() {
  plat::CsLock hold(lock_);
  return surfaceMode_;
}

bool DirectDrawPreview::Initialised() {
  plat::CsLock hold(lock_);
  return initialised_;
}

int DirectDrawPreview::SetUp() {
  plat::CsLock hold(lock_);
  if (initialised_) {
    DebugLog("g_IniDirectDraw !=NULL \n");
    return 0;
  }
  // The drawing object of the default display and the screen itself cannot fail here: there is
  // always a display to draw on (the headless one when no screen is attached).
  object_ = true;
  primary_ = true;
  if (!surface_.Exists() && !CreateOffScreenSurface()) {
    DebugLog("InitOffScreenSurface  ==FAILD \n");
    ReleaseLocked();
    return 0;
  }
  initialised_ = true;
  return 1;
}

bool DirectDrawPreview::CreateOffScreenSurface() {
  if (!object_) {
    DebugLog("DDraw is NULLD \n");
    return false;
  }
  colourDepth_ = plat::CurrentDisplayFacts().colourDepth;
  const int mode = plat::CreateRendererSurface(
      surface_, kDirectDrawSurfaceWidth, kDirectDrawSurfaceHeight, colourMode_.load() == 0,
      [](const char *line) { DebugLog("%s", line); }, memory_.allocate, memory_.deallocate);
  if (mode == 0) return false;  // the colour depth is refused
  surfaceMode_ = mode;
  if (mode == kNoSurface) return false;
  pixelFormatFlag_ = 0;
  clipper_ = true;
  return true;
}

void DirectDrawPreview::Release() {
  plat::CsLock hold(lock_);
  if (initialised_) ReleaseLocked();
}

void DirectDrawPreview::ReleaseLocked() {
  surface_.Release();
  clipper_ = false;
  primary_ = false;
  object_ = false;
  initialised_ = false;
}

int DirectDrawPreview::Draw(const uint8_t *picture, size_t pictureSize, int width, int height,
                            VexoWindowHandle window, const VexoRect &rect) {
  plat::CsLock hold(lock_);
  if (!picture) return 1;
  plat::WindowRef found = DrawableWindow(window, pictureSize, rect);
  if (!found) return 1;

  // Copy: a picture larger than the surface is cut to it, never written past it.
  if (!surface_.Exists()) {
    // No surface to lock: set everything up afresh and drop this picture (the lock is recursive).
    ReleaseLocked();
    SetUp();
    return 0;
  }
  const int copyWidth = std::min(width, surface_.Width());
  const int copyHeight = std::min(height, surface_.Height());
  plat::FillSurface(surface_, picture, width, copyWidth, copyHeight);

  // Blit: one column on the left, three on the right and one row at top and bottom stay out.
  plat::VideoTarget *target = found.Video();
  const plat::Size client = target->ClientSize();
  const plat::Rect source{1, 1, std::min(width - 3, copyWidth), std::min(height - 1, copyHeight)};
  const plat::Rect whole{0, 0, client.width, client.height};
  plat::Picture shown = surface_.View();
  shown.width = copyWidth;
  shown.height = copyHeight;
  plat::PresentResult result;
  do {
    result = target->Present(shown, source, whole);
  } while (result == plat::PresentResult::kStillDrawing);
  // A lost surface is restored by making the next copy into it; this picture is skipped.
  return 1;
}

}  // namespace vexohw
