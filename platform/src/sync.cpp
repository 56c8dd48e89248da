#include "platform/sync.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>

#include "platform/clock.h"
#include "platform/outside_wait.h"
#include "platform/wait_node.h"

namespace plat {

namespace rest {
// One platform thread's state. Changed by the thread itself (it begins to rest, it ends), by
// whoever ends its rest, and by an install of the count (busy becomes busy and counted).
struct ThreadState {
  enum : uint8_t { kBusy, kCounted, kResting, kEnded };
  std::atomic<uint8_t> value{kBusy};
};

namespace {
// The count of busy threads, which only a ManualClock reads: kept while one is installed, so the
// product, which never installs one, only ever touches each thread's own state word. g_mutex
// guards g_busy and g_threads and is always the innermost lock taken.
std::atomic<bool> g_counting{false};
std::mutex g_mutex;
std::condition_variable g_fewerBusy;
int g_busy = 0;                        // threads in kCounted, and for a moment ones entering it
std::vector<ThreadState *> g_threads;  // every platform thread started and not yet ended
thread_local ThreadState *t_self = nullptr;

void AddLocked(int delta) {
  g_busy += delta;
  // The only wait on this count is for at most one busy thread (the waiting one itself).
  if (delta < 0 && g_busy <= 1) g_fewerBusy.notify_all();
}

void Add(int delta) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AddLocked(delta);
}

// Counts a busy thread that nobody counted yet. The count goes up first, so it never reads low.
void Count(ThreadState &state) {
  Add(1);
  uint8_t busy = ThreadState::kBusy;
  if (!state.value.compare_exchange_strong(busy, ThreadState::kCounted)) Add(-1);
}

// The calling thread begins to rest. False for a thread the platform did not start, and for a
// wait inside a rest (an OutsideWait's), which nothing ends but the outer rest's owner.
bool Rest() {
  ThreadState *self = t_self;
  if (!self || self->value.load(std::memory_order_relaxed) == ThreadState::kResting) return false;
  if (self->value.exchange(ThreadState::kResting) == ThreadState::kCounted) Add(-1);
  return true;
}

// Ends a thread's rest: it is busy, and counted if counting is on.
void Wake(ThreadState &state) {
  if (g_counting.load()) {
    Add(1);
    state.value.store(ThreadState::kCounted);
    return;
  }
  state.value.store(ThreadState::kBusy);
  // An install that began meanwhile may have passed this thread over while it rested: either it
  // finds the thread busy now or this load finds counting on (both are sequentially consistent).
  if (g_counting.load()) Count(state);
}

void Begin(ThreadState &state) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_threads.push_back(&state);
  if (g_counting.load()) {
    state.value.store(ThreadState::kCounted);
    AddLocked(1);
  }
}

// The thread of `state` ends (or never started). A joiner resting on it is busy from now on: it
// takes the ending thread's count over, so no moment passes where neither is counted.
void Finish(ThreadState &state, RestSlot &joiner) {
  bool counted = state.value.exchange(ThreadState::kEnded) == ThreadState::kCounted;
  if (counted && joiner.resting) {
    joiner.resting = false;
    joiner.waiter->value.store(ThreadState::kCounted);
    counted = false;  // handed over
  } else {
    WakeRest(joiner);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_threads.erase(std::find(g_threads.begin(), g_threads.end(), &state));
  if (counted) AddLocked(-1);
}
}  // namespace

void EnterRest(RestSlot &slot) {
  slot.waiter = Rest() ? t_self : nullptr;
  slot.resting = slot.waiter != nullptr;
}

void WakeRest(RestSlot &slot) {
  if (!slot.resting) return;
  slot.resting = false;
  Wake(*slot.waiter);
}

void LeaveRest(RestSlot &slot) {
  WakeRest(slot);  // a time-out of the real clock or a spurious wake-up: nobody counted it yet
}

void SetCounting(bool on) {
  if (!on) {
    // Counts taken meanwhile are given back as their threads rest or end.
    g_counting.store(false);
    return;
  }
  if (g_counting.exchange(true)) return;  // on already: every busy thread is counted
  // Threads started before, or woken while counting was off, are busy but not counted yet.
  std::lock_guard<std::mutex> lock(g_mutex);
  for (ThreadState *state : g_threads) {
    uint8_t busy = ThreadState::kBusy;
    if (state->value.compare_exchange_strong(busy, ThreadState::kCounted)) ++g_busy;
  }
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
  rest::ThreadState thread;
};

Thread::~Thread() { Join(); }

bool Thread::Start(const std::string &name, std::function<void()> body) {
  if (thread_.joinable()) return false;
  auto state = std::make_shared<JoinState>();
  rest::Begin(state->thread);  // busy before it exists, so no moment passes where it runs uncounted
  try {
    thread_ = std::thread([name, state, body = std::move(body)]() {
      rest::t_self = &state->thread;
      SetCurrentThreadName(name);
      body();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
      rest::t_self = nullptr;
      rest::Finish(state->thread, state->joiner);
    });
  } catch (const std::system_error &) {
    rest::Finish(state->thread, state->joiner);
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
  rest::LeaveRest(state.joiner);
}

bool rest::AwaitAllAtRest(std::chrono::milliseconds limit) {
  const ThreadState *self = rest::t_self;
  std::unique_lock<std::mutex> lock(rest::g_mutex);
  return rest::g_fewerBusy.wait_for(lock, limit, [&] {
    return rest::g_busy == (self && self->value.load() == ThreadState::kCounted ? 1 : 0);
  });
}

OutsideWait::OutsideWait() : resting_(rest::Rest()) {}

OutsideWait::~OutsideWait() {
  if (resting_) rest::Wake(*rest::t_self);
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
