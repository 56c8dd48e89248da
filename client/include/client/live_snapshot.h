// Snapshots of the live windows: the next picture the playback library decodes on a window's
// port, kept for the main window. The window asks for a picture of a port; the library's decode
// callback (set for every live port by OpenLiveStreamPort) copies the next decoded picture of
// that port and posts a message to the window, which then takes the picture.
//
// Threads: Request, Cancel and Take on the user-interface thread; GrabDecodedPicture on the
// port's player thread inside the library's decode-callback lock. One lock of its own guards the
// requests and the pictures. The picture handed to the callback is the library's and valid only
// during the call: it is copied.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_handles.h"
#include "vexoplayer.h"

namespace client {

// The ports whose pictures can be grabbed: the client's 36 windows.
inline constexpr int kSnapshotPortCount = 36;

// A grabbed YUY2 picture (Y0 U Y1 V per pair of pixels, top row first).
struct GrabbedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> yuy2;  // width x height x 2 bytes
};

// Asks for the next picture decoded on port; when it has been copied, message (wParam the port,
// lParam 0) is posted to notify. A request replaces an earlier one of the same port. False for a
// port outside 0..35.
bool RequestLiveSnapshot(int port, plat::WindowHandle notify, uint32_t message);
// Forgets the port's request and any picture grabbed for it and not taken.
void CancelLiveSnapshot(int port);
// True while a request of port waits for its picture.
bool LiveSnapshotPending(int port);
// Moves the picture grabbed for port into picture; false when there is none.
bool TakeLiveSnapshot(int port, GrabbedPicture &picture);

// The decode callback's work for one picture: a picture of a port with a request is copied
// (when its size holds width x height x 2 bytes), the request ends and the message is posted.
void GrabDecodedPicture(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info);

}  // namespace client
