#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../src/connection_cap.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace station::net::test {
namespace {

// A connection as the admission sees it. Its number reads as ended once it has been read `lives`
// times: a connection whose thread ends it while the admission looks at the list.
struct Connection {
  Connection(std::string from, bool proven, int lives) : address(std::move(from)), lives(lives) {
    if (proven) progress.MarkProven();
  }
  uint32_t Number() const { return lives < 0 || reads++ < lives ? 1 : 0; }
  const std::string &Address() const { return address; }
  ConnectionProgress &Progress() { return progress; }
  void RequestStop() { stopAsked = true; }

  std::string address;
  int lives;
  mutable int reads = 0;
  ConnectionProgress progress;
  bool stopAsked = false;
};

// The grace of a connection admitted by taking a place.
enum class Grace { kNone, kRunning, kOver };

struct Held {
  const char *address;
  bool proven;
  bool idle;  // no byte moved for kIdlePlaceMs
  Grace grace = Grace::kNone;
};

// Who a full server (as many places as connections held) lets in and whose place it takes, from
// one consistent look at its connections, whatever their threads do meanwhile.
TEST(ConnectionCapTest, AFullServerTakesOnlyUnprovenOrIdlePlacesFromTheBiggestHolder) {
  struct Case {
    const char *what;
    std::vector<Held> held;
    const char *newcomer;
    int lives;  // reads after which every connection reads as ended (-1: never)
    bool admitted;
    int victim;  // index in held, -1 for none
  };
  const Grace kRunning = Grace::kRunning, kOver = Grace::kOver;
  const Case cases[] = {
      {"unproven ones: the least recent of the address holding the most",
       {{"127.0.0.2", false, false}, {"127.0.0.2", false, true}, {"127.0.0.3", false, false}},
       "127.0.0.4", -1, true, 1},
      {"only working streams: refused, none taken",
       {{"127.0.0.2", true, false}, {"127.0.0.2", true, false}, {"127.0.0.3", true, false}},
       "127.0.0.4", -1, false, -1},
      {"working streams are never taken, even from the address holding the most",
       {{"127.0.0.2", true, false}, {"127.0.0.2", true, false}, {"127.0.0.2", true, false},
        {"127.0.0.3", false, false}, {"127.0.0.3", false, false}},
       "127.0.0.4", -1, true, 3},
      {"an idle stream is taken, the working one beside it kept",
       {{"127.0.0.2", true, false}, {"127.0.0.2", true, true}, {"127.0.0.2", true, true}},
       "127.0.0.4", -1, true, 1},
      {"an unproven one before an idle one of the same address",
       {{"127.0.0.2", true, true}, {"127.0.0.2", false, false}, {"127.0.0.3", true, false}},
       "127.0.0.4", -1, true, 1},
      {"a viewer's working streams do not count against its next channel",
       {{"127.0.0.2", true, false}, {"127.0.0.2", true, false}, {"127.0.0.2", true, false},
        {"127.0.0.5", false, false}, {"127.0.0.5", false, false}},
       "127.0.0.2", -1, true, 3},
      {"places even out: a newcomer holding as many unproven ones is refused",
       {{"127.0.0.2", false, false}, {"127.0.0.2", false, false}, {"127.0.0.3", false, false}},
       "127.0.0.3", -1, false, -1},
      {"every address holds one: a fresh address takes the place silent the longest",
       {{"127.0.0.2", false, false}, {"127.0.0.3", false, true}, {"127.0.0.4", false, false}},
       "127.0.0.5", -1, true, 1},
      {"every address holds one: an unproven one before an idle stream",
       {{"127.0.0.2", true, true}, {"127.0.0.3", false, false}, {"127.0.0.4", true, false}},
       "127.0.0.5", -1, true, 1},
      {"every address holds one idle stream: a fresh address takes one",
       {{"127.0.0.2", true, true}, {"127.0.0.3", true, true}},
       "127.0.0.5", -1, true, 0},
      {"every address holds one: an address holding one already is refused",
       {{"127.0.0.2", false, false}, {"127.0.0.3", false, false}, {"127.0.0.4", false, false}},
       "127.0.0.2", -1, false, -1},
      {"a fresh address beside a viewer's streams takes the one unproven place",
       {{"127.0.0.2", true, false}, {"127.0.0.2", true, false}, {"127.0.0.3", false, false}},
       "127.0.0.5", -1, true, 2},
      {"no ping-pong: a place taken within its grace is kept from the address it was taken from",
       {{"127.0.0.3", false, false, kRunning}},
       "127.0.0.2", -1, false, -1},
      {"no ping-pong: every other place in its grace, the newcomer is refused",
       {{"127.0.0.3", false, false, kRunning}, {"127.0.0.4", false, false, kRunning}, {"127.0.0.2", true, false}},
       "127.0.0.5", -1, false, -1},
      {"the grace over, the place may be taken again",
       {{"127.0.0.3", false, false, kOver}},
       "127.0.0.2", -1, true, 0},
      {"a place in its grace still counts in its address's share",
       {{"127.0.0.3", false, false, kRunning}, {"127.0.0.3", false, false}, {"127.0.0.3", false, false},
        {"127.0.0.2", false, false}},
       "127.0.0.2", -1, true, 1},
      {"a share held in the grace is no reason to take more",
       {{"127.0.0.3", false, false, kRunning}, {"127.0.0.3", false, false, kRunning}, {"127.0.0.4", false, false},
        {"127.0.0.4", false, false}},
       "127.0.0.3", -1, false, -1},
      {"every connection ends after the first look: the choice stands on that look",
       {{"127.0.0.2", false, false}, {"127.0.0.2", false, false}, {"127.0.0.3", false, false}},
       "127.0.0.4", 1, true, 0},
      {"every connection ends after the second look (the first pass of the old rule)",
       {{"127.0.0.2", false, false}, {"127.0.0.2", false, false}, {"127.0.0.3", false, false}},
       "127.0.0.4", 2, true, 0},
      {"every connection had ended before the look: free places",
       {{"127.0.0.2", false, false}, {"127.0.0.2", false, false}, {"127.0.0.3", false, false}},
       "127.0.0.4", 0, true, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plat::ScopedManualClock clock;
    // Every connection accepted first; the grace that is over began then, and bytes moved on the
    // busy ones and the running grace began once the idle limit and a grace had passed.
    std::vector<std::unique_ptr<Connection>> list;
    for (const Held &h : c.held) {
      list.push_back(std::make_unique<Connection>(h.address, h.proven, c.lives));
      if (h.grace == Grace::kOver) list.back()->progress.StartPlaceGrace();
    }
    clock->Advance(std::max(kIdlePlaceMs, kPlaceGraceMs));
    for (size_t i = 0; i < c.held.size(); ++i) {
      if (!c.held[i].idle) list[i]->progress.Touch();
      if (c.held[i].grace == Grace::kRunning) list[i]->progress.StartPlaceGrace();
    }

    plat::DebugCapture log;
    const int places = static_cast<int>(list.size());
    const Admission admission = AdmitConnection("Test", list, places, 32, c.newcomer, 1000);
    EXPECT_EQ(c.admitted, static_cast<bool>(admission)) << log.Text();
    EXPECT_EQ(c.victim >= 0, admission.tookPlace);
    for (int i = 0; i < places; ++i) {
      EXPECT_EQ(i == c.victim, list[i]->stopAsked) << i;
      EXPECT_EQ(i == c.victim, list[i]->progress.Evicted()) << i;
      EXPECT_LE(list[i]->reads, 1) << "each connection's state is read once";
    }
  }
}

// Two addresses that hold nothing but silent connections, each coming back as soon as its place
// is taken, on a server with one place: each admitted one keeps its place for the grace, so the
// place changes hands once per grace and never twice at one moment of the clock.
TEST(ConnectionCapTest, TwoAddressesCannotEvictEachOtherAtOnce) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  std::vector<std::unique_ptr<Connection>> list;
  list.push_back(std::make_unique<Connection>("127.0.0.2", false, -1));
  const char *holder = "127.0.0.2";
  int changes = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt % 4 == 0 && attempt > 0) clock->Advance(kPlaceGraceMs / 2);
    const char *other = std::string(holder) == "127.0.0.2" ? "127.0.0.3" : "127.0.0.2";
    const Admission admission = AdmitConnection("Test", list, 1, 32, other, 1000);
    std::erase_if(list, [](const auto &c) { return c->progress.Evicted(); });
    if (!admission) continue;
    ASSERT_TRUE(admission.tookPlace);
    list.push_back(std::make_unique<Connection>(other, false, -1));
    admission.Settle(list.back()->progress);
    holder = other;
    ++changes;
  }
  // 40 attempts over 4.5 s of the clock: the first at once, then one per grace.
  EXPECT_EQ(5, changes) << log.Text();
  EXPECT_EQ(1u, list.size());
}

}  // namespace
}  // namespace station::net::test
