#include "port_timer.h"

#include "debug_log.h"
#include "ports.h"

namespace vexoplay {
namespace {

// The timer the ports wake (the library's; one at a time).
std::atomic<CTimer *> wakeTarget{nullptr};

}  // namespace

bool CTimer::Arm() {
  // The process clock always times at 1 ms, so the resolution check of other systems has nothing
  // to refuse here.
  id_ = plat::TimeSetEvent(
      period_, true, [](plat::TimerId, uintptr_t self) { reinterpret_cast<CTimer *>(self)->Tick(); },
      reinterpret_cast<uintptr_t>(this));
  return id_ != 0;
}

bool CTimer::Start() {
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    period_ = 1;
    started_ = true;
    // Armed at once only when a port already holds a player: an idle library has no timer.
    if (OccupiedPorts() > 0 && id_ == 0 && !Arm()) {
      started_ = false;
      return false;
    }
  }
  wakeTarget = this;
  return true;
}

void CTimer::Stop() {
  CTimer *self = this;
  wakeTarget.compare_exchange_strong(self, nullptr);
  plat::TimerId id;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    started_ = false;
    id = id_;
    id_ = 0;
  }
  // Outside the lock: the kill waits for a running tick, which takes that lock first.
  if (id != 0) plat::TimeKillEvent(id);
}

void CTimer::PortsOccupied() {
  CTimer *timer = wakeTarget.load();
  if (!timer) return;
  std::lock_guard<std::mutex> hold(timer->timerLock_);
  if (timer->started_ && timer->id_ == 0 && !timer->Arm())
    PlayerLog("The port timer cannot start; no player will advance");
}

void CTimer::Tick() {
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    if (!started_) return;
    // Every port empty: the timer ends itself (allowed from its own tick) until a port takes a
    // player again. A port filled meanwhile counted itself before it took this lock.
    if (OccupiedPorts() == 0) {
      if (id_ != 0) plat::TimeKillEvent(id_);
      id_ = 0;
      return;
    }
  }
  for (int number = 0; number < kPortCount; ++number) {
    PlayPort &port = *Port(number);
    // An empty port is passed without its lock; one filled just now is visited next tick.
    if (!port.Occupied()) continue;
    plat::CsLock hold(port.lock);
    if (std::shared_ptr<CPlayer> player = port.Hold()) player->OnTick();
  }
}

}  // namespace vexoplay
