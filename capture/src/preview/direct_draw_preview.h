// The library-wide surface renderer of the preview: one off-screen surface of 1280 x 720 into
// which each picture is copied (YUY2 surface) or converted (32-bit RGB surface), then presented
// stretched over the whole client area of the channel's window. InitDSPs sets it up first; when
// that fails every channel is previewed through GDI. Its set-up also fixes the pixel-format flag
// that both raw-picture callbacks pass.
//
// Threads: set-up and release on the host's thread (InitDSPs, DeInitDSPs) and on the preview
// thread (after a failed copy); drawing on the preview thread. All of them run under the library's
// surface lock (the DirectDraw lock), which UpdateVideoPreview takes too. The pixel-format flag is
// read on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sync.h"
#include "platform/video_target.h"
#include "preview_window.h"
#include "vexohw.h"

namespace vexohw {

inline constexpr int kDirectDrawSurfaceWidth = 1280;
inline constexpr int kDirectDrawSurfaceHeight = 720;

class DirectDrawPreview {
 public:
  // Surface modes.
  static constexpr int kNotSetUp = 0, kYuy2Surface = 1, kRgbSurface = 2, kNoSurface = -1;

  // lock: the library's DirectDraw lock. colourMode: the surface colour mode (0: YUY2 surfaces,
  // else 32-bit RGB), read at each set-up.
  DirectDrawPreview(plat::CriticalSection &lock, const std::atomic<int> &colourMode, PreviewMemory memory = {});
  ~DirectDrawPreview();
  DirectDrawPreview(const DirectDrawPreview &) = delete;
  DirectDrawPreview &operator=(const DirectDrawPreview &) = delete;

  // 1 when set up, 0 on failure (nothing is left then, and the reason is in the debug log).
  int SetUp();
  void Release();
  // Draws a YUY2 picture of width x height (pictureSize bytes at picture) into the whole client
  // area of window; rect only decides whether to draw. 1 when drawn or skipped, 0 when the copy
  // failed (the objects are then set up again and the picture is not shown).
  int Draw(const uint8_t *picture, size_t pictureSize, int width, int height, VexoWindowHandle window,
           const VexoRect &rect);

  // 1 until the off-screen surface was first created, 0 from then on. Any thread.
  int PixelFormatFlag() const { return pixelFormatFlag_.load(); }
  int SurfaceMode();
  bool Initialised();

 private:
  bool CreateOffScreenSurface();
  void ReleaseLocked();

  plat::CriticalSection &lock_;
  const std::atomic<int> &colourMode_;
  PreviewMemory memory_;
  bool initialised_ = false;
  bool object_ = false;   // the drawing object of the default display
  bool primary_ = false;  // the screen
  bool clipper_ = false;
  plat::Surface surface_;
  int surfaceMode_ = kNotSetUp;
  int colourDepth_ = 0;
  std::atomic<int> pixelFormatFlag_{1};
};

}  // namespace vexohw
