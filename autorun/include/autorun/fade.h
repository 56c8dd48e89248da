// The fade of the semi-transparent objects: one settings record (FadeParams, values.h) and one
// algorithm shared by every fading control, whatever its alpha drives (a picture's alpha channel
// or a text effect's alpha). FadeState is the algorithm without a timer; the fading controls of
// the user-interface layer tick it every kFadeTickMs.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "autorun/values.h"

namespace autorun {

inline constexpr uint32_t kFadeTickMs = 25;

class FadeState {
 public:
  // Applies an alpha percent to what the control shows.
  using ApplyFn = std::function<void(int32_t alpha)>;

  FadeParams params;
  // Raised when the fade down of a content swap has arrived (also when the target is 0 itself)
  // and turns back to the target.
  std::function<void()> onFadeOutDone;

  explicit FadeState(ApplyFn apply = {}) : apply_(std::move(apply)) {}

  // Target := a held to 0-100; with Fade off the alpha is applied at once. The goal follows.
  void SetTargetAlpha(int32_t a);
  // Goal := 100 (up) or 0; the target stays. A content swap fades down and back with this.
  void SetFadeGoal(bool up);
  // A loaded object rests at its stored alpha: target, goal and current alike.
  void Rest(int32_t a);
  // One step of the fade.
  void Tick();

  int32_t target() const { return target_; }
  int32_t goal() const { return goal_; }
  int32_t current() const { return current_; }

 private:
  void Apply(int32_t a);

  ApplyFn apply_;
  int32_t target_ = 100, goal_ = 100, current_ = 100;
  bool swapPending_ = false;
};

}  // namespace autorun
