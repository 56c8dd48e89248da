#include "player.h"

#include "decode_callback.h"

namespace vexoplay {

CPlayer::CPlayer(int port) : audio_(kAudioBufferSize, 0), port_(port) {}

CPlayer::~CPlayer() { StopThread(); }

bool CPlayer::StartThread() {
  if (thread_.Joinable()) return false;
  stopEvent_.Reset();
  frameEvent_.Reset();
  return thread_.Start("vexoplay-" + std::to_string(port_), [this] { ThreadBody(); });
}

void CPlayer::StopThread() {
  if (thread_.Joinable() && !thread_.IsCurrent()) {
    stopEvent_.Set();
    thread_.Join();
  }
  stopEvent_.Reset();
  frameEvent_.Reset();
}

void CPlayer::SignalFrame() { frameEvent_.Set(); }

void CPlayer::ThreadBody() {
  for (;;) {
    // The stop event comes first, so a stop wins over a pending step.
    const int which = plat::WaitForAny({&stopEvent_, &frameEvent_});
    if (which == 0) return;
    if (which == 1) Step();
  }
}

void CPlayer::DeliverPicture(const uint8_t *picture, int width, int height) {
  DeliverDecodedPicture(port_, picture, width, height);
}

}  // namespace vexoplay
