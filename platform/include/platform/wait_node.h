// One waiting thread's wake-up slot, shared by events (which signal it) and clocks (which time
// it out). Only clock implementations and the event code need this.
#pragma once

#include <condition_variable>
#include <mutex>

namespace plat {

struct WaitNode {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;  // guarded by mutex; consumed by the clock's WaitNodeUntil
};

// Sets node.woken and wakes its thread.
inline void WakeNode(WaitNode &node) {
  std::lock_guard<std::mutex> lock(node.mutex);
  node.woken = true;
  node.cv.notify_all();
}

}  // namespace plat
