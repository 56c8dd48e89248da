#include "platform/sync.h"

#include <pthread.h>

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "platform/wait_node.h"

namespace plat {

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

Thread::~Thread() { Join(); }

bool Thread::Start(const std::string &name, std::function<void()> body) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([name, body = std::move(body)]() {
      SetCurrentThreadName(name);
      body();
    });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

void Thread::Join() {
  if (thread_.joinable() && !IsCurrent()) thread_.join();
}

}  // namespace plat
