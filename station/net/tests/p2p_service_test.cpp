// The P2P service against a broker and a P2P server written from the protocol, all on loopback.
#include "station/net/p2p_service.h"

#include <gtest/gtest.h>
#include <udt/udt.h>

#include <chrono>
#include <future>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "p2p_doubles.h"
#include "udt_socket.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "wire/stream_chunk.h"

namespace station::net {
namespace {

using test::BrokerDouble;
using test::FakeStation;
using test::Listener;
using test::UdtListener;
using test::UdtPeer;
using test::LoopbackSettings;
using test::ReadExactly;
using test::SilentUdpPort;

TEST(P2PService, EmptyAccountPollsNothingAndNeverContactsTheBroker) {
  FakeStation station;
  Listener server;
  BrokerDouble broker(server.socket.LocalPort(), SilentUdpPort(), 1);
  P2PService service(station, LoopbackSettings(broker.Port()));
  ASSERT_TRUE(service.Start());
  struct Case {
    const char *account;
    int udt;
    int tcp;
  };
  for (const Case &c : {Case{"", -1, -1}}) {
    service.SetAccountSource([=] { return P2PAccount{c.account, "pw", "hall"}; });
    EXPECT_EQ(service.PollP2PBrokerUdt(), c.udt);
    EXPECT_EQ(service.PollP2PBrokerTcp(), c.tcp);
    service.UpdateOnce();
  }
  EXPECT_TRUE(broker.Commands().empty());
  service.Stop();
}

TEST(P2PService, ServerIndexMovesOnAfterTenFailures) {
  struct Case {
    int failures;
    uint32_t servers;
    uint32_t index;
  };
  const Case cases[] = {{9, 2, 1}, {10, 2, 2}, {19, 2, 2}, {20, 2, 1}, {10, 1, 1}, {10, 0, 1}, {30, 3, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.failures << " failures, " << c.servers << " servers");
    P2PServerIndex index;
    index.Reported();
    for (int i = 0; i < c.failures; ++i) index.Failed(c.servers);
    EXPECT_EQ(index.Index(), c.index);
    EXPECT_EQ(index.ReportPending(), c.failures >= 10);
  }
  // A success in between restarts the count.
  P2PServerIndex index;
  for (int i = 0; i < 9; ++i) index.Failed(2);
  index.Succeeded();
  index.Failed(2);
  EXPECT_EQ(index.Index(), 1u);
}

TEST(P2PService, StopThenStartAgainKeepsUdtUsable) {
  FakeStation station;
  P2PService service(station, LoopbackSettings(1));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(service.Start());
    const UDTSOCKET s = UDT::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, UDT::INVALID_SOCK) << "round " << round;
    UDT::close(s);
    service.Stop();
  }
}

