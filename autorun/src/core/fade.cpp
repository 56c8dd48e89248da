#include "autorun/fade.h"

#include <algorithm>

namespace autorun {

void FadeState::Apply(int32_t a) {
  current_ = a;
  if (apply_) apply_(a);
}

void FadeState::SetTargetAlpha(int32_t a) {
  a = std::clamp(a, 0, 100);
  target_ = a;
  if (!params.fade) Apply(a);
  goal_ = a;
}

void FadeState::SetFadeGoal(bool up) {
  goal_ = up ? 100 : 0;
  swapPending_ = !up;
}

void FadeState::Rest(int32_t a) {
  swapPending_ = false;
  target_ = goal_ = a;
  Apply(a);
}

void FadeState::Tick() {
  if (current_ == goal_) {
    // A swap toward a target of 0 arrives where it rests: it is done there all the same.
    if (goal_ != target_ || swapPending_) {
      swapPending_ = false;
      goal_ = target_;
      if (onFadeOutDone) onFadeOutDone();
    }
    return;
  }
  // Steps are worked in 64 bits: a step from the data file can be any int32.
  if (current_ < goal_) {
    Apply(static_cast<int32_t>(std::min<int64_t>(int64_t{current_} + params.fadeInStep, goal_)));
  } else {
    Apply(static_cast<int32_t>(std::max<int64_t>(int64_t{current_} - params.fadeOutStep, goal_)));
  }
}

}  // namespace autorun
