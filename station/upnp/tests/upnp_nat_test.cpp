// The UPnP client against a gateway double on loopback that answers with the bytes a real gateway
// (miniupnpd) sent; what the client sends is checked byte for byte and by xmllint.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>

#include "full_listener.h"
#include "gateway_double.h"
#include "station/upnp/upnp_nat.h"
#include "upnp_nat_probe.h"

namespace station {
namespace {

// The same service type is written out in Envelope's xmlns:u attribute.
constexpr char kService[] = "urn:schemas-upnp-org:service:WANIPConnection:1";

// Builds the exact SOAP envelope the client is expected to send: CRLF after each line, arguments
// given as already CRLF-terminated elements.
std::string Envelope(const std::string &action, const std::string &arguments) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
         "<s:Body>\r\n"
         "<u:" + action + " xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n" +
         arguments + "</u:" + action + ">\r\n"
         "</s:Body>\r\n"
         "</s:Envelope>\r\n";
}

// Builds the exact request bytes: POST to /ipc, Host with port 1900, SOAPACTION as service#action,
// and Content-Length from the envelope's size followed by a space before the CRLF.
std::string SoapRequest(const std::string &gateway, const std::string &action, const std::string &envelope) {
  return "POST /ipc HTTP/1.1\r\nHOST: " + gateway + ":1900\r\nSOAPACTION:\"" + std::string(kService) + "#" + action +
         "\"\r\nCONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\nContent-Length: " + std::to_string(envelope.size()) +
         " \r\n\r\n" + envelope;
}

// The answer is copied into the handler, so each connection gets the same reply.
GatewayDouble::Handler Always(GatewayDouble::Answer answer) {
  return [answer](const std::string &) { return answer; };
}

// Per-process loopback address so that tests run side by side can all listen on port 1900;
// accepted_ and refused_ are captured gateway replies read once per test.
class UpnpNatTest : public ::testing::Test {
 protected:
  // snprintf copies the gateway address into gateway_ip, cut to the buffer and always
  // NUL-terminated.
  UPNPNAT MakeNat(int tries) {
    UPNPNAT nat;
    nat.init(tries, 10);
    std::snprintf(nat.gateway_ip, sizeof nat.gateway_ip, "%s", gateway_.c_str());
    return nat;
  }

  plat::ScopedManualClock clock_;
  const uint64_t start_ = clock_->NowMs();
  const std::string gateway_ = TestLoopbackAddress();
  const GatewayDouble::Answer accepted_{ReadFixture("miniupnpd-delete-200.http")};
  const GatewayDouble::Answer refused_{ReadFixture("miniupnpd-add-500.http")};
};

// For both actions against a gateway that accepts: exactly one request, equal byte for byte to the
// expected SOAP, whose body xmllint reads as well-formed.
TEST_F(UpnpNatTest, MappingRequestsAreTheGatewaysSoapAndPassXmllint) {
  struct Case {
    const char *action;
    std::function<bool(UPNPNAT &)> call;
    std::string arguments;
  };
  const Case cases[] = {
      {"AddPortMapping",
       [](UPNPNAT &nat) { return nat.add_port_mapping("castora", "10.0.0.5", 9600, 9601, "TCP"); },
       "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>9600</NewExternalPort>\r\n<NewProtocol>TCP</NewProtocol>\r\n"
       "<NewInternalPort>9601</NewInternalPort>\r\n<NewInternalClient>10.0.0.5</NewInternalClient>\r\n"
       "<NewEnabled>1</NewEnabled>\r\n<NewPortMappingDescription>castora</NewPortMappingDescription>\r\n"
       "<NewLeaseDuration>63072000</NewLeaseDuration>\r\n"},
      {"DeletePortMapping", [](UPNPNAT &nat) { return nat.del_port_mapping("10.0.0.5", 9602, "TCP"); },
       "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>9602</NewExternalPort>\r\n<NewProtocol>TCP</NewProtocol>\r\n"},
  };
  // A new gateway per case, destroyed at the end of the iteration, frees port 1900 for the next
  // one.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    GatewayDouble gateway(gateway_, 1900, Always(accepted_));
    ASSERT_TRUE(gateway.Listening());
    UPNPNAT nat = MakeNat(1);
    ASSERT_TRUE(c.call(nat)) << nat.get_last_error();
    EXPECT_EQ(nat.status(), kUpnpAccepted);
    // The request socket is closed once the exchange is over.
    EXPECT_FALSE(UpnpNatProbe::RequestSocketOpen(nat));

    const std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], SoapRequest(gateway_, c.action, Envelope(c.action, c.arguments)));
    // With --noout xmllint prints nothing for a well-formed document and exits with 0; otherwise
    // output holds its complaints.
    const XmllintResult lint = RunXmllint("--noout", HttpBody(requests[0]));
    EXPECT_EQ(lint.status, 0) << lint.output;
  }
}

