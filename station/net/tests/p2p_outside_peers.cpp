// The P2P service's peers for checks from outside against a running station
// (scripts/p2p_outside.sh): a settings writer, a central server that accepts the login, a broker,
// a P2P server that hands out one direct request when asked, a viewer that floods the direct
// road's listener with wrong logins (from one address or many), one that tries the right login
// through it beside a wrong-password flood or idle connections, and brokers that stay silent or
// trickle a byte a second. Written from the protocol with the test doubles; not shipped.
//
//   p2p_outside_peers config <program folder> [mail|stop]   the settings the checks need (stop:
//       the mail settings, and the UPnP mapping on the default gateway 192.168.1.1)
//   p2p_outside_peers flood <pid file> <count> <addresses> [rounds]
//   p2p_outside_peers admit <pid file> <flood|idle> [tries]
//   p2p_outside_peers brokers <silent|trickle>
// The serving modes write "<central port> <broker port>" to ports.txt in the current folder.
#include <poll.h>
#include <signal.h>
#include <fstream>
#include <mutex>
#include <thread>
#include "central_server_double.h"
#include "p2p_doubles.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"

using namespace station;
using namespace station::net;
using namespace station::net::test;

static long Rss(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string l;
  while (std::getline(f, l)) if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}
static double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

static void Set(char *field, size_t size, const std::string &v) { std::memset(field, 0, size); std::memcpy(field, v.data(), std::min(v.size(), size - 1)); }

// config <folder> <mail 0/1> <upnp 0/1>
static int Config(const std::string &folder, bool mail, bool upnp) {
  plat::OverrideProgramFolder(folder);
  StationConfig c{};
  LoadStationConfig(c);
  GlobalConfig &g = c.global;
  g.bAutoConnect = 1;
  g.bAutoUpnp = upnp ? 1 : 0;
  if (upnp) g.nSelAdapter = -1;  // no adapter: the mapping goes to the default gateway
  Set(g.szRemoteId, sizeof g.szRemoteId, "acct");
  Set(g.szRemotePassword, sizeof g.szRemotePassword, "pw");
  Set(g.szStationName, sizeof g.szStationName, "Yard");
  if (mail) {
    Set(g.szSmtpServer, sizeof g.szSmtpServer, "127.0.0.1");
    Set(g.szMailFrom, sizeof g.szMailFrom, "bob@station.example");
    Set(g.szMailPassword, sizeof g.szMailPassword, "s3cret-pw");
    Set(g.szMailTo, sizeof g.szMailTo, "guard@example.org");
    for (auto &ch : c.channels) { ch.bMailOnAlarm = 1; ch.bVideoLossAlarm = 1; }
  }
  return SaveStationConfig(c) ? 0 : 1;
}

// A connection from source (empty: any) to port on loopback. The UDT library aborts the process
// when many threads connect at once, so at most 32 connect at a time (with 64 it aborted within a
// minute of a 100 x 3 flood; with 8 the flood never filled the direct road's 64 places).
static UdtPeer Dial(const std::string &source, uint16_t port) {
  static std::mutex connecting[32];
  std::lock_guard<std::mutex> lock(connecting[std::hash<std::string>()(source) % 32]);
  return UdtPeer::DialOnce(port, source.empty() ? nullptr : source.c_str());
}

// One wrong login from source (empty: any) to port; whether a reply came.
static bool WrongLogin(const std::string &source, uint16_t port) {
  UdtPeer peer = Dial(source, port);
  if (!peer.Valid()) return false;
  peer.Send(wire::MakeLoginRequest("admin", "wrong"));
  return peer.ReadPacket().has_value();
}

// The right login: the first user of a new station's users store, whose password is empty.
static bool RightLogin(const std::string &source, uint16_t port) {
  UdtPeer peer = Dial(source, port);
  if (!peer.Valid() || !peer.Send(wire::MakeLoginRequest("admin", ""))) return false;
  const std::optional<wire::JpnmPacket> reply = peer.ReadPacket();
  return reply && reply->code == wire::kJpnmStatusOk;
}

static bool Connected(UDTSOCKET s) {
  UDTSTATUS state = NONEXIST;
  int len = sizeof state;
  return UDT::getsockopt(s, 0, UDT_STATE, &state, &len) != UDT::ERROR && state == CONNECTED;
}

