// The port table: 128 ports, each with its PlayPort record and its player slot, and the
// library-wide objects (sound port, display settings, surface renderer, audio output). The
// library's set-up and shutdown live here too.
//
// Threads and ownership: a slot owns its player. Open, close, stop, pause, the stream open and
// close and the port timer's tick take the port lock. The other exports take the port's player
// with Hold, a counted reference taken under the slot's own short lock, so a player closed on
// another thread meanwhile is closed (its thread ended) but not freed under their feet. A player
// is always closed under the port lock before its slot lets it go.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ddraw_render.h"
#include "platform/sync.h"
#include "platform/window_handles.h"
#include "player.h"
#include "render_common.h"
#include "sound_output.h"

namespace vexoplay {

inline constexpr int kPortCount = 128;
inline constexpr int kMeasuringPort = 129;  // the temporary player that never enters the table

struct PlayPort {
  plat::CriticalSection lock;  // the port lock
  std::atomic<int> pauseAfterFrame{0};
  std::atomic<int> stepBackActive{0};
  std::atomic<uint32_t> stepBackTarget{0};
  std::atomic<int> seekActive{0};
  std::atomic<uint32_t> seekTarget{0};
  std::atomic<plat::WindowHandle> endWindow{nullptr};
  std::atomic<uint32_t> endMessage{0};
  std::atomic<int> openMode{1};  // PLAY_STREAM_NONE

  // The player slot.
  std::shared_ptr<CPlayer> Hold();
  // Puts player in the slot (the port lock held) and returns the one it held.
  std::shared_ptr<CPlayer> Swap(std::shared_ptr<CPlayer> player);
  // Whether the slot holds a player, without its lock (the tick skips empty ports with it).
  bool Occupied() const { return occupied_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> occupied_{false};
  std::mutex slotMutex_;
  std::shared_ptr<CPlayer> player_;
};

// The port's record; null for a number outside 0..127.
PlayPort *Port(int port);
// How many ports hold a player now (the port timer runs only while some do).
int OccupiedPorts();

// Under the port lock (the caller holds it): closes and drops the port's player, if any. True
// when there was one.
bool ClosePortPlayer(PlayPort &port);

// Posts the port's end-of-file message (wParam the port, lParam 0) to its end window; false when
// no window takes it. Called by a file player at the end of its frames.
bool PostFileEnd(int port);

// The library-wide objects: the sound port (-1: none), the display settings, the surface renderer
// every player may fall back on, and the one audio output. They live as long as the library.
std::atomic<int> &SoundPort();
DisplaySettings &Display();
DDrawRender &DDraw();
SoundOutput &Sound();

// Set-up at load: the ports, the drawing set-up, the port timer. Shutdown: runs once (later calls
// do nothing): the timer stopped, every port's player closed.
void SetUpLibrary();
void ShutDownLibrary();
bool LibraryInitialised();

}  // namespace vexoplay
