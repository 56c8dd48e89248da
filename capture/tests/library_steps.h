// Manual time for tests that load the shipped library by path (no engine to look into): time moves
// on a millisecond at a time, and only once the library's threads are idle again (every one of them
// back in a wait on the clock), so that it never runs ahead of the USB readers however slowly the
// machine runs them. The idle count is the most threads ever seen waiting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/clock.h"

namespace vexohw::test {

class LibraryClockSteps {
 public:
  explicit LibraryClockSteps(plat::ManualClock &clock) : clock_(clock) {}

  void Step() {
    constexpr int kWakeYields = 2000;
    constexpr int kIdleYields = 400000;  // a safety net only
    clock_.Advance(1);
    int yields = 0;
    for (; yields < kWakeYields && clock_.WaitingThreads() >= idle_; ++yields) std::this_thread::yield();
    for (yields = 0; yields < kIdleYields && clock_.WaitingThreads() < idle_; ++yields) std::this_thread::yield();
    idle_ = std::max(idle_, clock_.WaitingThreads());
  }

  // Steps until done() holds, at most maxMs milliseconds; whether it holds.
  bool Until(const std::function<bool()> &done, int maxMs = 60000) {
    for (int ms = 0; ms < maxMs && !done(); ++ms) Step();
    return done();
  }

 private:
  plat::ManualClock &clock_;
  size_t idle_ = 0;
};

}  // namespace vexohw::test
