/*
 * Runs the player thread, which waits on the stop and frame events and takes one step per frame
 * event, and passes output on: each picture goes first to the decode callback and then to the
 * renderers, and sound goes out only for the library's sound port.
 */
#include "player.h"

#include "decode_callback.h"
#include "ports.h"

namespace vexoplay {

CPlayer::CPlayer(int port) : audio_(kAudioBufferSize, 0), port_(port), renderers_(Display(), DDraw()) {}

CPlayer::~CPlayer() { StopThread(); }

bool CPlayer::StartThread() {
  // A second start while a thread lives fails, so two threads never step one player.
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
  // Cleared whether or not a thread was joined, so no stale step stays pending and FramePending
  // reads false.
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

int CPlayer::DeliverPicture(const uint8_t *picture, int width, int height) {
  DeliverDecodedPicture(port_, picture, width, height);
  return DrawPicture(picture, width, height);
}

int CPlayer::DrawPicture(const uint8_t *picture, int width, int height) {
  if (!picture || width <= 0 || height <= 0) return 1;
  // YUY2 takes two bytes per pixel, so 640 x 480 gives 614400 bytes.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
  return renderers_.Draw(window_, picture, size, width, height);
}

int CPlayer::DeliverSound(const uint8_t *data, size_t length, int channels, int samplesPerSecond, int bits) {
  // Every other port stays silent; Play_StopSound leaves no sound port at all.
  if (SoundPort().load() != port_) return 0;
  SoundOutput &sound = Sound();
  sound.SetFormat(channels, samplesPerSecond, bits);
  return sound.WriteBlock(data, length);
}

}  // namespace vexoplay