// Arguments with XML markup characters must reach the gateway as text: reading the body back with
// xmllint gives each value exactly as passed.
TEST_F(UpnpNatTest, ArgumentsAreEscapedSoTheGatewayReadsThemAsWritten) {
  GatewayDouble gateway(gateway_, 1900, Always(accepted_));
  ASSERT_TRUE(gateway.Listening());
  // The second description tries to close its element and add a NewEnabled of its own; the count
  // at the end shows that only the client's NewEnabled exists.
  const char *descriptions[] = {
      "Cam & \"Yard\" <1> 'B'",
      "x</NewPortMappingDescription><NewEnabled>0</NewEnabled><NewPortMappingDescription>y",
  };
  for (const char *description : descriptions) {
    SCOPED_TRACE(description);
    UPNPNAT nat = MakeNat(1);
    ASSERT_TRUE(nat.add_port_mapping(description, "10.0.0.5&", 80, 80, "<TCP>"));
    // One gateway serves the whole loop, so the last recorded request is this case's.
    const std::string body = HttpBody(gateway.Requests().back());
    EXPECT_EQ(RunXmllint("--noout", body).status, 0);
    auto xpath = [&](const std::string &expression) {
      // The expression is quoted for the shell; xmllint prints the result with a newline, hence
      // the trailing "\n" in the expected values.
      return RunXmllint("--xpath '" + expression + "'", body).output;
    };
    EXPECT_EQ(xpath("string(//*[local-name()=\"NewPortMappingDescription\"])"), std::string(description) + "\n");
    EXPECT_EQ(xpath("string(//*[local-name()=\"NewInternalClient\"])"), "10.0.0.5&\n");
    EXPECT_EQ(xpath("string(//*[local-name()=\"NewProtocol\"])"), "<TCP>\n");
    EXPECT_EQ(xpath("count(//*[local-name()=\"NewEnabled\"])"), "1\n");
  }
}

