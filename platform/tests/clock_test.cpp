#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"

namespace {

TEST(ManualClock, PeriodicTimerFiresOncePerPeriodInOrderWithOneShots) {
  plat::ScopedManualClock clock;
  std::vector<std::pair<uint32_t, char>> fired;  // tick, which
  plat::TimeSetEvent(10, true, [&](plat::TimerId, uintptr_t u) { fired.emplace_back(plat::TickCount(), char(u)); }, 'p');
  plat::TimeSetEvent(25, false, [&](plat::TimerId, uintptr_t u) { fired.emplace_back(plat::TickCount(), char(u)); }, 'o');
  clock->Advance(9);
  EXPECT_TRUE(fired.empty());
  clock->Advance(31);
  std::vector<std::pair<uint32_t, char>> want = {{10, 'p'}, {20, 'p'}, {25, 'o'}, {30, 'p'}, {40, 'p'}};
  EXPECT_EQ(fired, want);
  EXPECT_EQ(clock->PendingTimers(), 1u);  // the one-shot is gone
}

TEST(ManualClock, KilledTimersDoNotFireEvenWhenAlreadyDue) {
  plat::ScopedManualClock clock;
  int a = 0, b = 0, c = 0;
  plat::TimerId idB = 0;
  // a fires first and kills b, which falls due at the same advance.
  plat::TimeSetEvent(5, false, [&](plat::TimerId, uintptr_t) {
    ++a;
    EXPECT_TRUE(plat::TimeKillEvent(idB));
  });
  idB = plat::TimeSetEvent(6, true, [&](plat::TimerId, uintptr_t) { ++b; });
  plat::TimerId idC = plat::TimeSetEvent(1, true, [&](plat::TimerId, uintptr_t) { ++c; });
  EXPECT_TRUE(plat::TimeKillEvent(idC));  // killed before its first period
  clock->Advance(100);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  EXPECT_FALSE(plat::TimeKillEvent(idC));  // unknown now
}

TEST(ManualClock, PeriodicTimerMayKillItselfFromItsCallback) {
  plat::ScopedManualClock clock;
  int n = 0;
  plat::TimeSetEvent(2, true, [&](plat::TimerId id, uintptr_t) {
    if (++n == 3) plat::TimeKillEvent(id);
  });
  clock->Advance(50);
  EXPECT_EQ(n, 3);
}

TEST(ManualClock, TickWrapsLikeA32BitMillisecondCounter) {
  plat::ScopedManualClock clock(0xFFFFFFF0u);
  uint32_t before = plat::TickCount();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  int fired = 0;
  plat::TimeSetEvent(20, false, [&](plat::TimerId, uintptr_t) { ++fired; });  // due across the wrap
  clock->Advance(32);
  uint32_t after = plat::TickCount();
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(plat::TickElapsed(after, before), 32u);
  EXPECT_EQ(fired, 1);
}

TEST(ManualClock, SleepMovesTimeAndLocalTimeFollows) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-12 23:59:59.500 UTC
  plat::ScopedManualClock clock(0, 1797119999500LL);
  plat::LocalDateTime t = plat::LocalTime();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 12);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.milliseconds, 500);
  plat::Sleep(500);
  t = plat::LocalTime();
  EXPECT_EQ(t.day, 13);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.dayOfWeek, 0);  // a Sunday
  EXPECT_EQ(plat::TickCount(), 500u);
}

