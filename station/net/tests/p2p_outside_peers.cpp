// The P2P service's peers for checks from outside against a running station
// (scripts/p2p_outside.sh): a settings writer, a central server that accepts the login, a broker,
// a P2P server that hands out one direct request when asked, a viewer that floods the direct
// road's listener with wrong logins (from one address or many), and brokers that stay silent or
// trickle a byte a second. Written from the protocol with the test doubles; not shipped.
//
//   p2p_outside_peers config <program folder> [mail]   the settings the checks need
//   p2p_outside_peers flood <pid file> <count> <addresses> [rounds]
//   p2p_outside_peers brokers <silent|trickle>
// The serving modes write "<central port> <broker port>" to ports.txt in the current folder.
#include <poll.h>
#include <signal.h>
#include <fstream>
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

// config <folder> <mail 0/1>
static int Config(const std::string &folder, bool mail) {
  plat::OverrideProgramFolder(folder);
  StationConfig c{};
  LoadStationConfig(c);
  GlobalConfig &g = c.global;
  g.bAutoConnect = 1;
  g.bAutoUpnp = 0;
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

// One wrong login from source (empty: any) to port; whether a reply came.
static bool WrongLogin(const std::string &source, uint16_t port) {
  UDTSOCKET s = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (!source.empty()) {
    sockaddr_in a{}; a.sin_family = AF_INET; inet_pton(AF_INET, source.c_str(), &a.sin_addr);
    UDT::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  }
  UdtPeer peer(s);
  sockaddr_in to{}; to.sin_family = AF_INET; to.sin_port = htons(port); to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (UDT::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == UDT::ERROR) return false;
  peer.Send(wire::MakeLoginRequest("admin", "wrong"));
  return peer.ReadPacket().has_value();
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "config") return Config(argv[2], argc > 3 && std::string(argv[3]) == "mail");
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
  // flood <pid> <count> <sources>
  const std::string pidFile = argv[2];
  int pid = -1;
  const int count = atoi(argv[3]);
  const int sources = atoi(argv[4]);
  const int rounds = argc > 5 ? atoi(argv[5]) : 1;  // floods, each followed by 60 s of rest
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