// A 500 reply, a 404, and a connection closed without a byte all count as failures; the error text
// differs between add and delete, and add's names the description and protocol.
TEST_F(UpnpNatTest, AnyReplyWithout200OkIsAFailure) {
  struct Case {
    bool add;
    GatewayDouble::Answer answer;
    const char *error;
  };
  const Case cases[] = {
      {true, refused_, "Fail to add port mapping (castora/TCP)\n"},
      {false, refused_, "Fail to DEL port mapping\n"},
      {true, {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, "Fail to add port mapping (castora/TCP)\n"},
      {false, {""}, "Fail to DEL port mapping\n"},
  };
  for (const Case &c : cases) {
    // The first 40 bytes of the answer name the case; the empty answer gives an empty trace.
    SCOPED_TRACE(c.answer.bytes.substr(0, 40));
    GatewayDouble gateway(gateway_, 1900, Always(c.answer));
    UPNPNAT nat = MakeNat(1);
    const bool ok = c.add ? nat.add_port_mapping("castora", "10.0.0.5", 9600, 9600, "TCP")
                          : nat.del_port_mapping("10.0.0.5", 9600, "TCP");
    EXPECT_FALSE(ok);
    EXPECT_EQ(nat.status(), kUpnpFailed);
    EXPECT_STREQ(nat.get_last_error(), c.error);
    EXPECT_FALSE(UpnpNatProbe::RequestSocketOpen(nat));
    // The request reached the gateway before the reply was judged.
    EXPECT_EQ(gateway.Requests().size(), 1u);
  }
}

// A failed add sets the last error, a later accepted delete does not clear it, and both copy
// construction and assignment carry status, tries, error and gateway address.
TEST_F(UpnpNatTest, LastErrorOutlivesALaterSuccessAndCopiesCarryIt) {
  UPNPNAT nat = MakeNat(1);
  {
    // The inner scope ends the refusing gateway so the accepting one can listen on the same
    // address and port.
    GatewayDouble gateway(gateway_, 1900, Always(refused_));
    EXPECT_FALSE(nat.add_port_mapping("castora", "10.0.0.5", 9600, 9600, "TCP"));
  }
  GatewayDouble gateway(gateway_, 1900, Always(accepted_));
  EXPECT_TRUE(nat.del_port_mapping("10.0.0.5", 9600, "TCP"));
  EXPECT_EQ(nat.status(), kUpnpAccepted);
  EXPECT_STREQ(nat.get_last_error(), "Fail to add port mapping (castora/TCP)\n");

  UPNPNAT copy(nat);
  UPNPNAT assigned;
  assigned = nat;
  for (const UPNPNAT *other : {&copy, &assigned}) {
    EXPECT_EQ(other->status(), kUpnpAccepted);
    EXPECT_EQ(other->tries(), 1);
    // STREQ compares the texts, not the pointers.
    EXPECT_STREQ(other->get_last_error(), nat.get_last_error());
    EXPECT_STREQ(other->gateway_ip, nat.gateway_ip);
  }
}

// The first argument of del_port_mapping leaves the request unchanged: an address, nullptr and a
// non-address all send identical bytes.
TEST_F(UpnpNatTest, DeleteSendsTheSameRequestWhateverItsFirstArgument) {
  GatewayDouble gateway(gateway_, 1900, Always(accepted_));
  UPNPNAT nat = MakeNat(1);
  EXPECT_TRUE(nat.del_port_mapping("10.0.0.5", 9601, "TCP"));
  EXPECT_TRUE(nat.del_port_mapping(nullptr, 9601, "TCP"));
  EXPECT_TRUE(nat.del_port_mapping("<not an address>", 9601, "TCP"));
  const std::vector<std::string> requests = gateway.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], requests[1]);
  EXPECT_EQ(requests[0], requests[2]);
}

// Connection attempts run tries times with 1000 ms between them: 0 tries makes no attempt and
// takes no time, 3 refused attempts take 2 pauses (2000 ms), and a listening gateway is reached at
// the first attempt with no pause.
TEST_F(UpnpNatTest, ConnectionAttemptsFollowTriesOneSecondApart) {
  struct Case {
    int tries;
    bool listening;
    bool connected;
    int connections;
    uint64_t elapsedMs;
  };
  const Case cases[] = {
      {0, true, false, 0, 0},    // no attempt at all
      {3, false, false, 0, 2000},  // refused three times, waiting between attempts
      {2, true, true, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tries);
    std::unique_ptr<GatewayDouble> gateway;
    if (c.listening) gateway = std::make_unique<GatewayDouble>(gateway_, 1900, Always(accepted_));
    UPNPNAT nat = MakeNat(c.tries);
    // Measured per case, since earlier cases have moved the clock.
    const uint64_t before = clock_->NowMs();
    EXPECT_EQ(UpnpNatProbe::TcpConnect(nat, gateway_.c_str(), 1900), c.connected);
    EXPECT_EQ(clock_->NowMs() - before, c.elapsedMs);
    if (c.connected) {
      EXPECT_EQ(nat.status(), kUpnpConnected);
    } else {
      EXPECT_EQ(nat.status(), kUpnpFailed);
      // The error names the address and port that were tried.
      EXPECT_EQ(nat.get_last_error(), "Fail to connect to " + gateway_ + ":1900 (using TCP)\n");
    }
  }
}

