/*
 * Tests for the plat events, WaitForAny, the recursive critical section and named threads. An
 * Event is auto-reset by default and manual-reset when built with true, and WaitForAny returns the
 * index of the event that released it or kWaitTimeout. Timed waits run on the manual clock that
 * ScopedManualClock installs: each test spins until the clock reports a waiting thread, so the
 * deadline is fixed, and only then advances time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"

namespace {

TEST(WaitForAny, LowestSignalledIndexWinsAndOnlyItIsConsumed) {
  plat::Event a, b, c;  // auto-reset
  b.Set();
  c.Set();
  // With b and c both set, index 1 wins, and only b is cleared; c stays set for the next call.
  EXPECT_EQ(plat::WaitForAny({&a, &b, &c}, 0), 1);
  EXPECT_FALSE(b.IsSignalled());
  EXPECT_TRUE(c.IsSignalled());
  EXPECT_EQ(plat::WaitForAny({&a, &b, &c}, 0), 2);
  EXPECT_EQ(plat::WaitForAny({&a, &b, &c}, 0), plat::kWaitTimeout);
}

TEST(WaitForAny, ManualResetEventReleasesEveryWaitUntilReset) {
  plat::Event manual(true);
  plat::Event later;
  manual.Set();
  // A manual-reset event stays set after each successful wait, so all three calls return its
  // index.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plat::WaitForAny({&later, &manual}, 0), 1);
  manual.Reset();
  EXPECT_EQ(plat::WaitForAny({&later, &manual}, 0), plat::kWaitTimeout);
}

TEST(Event, AutoResetReleasesExactlyOneOfTwoWaiters) {
  plat::Event ev;
  // This is manual-reset, so whichever waiter sets it first leaves it set and the main thread's
  // wait cannot miss it.
  plat::Event done(true);
  std::atomic<int> released{0};
  plat::Thread t1, t2;
  auto body = [&] {
    if (ev.Wait()) ++released;
    done.Set();
  };
  ASSERT_TRUE(t1.Start("waiter 1", body));
  ASSERT_TRUE(t2.Start("waiter 2", body));
  ev.Set();
  ASSERT_TRUE(done.Wait(10000));
  // The second waiter stays blocked until a second Set.
  EXPECT_EQ(released.load(), 1);
  EXPECT_FALSE(ev.IsSignalled());
  // The second Set releases the waiter still blocked; without it both Joins would hang.
  ev.Set();
  t1.Join();
  t2.Join();
  EXPECT_EQ(released.load(), 2);
}

TEST(Event, TimeOutFollowsTheManualClock) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  plat::Event ev;
  std::atomic<int> result{-2};
  plat::Thread waiter;
  ASSERT_TRUE(waiter.Start("timed waiter", [&] { result = plat::WaitForAny({&ev}, 100); }));
  while (clock->WaitingThreads() == 0) std::this_thread::yield();  // its deadline is now fixed
  // At 99 of 100 ms the deadline has not passed, so the result keeps its initial value.
  clock->Advance(99);
  EXPECT_EQ(result.load(), -2);  // still waiting: 1 ms to go
  clock->Advance(1);
  waiter.Join();
  EXPECT_EQ(result.load(), plat::kWaitTimeout);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  plat::Event ev;
  plat::Thread setter;
  ASSERT_TRUE(setter.Start("setter", [&] { ev.Set(); }));
  EXPECT_TRUE(ev.Wait());
  setter.Join();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreadsUntilFullyLeft) {
  plat::CriticalSection cs;
  cs.Enter();
  cs.Enter();
  // The probe runs on another thread because the owning thread would re-enter a recursive section;
  // TryEnter keeps the probe from blocking.
  auto otherCanEnter = [&] {
    bool entered = false;
    plat::Thread t;
    t.Start("probe", [&] {
      entered = cs.TryEnter();
      if (entered) cs.Leave();
    });
    t.Join();
    return entered;
  };
  EXPECT_FALSE(otherCanEnter());
  cs.Leave();
  EXPECT_FALSE(otherCanEnter());
  cs.Leave();
  EXPECT_TRUE(otherCanEnter());
}

TEST(Thread, CarriesItsName) {
  std::string name;
  plat::Thread t;
  ASSERT_TRUE(t.Start("a very long capture thread name", [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
  }));
  t.Join();
  // Linux thread names hold 15 characters plus the terminator, so the name is cut to its first 15.
  EXPECT_EQ(name, "a very long cap");
}

}  // namespace
