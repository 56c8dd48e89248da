// CTimer: the library's one clock, a 1 ms periodic multimedia timer on the process clock that
// visits ports 0..127 and lets each port's player decide whether its thread has work.
//
// The clock's timer only runs while some port holds a player: a tick that finds every port empty
// ends it, and the next player put into a port (PlayPort::Swap) starts it again, so a loaded
// library with no open port costs nothing.
//
// Threads: Start and Stop from the library's set-up and shutdown; the tick runs on the clock's
// timer thread (a manual clock: the thread that advances it) and holds one port lock at a time,
// only while that port's OnTick runs. PortsOccupied may come from any thread (under a port lock).
// After Stop returns no tick runs or starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace vexoplay {

class CTimer {
 public:
  CTimer() = default;
  ~CTimer() { Stop(); }
  CTimer(const CTimer &) = delete;
  CTimer &operator=(const CTimer &) = delete;

  // Switches the port timer on: the clock's 1 ms timer runs from now on whenever a port holds a
  // player. False when the clock gives no timer.
  bool Start();
  void Stop();
  bool Running() const { return started_.load(); }

  // One visit of every port (the timer's routine).
  void Tick();

  // A port took a player: starts the clock's timer when it was idle.
  static void PortsOccupied();

 private:
  bool Arm();  // timerLock_ held

  std::mutex timerLock_;  // id_ and the idle switch
  std::atomic<bool> started_{false};
  plat::TimerId id_ = 0;
  uint32_t period_ = 1;
};

}  // namespace vexoplay
