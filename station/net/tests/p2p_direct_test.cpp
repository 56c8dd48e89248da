// The P2P service's direct road on loopback, over the station's real services (users store,
// settings, the capture library's consumer counts on the device simulator): a P2P server double
// hands out a direct request and the viewer's address, a viewer double takes the station's
// connect-out connection and dials the station's listener on the exchange's port.
#include <gtest/gtest.h>
#include <udt/udt.h>

#include <chrono>

#include "live_server_fixture.h"
#include "p2p_doubles.h"
#include "platform/debug_output.h"
#include "station/net/p2p_service.h"
#include "udt_socket.h"

namespace station::net::test {
namespace {

class P2PDirectTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    // UDT for the doubles' sockets, started before the first of them: UDT counts its starts, and
    // a socket made before any start would start it once more, never to be cleaned up.
    UDT::startup();
    viewer_.emplace();
    request_.status = 1;
    request_.type = wire::kP2PTypeDirect;
    request_.value50 = 50;
    request_.value54 = 54;
    request_.value58 = 58;
    request_.serverAddress = "127.0.0.1";
    p2pServer_.emplace(request_);
    p2pServer_->SetExchangeReply(1, viewer_->Port(), "127.0.0.1");
    broker_.emplace(SilentTcpPort(), p2pServer_->Port(), 1);
  }
  void TearDown() override {
    service_.reset();
    broker_.reset();
    p2pServer_.reset();
    viewer_.reset();
    UDT::cleanup();
    LiveServerTest::TearDown();
  }

  static uint16_t SilentTcpPort() { return 9; }

  P2PService &StartService(P2PSettings settings = {}) {
    settings.brokerHost = "127.0.0.1";
    settings.brokerPort = broker_->Port();
    service_.emplace(*services_, settings);
    EXPECT_TRUE(service_->Start());
    service_->SetAccountSource([=] { return P2PAccount{"acct", "pw", "Yard"}; });
    return *service_;
  }

  // One poll of the P2P server, whose answer the service then handles. A poll whose UDT handshake
  // timed out (UDT gives it 3 s, which a loaded machine can take) never reached the server, and the
  // service fell back to TCP; its own loop polls again at the next period, the test at once.
  void PollTheServer(P2PService &service) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUdtGuardMs);
    const int before = p2pServer_->Polls();
    do {
      service.UpdateOnce();
    } while (p2pServer_->Polls() == before && std::chrono::steady_clock::now() < limit);
  }

  // The connect-out connection with its first greeting read.
  UdtPeer AcceptConnectOut() {
    UdtPeer peer = viewer_->Accept();
    EXPECT_TRUE(peer.Valid());
    if (!peer.Valid()) return peer;
    const auto greeting = peer.ReadPacket();
    EXPECT_TRUE(greeting.has_value());
    if (greeting) {
      EXPECT_EQ(greeting->code, 133);
      EXPECT_EQ(greeting->requestFlag, 1);
      EXPECT_EQ(greeting->channel, 0xFFFFFFFFu);  // no channel opened yet
    }
    return peer;
  }

  wire::P2PRequestRecord request_;
  std::optional<UdtListener> viewer_;
  std::optional<P2PServerDouble> p2pServer_;
  std::optional<BrokerDouble> broker_;
  std::optional<P2PService> service_;
};