// A peer that answers, or answers and closes, before the reader starts to wait: what came is read
// at once and the end is seen at once. UDT's poll reports only what changes once it watches, so a
// reader waiting on it alone would wait out its whole time (here an hour).
TEST(UdtSocketRead, WhatCameBeforeTheWaitIsReadAtOnce) {
  UDT::startup();
  for (const bool peerCloses : {false, true}) {
    SCOPED_TRACE(peerCloses ? "answered and closed" : "answered");
    UdtListener listener;
    UdtSocket socket(kUdtTimeoutMs);
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
    std::optional<UdtPeer> peer = listener.Accept();
    ASSERT_TRUE(peer->Valid());
    const uint8_t reply[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(peer->Send(reply, sizeof reply));
    const auto arrived = [&] {
      int available = 0;
      int len = sizeof available;
      return UDT::getsockopt(socket.Get(), 0, UDT_RCVDATA, &available, &len) != UDT::ERROR &&
             available > 0 &&  // counted in packets
             (!peerCloses || UDT::getsockstate(socket.Get()) != CONNECTED);
    };
    if (peerCloses) peer.reset();  // lingers until the reply is delivered
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!arrived() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(arrived());

    uint8_t got[sizeof reply] = {};
    ASSERT_TRUE(socket.ReceiveExactly(got, sizeof got, 3600 * 1000));
    EXPECT_EQ(0, std::memcmp(got, reply, sizeof reply));
    if (peerCloses) {
      EXPECT_FALSE(socket.ReceiveExactly(got, 1, 3600 * 1000));
    }
  }
  UDT::cleanup();
}

// A relay request: UDT to the P2P server fails, the TCP poll names a relay, the station connects
// to the server's TCP port, greets with command 14 and streams the named channel.
TEST(P2PService, RelayRequestOverTheTcpFallbackStreamsTheNamedChannel) {
  FakeStation station;
  Listener server;
  BrokerDouble broker(server.socket.LocalPort(), SilentUdpPort(), 2);
  P2PService service(station, LoopbackSettings(broker.Port()));
  ASSERT_TRUE(service.Start());
  service.SetAccountSource([=] { return P2PAccount{"acct", "pw", "hall"}; });

  plat::Thread serverThread;
  std::vector<uint8_t> pollRequest(wire::kP2PPollTcpSize);
  bool polled = false;
  serverThread.Start("server double", [&] {
    plat::Socket poll = server.Accept();
    polled = ReadExactly(poll, pollRequest.data(), pollRequest.size());
    wire::P2PRequestRecord record;
    record.status = 1;
    record.type = wire::kP2PTypeRelay;
    record.value50 = 5050;
    record.value54 = 5454;
    record.streamKind = 0;
    record.channel = 1;
    record.serverAddress = "127.0.0.1";
    const auto bytes = wire::EncodeP2PRequestRecord(record);
    poll.SendAll(bytes.data(), bytes.size());
  });
  service.UpdateOnce();
  serverThread.Join();
  ASSERT_TRUE(polled);
  EXPECT_EQ(plat::GetLe16(pollRequest.data() + 6), wire::kP2PPoll);
  EXPECT_EQ(plat::GetLe32(pollRequest.data() + 10), 77u);
  EXPECT_EQ(service.RequestRecord().type, wire::kP2PTypeRelay);
  const auto commands = broker.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], wire::kP2PLogin);
  EXPECT_EQ(commands[1], wire::kP2PServerQuery);

  plat::Socket relay = server.Accept();
  ASSERT_TRUE(relay.Valid());
  uint8_t hello[wire::kP2PRelayHelloSize];
  ASSERT_TRUE(ReadExactly(relay, hello, sizeof hello));
  wire::P2PRelayHelloFields fields;
  ASSERT_TRUE(wire::DecodeP2PRelayHello(hello, sizeof hello, &fields));
  EXPECT_EQ(fields.value50, 5050u);
  EXPECT_EQ(fields.value54, 5454u);
  EXPECT_EQ(fields.channel, 1u);
  EXPECT_EQ(station.Consumers(), 1);

  // A key frame of channel 1 arrives in two pieces; channel 0's frames never do.
  std::vector<uint8_t> frame(1500, 0xAB);
  service.FanOutStream(0, frame.data(), static_cast<int>(frame.size()), 1);
  service.FanOutStream(1, frame.data(), static_cast<int>(frame.size()), 1);
  uint8_t head[wire::kStreamChunkHeaderSize];
  std::vector<uint8_t> payload;
  wire::StreamChunkHeader chunk;
  do {
    ASSERT_TRUE(ReadExactly(relay, head, sizeof head));
    ASSERT_TRUE(wire::DecodeStreamChunkHeader(head, sizeof head, &chunk));
    ASSERT_LE(chunk.payloadLength, wire::kStationChunkPayload);
    std::vector<uint8_t> piece(chunk.payloadLength);
    ASSERT_TRUE(ReadExactly(relay, piece.data(), piece.size()));
    payload.insert(payload.end(), piece.begin(), piece.end());
  } while (!chunk.last);
  EXPECT_EQ(payload, frame);

  // Command 16 ends the relay at once: the station closes its side.
  const auto end = wire::EncodeJpnmPacket({wire::kRelayEnd, 1, 0, 0, {}, {}});
  relay.SendAll(end.data(), end.size());
  uint8_t rest[4096];
  EXPECT_FALSE(ReadExactly(relay, rest, 1));
  EXPECT_EQ(station.Consumers(), 0);
  service.Stop();
  EXPECT_EQ(station.Consumers(), 0);
  EXPECT_EQ(service.ActiveRelays(), 0);
}

