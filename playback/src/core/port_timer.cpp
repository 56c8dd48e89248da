#include "port_timer.h"

#include <algorithm>

#include "debug_log.h"
#include "player.h"
#include "ports.h"

namespace vexoplay {
namespace {

// The timer the ports wake (the library's; one at a time).
std::atomic<CTimer *> wakeTarget{nullptr};

}  // namespace

plat::TimerId CTimer::Arm(uint32_t at, bool &failed) {
  failed = false;
  const uint32_t now = plat::TickCount();
  // At least one millisecond on: the timing of entries is the millisecond's, and a visit never
  // runs again inside the one that asked for it.
  const int32_t ahead = static_cast<int32_t>(at - now);
  const uint32_t delay = ahead < 1 ? 1 : static_cast<uint32_t>(ahead);
  if (armed_ != 0 && static_cast<int32_t>(armedAt_ - (now + delay)) <= 0) return 0;
  const plat::TimerId replaced = armed_;
  armed_ = plat::TimeSetEvent(
      delay, false, [](plat::TimerId id, uintptr_t self) { reinterpret_cast<CTimer *>(self)->Tick(id); },
      reinterpret_cast<uintptr_t>(this));
  armedAt_ = now + delay;
  failed = armed_ == 0;
  return replaced;
}

bool CTimer::Start() {
  bool failed = false;
  plat::TimerId replaced = 0;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    started_ = true;
    // Armed at once only when a port already holds a player: an idle library has no timer.
    if (OccupiedPorts() > 0) replaced = Arm(plat::TickCount() + 1, failed);
    if (failed) started_ = false;
  }
  if (replaced != 0) plat::TimeKillEvent(replaced);
  if (failed) return false;
  wakeTarget = this;
  return true;
}

void CTimer::Stop() {
  CTimer *self = this;
  wakeTarget.compare_exchange_strong(self, nullptr);
  plat::TimerId armed, running;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    started_ = false;
    armed = armed_;
    running = running_;
    armed_ = 0;
  }
  // Outside the lock: a kill waits for a visit under way, which takes that lock at its end.
  if (armed != 0) plat::TimeKillEvent(armed);
  if (running != 0) plat::TimeKillEvent(running);
}

void CTimer::WakeAt(uint32_t at) {
  CTimer *timer = wakeTarget.load();
  if (!timer) return;
  bool failed = false;
  plat::TimerId replaced = 0;
  {
    std::lock_guard<std::mutex> hold(timer->timerLock_);
    if (!timer->started_) return;
    replaced = timer->Arm(at, failed);
  }
  // The replaced timer has not started its visit (a started one is no longer armed): at most
  // it is about to find itself replaced, which needs only the timer's lock.
  if (replaced != 0) plat::TimeKillEvent(replaced);
  if (failed) PlayerLog("The port timer cannot start; no player will advance");
}

void CTimer::WakeSoon() { WakeAt(plat::TickCount() + 1); }

void CTimer::Tick(plat::TimerId id) {
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    // A timer replaced by an earlier one, or one that fired as Stop came, visits nothing.
    if (!started_ || id != armed_) return;
    armed_ = 0;
    running_ = id;
  }
  const uint32_t now = plat::TickCount();
  uint32_t next = kNoTick;
  for (int number = 0; number < kPortCount; ++number) {
    PlayPort &port = *Port(number);
    // An empty port is passed without its lock; one filled meanwhile asked for its own visit.
    if (!port.Occupied()) continue;
    plat::CsLock hold(port.lock);
    if (std::shared_ptr<CPlayer> player = port.Hold()) next = std::min(next, player->OnTick(now));
  }
  bool failed = false;
  plat::TimerId replaced = 0;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    running_ = 0;
    // Every port empty or waiting for a command: no timer until one asks (a port filled or a
    // command given meanwhile has armed it already).
    if (started_ && next != kNoTick) replaced = Arm(now + next, failed);
  }
  if (replaced != 0) plat::TimeKillEvent(replaced);
  if (failed) PlayerLog("The port timer cannot start; no player will advance");
}

}  // namespace vexoplay
