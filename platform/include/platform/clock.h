// The one clock of the process. Everything that sleeps, reads the millisecond tick, reads the
// local time, waits with a time-out or runs a multimedia timer goes through the current clock, so
// tests can install a ManualClock and drive time by hand instead of sleeping.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <string>
#include <thread>

namespace plat {

struct WaitNode;

// Local date and time, the fields of a Windows SYSTEMTIME.
struct LocalDateTime {
  int year = 0;
  int month = 0;      // 1..12
  int dayOfWeek = 0;  // 0 = Sunday
  int day = 0;        // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

using TimerId = uint32_t;  // 0 is never a valid id
// A timer callback runs on the clock's timer thread (real clock) or on the thread that advances a
// manual clock. It gets the timer's id and the user value given when it was set.
using TimerCallback = std::function<void(TimerId id, uintptr_t user)>;

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic milliseconds since an arbitrary start; never wraps.
  virtual uint64_t NowMs() = 0;
  // Seconds since 1970 (UTC) of the current moment, with its millisecond part.
  virtual int64_t EpochMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;

  // Multimedia timer: first fires after delayMs, then every delayMs when periodic.
  virtual TimerId SetTimer(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user) = 0;
  // After KillTimer returns the callback does not start again and is not running, unless
  // KillTimer was called from that very callback. False for an unknown id.
  virtual bool KillTimer(TimerId id) = 0;

  // Blocks the caller until node is woken or the monotonic time reaches deadlineMs.
  // Returns false on time-out. Used by event waits.
  virtual bool WaitNodeUntil(WaitNode &node, uint64_t deadlineMs) = 0;
};

// The process clock: the real one unless a test installed another.
Clock &CurrentClock();
// Installs clock as the process clock (nullptr: the real clock again). The caller keeps ownership
// and must restore the previous clock before destroying it; no timer of the old clock is moved.
void SetCurrentClock(Clock *clock);

// The Windows-shaped helpers over the process clock.
void Sleep(uint32_t ms);
// 32-bit millisecond tick that wraps every 49.7 days like timeGetTime.
uint32_t TickCount();
// Milliseconds from `earlier` to `later` across a wrap of the 32-bit tick.
inline uint32_t TickElapsed(uint32_t later, uint32_t earlier) { return later - earlier; }
LocalDateTime LocalTime();
// The local date and time of a moment given in milliseconds since 1970 (UTC).
LocalDateTime LocalTimeOf(int64_t epochMs);
// "YYYY-MM-DD HH:MM:SS": the one date-time text of the logs and the station database.
std::string FormatDateTime(const LocalDateTime &time);
TimerId TimeSetEvent(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user = 0);
bool TimeKillEvent(TimerId id);

// A clock for tests: time stands still until Advance (or, by default, a Sleep) moves it.
// Advance fires every timer that falls due, in time order, on the calling thread, and wakes the
// waits whose time-out passed.
class ManualClock : public Clock {
 public:
  // startTick: the value TickCount returns at the start (use a value near 2^32 to test the wrap).
  // epochMs: the wall-clock moment of the start. sleepAdvances: a Sleep moves time forward by its
  // length (keeps single-threaded code under test from blocking); otherwise Sleep blocks until
  // another thread advances past its end.
  explicit ManualClock(uint32_t startTick = 0, int64_t epochMs = 1'700'000'000'000, bool sleepAdvances = true);
  ~ManualClock() override;

  void Advance(uint32_t ms);
  size_t PendingTimers();
  // Timer callbacks run so far (each firing of a one-shot or periodic timer): how often a timer
  // woke its owner.
  uint64_t FiredTimers() const { return firedCount_.load(); }
  // Threads blocked right now in a timed wait or a blocking Sleep on this clock (lets a test
  // advance only once the thread it drives is really waiting).
  size_t WaitingThreads();
  // Blocks the caller, for at most `limit` of real time, until every thread whose time-out has
  // passed or whose event was set has left its wait and at least `count` threads wait on this
  // clock again: what a test that drives time by hand needs before the next step, so that time
  // never runs ahead of the threads it woke. Sleeps on a condition instead of spinning, so the
  // woken threads get the CPU. Whether that state was reached.
  bool AwaitWaiters(size_t count, std::chrono::milliseconds limit);
  // Whether that thread is blocked right now in a wait on this clock that neither its time-out nor
  // a signal has ended (lets a test move time only while the one thread it drives waits, whatever
  // the other threads do).
  bool Waits(std::thread::id thread);
  // Blocks the caller, for at most `limit` of real time, until every thread started through
  // plat::Thread (other than the caller) is at rest: blocked in an event or clock wait whose
  // time-out is still ahead, in a plat::Condition or a Join, or ended. A thread counts as busy
  // from before it starts, and from the moment its wait is ended (an event's Set, the time-out
  // an Advance reached, a notify, the end of the thread it joins) until it rests again, so a test
  // that moves time on only once this holds never runs ahead of a thread it woke, one an event
  // woke or one the code under test started. The count is kept only while a ManualClock is the
  // process clock (installing one counts every thread busy at that moment, however long it has
  // run), so the clock must be installed. Sleeps on a condition. Whether it held.
  bool AwaitIdle(std::chrono::milliseconds limit);

  uint64_t NowMs() override;
  int64_t EpochMs() override;
  void Sleep(uint32_t ms) override;
  TimerId SetTimer(uint32_t delayMs, bool periodic, TimerCallback callback, uintptr_t user) override;
  bool KillTimer(TimerId id) override;
  bool WaitNodeUntil(WaitNode &node, uint64_t deadlineMs) override;

 private:
  struct Timer {
    uint64_t due;
    uint32_t period;  // 0: one-shot
    TimerCallback callback;
    uintptr_t user;
  };
  struct Waiter {
    uint64_t deadline;
    std::thread::id thread;
  };
  void WakeSleepers();
  // Under mutex_: the waiter neither timed out nor was signalled.
  static bool AtRest(WaitNode &node, const Waiter &waiter, uint64_t now);
  uint64_t ReadNow() const { return now_.load(std::memory_order_acquire); }

  std::mutex mutex_;
  std::condition_variable fired_;
  std::atomic<uint64_t> now_;  // starts at startTick so the low 32 bits are the tick
  int64_t epochAtZero_;
  bool sleepAdvances_;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  std::map<WaitNode *, Waiter> waiting_;  // each waiting thread's node, its deadline and its thread
  std::condition_variable waitersChanged_;  // a thread entered or left a wait
  TimerId firing_ = 0;  // the timer whose callback runs right now
  std::thread::id firingThread_;
  std::atomic<uint64_t> firedCount_{0};
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(uint32_t startTick = 0, int64_t epochMs = 1'700'000'000'000, bool sleepAdvances = true)
      : clock_(startTick, epochMs, sleepAdvances), previous_(&CurrentClock()) {
    SetCurrentClock(&clock_);
  }
  ~ScopedManualClock() { SetCurrentClock(previous_); }
  ManualClock &clock() { return clock_; }
  ManualClock *operator->() { return &clock_; }

 private:
  ManualClock clock_;
  Clock *previous_;
};

}  // namespace plat
