// Manual time for tests that run a device's threads: the USB reader's 1 ms pause is a timed wait
// on the clock, so the readers run only as the test moves time on. DriveUntil moves it in step
// with them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture_engine.h"
#include "platform/clock.h"

namespace vexohw::test {

// Moves manual time on until done() holds, at most maxSteps milliseconds, a millisecond at a
// time: each step lasts until every engine's reader has finished a pass (a reader whose pause
// began just after a millisecond waits for the next one), and after each millisecond time stands
// still until every thread is idle again, the ones it woke and the ones the code under test
// started, so time does not run ahead of the readers however slowly the machine runs them.
// done() runs on the calling thread between steps. False as well when the threads did not settle
// within a generous real-time guard.
inline bool DriveUntil(plat::ManualClock &clock, const std::vector<CaptureEngine *> &engines,
                       const std::function<bool()> &done, uint32_t maxSteps = 20000) {
  constexpr std::chrono::seconds kSettleLimit{20};
  std::vector<uint64_t> passes(engines.size());
  auto allPassed = [&] {
    for (size_t i = 0; i < engines.size(); ++i)
      if (engines[i]->ReaderPasses() == passes[i]) return false;
    return true;
  };
  if (!clock.AwaitIdle(kSettleLimit)) return false;
  for (uint32_t step = 0; !done();) {
    for (size_t i = 0; i < engines.size(); ++i) passes[i] = engines[i]->ReaderPasses();
    do {
      if (++step > maxSteps) return false;
      clock.Advance(1);
      if (!clock.AwaitIdle(kSettleLimit)) return false;
    } while (!allPassed());
  }
  return true;
}

}  // namespace vexohw::test
