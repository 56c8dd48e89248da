#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/wait_node.h"

namespace plat {
namespace {

// The real clock: steady time for ticks and waits, system time for the date, and one thread that
// runs every multimedia timer.
class RealClock : public Clock {
 public:
  uint64_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

  int64_t EpochMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  TimerId SetTimer(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();  // lives as long as the process
    }
    TimerId id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    uint32_t period = delayMs == 0 ? 1 : delayMs;
    timers_[id] = Timer{NowMs() + delayMs, periodic ? period : 0, std::move(callback), user};
    wake_.notify_all();
    return id;
  }

  bool KillTimer(TimerId id) override {
    std::unique_lock<std::mutex> lock(mutex_);
    bool known = timers_.erase(id) > 0 || firing_ == id;
    if (firing_ == id && std::this_thread::get_id() != timerThread_)
      fired_.wait(lock, [&] { return firing_ != id; });
    return known;
  }

  bool WaitNodeUntil(WaitNode &node, uint64_t deadlineMs) override {
    std::unique_lock<std::mutex> lock(node.mutex);
    if (!node.woken) {
      rest::EnterRest(node.rest);
      if (deadlineMs == std::numeric_limits<uint64_t>::max()) {
        node.cv.wait(lock, [&] { return node.woken; });
      } else {
        auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
        node.cv.wait_until(lock, deadline, [&] { return node.woken; });
      }
      rest::LeaveRest(node.rest);
    }
    bool woken = node.woken;
    node.woken = false;
    return woken;
  }

 private:
  struct Timer {
    uint64_t due;
    uint32_t period;
    TimerCallback callback;
    uintptr_t user;
  };