// A broker that accepts and then says nothing, or trickles its reply a byte at a time: a stop
// ends the exchange at once, on a clock that stands still (no wait of the exchange can run out).
TEST(P2PService, StopEndsASilentOrTricklingBrokerExchangeAtOnce) {
  for (const bool trickles : {false, true}) {
    SCOPED_TRACE(trickles ? "trickling broker" : "silent broker");
    plat::ScopedManualClock clock;
    FakeStation station;
    Listener broker;
    P2PService service(station, LoopbackSettings(broker.socket.LocalPort()));
    ASSERT_TRUE(service.Start());
    service.SetAccountSource([=] { return P2PAccount{"acct", "pw", "hall"}; });
    service.SetNetworkFlag(true);
    for (int tick = 0; tick < 4; ++tick) service.Tick();  // the fourth asks the update thread for a pass
    plat::Socket login = broker.Accept();
    ASSERT_TRUE(login.Valid());
    std::vector<uint8_t> request(wire::kP2PLoginSize);
    ASSERT_TRUE(ReadExactly(login, request.data(), request.size()));
    if (trickles) {
      const uint8_t bytes[3] = {1, 0, 0};
      ASSERT_TRUE(login.SendAll(bytes, sizeof bytes));
    }
    const uint64_t before = clock->NowMs();
    auto stop = std::async(std::launch::async, [&] { service.Stop(); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stop waits for the broker";
    EXPECT_EQ(clock->NowMs(), before);
    EXPECT_FALSE(service.Running());
  }
}

// A broker that sends its 48-byte login reply a byte per second: the whole exchange is given up
// after 12 s, however steadily the bytes come.
TEST(P2PService, TricklingBrokerIsGivenUpAfterTheWholeExchangeDeadline) {
  plat::ScopedManualClock clock;
  FakeStation station;
  Listener broker;
  P2PService service(station, LoopbackSettings(broker.socket.LocalPort()));
  service.SetAccountSource([=] { return P2PAccount{"acct", "pw", "hall"}; });
  ASSERT_TRUE(service.Start());
  const uint64_t start = clock->NowMs();
  auto poll = std::async(std::launch::async, [&] { return service.PollP2PBrokerUdt(); });
  plat::Socket login = broker.Accept();
  ASSERT_TRUE(login.Valid());
  std::vector<uint8_t> request(wire::kP2PLoginSize);
  ASSERT_TRUE(ReadExactly(login, request.data(), request.size()));
  // The update thread and the poll wait on the clock; each step one byte, then one second.
  size_t sent = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (poll.wait_for(std::chrono::seconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < limit) {
    if (!clock->AwaitWaiters(2, std::chrono::milliseconds(100))) continue;
    const uint8_t byte = 1;
    if (sent < wire::kDnsdReplySize && login.Send(&byte, 1) == 1) ++sent;
    if (!clock->AwaitWaiters(2, std::chrono::milliseconds(100))) continue;
    clock->Advance(1000);
  }
  ASSERT_EQ(poll.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(poll.get(), -2);  // no login
  EXPECT_EQ(clock->NowMs() - start, 12000u);
  EXPECT_LT(sent, wire::kDnsdReplySize);
  service.Stop();
}

}  // namespace
}  // namespace station::net