// What a test that drives time by hand waits for before each step: a thread just started, one
// whose time-out passed, one that thread's event woke, one a Condition's notify woke and one whose
// joined thread ended are busy until they rest again; a thread at rest or ended is not.
TEST(ManualClock, AwaitIdleWaitsForEveryThreadAWakeUpSetsGoing) {
  using std::chrono::milliseconds;
  const auto kLimit = std::chrono::seconds(20);
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  std::mutex gate;
  std::unique_lock<std::mutex> holdGate(gate);
  plat::Event relay, stop(true);
  std::atomic<int> sleeperRounds{0}, relayed{0}, noticed{0};
  std::atomic<uint64_t> firstPauseEnds{0};
  std::atomic<bool> joinerOn{false};
  std::mutex stateMutex;
  plat::Condition stateChanged;
  int posted = 0;  // guarded by stateMutex
  bool done = false;
  plat::Thread sleeper, chained, listener, joiner, brief;
  ASSERT_TRUE(sleeper.Start("sleeper", [&] {
    { std::lock_guard<std::mutex> wait(gate); }  // held busy by the test before its first pause
    firstPauseEnds = plat::TickCount() + 5;
    while (!stop.IsSignalled()) {
      plat::Sleep(5);
      ++sleeperRounds;
      relay.Set();
    }
  }));
  ASSERT_TRUE(chained.Start("chained", [&] {
    while (plat::WaitForAny({&stop, &relay}) == 1) {
      ++relayed;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        ++posted;
      }
      stateChanged.NotifyAll();
    }
  }));
  ASSERT_TRUE(listener.Start("listener", [&] {
    std::unique_lock<std::mutex> lock(stateMutex);
    for (int seen = 0;;) {
      stateChanged.Wait(lock, [&] { return done || posted > seen; });
      if (done) return;
      seen = posted;
      noticed = seen;
    }
  }));
  ASSERT_TRUE(joiner.Start("joiner", [&] {
    sleeper.Join();
    joinerOn = true;
  }));
  ASSERT_TRUE(brief.Start("brief", [] {}));

  EXPECT_FALSE(clock->AwaitIdle(milliseconds(0)));  // the sleeper has not reached its first pause
  holdGate.unlock();
  ASSERT_TRUE(clock->AwaitIdle(kLimit));
  EXPECT_EQ(5u, firstPauseEnds.load());  // its pause began before time moved on
  for (int round = 1; round <= 3; ++round) {
    clock->Advance(4);
    ASSERT_TRUE(clock->AwaitIdle(kLimit));
    EXPECT_EQ(round - 1, sleeperRounds.load());
    clock->Advance(1);
    ASSERT_TRUE(clock->AwaitIdle(kLimit));
    EXPECT_EQ(round, sleeperRounds.load());
    EXPECT_EQ(round, relayed.load());  // woken by the sleeper's event, and waiting again
    EXPECT_EQ(round, noticed.load());  // woken by the chained thread's notify
  }

  stop.Set();
  clock->Advance(5);
  ASSERT_TRUE(clock->AwaitIdle(kLimit));
  EXPECT_TRUE(joinerOn.load());  // went on the moment the sleeper ended
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    done = true;
  }
  stateChanged.NotifyAll();
  for (plat::Thread *thread : {&joiner, &chained, &listener, &brief}) thread->Join();
  EXPECT_TRUE(clock->AwaitIdle(milliseconds(0)));
}

// The count is kept only while a ManualClock is installed. Threads that began before the install,
// one busy across it and one resting across it, count right from the install on; a count taken
// before an uninstall is given back when its thread rests, so the next install starts even.
// Waits names the one thread that rests in a clock wait: not the caller, not a thread whose
// time-out was reached or whose event was set before it ran again.
TEST(ManualClock, WaitsTellsWhetherOneThreadRestsInAClockWait) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  const auto rests = [&](std::thread::id thread) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!clock->Waits(thread) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return clock->Waits(thread);
  };
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "event set" : "time-out reached");
    plat::Event event;
    std::atomic<std::thread::id> id{};
    std::atomic<int> answer{-2};
    std::thread waiter([&] {
      id = std::this_thread::get_id();
      answer = plat::WaitForAny({&event}, 100);
    });
    while (id.load() == std::thread::id()) std::this_thread::yield();
    ASSERT_TRUE(rests(id));
    EXPECT_FALSE(clock->Waits(std::this_thread::get_id()));
    clock->Advance(99);
    EXPECT_TRUE(clock->Waits(id));
    if (bySignal)
      event.Set();
    else
      clock->Advance(1);
    EXPECT_FALSE(clock->Waits(id));  // at once, though the thread may not have run yet
    waiter.join();
    EXPECT_EQ(answer, bySignal ? 0 : plat::kWaitTimeout);
  }
}

