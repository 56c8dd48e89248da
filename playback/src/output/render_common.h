// What the three renderers share: the library-wide display settings, the check before any
// drawing, and the window's client rectangle.
//
// Threads: the settings are atomics read by every player thread and written by the host's thread
// (_SetDisplayCard_Mode@4) or the DirectDraw set-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "platform/window_handles.h"

namespace vexoplay {

// Display card modes.
inline constexpr int kCardModeYuy2First = 0;  // YUY2 surfaces are tried first
inline constexpr int kCardModeRgbOnly = 2;    // RGB surfaces only

// The library's display settings: the display card mode and the GDI drawing flag.
struct DisplaySettings {
  std::atomic<int> cardMode{kCardModeYuy2First};
  std::atomic<int> gdiDrawing{0};
};

// The window of handle when a picture may be drawn into it: a picture with bytes and a registered,
// visible video target behind the handle. Empty otherwise (nothing is drawn: a window that is gone
// is like no window).
plat::WindowRef DrawableWindow(plat::WindowHandle handle, const uint8_t *picture, size_t size);

// The client rectangle of a video target, (0, 0) to its client size.
plat::Rect ClientRect(plat::VideoTarget &target);

// Presents until the target is no longer busy with the previous picture.
plat::PresentResult PresentWhileBusy(plat::VideoTarget &target, const plat::Picture &picture,
                                     const plat::Rect &source, const plat::Rect &destination);

// Whether size bytes hold a YUY2 picture of width x height (both above 0).
bool HoldsPicture(size_t size, int width, int height);

}  // namespace vexoplay
