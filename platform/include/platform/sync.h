// Threads, events and critical sections: the synchronisation model the capture library and the
// servers are written against (named threads, auto-reset and manual-reset events, wait for any of
// several events, recursive critical sections).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;

struct WaitNode;
struct RestSlot;

// An event in the Windows sense. Auto-reset: a successful wait consumes the signal, so one Set
// releases exactly one waiter. Manual-reset: stays signalled until Reset, releasing every waiter.
// Any thread may call any member; the object must outlive every wait on it.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySignalled = false);
  ~Event();
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;

  void Set();
  void Reset();
  // Waits up to timeoutMs on the process clock (kInfinite: no limit). True when signalled.
  bool Wait(uint32_t timeoutMs = kInfinite);
  bool IsSignalled() const;

 private:
  friend int WaitForAny(Event *const *events, size_t count, uint32_t timeoutMs);
  bool TryConsume();
  void AddWaiter(WaitNode *node);
  void RemoveWaiter(WaitNode *node);

  mutable std::mutex mutex_;
  bool manual_;
  bool signalled_;
  std::vector<WaitNode *> waiters_;
};

// Waits until one of the events is signalled and returns its index; when several are signalled
// the lowest index wins (and only that one is consumed if it is auto-reset). Returns
// kWaitTimeout when timeoutMs passes on the process clock first.
int WaitForAny(Event *const *events, size_t count, uint32_t timeoutMs = kInfinite);
int WaitForAny(std::initializer_list<Event *> events, uint32_t timeoutMs = kInfinite);

// A recursive lock: the owning thread may enter again and must leave as often as it entered.
// Satisfies Lockable, so std::lock_guard and std::unique_lock work with it.
class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

using CsLock = std::lock_guard<CriticalSection>;

// A joinable thread with a name that debuggers and `ps -L` show (cut to 15 bytes by the kernel).
class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins a thread that is still joinable
  Thread(const Thread &) = delete;
  Thread &operator=(const Thread &) = delete;

  // Starts body on a new thread; false when a thread is already running or cannot be created.
  bool Start(const std::string &name, std::function<void()> body);
  void Join();
  bool Joinable() const { return thread_.joinable(); }
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  struct JoinState;
  std::thread thread_;
  std::shared_ptr<JoinState> joinState_;
};

// A condition variable for the platform's threads: a thread blocked in Wait counts as at rest
// (ManualClock::AwaitIdle), and NotifyAll counts the waiters busy again before it returns. Every
// wait of a platform thread that no event or clock ends goes through one of these.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition &) = delete;
  Condition &operator=(const Condition &) = delete;

  // Blocks until notified (or woken spuriously); lock is released meanwhile, as with
  // std::condition_variable.
  void Wait(std::unique_lock<std::mutex> &lock);
  template <class Predicate>
  void Wait(std::unique_lock<std::mutex> &lock, Predicate ready) {
    while (!ready()) Wait(lock);
  }
  // Wakes every waiter (there is no notify-one: each waiter checks its own condition again).
  void NotifyAll();

 private:
  std::condition_variable cv_;
  std::mutex restMutex_;  // guards resting_ and the slots in it
  std::vector<RestSlot *> resting_;
};

// Names the calling thread (at most 15 bytes are kept).
void SetCurrentThreadName(const std::string &name);

}  // namespace plat
