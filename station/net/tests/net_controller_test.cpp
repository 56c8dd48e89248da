// The network controller against loopback peers: a central server written from the message
// formats, a UPnP gateway on this process's own loopback address at the gateway port, and a web
// server double for the online check. Time is a ManualClock: the test moves the 10-minute ticks.
#include "station/net/net_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "central_server_double.h"
#include "gateway_double.h"
#include "platform/clock.h"
#include "station/core/fixed_text.h"
#include "station/mail/alarm_mail.h"
#include "station/upnp/upnp_nat.h"
#include "wire/dnsd_message.h"

namespace station::net::test {
namespace {

std::vector<uint8_t> Reply(uint16_t status) {
  auto bytes = wire::EncodeDnsdReply({status, 7, 8, ""});
  return {bytes.begin(), bytes.end()};
}

GatewayDouble::Answer Http(const std::string &status, const std::string &body) {
  return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

// Waits (real time, bounded) until done() holds; for a failing test the bound ends the wait.
template <typename F>
bool Eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return done();
}

int Count(const std::vector<std::string> &requests, const std::string &action) {
  int n = 0;
  for (const auto &r : requests) n += r.find(action) != std::string::npos;
  return n;
}

class NetControllerTest : public ::testing::Test {
 protected:
  NetControllerTest() {
    SetDefaultConfig(config_);
    SetText(config_.global.szRemoteId, "acct");
    SetText(config_.global.szRemotePassword, "pw");
    SetText(config_.global.szStationName, "Yard");
    config_.global.nSelAdapter = -1;
    config_.global.bAutoConnect = 1;
    config_.global.bAutoUpnp = 1;
    LoadBuiltInMailAccount("/nonexistent/builtin_mail.conf");  // the setting's defaults
  }
  NetCtlSettings Settings(uint16_t webPort = 1) {
    NetCtlSettings s;
    s.webHost = "127.0.0.1";
    s.webPort = webPort;  // port 1: nothing listens, the fetch fails
    s.defaultGateway = TestLoopbackAddress();
    return s;
  }
  NetCtlHooks Hooks() {
    NetCtlHooks hooks;
    hooks.adapters = [] { return std::vector<NetAdapter>{}; };
    hooks.onUpgrade = [this] { ++upgrades_; };
    hooks.networkChanged = [this](bool on) {
      std::lock_guard<std::mutex> hold(flagsLock_);
      flags_.push_back(on);
    };
    return hooks;
  }
  std::vector<bool> Flags() {
    std::lock_guard<std::mutex> hold(flagsLock_);
    return flags_;
  }
  StationConfig config_{};
  std::mutex flagsLock_;
  std::vector<bool> flags_;  // what networkChanged told, in order
  std::atomic<int> upgrades_{0};
};

TEST_F(NetControllerTest, CycleRunsAtStartThenOnEverySixthTickAndStops) {
  plat::ScopedManualClock clock;
  std::atomic<bool> loginOk{true};
  CentralServerDouble central([&](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
    if (wire::DnsdCommand(request.data(), request.size()) == wire::kDnsdLogin) return Reply(loginOk ? 1 : 0);
    return std::vector<uint8_t>{};
  });
  GatewayDouble gateway(TestLoopbackAddress(), kUpnpGatewayPort, [](const std::string &) { return Http("200 OK", ""); });
  ASSERT_TRUE(gateway.Listening());
  CentralServerClient client(CentralServerSettings{"127.0.0.1", central.Port(), {}}, config_, [] { return true; });
  NetController ctl(Settings(), config_, client, Hooks());

  ASSERT_EQ(1, ctl.StartNetCtl());
  ASSERT_TRUE(Eventually([&] { return ctl.CyclesRun() == 1; }));
  EXPECT_EQ(1, config_.global.bNetwork);
  // Login and status report; three deletions, then three additions for 127.0.0.1.
  auto logins = [&] {
    int n = 0;
    for (const auto &r : central.Requests()) n += wire::DnsdCommand(r.data(), r.size()) == wire::kDnsdLogin;
    return n;
  };
  EXPECT_EQ(2u, central.WaitForRequests(2).size());
  auto requests = gateway.Requests();
  ASSERT_EQ(6u, requests.size());
  for (int i = 0; i < 3; ++i) EXPECT_NE(std::string::npos, requests[i].find("DeletePortMapping"));
  const char *ports[] = {"9600", "9601", "9602"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(std::string::npos, requests[3 + i].find("AddPortMapping"));
    EXPECT_NE(std::string::npos, requests[3 + i].find(std::string("<NewExternalPort>") + ports[i]));
    EXPECT_NE(std::string::npos, requests[3 + i].find("<NewInternalClient>127.0.0.1<"));
  }

  // The first 10-minute tick runs nothing; the sixth runs the next cycle, where the login fails:
  // offline, and no mapping or report.
  loginOk = false;
  for (int tick = 1; tick <= 5; ++tick) clock->Advance(kNetCtlTickMs);
  clock->Advance(kNetCtlTickMs);
  ASSERT_TRUE(Eventually([&] { return ctl.CyclesRun() == 2; }));
  EXPECT_EQ(2, logins());
  EXPECT_EQ(0, config_.global.bNetwork);
  EXPECT_EQ(6u, gateway.Requests().size());
  EXPECT_EQ(3u, central.WaitForRequests(3).size());

  EXPECT_EQ(1, ctl.Net_StopTNetCtl());
  EXPECT_FALSE(ctl.NetCtlRunning());
  EXPECT_EQ(0u, clock->PendingTimers());
  EXPECT_EQ(0, config_.global.bNetwork);
  // A second start runs again from a fresh cycle.
  loginOk = true;
  ASSERT_EQ(1, ctl.StartNetCtl());
  ASSERT_TRUE(Eventually([&] { return ctl.CyclesRun() == 3; }));
  EXPECT_EQ(1, config_.global.bNetwork);
  ctl.Net_StopTNetCtl();
  // Every write of bNetwork was told: the start, the cycles' logins, the thread's end.
  EXPECT_EQ(Flags(), (std::vector<bool>{true, true, false, false, true, true, false}));
}

// A central server that takes the login and never answers, or a gateway that takes the first
// mapping request and never answers: the stop ends the cycle's exchange at once, on a clock that
// stands still (none of its waits could run out), and the cycle starts no other exchange.
TEST_F(NetControllerTest, StopEndsTheCyclesExchangeWithASilentServerAtOnce) {
  for (const bool silentGateway : {false, true}) {
    SCOPED_TRACE(silentGateway ? "silent gateway" : "silent central server");
    plat::ScopedManualClock clock;
    auto central = std::make_unique<CentralServerDouble>(
        [&](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
          if (!silentGateway) return std::nullopt;
          if (wire::DnsdCommand(request.data(), request.size()) == wire::kDnsdLogin) return Reply(1);
          return std::vector<uint8_t>{};
        });
    auto gateway = std::make_unique<GatewayDouble>(TestLoopbackAddress(), kUpnpGatewayPort,
                                                   [](const std::string &) { return GatewayDouble::Answer{"", true}; });
    ASSERT_TRUE(gateway->Listening());
    CentralServerClient client(CentralServerSettings{"127.0.0.1", central->Port(), {}}, config_, [] { return true; });
    NetController ctl(Settings(), config_, client, Hooks());
    const uint64_t before = clock->NowMs();
    ASSERT_EQ(1, ctl.StartNetCtl());
    // The exchange is under way: its request has arrived and met silence.
    if (silentGateway) {
      ASSERT_TRUE(Eventually([&] { return gateway->Answered() == 1; }));
    } else {
      ASSERT_EQ(1u, central->WaitForRequests(1).size());
    }
    auto stop = std::async(std::launch::async, [&] { return ctl.Net_StopTNetCtl(); });
    if (stop.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the stop waits for the silent server";
      // Their close ends the exchanges, so that the cycle ends before the test does.
      gateway.reset();
      central.reset();
      return;
    }
    EXPECT_EQ(1, stop.get());
    EXPECT_EQ(clock->NowMs(), before);
    EXPECT_FALSE(ctl.NetCtlRunning());
    EXPECT_EQ(0, config_.global.bNetwork);
    // Only the exchange under way: no status report, no further mapping request.
    EXPECT_EQ(1u, central->Requests().size());
    EXPECT_EQ(silentGateway ? 1 : 0, gateway->Connections());
  }
}

TEST_F(NetControllerTest, WithoutAutoConnectOnlyTheOnlineCheckRuns) {
  plat::ScopedManualClock clock;
  config_.global.bAutoConnect = 0;
  config_.global.nSkinVariant = 3;
  GatewayDouble web("127.0.0.1", 0, [](const std::string &request) {
    return Http("200 OK", request.find("mail") != std::string::npos ? "fetched-pw" : "1108");
  });
  CentralServerClient client(CentralServerSettings{"127.0.0.1", 1, {}}, config_, [] { return true; });
  {
    NetController ctl(Settings(web.Port()), config_, client, Hooks());
    EXPECT_EQ(0, ctl.StartNetCtl());
    EXPECT_EQ(0u, clock->PendingTimers());
    EXPECT_EQ(0, ctl.CyclesRun());
    EXPECT_TRUE(Eventually([&] { return web.Requests().size() == 2; }));
  }  // the destructor waits for the online check
  auto requests = web.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(0u, requests[0].find("GET castora_mail_ps.php HTTP/1.1\r\n"));
  EXPECT_EQ(0u, requests[1].find("GET version/3/castora_version.php HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, requests[0].find("User-Agent: A HttpRequest!\r\n"));
  EXPECT_EQ("fetched-pw", BuiltInMailAccount().password);
  EXPECT_EQ(0, upgrades_);
}

TEST_F(NetControllerTest, OnlineCheckRepliesSetThePasswordAndAskForTheUpgrade) {
  struct Case {
    std::string status, mail, version;
    bool serverUp;
    std::string password;
    int upgrades;
  };
  const std::string p63(63, 'a'), p64(64, 'b');
  const Case cases[] = {
      {"200 OK", p63, "1108", true, p63, 0},
      {"200 OK", p64, "1109", true, kDefaultBuiltInMailPassword, 1},
      {"200 OK", "x", "abc", true, "x", 0},
      {"200 OK", "q", "2000beta", true, "q", 1},
      {"404 Not Found", "nf", "99999", true, "nf", 1},  // the status is not looked at
      {"200 OK", "unused", "9999", false, kDefaultBuiltInMailPassword, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mail + " / " + c.version);
    LoadBuiltInMailAccount("/nonexistent/builtin_mail.conf");
    upgrades_ = 0;
    GatewayDouble web("127.0.0.1", 0, [&](const std::string &request) {
      return Http(c.status, request.find("mail") != std::string::npos ? c.mail : c.version);
    });
    CentralServerClient client(CentralServerSettings{"127.0.0.1", 1, {}}, config_, [] { return true; });
    NetController ctl(Settings(c.serverUp ? web.Port() : 1), config_, client, Hooks());
    ctl.RunOnlineCheck();
    EXPECT_EQ(c.password, BuiltInMailAccount().password);
    EXPECT_EQ(c.upgrades, upgrades_);
  }
}

TEST_F(NetControllerTest, WebReplyKeepsAtMost100Characters) {
  GatewayDouble web("127.0.0.1", 0, [](const std::string &) {
    GatewayDouble::Answer a = Http("200 OK", std::string(150, 'z'));
    return a;
  });
  CentralServerClient client(CentralServerSettings{"127.0.0.1", 1, {}}, config_, [] { return true; });
  NetController ctl(Settings(web.Port()), config_, client, Hooks());
  std::string reply;
  EXPECT_EQ(0, ctl.FetchWebValue("castora_mail_ps.php", &reply));
  EXPECT_EQ(std::string(100, 'z'), reply);
  NetController down(Settings(), config_, client, Hooks());
  EXPECT_NE(0, down.FetchWebValue("castora_mail_ps.php", &reply));
  EXPECT_EQ("", reply);
}

TEST_F(NetControllerTest, MappingStopsAtTheFirstRefusalAndNeedsUsableAddresses) {
  const std::string gatewayAddress = TestLoopbackAddress();
  int adds = 0;
  GatewayDouble gateway(gatewayAddress, kUpnpGatewayPort, [&](const std::string &request) {
    if (request.find("AddPortMapping") != std::string::npos && ++adds == 2) return Http("500 Internal Server Error", "");
    return Http("200 OK", "");
  });
  ASSERT_TRUE(gateway.Listening());
  CentralServerClient client(CentralServerSettings{"127.0.0.1", 1, {}}, config_, [] { return true; });
  NetCtlHooks hooks = Hooks();
  hooks.adapters = [&] {
    return std::vector<NetAdapter>{{"10.0.0.5", gatewayAddress, 3}, {"10.0.0.6", "0.0.0.0", 4}};
  };
  NetController ctl(Settings(), config_, client, hooks);
  // A gateway text of "0.0.0.0" can only come from a hand-edited table; it is refused as well.
  SetText(config_.global.szAdapterIp[1], "10.0.0.6");
  SetText(config_.global.szGateway[1], "0.0.0.0");
  config_.global.nSelAdapter = 0;
  EXPECT_EQ(0, ctl.MapStationPorts());
  auto requests = gateway.Requests();
  EXPECT_EQ(3, Count(requests, "DeletePortMapping"));
  EXPECT_EQ(2, Count(requests, "AddPortMapping"));
  EXPECT_EQ(0, Count(requests, "<NewExternalPort>9602<") - 1);  // deleted, never added
  EXPECT_NE(std::string::npos, requests.back().find("<NewInternalClient>10.0.0.5<"));

  const size_t before = gateway.Requests().size();
  config_.global.nSelAdapter = 1;
  EXPECT_EQ(0, ctl.MapStationPorts());
  SetText(config_.global.szAdapterIp[1], "0.0.0.0");
  SetText(config_.global.szGateway[1], gatewayAddress.c_str());
  EXPECT_EQ(0, ctl.MapStationPorts());
  EXPECT_EQ(before, gateway.Requests().size());
}

TEST_F(NetControllerTest, AdapterTablesTakeOnlyAdaptersWithAddressAndGatewayUpToSixteen) {
  std::vector<NetAdapter> listed = {{"0.0.0.0", "10.0.0.1", 1}, {"10.0.0.2", "", 2}};
  for (int i = 0; i < 20; ++i) listed.push_back({"10.1.0." + std::to_string(i), "10.1.0.254", 10 + i});
  CentralServerClient client(CentralServerSettings{"127.0.0.1", 1, {}}, config_, [] { return true; });
  NetCtlHooks hooks = Hooks();
  hooks.adapters = [&] { return listed; };
  NetController ctl(Settings(), config_, client, hooks);
  EXPECT_EQ(kAdapterRows, config_.global.nAdapterCount);
  EXPECT_EQ("10.1.0.0", TextOf(config_.global.szAdapterIp[0]));
  EXPECT_EQ("10.1.0.254", TextOf(config_.global.szGateway[0]));
  EXPECT_EQ(10, config_.global.nAdapterIndex[0]);
  EXPECT_EQ("10.1.0.15", TextOf(config_.global.szAdapterIp[15]));

  listed.resize(3);
  ctl.RefreshAdapterList();
  EXPECT_EQ(1, config_.global.nAdapterCount);
}

TEST(NetAdapters, DefaultGatewaysComeFromTheRoutingTable) {
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\tXYZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "short\n";
  const auto gateways = DefaultGateways(table);
  ASSERT_EQ(1u, gateways.size());
  EXPECT_EQ("eth0", gateways[0].first);
  EXPECT_EQ("10.0.0.1", gateways[0].second);
  // The system's own list has the loopback adapter, without a gateway.
  bool loopback = false;
  for (const NetAdapter &a : SystemAdapters()) loopback = loopback || (a.address == "127.0.0.1" && a.gateway.empty());
  EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace station::net::test
