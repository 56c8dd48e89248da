// CTimer: the library's one clock. It visits ports 0..127 and lets each port's player decide
// whether its thread has work, timed to the millisecond on the process clock, but it wakes only
// when some player asked for a visit: each visit asks every player when it next needs one (its
// next entry's due tick, the next indexing pass, or the next millisecond while it does not know
// yet), and the clock's one-shot timer is set for the earliest. A command that moves a player
// (play, pause, seek, step, speed, a port taking a player) asks for a visit at the next
// millisecond through WakeSoon. With every port empty, or every player waiting for a command, no
// timer is set at all.
//
// Threads: Start and Stop from the library's set-up and shutdown; the tick runs on the clock's
// timer thread (a manual clock: the thread that advances it) and holds one port lock at a time,
// only while that port's OnTick runs. WakeAt and WakeSoon may come from any thread, under any of
// the library's locks: they take only the timer's own lock, which is never held while a port is
// visited. After Stop returns no tick runs or starts.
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

  // Switches the port timer on: from now on the ports are visited whenever a player asks. False
  // when the clock gives no timer.
  bool Start();
  void Stop();
  bool Running() const { return started_.load(); }

  // One visit of every port (the timer's routine, for the one-shot timer id).
  void Tick(plat::TimerId id);

  // Asks the library's timer for a visit of the ports at tick `at` at the latest (never sooner
  // than the next millisecond). No effect while the timer is stopped.
  static void WakeAt(uint32_t at);
  static void WakeSoon();
  // A port took a player: its first visit comes at the next millisecond.
  static void PortsOccupied() { WakeSoon(); }

 private:
  // Sets the one-shot timer for tick `at` unless one is set no later; timerLock_ held. Returns
  // the timer it replaced (0: none), which the caller kills once it let go of the lock.
  plat::TimerId Arm(uint32_t at, bool &failed);

  std::mutex timerLock_;  // armed_, armedAt_, running_
  std::atomic<bool> started_{false};
  plat::TimerId armed_ = 0;    // the one-shot timer of the next visit; 0: none set
  uint32_t armedAt_ = 0;       // its tick
  plat::TimerId running_ = 0;  // the timer whose visit runs now (Stop waits for it)
};

}  // namespace vexoplay
