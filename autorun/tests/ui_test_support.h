// Shared by the user-interface tests: the Qt application, moving the manual clock by whole steps
// while delivering the timer messages each step posts, and waiting for the web engine.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/clock.h"
#include "platform/ui/test_app.h"

namespace autorun::test {

using plat::ui::test::App;

inline void Deliver() { QCoreApplication::sendPostedEvents(); }

// Advances `steps` times by ms, delivering posted messages after each step.
inline void Step(plat::ScopedManualClock &clock, uint32_t ms, int steps = 1) {
  for (int i = 0; i < steps; ++i) {
    clock->Advance(ms);
    Deliver();
  }
}

// Runs the event loop until done() holds, for work that goes on outside this process's clock (the
// web engine's own processes); false when it still does not after 30 s of real time.
template <typename Done>
bool Until(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace autorun::test
