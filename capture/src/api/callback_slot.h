// One host callback slot: a (function, user value) pair that the host replaces at any time while
// a capture thread may be calling it.
//
// The call runs under the slot's own lock, so a registration waits for a call in progress and,
// once it returns, the previous function is never called again (the host may then free what its
// user value points to). The lock is recursive: a callback may register again from inside.
#pragma once

#include <utility>

#include "platform/sync.h"

namespace vexohw {

template <typename Fn>
class CallbackSlot {
 public:
  void Set(Fn function, void *user) {
    plat::CsLock hold(lock_);
    function_ = function;
    user_ = function ? user : nullptr;
  }

  // Calls the function with args and the user value; false (nothing called) when the slot is
  // empty. Any thread.
  template <typename... Args>
  bool Invoke(Args... args) {
    plat::CsLock hold(lock_);
    if (!function_) return false;
    function_(args..., user_);
    return true;
  }

  bool IsSet() const {
    plat::CsLock hold(lock_);
    return function_ != nullptr;
  }
  std::pair<Fn, void *> Get() const {
    plat::CsLock hold(lock_);
    return {function_, user_};
  }

 private:
  mutable plat::CriticalSection lock_;
  Fn function_ = nullptr;
  void *user_ = nullptr;
};

}  // namespace vexohw