TEST_F(P2PDirectTest, DirectRequestExchangesAddressesAndServesTheViewerOnBothRoads) {
  P2PService &service = StartService();
  PollTheServer(service);
  EXPECT_EQ(p2pServer_->Commands(), (std::vector<uint16_t>{wire::kP2PPoll, wire::kP2PExchange, wire::kP2PExchangeDone}));

  // The exchange carries the record's values, the station's address and the server's text, and
  // comes from the port the station then listens on.
  const std::vector<uint8_t> exchange = p2pServer_->Exchange();
  ASSERT_EQ(exchange.size(), wire::kP2PRecordSize);
  EXPECT_EQ(plat::GetLe16(exchange.data() + 4), wire::kP2PKind);
  EXPECT_EQ(plat::GetLe32(exchange.data() + 50), 50u);
  EXPECT_EQ(plat::GetLe32(exchange.data() + 54), 54u);
  EXPECT_EQ(plat::GetLe32(exchange.data() + 58), 58u);
  EXPECT_STREQ(reinterpret_cast<const char *>(exchange.data() + 102), "127.0.0.1");  // the exchange socket's own
  EXPECT_STREQ(reinterpret_cast<const char *>(exchange.data() + 230), "127.0.0.1");
  ASSERT_NE(service.LocalUdtPort(), 0);
  EXPECT_EQ(p2pServer_->ExchangePeerPort(), service.LocalUdtPort());
  EXPECT_EQ(service.RequestRecord().channel, viewer_->Port());
  EXPECT_EQ(service.ActiveListeners(), 1);

  // Connect-out road: the greeting, then the viewer's open request with its credentials.
  UdtPeer out = AcceptConnectOut();
  ASSERT_TRUE(out.Send(wire::MakeOpenLiveRequest(1, 1, "viewer", "pw1")));
  auto reply = out.ReadPacket();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, wire::kJpnmStatusOk);
  EXPECT_EQ(reply->value, wire::kJpnmStreamFrames);
  EXPECT_EQ(reply->channel, 1u);
  EXPECT_EQ(Consumers(0, 1), 1);

  // A frame of channel 1's main stream arrives whole; channel 0's never does.
  const auto key = MakeFrame(1, FRAME_TYPE_I, 2500);
  service.FanOutStream(0, key.data(), static_cast<int>(key.size()), FRAME_TYPE_I);
  service.FanOutStream(1, key.data(), static_cast<int>(key.size()), FRAME_TYPE_I);
  EXPECT_EQ(out.ReadFrame(), key);

  // A switch request is taken while a frame goes out; from then on the QCIF stream arrives. The
  // station's receiving thread takes it: frames go out until it has, bounded in real time.
  ASSERT_TRUE(out.Send(wire::MakeSwitchStreamRequest(2)));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (uint32_t seq = 2; Consumers(2, 1) == 0 && std::chrono::steady_clock::now() < limit; ++seq) {
    const auto p = MakeFrame(seq, FRAME_TYPE_P, 3000);
    service.FanOutStream(1, p.data(), static_cast<int>(p.size()), FRAME_TYPE_P);
    ASSERT_EQ(out.ReadFrame(), p);
  }
  EXPECT_EQ(Consumers(2, 1), 1);
  EXPECT_EQ(Consumers(0, 1), 0);
  const auto qcifKey = MakeFrame(60, FRAME_TYPE_I, 900);
  service.FanOutStream(1, key.data(), static_cast<int>(key.size()), FRAME_TYPE_I);
  service.FanOutQcifStream(1, qcifKey.data(), static_cast<int>(qcifKey.size()), FRAME_TYPE_I);
  EXPECT_EQ(out.ReadFrame(), qcifKey);

  // Listener road: each viewer dials the exchange's port; only valid credentials with the right
  // to the channel open it.
  struct Case {
    const char *what;
    wire::JpnmPacket request;
    uint8_t status;
    uint32_t channel;
    const char *name;
  };
  const Case cases[] = {
      {"open with the right", wire::MakeOpenLiveRequest(2, 2, "viewer", "pw1"), wire::kJpnmStatusOk, 2, ""},
      {"wrong password", wire::MakeOpenLiveRequest(2, 1, "viewer", "nope"), wire::kJpnmStatusFail, 0, ""},
      {"unknown user", wire::MakeOpenLiveRequest(2, 1, "nobody", ""), wire::kJpnmStatusFail, 0, ""},
      {"no preview right", wire::MakeOpenLiveRequest(1, 1, "limited", "pw2"), wire::kJpnmStatusFail, 0, ""},
      {"channel not opened", wire::MakeOpenLiveRequest(kOpenedChannels, 1, "admin", "adminpw"),
       wire::kJpnmStatusFail, 0, ""},
      {"login", wire::MakeLoginRequest("viewer", "pw1"), wire::kJpnmStatusOk, kOpenedChannels, "Yard"},
      {"login refused", wire::MakeLoginRequest("viewer", "x"), wire::kJpnmStatusFail, 0, ""},
      {"information request", wire::MakeInfoRequest(), wire::kJpnmStatusFail, 0, ""},
      {"command 11", wire::JpnmPacket{11, 1, 0, 0, "admin", "adminpw"}, wire::kJpnmStatusFail, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    UdtPeer in = UdtPeer::Dial(service.LocalUdtPort());
    ASSERT_TRUE(in.Valid());
    ASSERT_TRUE(in.Send(c.request));
    reply = in.ReadPacket();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->code, c.status);
    EXPECT_EQ(reply->channel, c.channel);
    EXPECT_EQ(reply->name, c.name);
    EXPECT_EQ(reply->text, "");  // the address field stays empty on this road
    if (c.status == wire::kJpnmStatusOk && c.request.code == wire::kJpnmOpenLive) {
      EXPECT_EQ(Consumers(2, 2), 1);
      const auto qcif = MakeFrame(2, FRAME_TYPE_I, 700);
      service.FanOutQcifStream(2, qcif.data(), static_cast<int>(qcif.size()), FRAME_TYPE_I);
      EXPECT_EQ(in.ReadFrame(), qcif);
    } else {
      uint8_t more;
      EXPECT_FALSE(in.ReadExactly(&more, 1));  // the station ends the connection after the reply
    }
  }

  // A viewer that leaves halfway through its first request: its connection ends at once rather
  // than after the time a first request may take (which never passes on the standing clock).
  ASSERT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 2; }));  // both streaming
  {
    UdtPeer gone = UdtPeer::Dial(service.LocalUdtPort());
    ASSERT_TRUE(gone.Valid());
    const auto open = wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(0, 1, "viewer", "pw1"));
    ASSERT_TRUE(gone.Send(open.data(), 70));
    EXPECT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 3; }));
  }
  EXPECT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 2; }));

  service.Stop();
  EXPECT_EQ(AllConsumers(), 0);
  EXPECT_EQ(service.ActiveDirectClients(), 0);
  EXPECT_EQ(service.ActiveListeners(), 0);
}

