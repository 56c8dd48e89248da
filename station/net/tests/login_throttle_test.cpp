#include "station/net/login_throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace station::net::test {
namespace {

// Password checks from many peers against one throttle, each on a thread of its own. A check
// that runs notes its peer and then waits for the gate, so while the gate is shut the first two
// hold both turns and the others wait or are refused, as they would behind slow key derivations.
class ThrottleBench {
 public:
  struct Attempt {
    std::string peer;
    bool right = false;
    bool ran = false;
    bool done = false;
    bool passed = false;
    std::thread thread;
  };

  ~ThrottleBench() { Finish(); }

  // Starts a check from peer (right: the password is right) and returns once it runs, waits for
  // its turn or has been refused.
  Attempt &Start(const std::string &peer, bool right = false) {
    const int waitingBefore = throttle.Waiting(peer);
    Attempt &attempt = attempts_.emplace_back();
    attempt.peer = peer;
    attempt.right = right;
    attempt.thread = std::thread([this, &attempt] {
      const bool passed = throttle.Check(attempt.peer, [this, &attempt] {
        std::unique_lock<std::mutex> lock(mutex_);
        attempt.ran = true;
        ran_.push_back(attempt.peer);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_ || tokens_ > 0; });
        if (!open_) --tokens_;
        return attempt.right;
      });
      std::lock_guard<std::mutex> lock(mutex_);
      attempt.passed = passed;
      attempt.done = true;
      changed_.notify_all();
    });
    // The throttle's queue has no event of its own: its count is polled, bounded by the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (attempt.ran || attempt.done) break;
      }
      if (throttle.Waiting(peer) > waitingBefore) break;
      std::this_thread::yield();
    }
    return attempt;
  }
  // A check that runs and ends at once, with the gate open; true when it passed.
  bool Quick(const std::string &peer, bool right) {
    return throttle.Check(peer, [right] { return right; });
  }

  void Shut() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Lets one running check end and waits until the turn it frees is taken, or nothing waits: with
  // one turn freed at a time, the checks begin in the order the throttle gives its turns.
  void Step() {
    const size_t before = Ran().size();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++tokens_;
      changed_.notify_all();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Ran().size() == before && throttle.Waiting() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
  // Opens the gate and waits for every check started to end.
  void Finish() {
    Open();
    for (Attempt &a : attempts_)
      if (a.thread.joinable()) a.thread.join();
  }
  // Whether the attempt has ended (under the bench's lock, as its thread writes it).
  bool Done(const Attempt &attempt) {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempt.done;
  }
  // How many checks have ended, once at least `least` have (a check whose place was taken ends on
  // its own thread), or after 20 s.
  int DoneCount(int least = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto count = [this] {
      return static_cast<int>(std::count_if(attempts_.begin(), attempts_.end(), [](const Attempt &a) { return a.done; }));
    };
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count() >= least; });
    return count();
  }
  // The peers of the checks that ran, in the order they began.
  std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ran_;
  }

  plat::ScopedManualClock clock;  // stands still unless a test moves it
  LoginThrottle throttle;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int tokens_ = 0;  // running checks that may end though the gate is shut
  std::list<Attempt> attempts_;  // stable addresses for the threads
  std::vector<std::string> ran_;
};

std::string Address(int subnet, int host) { return "10.0." + std::to_string(subnet) + "." + std::to_string(host); }

// One address never holds more than its share of the waiting places; each check it cannot get is
// refused at once and counts as a failure, so its back-off starts without a single key derivation,
// and its checks still waiting when their turn comes in the back-off are refused unchecked.
TEST(LoginThrottleTest, AnAddressWaitsWithItsShareAndWhatItCannotGetCountsAsAFailure) {
  ThrottleBench bench;
  bench.Start("10.0.0.1");
  bench.Start("10.0.0.1");  // both turns held
  std::vector<ThrottleBench::Attempt *> flood;
  for (int i = 0; i < kMaxWaitingPerAddress + 4; ++i) flood.push_back(&bench.Start("10.0.0.2"));
  EXPECT_EQ(kMaxWaitingPerAddress, bench.throttle.Waiting("10.0.0.2"));
  for (int i = kMaxWaitingPerAddress; i < kMaxWaitingPerAddress + 4; ++i)
    EXPECT_TRUE(bench.Done(*flood[i]) && !flood[i]->ran && !flood[i]->passed) << i;
  // Three refusals started the back-off; the fourth, in it, was not counted.
  EXPECT_EQ(kFirstBackOffMs, bench.throttle.BackOffLeftMs("10.0.0.2"));

  bench.Finish();
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.1"}), bench.Ran()) << "no check of 10.0.0.2 ran";
  for (const auto *attempt : flood) EXPECT_FALSE(attempt->passed);
  EXPECT_EQ(kFirstBackOffMs, bench.throttle.BackOffLeftMs("10.0.0.2"));
  bench.clock->Advance(kFirstBackOffMs);
  EXPECT_TRUE(bench.Quick("10.0.0.2", true));
}

