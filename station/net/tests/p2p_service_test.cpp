// The P2P service against a broker and a P2P server written from the protocol, all on loopback.
#include "station/net/p2p_service.h"

#include <gtest/gtest.h>
#include <udt/udt.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/byte_order.h"
#include "platform/socket.h"
#include "platform/sync.h"
#include "wire/stream_chunk.h"

namespace station::net {
namespace {

// The station as the relay sees it: two opened channels and the consumer counts it asks for.
class FakeStation final : public LiveStationServices {
 public:
  int OpenedChannelCount() override { return 2; }
  int CaptureHandle(int channel) override { return channel >= 0 && channel < 2 ? 100 + channel : -1; }
  void SetStreamConsumer(int handle, int kind, bool add) override {
    std::lock_guard<std::mutex> lock(mutex);
    consumers += add ? 1 : -1;
    (void)handle;
    (void)kind;
  }
  bool CheckUserPassword(const std::string &, const std::string &) override { return false; }
  bool MayViewChannel(const std::string &, int) override { return false; }
  StationIdentity Identity() override { return {}; }
  int Consumers() {
    std::lock_guard<std::mutex> lock(mutex);
    return consumers;
  }
  std::mutex mutex;
  int consumers = 0;
};

// Reads exactly size bytes (bounded by the socket waits); false on close or time-out.
bool ReadExactly(plat::Socket &s, uint8_t *out, size_t size) {
  size_t got = 0;
  while (got < size) {
    if (plat::WaitSocket(s.Fd(), plat::kSocketReadable, 5000) <= 0) return false;
    const long n = s.Receive(out + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The P2P broker: login (2), server query (113) and index report (112), one per connection.
class BrokerDouble {
 public:
  explicit BrokerDouble(uint16_t serverTcpPort, uint16_t serverUdtPort, uint32_t serverCount) {
    description_ = {"127.0.0.1", 42, serverUdtPort, serverTcpPort, 0, serverCount};
    listener_ = plat::Socket::Tcp();
    listener_.SetReuseAddress(true);
    listener_.Bind("127.0.0.1", 0);
    listener_.Listen(8);
    thread_.Start("broker double", [this] { Run(); });
  }
  ~BrokerDouble() {
    stop_ = true;
    wake_.Set();
    thread_.Join();
  }
  uint16_t Port() const { return listener_.LocalPort(); }
  std::vector<uint16_t> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }

 private:
  void Run() {
    while (!stop_) {
      if (plat::WaitSocket(listener_.Fd(), plat::kSocketReadable, 10000, &wake_) <= 0) continue;
      plat::Socket s = listener_.Accept();
      uint8_t head[10];
      if (!s.Valid() || !ReadExactly(s, head, sizeof head)) continue;
      const uint16_t command = plat::GetLe16(head + 6);
      std::vector<uint8_t> rest(command == wire::kP2PLogin ? 128 : 60);
      if (!ReadExactly(s, rest.data(), rest.size())) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
      }
      if (command == wire::kP2PServerQuery) {
        const auto reply = wire::EncodeP2PServerDescription(description_);
        s.SendAll(reply.data(), reply.size());
      } else {
        wire::DnsdReply reply{1, 0, 77, {}};
        const auto bytes = wire::EncodeDnsdReply(reply);
        s.SendAll(bytes.data(), bytes.size());
      }
    }
  }
  wire::P2PServerDescription description_;
  plat::Socket listener_;
  std::atomic<bool> stop_{false};
  plat::Event wake_{true};
  plat::Thread thread_;
  std::mutex mutex_;
  std::vector<uint16_t> commands_;
};

// A loopback TCP listener the test drives by hand (the P2P server's TCP port).
struct Listener {
  Listener() {
    socket = plat::Socket::Tcp();
    socket.SetReuseAddress(true);
    socket.Bind("127.0.0.1", 0);
    socket.Listen(8);
  }
  plat::Socket Accept() {
    if (plat::WaitSocket(socket.Fd(), plat::kSocketReadable, 10000) <= 0) return {};
    return socket.Accept();
  }
  plat::Socket socket;
};

// A UDP port with nothing behind it: UDT cannot connect there.
uint16_t SilentUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

P2PSettings LoopbackSettings(uint16_t brokerPort) {
  P2PSettings settings;
  settings.brokerHost = "127.0.0.1";
  settings.brokerPort = brokerPort;
  return settings;
}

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
    service.SetAccount({c.account, "pw", "hall"});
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

// A relay request: UDT to the P2P server fails, the TCP poll names a relay, the station connects
// to the server's TCP port, greets with command 14 and streams the named channel.
TEST(P2PService, RelayRequestOverTheTcpFallbackStreamsTheNamedChannel) {
  FakeStation station;
  Listener server;
  BrokerDouble broker(server.socket.LocalPort(), SilentUdpPort(), 2);
  P2PService service(station, LoopbackSettings(broker.Port()));
  ASSERT_TRUE(service.Start());
  service.SetAccount({"acct", "pw", "hall"});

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

}  // namespace
}  // namespace station::net
