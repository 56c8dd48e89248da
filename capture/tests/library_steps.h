// Manual time for tests that load the shipped library by path (no engine to look into): time moves
// on a millisecond at a time, and only once the library's threads are idle (every one of them
// back in a wait on the clock, the ones a call into the library just started included), so that
// it never runs ahead of the USB readers however slowly the machine runs them.
#pragma once

#include <chrono>
#include <functional>

#include "platform/clock.h"

namespace vexohw::test {

class LibraryClockSteps {
 public:
  explicit LibraryClockSteps(plat::ManualClock &clock) : clock_(clock) {}

  // Steps until done() holds, at most maxMs milliseconds; whether it holds (false as well when
  // the threads did not settle within a generous real-time guard).
  bool Until(const std::function<bool()> &done, int maxMs = 60000) {
    for (int ms = 0; ms < maxMs; ++ms) {
      if (!Settle()) return false;
      if (done()) return true;
      clock_.Advance(1);
    }
    return Settle() && done();
  }

 private:
  bool Settle() { return clock_.AwaitIdle(std::chrono::seconds(20)); }

  plat::ManualClock &clock_;
};

}  // namespace vexohw::test