TEST_F(P2PDirectTest, FailedAddressExchangeDropsTheRequest) {
  struct Case {
    const char *what;
    uint16_t status;
    uint32_t port;
    const char *address;
  };
  const Case cases[] = {
      {"refused", 0, 4000, "127.0.0.1"},
      {"port out of range", 1, 70000, "127.0.0.1"},
      {"no port", 1, 0, "127.0.0.1"},
      {"address not dotted", 1, 4000, "viewer.example"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    p2pServer_.reset();
    p2pServer_.emplace(request_);
    p2pServer_->SetExchangeReply(c.status, c.port, c.address);
    broker_.reset();
    broker_.emplace(SilentTcpPort(), p2pServer_->Port(), 1);
    P2PService &service = StartService();
    PollTheServer(service);
    EXPECT_EQ(p2pServer_->Commands(), (std::vector<uint16_t>{wire::kP2PPoll, wire::kP2PExchange, wire::kP2PExchange,
                                                             wire::kP2PExchange}));
    EXPECT_EQ(service.ActiveListeners(), 0);
    EXPECT_EQ(service.ActiveDirectClients(), 0);
    EXPECT_FALSE(viewer_->Accept(200).Valid());
    service.Stop();
  }
}

// The direct road shares its places out as the live port does: connections that proved nothing
// give their places to a newcomer from an address holding fewer, so the right login gets in,
// while a viewer's stream is never given away; with only streams left a newcomer is refused.
TEST_F(P2PDirectTest, PlacesGoFromUnprovenConnectionsNeverFromAStream) {
  P2PSettings settings;
  settings.maxDirectClients = 3;
  settings.maxListeners = 1;
  P2PService &service = StartService(settings);
  plat::DebugCapture log;
  PollTheServer(service);
  UdtPeer out = AcceptConnectOut();
  ASSERT_TRUE(out.Valid()) << log.Text();
  ASSERT_TRUE(out.Send(wire::MakeOpenLiveRequest(1, 1, "viewer", "pw1")));
  ASSERT_TRUE(out.ReadPacket().has_value());
  std::vector<UdtPeer> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(UdtPeer::Dial(service.LocalUdtPort(), "127.0.0.2"));
    ASSERT_TRUE(idle.back().Valid());
  }
  ASSERT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 3; }));

  UdtPeer login = UdtPeer::Dial(service.LocalUdtPort(), "127.0.0.3");
  ASSERT_TRUE(login.Valid());
  ASSERT_TRUE(login.Send(wire::MakeLoginRequest("viewer", "pw1")));
  const auto reply = login.ReadPacket();
  ASSERT_TRUE(reply.has_value()) << log.Text();
  EXPECT_EQ(reply->code, wire::kJpnmStatusOk);
  EXPECT_TRUE(log.Contains("a connection of 127.0.0.2 (2 held) makes room for 127.0.0.3")) << log.Text();

  // The idle connections go; two streams from .2 take their places: every place streams.
  idle.clear();
  ASSERT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 1; }));
  std::vector<UdtPeer> streams;
  for (int i = 0; i < 2; ++i) {
    streams.push_back(UdtPeer::Dial(service.LocalUdtPort(), "127.0.0.2"));
    ASSERT_TRUE(streams.back().Send(wire::MakeOpenLiveRequest(1, 1, "viewer", "pw1")));
    const auto opened = streams.back().ReadPacket();
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->code, wire::kJpnmStatusOk);
  }
  UdtPeer refused = UdtPeer::Dial(service.LocalUdtPort(), "127.0.0.4");
  if (refused.Valid()) {
    refused.ExpectSilence(1000);
    refused.Send(wire::MakeLoginRequest("viewer", "pw1"));
    EXPECT_FALSE(refused.ReadPacket().has_value());
  }
  // The silence above may end before the station's listener has taken the connection at all.
  EXPECT_TRUE(Eventually([&] {
    return log.Contains("P2P direct client limit of 3 reached: connection from 127.0.0.4");
  })) << log.Text();
  EXPECT_TRUE(log.Contains("(every place serves a working stream)"));
  const auto key = MakeFrame(1, FRAME_TYPE_I, 2500);
  service.FanOutStream(1, key.data(), static_cast<int>(key.size()), FRAME_TYPE_I);
  EXPECT_EQ(out.ReadFrame(), key);
  for (UdtPeer &stream : streams) EXPECT_EQ(stream.ReadFrame(), key);
  service.Stop();
}

