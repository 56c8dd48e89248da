// The library-wide surface renderer: one off-screen surface of 1920 x 1080 into which each
// picture is copied (YUY2 surface) or converted (32-bit RGB surface), then presented stretched over
// the whole client area of the player's window. Players whose device renderer failed draw here.
// Set up once when the library loads; when the set-up fails the library draws with GDI for the
// rest of its life.
//
// Threads: the players' threads and the host's thread (Refresh, set-up, release). DDrawLock
// serialises every use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_log.h"
#include "platform/sync.h"
#include "platform/video_target.h"
#include "render_common.h"

namespace vexoplay {

inline constexpr int kDDrawSurfaceWidth = 1920;
inline constexpr int kDDrawSurfaceHeight = 1080;

class DDrawRender {
 public:
  // Surface modes.
  static constexpr int kNoMode = 0, kYuy2Surface = 1, kRgbSurface = 2, kFailed = -1;

  // settings: the library's display settings (read for the card mode, written for GDI drawing);
  // log: the library's debug log. Both outlive the renderer.
  DDrawRender(DisplaySettings &settings, OutputLogSink log = {});
  ~DDrawRender();
  DDrawRender(const DDrawRender &) = delete;
  DDrawRender &operator=(const DDrawRender &) = delete;

  // Sets up the drawing objects and the off-screen surface; on failure releases what was made and
  // turns the library's GDI drawing on. 1 when set up, 0 otherwise.
  int SetUp();
  // Releases everything; nothing when not set up.
  void Release();
  // Draws a YUY2 picture of width x height (size bytes) into the whole client area of window,
  // leaving out one column on the left, three on the right and one row at top and bottom.
  // 1 when drawn or skipped (the surface lives in memory, so the copy cannot fail).
  int Draw(plat::WindowHandle window, const uint8_t *picture, size_t size, int width, int height);

  bool IsSetUp();
  int SurfaceMode();

 private:
  bool CreateOffScreenSurface(int width, int height);
  void ReleaseLocked();

  DisplaySettings &settings_;
  OutputLogSink log_;
  plat::CriticalSection lock_;  // DDrawLock
  bool setUp_ = false;
  bool object_ = false;   // the drawing object of the default display
  bool primary_ = false;  // the screen
  bool clipper_ = false;
  plat::Surface surface_;
  int surfaceMode_ = kNoMode;
  int colourDepth_ = 0;
};

}  // namespace vexoplay
