#include "platform/sync.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>

#include "platform/clock.h"
#include "platform/outside_wait.h"
#include "platform/wait_node.h"

namespace plat {

namespace rest {
namespace {
// Threads started through Thread that are not at rest. Guarded by g_mutex, which is always the
// innermost lock taken.
std::mutex g_mutex;
std::condition_variable g_fewerBusy;
int g_busy = 0;
thread_local bool t_counted = false;  // the calling thread is counted in g_busy

void Add(int delta) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_busy += delta;
  // The only wait on this count is for at most one busy thread (the waiting one itself).
  if (delta < 0 && g_busy <= 1) g_fewerBusy.notify_all();
}
}  // namespace

void EnterRest(RestSlot &slot) {
  slot.counted = t_counted;
  slot.resting = t_counted;
  if (!t_counted) return;
  t_counted = false;
  Add(-1);
}

void WakeRest(RestSlot &slot) {
  if (!slot.resting) return;
  slot.resting = false;
  Add(1);
}

void LeaveRest(RestSlot &slot) {
  WakeRest(slot);  // a time-out of the real clock or a spurious wake-up: nobody counted it yet
  t_counted = slot.counted;
}
}  // namespace rest

Event::Event(bool manualReset, bool initiallySignalled) : manual_(manualReset), signalled_(initiallySignalled) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  // Wake every waiter: with an auto-reset event only the first to consume it proceeds, the others
  // find it cleared and wait again.
  for (WaitNode *node : waiters_) WakeNode(*node);
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool Event::IsSignalled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

bool Event::Wait(uint32_t timeoutMs) {
  Event *self = this;
  return WaitForAny(&self, 1, timeoutMs) == 0;
}

bool Event::TryConsume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!signalled_) return false;
  if (!manual_) signalled_ = false;
  return true;
}

void Event::AddWaiter(WaitNode *node) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.push_back(node);
}

void Event::RemoveWaiter(WaitNode *node) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), node), waiters_.end());
}

int WaitForAny(Event *const *events, size_t count, uint32_t timeoutMs) {
  Clock &clock = CurrentClock();
  const uint64_t deadline =
      timeoutMs == kInfinite ? std::numeric_limits<uint64_t>::max() : clock.NowMs() + timeoutMs;

  auto firstSignalled = [&]() -> int {
    for (size_t i = 0; i < count; ++i)
      if (events[i]->TryConsume()) return static_cast<int>(i);
    return kWaitTimeout;
  };

  int result = firstSignalled();
  if (result != kWaitTimeout || timeoutMs == 0) return result;

  // Register before the re-check so that a Set between the check and the wait is not lost.
  WaitNode node;
  for (size_t i = 0; i < count; ++i) events[i]->AddWaiter(&node);
  for (;;) {
    result = firstSignalled();
    if (result != kWaitTimeout) break;
    if (!clock.WaitNodeUntil(node, deadline)) {
      result = firstSignalled();
      break;
    }
  }
  for (size_t i = 0; i < count; ++i) events[i]->RemoveWaiter(&node);
  return result;
}

int WaitForAny(std::initializer_list<Event *> events, uint32_t timeoutMs) {
  return WaitForAny(events.begin(), events.size(), timeoutMs);
}

void SetCurrentThreadName(const std::string &name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// What a thread and the one that joins it share: the joiner rests until the thread ends, and the
// ending thread hands its own count to a resting joiner.
struct Thread::JoinState {
  std::mutex mutex;
  bool ended = false;
  RestSlot joiner;
};

Thread::~Thread() { Join(); }

bool Thread::Start(const std::string &name, std::function<void()> body) {
  if (thread_.joinable()) return false;
  auto state = std::make_shared<JoinState>();
  rest::Add(1);  // counted before it exists, so no moment passes where it runs uncounted
  try {
    thread_ = std::thread([name, state, body = std::move(body)]() {
      rest::t_counted = true;
      SetCurrentThreadName(name);
      body();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
      if (!rest::t_counted) return;
      rest::t_counted = false;
      if (state->joiner.resting)
        state->joiner.resting = false;  // the joiner is busy again in its place
      else
        rest::Add(-1);
    });
  } catch (const std::system_error &) {
    rest::Add(-1);
    return false;
  }
  joinState_ = std::move(state);
  return true;
}

void Thread::Join() {
  if (!thread_.joinable() || IsCurrent()) return;
  JoinState &state = *joinState_;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.ended) rest::EnterRest(state.joiner);
  }
  thread_.join();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.joiner.counted) rest::LeaveRest(state.joiner);
}

bool rest::AwaitAllAtRest(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(rest::g_mutex);
  return rest::g_fewerBusy.wait_for(lock, limit, [] { return rest::g_busy == (rest::t_counted ? 1 : 0); });
}

OutsideWait::OutsideWait() : counted_(rest::t_counted) {
  if (!counted_) return;
  rest::t_counted = false;
  rest::Add(-1);
}

OutsideWait::~OutsideWait() {
  if (!counted_) return;
  rest::Add(1);
  rest::t_counted = true;
}

void Condition::Wait(std::unique_lock<std::mutex> &lock) {
  RestSlot slot;
  {
    std::lock_guard<std::mutex> hold(restMutex_);
    rest::EnterRest(slot);
    if (slot.resting) resting_.push_back(&slot);
  }
  cv_.wait(lock);
  std::lock_guard<std::mutex> hold(restMutex_);
  if (slot.resting) resting_.erase(std::remove(resting_.begin(), resting_.end(), &slot), resting_.end());
  rest::LeaveRest(slot);
}

void Condition::NotifyAll() {
  {
    std::lock_guard<std::mutex> hold(restMutex_);
    for (RestSlot *slot : resting_) rest::WakeRest(*slot);
    resting_.clear();
  }
  cv_.notify_all();
}

}  // namespace plat
