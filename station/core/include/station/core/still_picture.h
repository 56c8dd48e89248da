// The still picture of the station's channel views: one off-screen surface of 1920 x 1080 into
// which the picture is uploaded and from which it is drawn, stretched, into a view's whole client
// area. The surface is YUY2 when the display offers it, else 32-bit RGB; the picture must be in
// the surface's format (StillSurfaceFormat).
//
// Threads: meant for the user-interface thread (window painting); every function takes the
// module's own lock, so other threads may call them too. Windows are reached through the platform's
// window handles (platform/window_handles.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "platform/window_handles.h"

namespace station {

inline constexpr int kStillSurfaceWidth = 1920;
inline constexpr int kStillSurfaceHeight = 1080;

// Results of DrawPictureToWindow and UploadPictureToSurface.
inline constexpr int kStillDrawn = 0;
inline constexpr int kStillGaveUpWhileBusy = 1;                              // the window stayed busy
inline constexpr int kStillNoObjects = -1;    // not set up
inline constexpr int kStillSurfaceLost = -2;   // the surface is gone: restored by the next set-up or upload
inline constexpr int kStillNoWindow = -3;      // the handle names no window

// Sets up the surface: 1 when ready, 0 when not (nothing is kept then). A second call while
// ready returns 0 and changes nothing. Fails on a screen of other than 16, 24 or 32 bits.
int InitDirectDraw();
// Releases everything; 1.
int ReleaseDirectDraw();
// Uploads the still picture when there is one and draws it into window's whole client area.
// kStillDrawn, kStillGaveUpWhileBusy after 10 retries 1 ms apart (plat::Sleep), or an error.
int DrawPictureToWindow(plat::WindowHandle window);
// Copies the still picture into the surface (cut to the surface). kStillDrawn or an error.
int UploadPictureToSurface();

// The format the still picture must have: the surface's (YUY2 when not set up).
plat::PixelFormat StillSurfaceFormat();
// The still picture to show: width x height pixels of StillSurfaceFormat, rows without padding,
// copied from pixels (bytes long). False, and no picture, when bytes is too short for that size.
// A picture whose format is no longer the surface's (the surface was made afresh since) is not
// uploaded.
bool SetStillPicture(const uint8_t *pixels, size_t bytes, int width, int height);
void ClearStillPicture();

}  // namespace station
