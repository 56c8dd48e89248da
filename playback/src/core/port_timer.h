// CTimer: the library's one clock, a 1 ms periodic multimedia timer on the process clock that
// visits ports 0..127 and lets each port's player decide whether its thread has work.
//
// Threads: Start and Stop from the library's set-up and shutdown; the tick runs on the clock's
// timer thread (a manual clock: the thread that advances it) and holds one port lock at a time,
// only while that port's OnTick runs. After Stop returns no tick runs or starts.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace vexoplay {

class CTimer {
 public:
  CTimer() = default;
  ~CTimer() { Stop(); }
  CTimer(const CTimer &) = delete;
  CTimer &operator=(const CTimer &) = delete;

  // Starts the 1 ms periodic timer; false when the clock gives none.
  bool Start();
  void Stop();
  bool Running() const { return id_ != 0; }

  // One visit of every port (the timer's routine).
  void Tick();

 private:
  std::atomic<int> stopped_{0};
  plat::TimerId id_ = 0;
  uint32_t period_ = 1;
};

}  // namespace vexoplay
