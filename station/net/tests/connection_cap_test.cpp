#include <gtest/gtest.h>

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

struct Held {
  const char *address;
  bool proven;
  bool idle;  // no byte moved for kIdlePlaceMs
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
    std::vector<std::unique_ptr<Connection>> connections;
    for (const Held &h : c.held)
      if (h.idle) connections.push_back(std::make_unique<Connection>(h.address, h.proven, c.lives));
    clock->Advance(kIdlePlaceMs);
    for (const Held &h : c.held)
      if (!h.idle) connections.push_back(std::make_unique<Connection>(h.address, h.proven, c.lives));
    // Back in the order of the table.
    std::vector<std::unique_ptr<Connection>> list;
    size_t idle = 0, busy = 0;
    const size_t idleCount = std::count_if(c.held.begin(), c.held.end(), [](const Held &h) { return h.idle; });
    for (const Held &h : c.held) list.push_back(std::move(connections[h.idle ? idle++ : idleCount + busy++]));

    plat::DebugCapture log;
    const int places = static_cast<int>(list.size());
    EXPECT_EQ(c.admitted, AdmitConnection("Test", list, places, 32, c.newcomer, 1000)) << log.Text();
    for (int i = 0; i < places; ++i) {
      EXPECT_EQ(i == c.victim, list[i]->stopAsked) << i;
      EXPECT_EQ(i == c.victim, list[i]->progress.Evicted()) << i;
      EXPECT_LE(list[i]->reads, 1) << "each connection's state is read once";
    }
  }
}

}  // namespace
}  // namespace station::net::test