TEST(ManualClock, AwaitIdleCountsThreadsThatBeganBeforeTheInstall) {
  using std::chrono::milliseconds;
  const auto kLimit = std::chrono::seconds(20);
  // One clock for the whole test, in and out as the process clock: a wait begun while it was in
  // goes on with it after.
  plat::ManualClock clock;
  struct Restore {
    ~Restore() { plat::SetCurrentClock(nullptr); }
  } restore;
  std::mutex gate;
  std::unique_lock<std::mutex> holdGate(gate);
  plat::Event go, stop(true);
  std::atomic<int> rounds{0};
  plat::Thread busy, resting;
  ASSERT_TRUE(busy.Start("busy", [&] {
    { std::lock_guard<std::mutex> wait(gate); }  // held busy by the test across the install
    stop.Wait();
  }));
  ASSERT_TRUE(resting.Start("resting", [&] {
    while (plat::WaitForAny({&stop, &go}) == 1) {
      std::lock_guard<std::mutex> wait(gate);
      ++rounds;
    }
  }));

  plat::SetCurrentClock(&clock);
  EXPECT_FALSE(clock.AwaitIdle(milliseconds(0)));  // the busy thread, counted at the install
  holdGate.unlock();
  ASSERT_TRUE(clock.AwaitIdle(kLimit));

  holdGate.lock();
  go.Set();  // wakes the thread that rested across the install: busy until it rests again
  EXPECT_FALSE(clock.AwaitIdle(milliseconds(0)));
  holdGate.unlock();
  ASSERT_TRUE(clock.AwaitIdle(kLimit));
  EXPECT_EQ(1, rounds.load());

  holdGate.lock();
  go.Set();
  plat::SetCurrentClock(nullptr);  // out while the woken thread is counted busy
  holdGate.unlock();
  plat::SetCurrentClock(&clock);
  ASSERT_TRUE(clock.AwaitIdle(kLimit));  // its count came back when it rested
  EXPECT_EQ(2, rounds.load());

  plat::SetCurrentClock(nullptr);
  holdGate.lock();
  go.Set();  // woken while no clock counts
  plat::SetCurrentClock(&clock);
  EXPECT_FALSE(clock.AwaitIdle(milliseconds(0)));  // busy at the install
  holdGate.unlock();
  ASSERT_TRUE(clock.AwaitIdle(kLimit));
  EXPECT_EQ(3, rounds.load());

  stop.Set();
  busy.Join();
  resting.Join();
  EXPECT_TRUE(clock.AwaitIdle(milliseconds(0)));
}

TEST(LocalDateTimeText, ZeroPadsEveryFieldToItsFixedWidth) {
  struct Case {
    plat::LocalDateTime time;
    const char *text;
  } cases[] = {
      {{2026, 12, 0, 13, 23, 59, 59, 999}, "2026-12-13 23:59:59"},  // milliseconds never show
      {{2001, 1, 1, 2, 3, 4, 5, 0}, "2001-01-02 03:04:05"},
      {{999, 9, 0, 9, 0, 0, 0, 0}, "0999-09-09 00:00:00"},
  };
  for (const Case &c : cases) EXPECT_EQ(plat::FormatDateTime(c.time), c.text);

  setenv("TZ", "UTC", 1);
  tzset();
  plat::ScopedManualClock clock(0, 1797119999500LL);
  EXPECT_EQ(plat::FormatDateTime(plat::LocalTime()), "2026-12-12 23:59:59");
}

TEST(RealClock, OneShotTimerRunsOnTheTimerThreadAndKillAfterwardsIsHarmless) {
  plat::Event fired;
  plat::TimerId id = plat::TimeSetEvent(1, false, [&](plat::TimerId, uintptr_t user) {
    EXPECT_EQ(user, 42u);
    fired.Set();
  }, 42);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(fired.Wait(10000));
  plat::TimeKillEvent(id);
}

TEST(RealClock, KillWaitsForARunningCallback) {
  plat::Event entered;
  plat::Event release;
  std::atomic<bool> finished{false};
  std::atomic<int> runs{0};
  // The timer is periodic: only its first run waits for the release (a later one, begun before
  // the kill, would wait for a release that never comes).
  plat::TimerId id = plat::TimeSetEvent(1, true, [&](plat::TimerId, uintptr_t) {
    if (runs++ > 0) return;
    entered.Set();
    release.Wait();
    finished = true;
  });
  ASSERT_TRUE(entered.Wait(10000));
  plat::Thread releaser;
  releaser.Start("releaser", [&] { release.Set(); });
  EXPECT_TRUE(plat::TimeKillEvent(id));
  EXPECT_TRUE(finished.load());  // the callback had ended before kill returned
  releaser.Join();
}

}  // namespace
