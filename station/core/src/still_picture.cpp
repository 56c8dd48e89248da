/*
 * Holds one still picture and draws it into a window through an off-screen surface, with all state
 * in one process-wide StillState guarded by its lock. InitDirectDraw creates the surface in YUY2
 * when the display offers it, and otherwise in BGRX32. SetStillPicture copies a picture in the
 * surface's current format, and DrawPictureToWindow uploads it and presents it stretched over the
 * window's client area. InitDirectDraw should come first, because a picture stored in a format
 * other than the surface's is never copied into it.
 */
#include "station/core/still_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"

namespace station {

namespace {

constexpr int kBusyRetries = 10;
constexpr uint32_t kBusyPauseMs = 1;

struct StillState {
  plat::CriticalSection lock;  // the DirectDraw lock
  // A successful InitDirectDraw sets ready, primary and clipper together, and ReleaseLocked clears
  // them together.
  bool ready = false;
  bool primary = false;
  bool clipper = false;
  plat::Surface surface;
  // The picture, width × height pixels in format, packed without row padding. present says it is
  // valid.
  std::vector<uint8_t> picture;
  int width = 0;
  int height = 0;
  plat::PixelFormat format = plat::PixelFormat::kYuy2;
  bool present = false;
};

StillState &State() {
  static StillState *state = new StillState;  // used while the program exits: never destroyed
  return *state;
}

void ReleaseLocked(StillState &s) {
  s.surface.Release();
  s.clipper = false;
  s.primary = false;
  s.ready = false;
}

int UploadLocked(StillState &s) {
  uint8_t *pixels = s.surface.Lock();
  // A surface that cannot be locked is reported as lost.
  if (!pixels) return kStillSurfaceLost;
  // With no picture, or one kept in another format, the surface is left untouched and the result
  // still counts as drawn.
  if (!s.present || s.format != s.surface.Format()) return kStillDrawn;
  const size_t bpp = static_cast<size_t>(plat::BytesPerPixel(s.surface.Format()));
  const int rows = std::min(s.height, s.surface.Height());
  // Only the overlap is copied, so a picture larger than the surface loses its right columns and
  // bottom rows. Source rows lie width × bpp apart and surface rows lie Pitch apart.
  const size_t rowBytes = static_cast<size_t>(std::min(s.width, s.surface.Width())) * bpp;
  for (int row = 0; row < rows; ++row)
    std::memcpy(pixels + static_cast<size_t>(row) * static_cast<size_t>(s.surface.Pitch()),
                s.picture.data() + static_cast<size_t>(row) * static_cast<size_t>(s.width) * bpp, rowBytes);
  return kStillDrawn;
}

}  // namespace

int InitDirectDraw() {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  // A second call after success returns 0, the same value as a failure, and changes nothing.
  if (s.ready) return 0;
  s.primary = true;  // the screen is always there to draw on
  const plat::DisplayFacts display = plat::CurrentDisplayFacts();
  const int depth = display.colourDepth;
  // Only colour depths 16, 24 and 32 get a surface. YUY2 is tried first when the display offers
  // it, and BGRX32 is the fallback.
  const bool made =
      (depth == 16 || depth == 24 || depth == 32) &&
      ((display.yuy2Surfaces &&
        s.surface.Create(kStillSurfaceWidth, kStillSurfaceHeight, plat::PixelFormat::kYuy2)) ||
       s.surface.Create(kStillSurfaceWidth, kStillSurfaceHeight, plat::PixelFormat::kBgrx32));
  if (!made) {
    // On failure every flag is cleared, including primary set just above.
    ReleaseLocked(s);
    return 0;
  }
  s.clipper = true;
  s.ready = true;
  return 1;
}

int ReleaseDirectDraw() {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  if (s.ready) ReleaseLocked(s);
  return 1;
}

int UploadPictureToSurface() {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  return UploadLocked(s);
}

int DrawPictureToWindow(plat::WindowHandle window) {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  // Only a successful InitDirectDraw sets both flags.
  if (!s.primary || !s.clipper) return kStillNoObjects;
  if (s.present) {
    const int uploaded = UploadLocked(s);
    if (uploaded != kStillDrawn) return uploaded;
  }
  plat::WindowRef found = plat::FindWindow(window);
  plat::VideoTarget *target = found.Video();
  if (!target) return kStillNoWindow;
  if (!s.present) return kStillDrawn;  // nothing to blit
  const plat::Size client = target->ClientSize();
  plat::Picture shown = s.surface.View();
  shown.width = std::min(s.width, s.surface.Width());
  shown.height = std::min(s.height, s.surface.Height());
  const plat::Rect source{0, 0, shown.width, shown.height};
  // The source is stretched over the whole client area.
  const plat::Rect whole{0, 0, client.width, client.height};
  // With kBusyRetries at 10, Present runs at most 11 times, with 10 pauses of kBusyPauseMs between
  // the calls.
  for (int retry = 0;; ++retry) {
    switch (target->Present(shown, source, whole)) {
      case plat::PresentResult::kDone: return kStillDrawn;
      case plat::PresentResult::kSurfaceLost: return kStillSurfaceLost;  // restored by the next upload
      case plat::PresentResult::kStillDrawing:
        if (retry == kBusyRetries) return kStillGaveUpWhileBusy;
        plat::Sleep(kBusyPauseMs);
        break;
    }
  }
}

plat::PixelFormat StillSurfaceFormat() {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  // Without a surface YUY2 is reported, so pictures stored before InitDirectDraw succeeds are kept
  // in YUY2.
  return s.surface.Exists() ? s.surface.Format() : plat::PixelFormat::kYuy2;
}

bool SetStillPicture(const uint8_t *pixels, size_t bytes, int width, int height) {
  StillState &s = State();
  plat::CsLock hold(s.lock);
  // The old picture is dropped first, so a rejected call leaves no picture.
  s.present = false;
  s.picture.clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  const plat::PixelFormat format = StillSurfaceFormat();
  // Example: 640 × 480 at 4 bytes per pixel needs 1,228,800 bytes, and any bytes beyond that are
  // ignored.
  const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(plat::BytesPerPixel(format));
  if (bytes < needed) return false;
  s.format = format;
  s.picture.assign(pixels, pixels + needed);
  s.width = width;
  s.height = height;
  s.present = true;
  return true;
}

// A null picture fails the check after the old picture is dropped, which clears it.
void ClearStillPicture() { SetStillPicture(nullptr, 0, 0, 0); }

}  // namespace station