// Nine addresses with recent failures flood the throttle: they wait in at most the places not
// kept for quiet peers, evened out among them. A peer never heard of and one that logged in before
// (one mistake since) still find a place, and once every place is taken a quiet newcomer takes
// one from a flooding address. Quiet peers' checks run first, as soon as a turn is free.
TEST(LoginThrottleTest, QuietPeersKeepPlacesAndGoFirstWhileOthersFlood) {
  ThrottleBench bench;
  bench.Open();
  for (int host = 1; host <= 9; ++host) EXPECT_FALSE(bench.Quick(Address(1, host), false));
  EXPECT_TRUE(bench.Quick("10.0.2.2", true));
  EXPECT_FALSE(bench.Quick("10.0.2.2", false));
  bench.Shut();
  bench.Start("10.0.0.1");
  bench.Start("10.0.0.1");  // both turns held

  for (int round = 0; round < 4; ++round)
    for (int host = 1; host <= 9; ++host) bench.Start(Address(1, host));
  const int ordinaryPlaces = kMaxWaitingChecks - kWaitingPlacesKeptForQuiet;
  EXPECT_EQ(ordinaryPlaces, bench.throttle.Waiting());
  for (int host = 1; host <= 9; ++host) {
    EXPECT_GE(bench.throttle.Waiting(Address(1, host)), ordinaryPlaces / 9) << host;
    EXPECT_LE(bench.throttle.Waiting(Address(1, host)), ordinaryPlaces / 9 + 1) << host;
  }
  const int refusedBefore = 4 * 9 - ordinaryPlaces;
  EXPECT_EQ(refusedBefore, bench.DoneCount(refusedBefore));

  std::vector<std::string> quiet = {"10.0.2.1", "10.0.2.2"};
  for (int host = 1; host <= kWaitingPlacesKeptForQuiet - 2; ++host) quiet.push_back(Address(3, host));
  for (const std::string &peer : quiet) bench.Start(peer, peer.starts_with("10.0.2."));
  EXPECT_EQ(kMaxWaitingChecks, bench.throttle.Waiting());
  quiet.push_back("10.0.4.1");
  bench.Start("10.0.4.1");  // every place taken: it takes a flooding address's
  EXPECT_EQ(1, bench.throttle.Waiting("10.0.4.1"));
  EXPECT_EQ(kMaxWaitingChecks, bench.throttle.Waiting());
  EXPECT_EQ(refusedBefore + 1, bench.DoneCount(refusedBefore + 1)) << "the check whose place it took is refused";

  for (size_t i = 0; i < quiet.size(); ++i) bench.Step();
  const std::vector<std::string> ran = bench.Ran();
  ASSERT_EQ(2 + quiet.size(), ran.size());
  EXPECT_EQ(quiet, std::vector<std::string>(ran.begin() + 2, ran.end())) << "quiet peers first, in the order they came";
  bench.Finish();
}

// While quiet peers hold every place, a newcomer takes the place of the newest check of the address
// holding the most, as long as it then holds fewer; otherwise it is refused and that counts as its
// failure.
TEST(LoginThrottleTest, WhenQuietPeersHoldEveryPlaceTheBiggestHolderMakesRoom) {
  struct Case {
    int holders;  // addresses holding every place between them
    bool placeGiven;
  };
  for (const Case c : {Case{kMaxWaitingChecks / kMaxWaitingPerAddress, true}, Case{kMaxWaitingChecks, false}}) {
    SCOPED_TRACE(c.holders);
    ThrottleBench bench;
    bench.Start("10.0.0.1");
    bench.Start("10.0.0.1");
    for (int host = 1; host <= c.holders; ++host)
      for (int i = 0; i < kMaxWaitingChecks / c.holders; ++i) bench.Start(Address(1, host));
    ASSERT_EQ(kMaxWaitingChecks, bench.throttle.Waiting());

    auto &newcomer = bench.Start("10.0.2.1", true);
    EXPECT_EQ(c.placeGiven ? 1 : 0, bench.throttle.Waiting("10.0.2.1"));
    EXPECT_EQ(!c.placeGiven, bench.Done(newcomer));
    EXPECT_EQ(kMaxWaitingChecks, bench.throttle.Waiting());
    EXPECT_EQ(1, bench.DoneCount(1)) << "the newcomer, or the check whose place it took, is refused";
    // A place it could not have counts as a failure: two more start its back-off. (A right
    // password, once checked, resets the count.)
    bench.Finish();
    EXPECT_EQ(c.placeGiven, newcomer.passed);
    for (int failure = 1; failure < kFreeFailures; ++failure) EXPECT_FALSE(bench.Quick("10.0.2.1", false));
    EXPECT_EQ(c.placeGiven ? 0 : kFirstBackOffMs, bench.throttle.BackOffLeftMs("10.0.2.1"));
  }
}

}  // namespace
}  // namespace station::net::test
