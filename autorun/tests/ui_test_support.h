// Shared by the user-interface tests: the Qt application, and moving the manual clock by whole
// steps while delivering the timer messages each step posts.
#pragma once

#include <QCoreApplication>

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

}  // namespace autorun::test