  void Run() {
    SetCurrentThreadName("mm timer");
    std::unique_lock<std::mutex> lock(mutex_);
    timerThread_ = std::this_thread::get_id();
    for (;;) {
      if (timers_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto next = timers_.begin();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      uint64_t now = NowMs();
      if (next->second.due > now) {
        wake_.wait_for(lock, std::chrono::milliseconds(next->second.due - now));
        continue;
      }
      TimerId id = next->first;
      TimerCallback callback = next->second.callback;
      uintptr_t user = next->second.user;
      if (next->second.period) {
        // A late timer does not try to catch up with every period it missed.
        next->second.due += next->second.period;
        if (next->second.due < now) next->second.due = now;
      } else {
        timers_.erase(next);
      }
      firing_ = id;
      lock.unlock();
      callback(id, user);
      lock.lock();
      firing_ = 0;
      fired_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable fired_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  TimerId firing_ = 0;
  std::thread::id timerThread_;
  bool started_ = false;
};

RealClock &TheRealClock() {
  static RealClock *clock = new RealClock;  // never destroyed: its timer thread may still run at exit
  return *clock;
}

std::atomic<Clock *> g_current{nullptr};

}  // namespace

Clock &CurrentClock() {
  Clock *clock = g_current.load(std::memory_order_acquire);
  return clock ? *clock : TheRealClock();
}

void SetCurrentClock(Clock *clock) {
  // Only a ManualClock's AwaitIdle reads the count of busy threads: it is kept while one is in.
  const bool manual = dynamic_cast<ManualClock *>(clock) != nullptr;
  if (manual) rest::SetCounting(true);
  g_current.store(clock, std::memory_order_release);
  if (!manual) rest::SetCounting(false);
}

void Sleep(uint32_t ms) { CurrentClock().Sleep(ms); }

uint32_t TickCount() { return static_cast<uint32_t>(CurrentClock().NowMs()); }

LocalDateTime LocalTime() { return LocalTimeOf(CurrentClock().EpochMs()); }

LocalDateTime LocalTimeOf(int64_t ms) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm tm {};
  localtime_r(&seconds, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.dayOfWeek = tm.tm_wday;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.milliseconds = static_cast<int>(ms % 1000);
  return t;
}

std::string FormatDateTime(const LocalDateTime &t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

TimerId TimeSetEvent(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user) {
  return CurrentClock().SetTimer(delayMs, periodic, std::move(callback), user);
}

bool TimeKillEvent(TimerId id) { return CurrentClock().KillTimer(id); }

// --- ManualClock ---

ManualClock::ManualClock(uint32_t startTick, int64_t epochMs, bool sleepAdvances)
    : now_(startTick), epochAtZero_(epochMs - static_cast<int64_t>(startTick)), sleepAdvances_(sleepAdvances) {}

ManualClock::~ManualClock() = default;

uint64_t ManualClock::NowMs() { return ReadNow(); }

int64_t ManualClock::EpochMs() {
  return epochAtZero_ + static_cast<int64_t>(ReadNow());
}

size_t ManualClock::PendingTimers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

size_t ManualClock::WaitingThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

bool ManualClock::AwaitWaiters(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return waitersChanged_.wait_for(lock, limit, [&] {
    if (waiting_.size() < count) return false;
    const uint64_t now = ReadNow();
    for (const auto &[node, waiter] : waiting_)
      if (!AtRest(*node, waiter, now)) return false;
    return true;
  });
}

bool ManualClock::AtRest(WaitNode &node, const Waiter &waiter, uint64_t now) {
  if (waiter.deadline <= now) return false;  // timed out, but its thread has not run yet
  std::lock_guard<std::mutex> nodeLock(node.mutex);
  return !node.woken;  // signalled, but its thread has not run yet
}

bool ManualClock::Waits(std::thread::id thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = ReadNow();
  for (const auto &[node, waiter] : waiting_)
    if (waiter.thread == thread && AtRest(*node, waiter, now)) return true;
  return false;
}

bool ManualClock::AwaitIdle(std::chrono::milliseconds limit) { return rest::AwaitAllAtRest(limit); }

void ManualClock::WakeSleepers() {
  // Called with mutex_ held: a waiter removes itself under mutex_ before its node goes away. Only
  // the waits whose time-out passed are woken: the others would only look and wait again.
  const uint64_t now = ReadNow();
  for (auto &[node, waiter] : waiting_) {
    if (waiter.deadline > now) continue;
    std::lock_guard<std::mutex> lock(node->mutex);
    rest::WakeRest(node->rest);  // its time-out ends its rest now
    node->cv.notify_all();
  }
}

void ManualClock::Advance(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t target = now_ + ms;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    if (next == timers_.end()) break;
    if (next->second.due > now_) now_ = next->second.due;
    TimerId id = next->first;
    TimerCallback callback = next->second.callback;
    uintptr_t user = next->second.user;
    if (next->second.period)
      next->second.due += next->second.period;
    else
      timers_.erase(next);
    WakeSleepers();
    firing_ = id;
    firingThread_ = std::this_thread::get_id();
    ++firedCount_;
    lock.unlock();
    callback(id, user);
    lock.lock();
    firing_ = 0;
    fired_.notify_all();
  }
  if (target > now_) now_ = target;  // another thread's Advance may already be further on
  WakeSleepers();
}

void ManualClock::Sleep(uint32_t ms) {
  if (sleepAdvances_) {
    Advance(ms);
    return;
  }
  WaitNode node;
  WaitNodeUntil(node, NowMs() + ms);
}

TimerId ManualClock::SetTimer(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user) {
  std::lock_guard<std::mutex> lock(mutex_);
  TimerId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  uint32_t period = delayMs == 0 ? 1 : delayMs;
  timers_[id] = Timer{now_ + delayMs, periodic ? period : 0, std::move(callback), user};
  return id;
}

bool ManualClock::KillTimer(TimerId id) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool known = timers_.erase(id) > 0 || firing_ == id;
  if (firing_ == id && std::this_thread::get_id() != firingThread_)
    fired_.wait(lock, [&] { return firing_ != id; });
  return known;
}

bool ManualClock::WaitNodeUntil(WaitNode &node, uint64_t deadlineMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.emplace(&node, Waiter{deadlineMs, std::this_thread::get_id()});
    waitersChanged_.notify_all();
  }
  bool woken;
  {
    std::unique_lock<std::mutex> nodeLock(node.mutex);
    // Advance changes now_ before it takes node.mutex to notify, so a change is never missed. A
    // deadline already passed (another thread's Advance ran before the wait) is no rest at all.
    if (!node.woken && ReadNow() < deadlineMs) {
      rest::EnterRest(node.rest);
      node.cv.wait(nodeLock, [&] { return node.woken || ReadNow() >= deadlineMs; });
      rest::LeaveRest(node.rest);
    }
    woken = node.woken;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.erase(&node);
    waitersChanged_.notify_all();
  }
  // The signal is consumed only once the thread no longer counts as waiting: AwaitWaiters takes a
  // listed waiter whose node is not woken for one at rest, and must not while this thread runs on.
  // A Set in between is not lost: event waits look at the events themselves again.
  std::lock_guard<std::mutex> nodeLock(node.mutex);
  node.woken = false;
  return woken;
}

}  // namespace plat
