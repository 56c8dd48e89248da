#include "platform/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"

namespace {

// A connected pair over loopback: the server side from Accept, the client side from Connect.
struct LoopbackPair {
  plat::Socket listener = plat::Socket::Tcp();
  plat::Socket client = plat::Socket::Tcp();
  plat::Socket server;
  std::string peer;
  uint16_t peerPort = 0;

  LoopbackPair() {
    EXPECT_TRUE(listener.SetReuseAddress(true));
    EXPECT_TRUE(listener.Bind("127.0.0.1", 0));
    EXPECT_TRUE(listener.Listen(8));
    EXPECT_TRUE(listener.IsListening());
    EXPECT_NE(0, listener.LocalPort());
    EXPECT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
    server = listener.Accept(&peer, &peerPort);
  }
};

TEST(SocketTest, ConnectsAcceptsAndMovesBytesOverLoopback) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.server.Valid());
  EXPECT_EQ("127.0.0.1", pair.peer);
  EXPECT_EQ(pair.client.LocalPort(), pair.peerPort);
  EXPECT_FALSE(pair.server.IsListening());

  ASSERT_TRUE(pair.client.SendAll("hello", 5));
  char buffer[16] = {};
  EXPECT_EQ(plat::kSocketReadable, plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, plat::kInfinite));
  EXPECT_EQ(5, pair.server.Receive(buffer, sizeof buffer));
  EXPECT_STREQ("hello", buffer);

  // A closed peer reads as readable, and the receive reports the close.
  pair.client.Close();
  EXPECT_EQ(plat::kSocketReadable, plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, plat::kInfinite));
  EXPECT_EQ(0, pair.server.Receive(buffer, sizeof buffer));
  // A send to it fails instead of raising SIGPIPE (the first send may still be accepted).
  long sent = 0;
  for (int i = 0; i < 4 && sent >= 0; ++i) sent = pair.server.Send("x", 1);
  EXPECT_EQ(-1, sent);
}

TEST(SocketTest, WaitTimesOutOnTheProcessClockAndWakesForDataOrItsEvent) {
  plat::ScopedManualClock clock;
  LoopbackPair pair;
  std::atomic<int> result{99};

  // Time-out: only when the manual clock passes the limit.
  std::thread waiter([&] { result = plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, 30010); });
  while (clock->WaitingThreads() == 0) std::this_thread::yield();
  clock->Advance(30009);
  EXPECT_EQ(99, result.load());
  clock->Advance(1);
  waiter.join();
  EXPECT_EQ(plat::kSocketTimeout, result.load());

  // Data wakes the wait before its limit.
  result = 99;
  waiter = std::thread([&] { result = plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, 30010); });
  while (clock->WaitingThreads() == 0) std::this_thread::yield();
  ASSERT_TRUE(pair.client.SendAll("x", 1));
  waiter.join();
  EXPECT_EQ(plat::kSocketReadable, result.load());
  char byte;
  EXPECT_EQ(1, pair.server.Receive(&byte, 1));

  // The wake event ends the wait and is consumed.
  plat::Event wake;
  result = 99;
  waiter = std::thread([&] { result = plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, plat::kInfinite, &wake); });
  while (clock->WaitingThreads() == 0) std::this_thread::yield();
  wake.Set();
  waiter.join();
  EXPECT_EQ(plat::kSocketWoken, result.load());
  EXPECT_FALSE(wake.IsSignalled());

  // Writable at once on an idle connection; a closed descriptor is an error.
  EXPECT_EQ(plat::kSocketWritable, plat::WaitSocket(pair.server.Fd(), plat::kSocketWritable, 0));
  EXPECT_EQ(plat::kSocketError, plat::WaitSocket(-1, plat::kSocketReadable, 10));
}

// The watcher reports readiness after it let go of its lock, so a wait can end by its other event
// and be gone while the watcher still sets the wait's readiness event: that event must outlive it.
TEST(SocketTest, AWaitEndingWhileTheWatcherReportsItsDataLeavesNothingBehind) {
  plat::ScopedManualClock clock;
  LoopbackPair pair;
  plat::Event wake;
  for (int round = 0; round < 100; ++round) {
    std::atomic<int> result{99};
    std::thread waiter([&] { result = plat::WaitSocket(pair.server.Fd(), plat::kSocketReadable, plat::kInfinite, &wake); });
    while (clock->WaitingThreads() == 0) std::this_thread::yield();
    ASSERT_TRUE(pair.client.SendAll("x", 1));
    wake.Set();
    waiter.join();
    // Readiness wins over the wake, which stays signalled for the caller's next wait.
    ASSERT_EQ(plat::kSocketReadable, result.load()) << round;
    char byte;
    ASSERT_EQ(1, pair.server.Receive(&byte, 1)) << round;
    ASSERT_TRUE(wake.IsSignalled()) << round;
    wake.Reset();
  }
}

TEST(SocketTest, KeepAliveMillisecondsBecomeWholeSecondsRoundedUp) {
  struct Case {
    uint32_t ms;
    uint32_t seconds;
  };
  for (Case c : {Case{5500, 6}, Case{3000, 3}, Case{1, 1}, Case{0, 1}, Case{1000, 1}, Case{1001, 2}})
    EXPECT_EQ(c.seconds, plat::KeepAliveSeconds(c.ms)) << c.ms;

  LoopbackPair pair;
  ASSERT_TRUE(pair.server.SetKeepAlive(5500, 3000));
  int value = 0;
  socklen_t size = sizeof value;
  ASSERT_EQ(0, getsockopt(pair.server.Fd(), SOL_SOCKET, SO_KEEPALIVE, &value, &size));
  EXPECT_EQ(1, value);
  ASSERT_EQ(0, getsockopt(pair.server.Fd(), IPPROTO_TCP, TCP_KEEPIDLE, &value, &size));
  EXPECT_EQ(6, value);
  ASSERT_EQ(0, getsockopt(pair.server.Fd(), IPPROTO_TCP, TCP_KEEPINTVL, &value, &size));
  EXPECT_EQ(3, value);
}

TEST(SocketTest, AddressesResolveOnlyWhenValid) {
  std::string dotted;
  EXPECT_TRUE(plat::ResolveIpv4("127.0.0.1", &dotted));
  EXPECT_EQ("127.0.0.1", dotted);
  EXPECT_TRUE(plat::IsDottedIpv4("10.1.2.3"));
  EXPECT_FALSE(plat::IsDottedIpv4("10.1.2"));
  EXPECT_FALSE(plat::IsDottedIpv4("station.example"));
  EXPECT_FALSE(plat::ResolveIpv4("", &dotted));
  // The reserved domain is refused before any lookup; a name that merely ends alike is not in it.
  for (const char *name : {"invalid", "central.invalid", "p2p.INVALID.", "a.b.Invalid"}) {
    EXPECT_TRUE(plat::InInvalidDomain(name)) << name;
    EXPECT_FALSE(plat::ResolveIpv4(name, &dotted)) << name;
  }
  for (const char *name : {"notinvalid", "invalid.example", "x.invalid.example", "localhost"})
    EXPECT_FALSE(plat::InInvalidDomain(name)) << name;
  EXPECT_TRUE(plat::ResolveIpv4("localhost", &dotted));
  plat::Socket unbound = plat::Socket::Tcp();
  EXPECT_FALSE(unbound.Bind("not an address", 0));
}

}  // namespace