// admit: one direct request; meanwhile load (flood: 100 addresses x 3 connections sending wrong
// passwords one after another; idle: 80 connections from 4 addresses that send nothing, each
// reopened when the station closes it or 50 s after it opened, within the 60 s the station waits
// for a first request; spread: the same 80 from 80 addresses, one each) and, from 20 s on, the
// right login every 8 s, each from a fresh address.
static void Admit(int pid, P2PServerDouble &server, const std::string &load, int tries) {
  server.Arm(true);
  while (server.ExchangePeerPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint16_t port = server.ExchangePeerPort();
  const double until = Now() + 20 + 8.0 * tries;  // within the listener's two minutes for tries <= 12
  std::atomic<int> wrong{0}, answered{0}, opened{0}, closed{0};
  std::vector<std::thread> threads;
  if (load == "flood") {
    for (int t = 0; t < 300; ++t) threads.emplace_back([&, t] {
      const std::string source = "127.0.1." + std::to_string(1 + t % 100);
      while (Now() < until) {
        ++wrong;
        if (WrongLogin(source, port)) ++answered;
      }
    });
  } else {
    for (int t = 0; t < 80; ++t) threads.emplace_back([&, t] {
      const std::string source = "127.0.3." + std::to_string(1 + (load == "spread" ? t : t % 4));
      while (Now() < until) {
        UdtPeer peer = Dial(source, port);
        if (!peer.Valid()) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); continue; }
        ++opened;
        const double opened_at = Now();
        // The station has no UDT refusal: a connection over its places is closed at once.
        while (Now() < until && Now() < opened_at + 50 && Connected(peer.Get()))
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!Connected(peer.Get())) ++closed;
        peer.ExpectSilence(0);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(20));
  int accepted = 0;
  for (int i = 1; i <= tries; ++i) {
    const double t = Now();
    const bool ok = RightLogin("127.0.2." + std::to_string(i), port);
    accepted += ok;
    printf("%.1f right login %d: %s in %.1f s (wrong logins %d, %d answered; idle opened %d, closed by the station %d;"
           " rss %ld KB)\n", Now(), i, ok ? "accepted" : "NOT accepted", Now() - t, wrong.load(), answered.load(),
           opened.load(), closed.load(), Rss(pid));
    fflush(stdout);
    while (Now() < t + 8) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto &t : threads) t.join();
  printf("%.1f %s: right logins accepted %d of %d; wrong logins %d (%d answered); idle connections opened %d, "
         "closed by the station %d\n", Now(), load.c_str(), accepted, tries, wrong.load(), answered.load(), opened.load(),
         closed.load());
  fflush(stdout);
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "config") {
    const std::string what = argc > 3 ? argv[3] : "";
    return Config(argv[2], what == "mail" || what == "stop", what == "stop");
  }
  UDT::startup();
  CentralServerDouble central([](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
    const uint16_t command = wire::DnsdCommand(request.data(), request.size());
    if (command == wire::kDnsdLogin) return Reply(1, 7, 8);
    return std::vector<uint8_t>{};
  });
  if (mode == "brokers") {  // brokers <silent|trickle>: a central server and a broker that says nothing or a byte a second
    const bool trickle = std::string(argv[2]) == "trickle";
    plat::Socket l = plat::Socket::Tcp(); l.SetReuseAddress(true); l.Bind("127.0.0.1", 0); l.Listen(16);
    std::ofstream("ports.txt") << central.Port() << " " << l.LocalPort() << "\n";
    printf("central %u broker %u\n", central.Port(), l.LocalPort()); fflush(stdout);
    std::vector<plat::Socket> held;
    for (;;) {
      pollfd p{l.Fd(), POLLIN, 0};
      if (::poll(&p, 1, 1000) == 1) { held.push_back(l.Accept()); printf("%.1f broker connection %zu\n", Now(), held.size()); fflush(stdout); }
      if (trickle) for (auto &s : held) { uint8_t b = 1; s.Send(&b, 1); }
    }
  }
  // flood <pid> <count> <sources> [rounds] | admit <pid> <flood|idle> [tries]
  const std::string pidFile = argv[2];
  int pid = -1;
  const bool admit = mode == "admit";
  const int count = admit ? 0 : atoi(argv[3]);
  const int sources = admit ? 0 : atoi(argv[4]);
  const int rounds = admit ? 0 : argc > 5 ? atoi(argv[5]) : 1;  // floods, each followed by 60 s of rest
  UdtListener viewer;  // the connect-out road: each connection gets a wrong login and ends
  std::thread([&] { for (;;) { UdtPeer p = viewer.Accept(100); if (p.Valid()) { p.ReadPacket(); p.Send(wire::MakeLoginRequest("admin", "wrong")); p.ReadPacket(); } } }).detach();
  wire::P2PRequestRecord direct;
  direct.status = 1;
  direct.type = wire::kP2PTypeDirect;
  direct.serverAddress = "127.0.0.1";
  P2PServerDouble server(direct);
  server.SetExchangeReply(1, viewer.Port(), "127.0.0.1");
  server.Arm(false);  // no request until the flood asks for one
  BrokerDouble broker(9, server.Port(), 1);
  std::ofstream("ports.txt") << central.Port() << " " << broker.Port() << "\n";
  printf("central %u broker %u\n", central.Port(), broker.Port()); fflush(stdout);
  while (server.Polls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ifstream(pidFile) >> pid;
  printf("%.1f station polls; rss %ld KB\n", Now(), Rss(pid)); fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long start = Rss(pid);
  printf("%.1f start rss %ld KB\n", Now(), start); fflush(stdout);
  if (admit) Admit(pid, server, argv[3], argc > 4 ? atoi(argv[4]) : 10);
  for (int round = 1; round <= rounds; ++round) {
    std::atomic<int> next{0}, answered{0}, done{0};
    while (next.load() < count) {
      server.Arm(true);
      while (server.ExchangePeerPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const uint16_t port = server.ExchangePeerPort();
      const double until = Now() + 90;
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t) threads.emplace_back([&] {
        while (Now() < until) {
          const int i = next++;
          if (i >= count) break;
          const std::string source = sources > 1 ? "127.0.1." + std::to_string(1 + i % sources) : "";
          if (WrongLogin(source, port)) ++answered;
          if (++done % 1000 == 0) { printf("%.1f %d done, %d answered, rss %ld KB\n", Now(), done.load(), answered.load(), Rss(pid)); fflush(stdout); }
        }
      });
      for (auto &t : threads) t.join();
      if (next.load() > count) next = count;
    }
    printf("%.1f flood %d over: %d connections, %d answered, rss %ld KB (start %ld)\n", Now(), round, done.load(), answered.load(), Rss(pid), start);
    for (int s = 10; s <= 60; s += 10) {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      printf("%.1f +%ds rss %ld KB (start %ld, %+ld KB)\n", Now(), s, Rss(pid), start, Rss(pid) - start); fflush(stdout);
    }
  }
  _exit(0);
}