TEST_F(UpnpNatTest, ForceCloseSocketClosesOnlyWhenAsked) {
  UPNPNAT nat = MakeNat(1);
  plat::Socket socket = plat::Socket::Tcp();
  // With false the socket stays open; only true closes it.
  nat.ForceCloseSocket(socket, false);
  EXPECT_TRUE(socket.Valid());
  nat.ForceCloseSocket(socket, true);
  EXPECT_FALSE(socket.Valid());
}

// A gateway that keeps its connection open is read until the reply timeout: silence fails, a held
// 200 reply succeeds, and each takes exactly kUpnpReplyTimeoutMs of clock time.
TEST_F(UpnpNatTest, AGatewayThatNeverClosesIsReadUntilTheReplyTimeOut) {
  struct Case {
    GatewayDouble::Answer answer;
    bool accepted;
  };
  const Case cases[] = {
      {{"", true}, false},  // takes the request and says nothing
      {{ReadFixture("miniupnpd-delete-200.http"), true}, true},  // answers but keeps the connection
  };
  for (const Case &c : cases) {
    GatewayDouble gateway(gateway_, 1900, Always(c.answer));
    UPNPNAT nat = MakeNat(1);
    const uint64_t before = clock_->NowMs();
    // The clock is advanced once, only after the gateway has written its answer and the client
    // waits on the clock, so the timeout is what ends the read.
    const bool ok = AdvanceOnceWhen(
        clock_.clock(), [&] { return gateway.Answered() == 1; }, kUpnpReplyTimeoutMs,
        [&] { return nat.del_port_mapping("", 9600, "TCP"); });
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(clock_->NowMs() - before, kUpnpReplyTimeoutMs);
    EXPECT_FALSE(UpnpNatProbe::RequestSocketOpen(nat));
  }
}

