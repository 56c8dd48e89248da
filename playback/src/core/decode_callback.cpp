/*
 * Keeps the host's process-wide registrations in one function-local static struct and hands
 * decoded pictures to the decode callback. The decode callback and its user value are written and
 * read only under one critical section, so a delivery sees a matching pair. The display and
 * file-reference callbacks are atomics read without that lock.
 */
#include "decode_callback.h"

#include <atomic>
#include <mutex>

#include "platform/sync.h"

namespace vexoplay {

namespace {

struct Registrations {
  plat::CriticalSection decodeCallbackLock;
  PlayDecodeCallback decode = nullptr;
  intptr_t user = 0;
  std::atomic<PlayDisplayCallback> display{nullptr};
  std::atomic<PlayFileRefCallback> fileRef{nullptr};
};

Registrations &Reg() {
  static Registrations registrations;
  return registrations;
}

}  // namespace

void SetDecodeCallback(PlayDecodeCallback callback) {
  plat::CsLock hold(Reg().decodeCallbackLock);
  Reg().decode = callback;
}

void SetDisplayCallback(PlayDisplayCallback callback) { Reg().display.store(callback); }

void SetFileRefCallback(PlayFileRefCallback callback, intptr_t user) {
  Reg().fileRef.store(callback);
  plat::CsLock hold(Reg().decodeCallbackLock);
  Reg().user = user;
}

bool HasFileRefCallback() { return Reg().fileRef.load() != nullptr; }

void DeliverDecodedPicture(int port, const uint8_t *picture, int width, int height) {
  plat::CsLock hold(Reg().decodeCallbackLock);
  if (!Reg().decode) return;
  PlayDecodedFrameInfo info{};
  info.width = width;
  info.height = height;
  info.pixelFormat = PLAY_PIXEL_YUY2;
  // Size counts two bytes per pixel as YUY2 packs them: 640 x 480 gives 614400 bytes.
  Reg().decode(port, picture, width * height * 2, &info, Reg().user, 0);
}

}  // namespace vexoplay
