// The library-wide registrations a host makes (decode callback and its user value, display and
// file-reference callbacks) and the hand-over of decoded pictures to the decode callback.
//
// Threads: registrations come from any host thread; a picture is handed over on a player thread
// under DecodeCallbackLock, so the callbacks of all ports are serialised and a callback replaced
// meanwhile is never called after Play_SetDecCallBack has returned.
#pragma once

#include <cstdint>

#include "vexoplayer.h"

namespace vexoplay {

void SetDecodeCallback(PlayDecodeCallback callback);
void SetDisplayCallback(PlayDisplayCallback callback);
void SetFileRefCallback(PlayFileRefCallback callback, intptr_t user);
bool HasFileRefCallback();

// Calls the decode callback, when one is set, with (port, picture, width x height x 2, info with
// width, height and the YUY2 format, user value, 0). The picture stays the caller's.
void DeliverDecodedPicture(int port, const uint8_t *picture, int width, int height);

}  // namespace vexoplay