// A gateway that refuses (the pause between attempts), one whose queue is full (the connection
// is never taken) and one that takes the request and never answers: the stop ends the exchange at
// once, on a clock that stands still (none of its waits could run out), and lets no request of
// the same object connect again.
TEST_F(UpnpNatTest, AStopEndsTheExchangeUnderWayAndEveryLaterOne) {
  // Each kind stops the exchange at a different wait: the pause between refused attempts, the
  // connect, or the reply.
  enum class Gateway { Refuses, QueueFull, Silent };
  for (const Gateway kind : {Gateway::Refuses, Gateway::QueueFull, Gateway::Silent}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::unique_ptr<plat::test::FullListener> full;
    std::unique_ptr<GatewayDouble> silent;
    if (kind == Gateway::QueueFull) {
      full = std::make_unique<plat::test::FullListener>(gateway_, kUpnpGatewayPort);
      ASSERT_TRUE(full->Ready());
    }
    if (kind == Gateway::Silent) {
      silent = std::make_unique<GatewayDouble>(gateway_, kUpnpGatewayPort, Always({"", true}));
      ASSERT_TRUE(silent->Listening());
    }
    plat::Event stop(true);
    UPNPNAT nat = MakeNat(5);
    // The stop event is set before the request, so every wait of this object can see it.
    nat.SetStop(&stop);
    const uint64_t before = clock_->NowMs();
    // On its own thread, since on a clock that never moves the exchange only ends through the
    // stop.
    auto mapping = std::async(std::launch::async, [&] { return nat.add_port_mapping("castora", "10.0.0.2", 9600, 9600, "TCP"); });
    // The exchange waits on the clock: in the pause, the connect or the reply.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // For the silent gateway the wait also needs the answer written, so the client is surely in
    // the reply wait and not the connect; the loop is bounded by 30 s of real time.
    while ((clock_->WaitingThreads() == 0 || (silent && silent->Answered() == 0)) && std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
    // Exactly one thread, the mapping's, waits on the clock when the stop is set.
    ASSERT_EQ(clock_->WaitingThreads(), 1u);
    stop.Set();
    // Had the stop not reached the wait, the future would stay pending; the 30 s real-time bound
    // turns that into a failure.
    ASSERT_EQ(mapping.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stop waits for the gateway";
    EXPECT_FALSE(mapping.get());
    // Clock time unchanged: the stop, not a deadline, ended the exchange.
    EXPECT_EQ(clock_->NowMs(), before);
    EXPECT_FALSE(UpnpNatProbe::RequestSocketOpen(nat));
    // A later request of the same object fails before it connects.
    EXPECT_FALSE(nat.del_port_mapping("", 9600, "TCP"));
    EXPECT_EQ(std::string(nat.get_last_error()), "The station stops: no connection to " + gateway_ + "\n");
    if (silent) {
      // One connection only: the later delete never reached the gateway.
      EXPECT_EQ(silent->Connections(), 1);
    }
  }
}

// A 200 header followed by twice kUpnpMaxReplyBytes of filler on a held connection: reading stops
// at the size limit, keeps exactly that many bytes, and counts as success.
TEST_F(UpnpNatTest, AReplyWithoutEndIsCutAtTheSizeLimit) {
  // Port 0 lets the double take any free port; the location built from Port() points the client
  // there.
  GatewayDouble description(gateway_, 0, Always({"HTTP/1.1 200 OK\r\n\r\n", true, 2 * kUpnpMaxReplyBytes}));
  UPNPNAT nat = MakeNat(1);
  UpnpNatProbe::SetLocation(nat, "http://" + gateway_ + ":" + std::to_string(description.Port()) + "/big.xml");
  // The clock never moves: only the size limit can end this read.
  auto task = std::async(std::launch::async, [&] { return UpnpNatProbe::GetDescription(nat); });
  // 60 s of real time bounds a read that the size limit failed to end.
  ASSERT_EQ(task.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(task.get());
  EXPECT_EQ(nat.description().size(), kUpnpMaxReplyBytes);
  EXPECT_EQ(clock_->NowMs(), start_);
}

TEST_F(UpnpNatTest, ALocationThatCannotBeSplitFailsTheDescription) {
  UPNPNAT nat = MakeNat(1);
  // A location without a path cannot be split, so no connection is made and the error quotes the
  // location.
  UpnpNatProbe::SetLocation(nat, "http://127.0.0.1");
  EXPECT_FALSE(UpnpNatProbe::GetDescription(nat));
  EXPECT_EQ(nat.status(), kUpnpFailed);
  EXPECT_STREQ(nat.get_last_error(), "Failed to parseURl: http://127.0.0.1\n");
}

// discovery2: the search goes over TCP to port 1900 of gateway_ip; the answer names the
// description, which a second listener serves.
class Discovery2Test : public UpnpNatTest {
 protected:
  // The description double takes a free port; the search double on port 1900 answers with the
  // captured reply, its location rewritten to point at the description double.
  void Serve(GatewayDouble::Answer description) {
    description_ = std::make_unique<GatewayDouble>(gateway_, 0, Always(std::move(description)));
    base_ = "http://" + gateway_ + ":" + std::to_string(description_->Port());
    const std::string answer =
        ReplaceAll(ReadFixture("miniupnpd-ssdp-reply.http"), "http://10.77.0.1:5000", base_);
    search_ = std::make_unique<GatewayDouble>(gateway_, 1900, Always({answer}));
    // Both listeners must be up before any test calls discovery2.
    ASSERT_TRUE(description_->Listening() && search_->Listening());
  }
  std::unique_ptr<GatewayDouble> description_, search_;
  std::string base_;
};

// The search goes to port 1900, the description is fetched from the location, and the captured
// description yields the connection service, base URL and control URL, all without clock time.
TEST_F(Discovery2Test, FindsTheConnectionServiceOfARealGatewaysDescription) {
  const std::string real = ReadFixture("miniupnpd-rootdesc.http");
  Serve({real});
  UPNPNAT nat = MakeNat(2);
  ASSERT_TRUE(nat.discovery2()) << nat.get_last_error();
  EXPECT_EQ(nat.status(), kUpnpFound);
  EXPECT_EQ(search_->Requests(),
            std::vector<std::string>{"M-SEARCH * HTTP/1.1\r\nST:urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
                                     "MX: 6\r\nMAN:\"ssdp:discover\"\r\nHOST: 239.255.255.250:1900\r\n\r\n"});
  // The expected search is exactly 130 bytes.
  EXPECT_EQ(search_->Requests()[0].size(), 130u);
  const std::string hostPort = base_.substr(7);
  EXPECT_EQ(description_->Requests(),
            std::vector<std::string>{"GET /rootDesc.xml HTTP/1.1\r\nHost: " + hostPort + "\r\n\r\n"});
  EXPECT_EQ(nat.location_url(), base_ + "/rootDesc.xml");
  EXPECT_EQ(nat.description(), real);
  EXPECT_EQ(nat.service_type(), kService);
  EXPECT_EQ(nat.base_url(), base_);
  EXPECT_EQ(nat.control_url(), base_ + "/ctl/IPConn");
  EXPECT_EQ(clock_->NowMs(), start_);
}

// With nothing listening discovery2 fails, but keeps the status from before the call and sets no
// error; the clock moves by one 1000 ms pause for the two tries.
TEST_F(Discovery2Test, WithoutAGatewayItLeavesStatusAndErrorAlone) {
  UPNPNAT nat = MakeNat(2);
  EXPECT_FALSE(nat.discovery2());
  EXPECT_EQ(nat.status(), kUpnpReady);
  EXPECT_STREQ(nat.get_last_error(), "");
  EXPECT_EQ(clock_->NowMs() - start_, 1000u);
}

TEST_F(Discovery2Test, ADescriptionWithoutConnectionServiceFindsNoGateway) {
  Serve({"HTTP/1.1 200 OK\r\n\r\n<root><device><deviceType>x</deviceType></device></root>"});
  UPNPNAT nat = MakeNat(2);
  // Pass 1 reads the answer, fails on the description and waits; pass 2 finds the search
  // connection closed and waits out its second.
  EXPECT_FALSE(nat.discovery2());
  EXPECT_EQ(nat.status(), kUpnpFailed);
  EXPECT_STREQ(nat.get_last_error(), "Fail to find an UPNP NAT.\n");
  // Only the first pass got an answer, so the description was fetched once.
  EXPECT_EQ(description_->Requests().size(), 1u);
  EXPECT_EQ(clock_->NowMs() - start_, 2000u);
}

// The description is parsed as received, headers included; the location decides the base URL
// when the description has no URLBase.
TEST(UpnpDescriptionTest, DeviceAndServiceSearch) {
  const std::string ip = "urn:schemas-upnp-org:service:WANIPConnection:1";
  const std::string ppp = "urn:schemas-upnp-org:service:WANPPPConnection:1";
  // tag lets a case write the service element as "Service" to show that it is counted without
  // regard to case.
  auto service = [](const std::string &type, const std::string &control, const char *tag = "service") {
    return std::string("<") + tag + "><serviceType>" + type + "</serviceType><controlURL>" + control +
           "</controlURL></" + tag + ">";
  };
  auto device = [](const std::string &type, const std::string &inner) {
    return "<device><deviceType>urn:schemas-upnp-org:device:" + type + "</deviceType>" + inner + "</device>";
  };
  // Nests IGD:1, WANDevice:1 and WANConnectionDevice:1, the chain the parser walks to reach the
  // serviceList.
  auto chain = [&](const std::string &services) {
    return device("InternetGatewayDevice:1",
                  "<deviceList>" +
                      device("WANDevice:1", "<deviceList>" +
                                                device("WANConnectionDevice:1", "<serviceList>" + services + "</serviceList>") +
                                                "</deviceList>") +
                      "</deviceList>");
  };
  const std::string fine = chain(service(ip, "/ctl/IPConn"));

  struct Case {
    const char *what;
    std::string inner;
    const char *error;  // nullptr: found
    std::string type;
    std::string control;
  };
  // Found cases give the service type and the control URL: a relative control URL is joined to
  // URLBase or, if absent or empty, to the location's scheme, host and port; an absolute one, in
  // either case, is kept as is; a missing one leaves the base alone. Error texts are matched
  // exactly, spaces included.
  const Case cases[] = {
      {"location gives the base", fine, nullptr, ip, "http://127.0.0.1:5000/ctl/IPConn"},
      {"URLBase gives the base", "<URLBase>http://10.1.1.1:49152</URLBase>" + fine, nullptr, ip,
       "http://10.1.1.1:49152/ctl/IPConn"},
      {"empty URLBase", "<URLBase></URLBase>" + fine, nullptr, ip, "http://127.0.0.1:5000/ctl/IPConn"},
      {"absolute control URL", chain(service(ip, "http://10.1.1.1:1/c")), nullptr, ip, "http://10.1.1.1:1/c"},
      {"upper-case absolute control URL", chain(service(ip, "HTTP://10.1.1.1:1/c")), nullptr, ip, "HTTP://10.1.1.1:1/c"},
      {"no control URL", chain("<service><serviceType>" + ip + "</serviceType></service>"), nullptr, ip,
       "http://127.0.0.1:5000"},
      {"IGD:2 is the last candidate", ReplaceAll(fine, "InternetGatewayDevice:1", "InternetGatewayDevice:2"), nullptr, ip,
       "http://127.0.0.1:5000/ctl/IPConn"},
      {"exact type wins over order",
       "<device><friendlyName>no type</friendlyName></device>" + device("Other:1", "") + fine, nullptr, ip,
       "http://127.0.0.1:5000/ctl/IPConn"},
      {"empty device list keeps the gateway",
       device("InternetGatewayDevice:1", "<serviceList>" + service(ip, "/own") + "</serviceList><deviceList/>"),
       nullptr, ip, "http://127.0.0.1:5000/own"},
      {"PPP service", chain(service("urn:x:other:1", "/o") + service(ppp, "/ppp")), nullptr, ppp,
       "http://127.0.0.1:5000/ppp"},
      {"services counted without case", chain(service(ip, "/up", "Service")), nullptr, ip, "http://127.0.0.1:5000/up"},
      {"no connection service", chain(service("urn:x:other:1", "/o")),
       "can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n", "", ""},
      {"no device", "<specVersion/>", "Fail to find device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n",
       "", ""},
      {"gateway without device list", device("InternetGatewayDevice:1", ""),
       " Fail to find deviceList of device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n", "", ""},
      {"WAN device without device list",
       device("InternetGatewayDevice:1", "<deviceList>" + device("WANDevice:1", "") + "</deviceList>"),
       " Fail to find deviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n", "", ""},
      {"connection device without service list", ReplaceAll(fine, "serviceList", "otherList"),
       " Fail to find serviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    UPNPNAT nat;
    nat.init(1, 10);
    UpnpNatProbe::SetLocation(nat, "http://127.0.0.1:5000/rootDesc.xml");
    // The text keeps its HTTP status line and headers before the XML, as a received description
    // would.
    UpnpNatProbe::SetDescription(nat, "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n\r\n"
                                      "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" +
                                          c.inner + "</root>");
    const bool found = UpnpNatProbe::ParserDescription(nat);
    if (!c.error) {
      ASSERT_TRUE(found) << nat.get_last_error();
      EXPECT_EQ(nat.status(), kUpnpDescribed);
      EXPECT_EQ(nat.service_type(), c.type);
      EXPECT_EQ(nat.control_url(), c.control);
    } else {
      EXPECT_FALSE(found);
      EXPECT_EQ(nat.status(), kUpnpFailed);
      EXPECT_STREQ(nat.get_last_error(), c.error);
    }
  }
}

TEST(UpnpDescriptionTest, TextThatIsNotXmlHasNoRootElement) {
  // An empty text, a mismatched closing tag and a stray '>' in the root's text each fail with the
  // same root-element error.
  for (const char *text : {"", "HTTP/1.1 200 OK\r\n\r\n<root></x>", "HTTP/1.1 200 OK\r\n\r\n<root> > </root>"}) {
    SCOPED_TRACE(text);
    UPNPNAT nat;
    nat.init(1, 10);
    UpnpNatProbe::SetLocation(nat, "http://127.0.0.1:5000/rootDesc.xml");
    UpnpNatProbe::SetDescription(nat, text);
    EXPECT_FALSE(UpnpNatProbe::ParserDescription(nat));
    EXPECT_STREQ(nat.get_last_error(),
                 "The device descripe XML file is not a valid XML file. Cann't find root element.\n");
  }
}

}  // namespace
}  // namespace station