TEST_F(P2PDirectTest, ConnectionsAreCappedAndTheListenerEndsAfterItsWindow) {
  P2PSettings settings;
  settings.maxDirectClients = 1;
  settings.maxListeners = 1;
  P2PService &service = StartService(settings);
  PollTheServer(service);
  UdtPeer out = AcceptConnectOut();  // the one connection allowed
  ASSERT_EQ(service.ActiveListeners(), 1);

  // A viewer over the cap is closed without a reply.
  UdtPeer in = UdtPeer::Dial(service.LocalUdtPort());
  if (in.Valid()) {
    in.ExpectSilence(1000);
    in.Send(wire::MakeOpenLiveRequest(0, 1, "viewer", "pw1"));
    EXPECT_FALSE(in.ReadPacket().has_value());
  }
  EXPECT_EQ(service.ActiveDirectClients(), 1);

  // Two minutes on, the listener has ended; the connect-out connection has had no request in
  // that time and ends too.
  clock_->Advance(2 * 60 * 1000 + 1);
  EXPECT_TRUE(Eventually([&] { return service.ActiveListeners() == 0 && service.ActiveDirectClients() == 0; }));
  EXPECT_FALSE(UdtPeer::DialOnce(service.LocalUdtPort()).ReadPacket().has_value());
  service.Stop();
}

// Viewers that come and go on the listener road, each with a wrong login, a refused open or half
// a request: once they have ended, neither a client nor a UDT socket of theirs is left (UDT frees
// a socket's buffers only when it removes the socket), only the listener and the connect-out
// connection; after the stop, nothing.
TEST_F(P2PDirectTest, EndedConnectionsLeaveNoClientOrUdtSocketBehind) {
  P2PService &service = StartService();
  plat::DebugCapture log;  // the station's account of each connection, shown when one goes wrong
  PollTheServer(service);
  UdtPeer out = AcceptConnectOut();
  ASSERT_TRUE(out.Valid()) << log.Text();
  const auto open = wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(0, 1, "viewer", "nope"));
  for (int round = 0; round < 10; ++round) {
    {
      UdtPeer in = UdtPeer::Dial(service.LocalUdtPort());
      ASSERT_TRUE(in.Valid());
      ASSERT_TRUE(in.Send(wire::MakeLoginRequest("viewer", "x")));
      EXPECT_TRUE(in.ReadPacket().has_value()) << log.Text();
    }
    {
      UdtPeer in = UdtPeer::Dial(service.LocalUdtPort());
      ASSERT_TRUE(in.Valid());
      ASSERT_TRUE(in.Send(open.data(), open.size()));
      EXPECT_TRUE(in.ReadPacket().has_value()) << log.Text();
    }
    {
      UdtPeer gone = UdtPeer::Dial(service.LocalUdtPort());
      ASSERT_TRUE(gone.Valid());
      ASSERT_TRUE(gone.Send(open.data(), 70));
    }
  }
  EXPECT_TRUE(Eventually([&] { return service.ActiveDirectClients() == 1; }));
  EXPECT_TRUE(Eventually([&] {
    CollectUdtSockets();
    return UdtSocketsHeld() == 2;  // the listener and the connect-out connection
  })) << UdtSocketsHeld() << " UDT sockets held";
  service.Stop();
  EXPECT_TRUE(Eventually([&] {
    CollectUdtSockets();
    return UdtSocketsHeld() == 0;
  })) << UdtSocketsHeld() << " UDT sockets held after the stop";
}

}  // namespace
}  // namespace station::net::test
