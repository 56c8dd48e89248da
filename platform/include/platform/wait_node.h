// One waiting thread's wake-up slot, shared by events (which signal it) and clocks (which time
// it out), and the bookkeeping of which threads are at rest. Only clock implementations and the
// synchronisation code need this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

// Threads started through plat::Thread count as busy from before they start until they end,
// except while they rest in a wait of the platform (an event or clock wait, a Condition, a Join).
// Whoever ends a rest (the event's Set, the clock's Advance, a Condition's notify, the joined
// thread's end) counts the waiter busy again before it goes on, so ManualClock::AwaitIdle never
// sees every thread at rest between a wake-up and the woken thread's run.
// A RestSlot belongs to one wait and is guarded by a mutex that both the waiter and its wakers
// take around these calls.
struct RestSlot {
  bool counted = false;  // the waiting thread counted as busy when it began to wait
  bool resting = false;  // it rests and nobody has counted it busy again yet
};
namespace rest {
void EnterRest(RestSlot &slot);  // on the waiter, right before it blocks
void WakeRest(RestSlot &slot);   // on a waker: the waiter counts as busy from now on
void LeaveRest(RestSlot &slot);  // on the waiter, once it runs again
// Blocks until no thread but the caller is busy, at most `limit` of real time; whether it held.
bool AwaitAllAtRest(std::chrono::milliseconds limit);
}  // namespace rest

struct WaitNode {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;  // guarded by mutex; consumed by the clock's WaitNodeUntil
  RestSlot rest;       // guarded by mutex
};

// Sets node.woken and wakes its thread.
inline void WakeNode(WaitNode &node) {
  std::lock_guard<std::mutex> lock(node.mutex);
  node.woken = true;
  rest::WakeRest(node.rest);
  node.cv.notify_all();
}

}  // namespace plat
