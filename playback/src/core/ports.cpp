#include "ports.h"

#include <array>

#include "debug_log.h"
#include "platform/clock.h"
#include "port_timer.h"

namespace vexoplay {

namespace {

void LogLine(const char *line) { PlayerLog("%s", line); }

// Members go in reverse order: the timer before the ports it visits, the ports (whose players
// draw and sound through them) before the display settings, the surface and the audio output.
struct Library {
  DisplaySettings display;
  DDrawRender ddraw{display, LogLine};
  SoundOutput sound{LogLine};
  std::atomic<int> soundPort{-1};
  std::array<PlayPort, kPortCount> ports;
  CTimer timer;
  std::mutex lifeMutex;  // set-up and shutdown
  std::atomic<bool> initialised{false};
  bool shutDown = false;
};

Library &Lib() {
  static Library library;
  return library;
}

std::atomic<int> occupiedPorts{0};

}  // namespace

std::shared_ptr<CPlayer> PlayPort::Hold() {
  std::lock_guard<std::mutex> hold(slotMutex_);
  return player_;
}

std::shared_ptr<CPlayer> PlayPort::Swap(std::shared_ptr<CPlayer> player) {
  bool filled = false;
  {
    std::lock_guard<std::mutex> hold(slotMutex_);
    filled = player && !player_;
    if (!player && player_) --occupiedPorts;
    if (filled) ++occupiedPorts;
    player_.swap(player);
    occupied_.store(player_ != nullptr, std::memory_order_relaxed);
  }
  // Counted first, then the timer woken: a tick that saw the ports empty has ended the timer by
  // the time this takes the timer's lock, so it starts a new one.
  if (filled) CTimer::PortsOccupied();
  return player;
}

int OccupiedPorts() { return occupiedPorts.load(); }

PlayPort *Port(int port) { return port >= 0 && port < kPortCount ? &Lib().ports[port] : nullptr; }

bool ClosePortPlayer(PlayPort &port) {
  std::shared_ptr<CPlayer> old = port.Swap(nullptr);
  if (!old) return false;
  // Closed here, under the port lock, so its thread has ended before anyone could free it; a host
  // thread still holding it only sees a closed player.
  old->Close();
  return true;
}

bool PostFileEnd(int port) {
  PlayPort *p = Port(port);
  if (!p) return false;
  return plat::PostWindowMessage(p->endWindow.load(), p->endMessage.load(), static_cast<uintptr_t>(port), 0);
}

std::atomic<int> &SoundPort() { return Lib().soundPort; }
DisplaySettings &Display() { return Lib().display; }
DDrawRender &DDraw() { return Lib().ddraw; }
SoundOutput &Sound() { return Lib().sound; }

void SetUpLibrary() {
  Library &lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lifeMutex);
  if (lib.initialised || lib.shutDown) return;
  // A failed surface set-up says why and turns GDI drawing on for the library's life.
  lib.ddraw.SetUp();
  if (!lib.timer.Start()) PlayerLog("The port timer cannot start; no player will advance");
  lib.initialised = true;
}

void ShutDownLibrary() {
  Library &lib = Lib();
  std::lock_guard<std::mutex> hold(lib.lifeMutex);
  if (!lib.initialised) return;
  // Refuse new opens first, then stop the ticks, then empty the ports.
  lib.initialised = false;
  lib.shutDown = true;
  lib.timer.Stop();
  for (PlayPort &port : lib.ports) {
    bool closed;
    {
      plat::CsLock portHold(port.lock);
      closed = ClosePortPlayer(port);
    }
    // Lets what the closed player posted settle before the next port goes.
    if (closed) plat::Sleep(10);
  }
  lib.ddraw.Release();
  lib.sound.ReleaseOutput();
  lib.soundPort = -1;
}

bool LibraryInitialised() { return Lib().initialised; }

}  // namespace vexoplay
