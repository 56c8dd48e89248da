// Manual time for tests that run a device's threads: the USB reader's 1 ms pause is a timed wait
// on the clock, so the readers run only as the test moves time on. DriveUntil moves it in step
// with them.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "capture_engine.h"
#include "platform/clock.h"

namespace vexohw::test {

// Moves manual time on until done() holds, at most maxSteps milliseconds: one millisecond (it
// ends the readers' pauses; the simulator's pictures and audio fall due by the clock), then until
// every engine's reader has finished a pass, so time does not run ahead of the readers however
// slowly the machine runs them. A reader whose pause began just after the step waits for the next
// millisecond: while no pass comes, time is nudged on now and then. done() runs on the calling
// thread between steps.
inline bool DriveUntil(plat::ManualClock &clock, const std::vector<CaptureEngine *> &engines,
                       const std::function<bool()> &done, uint32_t maxSteps = 20000) {
  constexpr int kYieldsPerNudge = 2000;
  std::vector<uint64_t> passes(engines.size());
  auto allPassed = [&] {
    for (size_t i = 0; i < engines.size(); ++i)
      if (engines[i]->ReaderPasses() == passes[i]) return false;
    return true;
  };
  for (uint32_t step = 0; !done(); ++step) {
    if (step > maxSteps) return false;
    for (size_t i = 0; i < engines.size(); ++i) passes[i] = engines[i]->ReaderPasses();
    clock.Advance(1);
    for (int yields = 1; !allPassed(); ++yields) {
      std::this_thread::yield();
      if (yields % kYieldsPerNudge == 0) clock.Advance(1);
    }
  }
  return true;
}

}  // namespace vexohw::test
