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
// Only a test's ManualClock reads that count, so it is kept only while one is installed: each
// thread keeps its own state (busy, busy and counted, resting) in a word of its own, and the
// process-wide count and its lock are touched only while counting is on (and to give back a count
// taken while it was). Installing a ManualClock counts every live thread that is busy then, so a
// thread started earlier, or one resting across the install, is counted right from then on.
// A RestSlot belongs to one wait and is guarded by a mutex that both the waiter and its wakers
// take around these calls.
namespace rest {
struct ThreadState;
}
struct RestSlot {
  rest::ThreadState *waiter = nullptr;  // the resting thread; null when the wait is no rest
  bool resting = false;                 // it rests and nobody has counted it busy again yet
};
namespace rest {
void EnterRest(RestSlot &slot);  // on the waiter, right before it blocks
void WakeRest(RestSlot &slot);   // on a waker: the waiter counts as busy from now on
void LeaveRest(RestSlot &slot);  // on the waiter, once it runs again
// Blocks until no thread but the caller is busy, at most `limit` of real time; whether it held.
bool AwaitAllAtRest(std::chrono::milliseconds limit);
// Turns the count on (a ManualClock was installed) or off (the real clock is back).
void SetCounting(bool on);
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
