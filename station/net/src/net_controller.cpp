/*
 * Keeps the station logged in to a central server and tracks whether the network is up. A
 * repeating timer wakes the NET CTL thread, which logs in, refreshes the adapter table, optionally
 * maps the station's ports over UPnP, reports status, and records the outcome in
 * config_.global.bNetwork. A separate online-check thread fetches values over HTTP from
 * settings_.webHost to update the built-in mail password and to detect a newer build. Shared
 * config fields are read and written under StationConfigLock, and the adapter rows also under
 * adapterLock_. StartNetCtl starts both threads; Net_StopTNetCtl kills the timer before joining
 * the worker, and the destructor also wakes and joins the online check.
 */
#include "station/net/net_controller.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/socket.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/mail/alarm_mail.h"
#include "station/upnp/upnp_nat.h"

namespace station::net {

namespace {

// Number of NET CTL threads running in the process, used only in log text.
std::atomic<int> g_netCtlThreads{0};

bool UsableAddress(const char *text) { return text[0] != '\0' && std::strcmp(text, "0.0.0.0") != 0; }

// Leading decimal digits of text as a number; 0 when it starts with none.
long LeadingNumber(const std::string &text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // For example, "2031x" gives 2031 and "abc" gives 0.
    value = value * 10 + (c - '0');
    if (value > 1'000'000'000) break;  // far beyond any build number
  }
  return value;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DefaultGateways(const std::string &routeTable) {
  std::vector<std::pair<std::string, std::string>> result;
  std::istringstream in(routeTable);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    if (!(fields >> name >> destination >> gateway)) continue;
    if (destination != "00000000") continue;
    char *end = nullptr;
    const unsigned long raw = std::strtoul(gateway.c_str(), &end, 16);
    // Rows are skipped if the gateway has non-hex text, trailing characters, a zero value (no
    // gateway) or more than 32 bits.
    if (end == gateway.c_str() || *end != '\0' || raw == 0 || raw > 0xFFFFFFFFul) continue;
    in_addr address{};
    address.s_addr = static_cast<uint32_t>(raw);  // the table holds it in network order
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) continue;
    result.emplace_back(name, text);
  }
  return result;
}

// Returns one entry per IPv4 adapter, with its first address, its interface index and the gateway
// of the first default route naming it; adapters without one get an empty gateway. An unreadable
// route file gives no gateways, and a getifaddrs failure gives an empty list.
std::vector<NetAdapter> SystemAdapters() {
  std::vector<NetAdapter> adapters;
  std::ifstream routeFile("/proc/net/route");
  std::stringstream routes;
  routes << routeFile.rdbuf();
  const auto gateways = DefaultGateways(routes.str());
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return adapters;
  for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    bool seen = false;
    // Adapters are told apart by interface index, so a second address on the same adapter is
    // skipped.
    for (const NetAdapter &a : adapters) seen = seen || a.index == static_cast<int>(::if_nametoindex(entry->ifa_name));
    if (seen) continue;  // first address of an adapter only
    NetAdapter adapter;
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(entry->ifa_addr)->sin_addr, text, sizeof text);
    adapter.address = text;
    adapter.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    for (const auto &[name, gateway] : gateways)
      if (name == entry->ifa_name && adapter.gateway.empty()) adapter.gateway = gateway;
    adapters.push_back(adapter);
  }
  ::freeifaddrs(list);
  return adapters;
}

NetController::NetController(NetCtlSettings settings, StationConfig &config, CentralServerClient &central,
                             NetCtlHooks hooks)
    : settings_(std::move(settings)), config_(config), central_(central), hooks_(std::move(hooks)) {
  if (!hooks_.adapters) hooks_.adapters = SystemAdapters;
  // Sockets need no library start here, so the adapter list is read at once.
  RefreshAdapterList();
}

NetController::~NetController() {
  Net_StopTNetCtl();
  // Makes the waits in FetchWebValue return at once, so JoinOnlineCheck does not wait out
  // kWebTimeoutMs.
  checkStop_.Set();  // a fetch still waiting gives up
  JoinOnlineCheck();
}

void NetController::JoinOnlineCheck() {
  // Joining from the online-check thread itself would wait forever, so that case is skipped.
  if (onlineCheck_.Joinable() && !onlineCheck_.IsCurrent()) onlineCheck_.Join();
}

// The online check is restarted on every call, even with auto-connect off. Returns 1 only when a
// new NET CTL thread started; returns 0 when auto-connect is off, when one is already running, or
// when the start fails.
int NetController::StartNetCtl() {
  JoinOnlineCheck();
  onlineCheck_.Start("online check", [this] { RunOnlineCheck(); });
  GlobalConfig &g = config_.global;
  if (g.bAutoConnect == 0) return 0;
  SetNetworkFlag(g.bAutoConnect);
  if (netCtl_.Joinable()) return 0;  // already running
  stopEvent_.Reset();
  tickEvent_.Reset();
  tickCounter_ = 0;
  // The timer fires every kNetCtlTickMs, and TimerTick turns every kNetCtlTicksPerCycle ticks into
  // one cycle.
  timer_ = plat::TimeSetEvent(
      kNetCtlTickMs, true, [this](plat::TimerId, uintptr_t) { TimerTick(); }, 0);
  netCtlRunning_ = true;
  if (!netCtl_.Start("NET CTL", [this] { NetCtlThread(); })) {
    netCtlRunning_ = false;
    plat::TimeKillEvent(timer_);
    timer_ = 0;
    return 0;
  }
  return 1;
}

void NetController::TimerTick() {
  // For example, with kNetCtlTicksPerCycle of 3, the counter goes 0, 1, 2, and the third tick sets
  // tickEvent_ and resets it to 0.
  if (tickCounter_ < kNetCtlTicksPerCycle - 1) {
    ++tickCounter_;
  } else {
    tickEvent_.Set();
    tickCounter_ = 0;
  }
}

void NetController::NetCtlThread() {
  const int running = ++g_netCtlThreads;
  LogDebug("NET CTL Thread[%d] Start\n", running);
  tickEvent_.Set();  // the first cycle runs at once
  while (plat::WaitForAny({&stopEvent_, &tickEvent_}) == 1) Cycle();
  --g_netCtlThreads;
  // Leaving the loop marks the network as down.
  SetNetworkFlag(0);
  netCtlRunning_ = false;
  LogDebug("NET CTL Thread Exit\n");
}

// The credentials are copied under the config lock, and the slow network exchanges run without
// holding it.
void NetController::Cycle() {
  const GlobalConfig &g = config_.global;
  std::string id, password, name;
  {
    plat::CsLock hold(StationConfigLock());
    id = std::string(TextOf(g.szRemoteId));
    password = std::string(TextOf(g.szRemotePassword));
    name = std::string(TextOf(g.szStationName));
  }
  // Every exchange of the cycle takes the stop event: a stop ends the one under way at once, and
  // the cycle starts no other.
  const int login = central_.LoginStationAccount(id, password, name, &stopEvent_);
  // Only a login that succeeded and was not cut short by a stop goes on to the adapter, UPnP and
  // status steps.
  if (login == kCentralOk && !stopEvent_.IsSignalled()) {
    RefreshAdapterList();
    if (AutoUpnp()) MapStationPorts(&stopEvent_);
    // Without a status hook, a default StationStatus is reported.
    central_.ReportStationStatus(hooks_.status ? hooks_.status() : StationStatus{}, &stopEvent_);
    SetNetworkFlag(1);
  } else {
    SetNetworkFlag(0);
  }
  // Every cycle is counted, failed ones included.
  ++cycles_;
}

bool NetController::AutoUpnp() {
  plat::CsLock hold(StationConfigLock());
  return config_.global.bAutoUpnp != 0;
}

// bNetwork is written under the lock; the hook is called after the lock is released.
void NetController::SetNetworkFlag(int on) {
  {
    plat::CsLock hold(StationConfigLock());
    config_.global.bNetwork = on;
  }
  if (hooks_.networkChanged) hooks_.networkChanged(on != 0);
}

// The timer is killed first so no further tick arrives, then stopEvent_ ends any exchange under
// way and the loop. stopEvent_ stays set until StartNetCtl resets it. Always returns 1.
int NetController::Net_StopTNetCtl() {
  if (timer_ != 0) {
    plat::TimeKillEvent(timer_);
    timer_ = 0;
  }
  if (netCtl_.Joinable()) {
    stopEvent_.Set();
    netCtl_.Join();
  }
  LogDebug("Net_StopTNetCtl end \n");
  return 1;
}

int NetController::StopNetServices() {
  if (hooks_.stopLive) hooks_.stopLive();
  if (hooks_.stopPlayback) hooks_.stopPlayback();
  if (hooks_.stopP2P) hooks_.stopP2P();
  return 1;
}

// The adapter list is fetched before any lock is taken. Adapters with no address or no gateway are
// skipped, so the filled rows stay contiguous; rows past nAdapterCount keep their old text.
void NetController::RefreshAdapterList() {
  const std::vector<NetAdapter> adapters = hooks_.adapters();
  std::lock_guard<std::mutex> lock(adapterLock_);
  plat::CsLock hold(StationConfigLock());  // the settings' writers and SaveStationConfig
  GlobalConfig &g = config_.global;
  int count = 0;
  for (const NetAdapter &adapter : adapters) {
    // The tables hold kAdapterRows entries; further adapters are left out.
    if (count >= kAdapterRows) break;
    if (adapter.address == "0.0.0.0" || adapter.gateway.empty()) continue;
    SetText(g.szAdapterIp[count], adapter.address);
    SetText(g.szGateway[count], adapter.gateway);
    g.nAdapterIndex[count] = adapter.index;
    ++count;
  }
  g.nAdapterCount = count;
}

// A negative nSelAdapter uses the addresses from settings; an index at or above kAdapterRows
// leaves both empty, and 0 is returned. Old mappings for all three ports are deleted first, then
// each port is mapped to the same external port. Adding stops at the first failure, and any
// mappings already added stay.
int NetController::MapStationPorts(plat::Event *stop) {
  UPNPNAT nat;
  nat.init(5, 10);
  // The UPnP exchanges are given the stop event so a stop can cut them short.
  nat.SetStop(stop);
  std::string local, gateway;
  int ports[3];
  {
    std::lock_guard<std::mutex> lock(adapterLock_);
    plat::CsLock hold(StationConfigLock());
    const GlobalConfig &g = config_.global;
    const int selected = g.nSelAdapter;
    if (selected < 0) {
      local = settings_.defaultLocalAddress;
      gateway = settings_.defaultGateway;
    } else if (selected < kAdapterRows) {
      local = std::string(TextOf(g.szAdapterIp[selected]));
      gateway = std::string(TextOf(g.szGateway[selected]));
    }
    ports[0] = g.nLivePort;
    ports[1] = g.nPort2;
    ports[2] = g.nPlaybackPort;
  }
  if (!UsableAddress(local.c_str()) || !UsableAddress(gateway.c_str())) return 0;
  SetText(nat.gateway_ip, gateway);
  for (int port : ports) nat.del_port_mapping(local.c_str(), static_cast<unsigned short>(port), "TCP");
  for (int port : ports) {
    const auto p = static_cast<unsigned short>(port);
    if (!nat.add_port_mapping("castora", local.c_str(), p, p, "TCP")) return 0;
  }
  return 1;
}

// Returns 0 on success; 1 when the host does not resolve; 2 when the socket cannot be made; 3 when
// the connect fails; 4 when the send fails; 5 when the receive fails or the header is too long;
// and 6 when the reply has no header end. All waits share one kWebTimeoutMs deadline and wake on
// checkStop_.
int NetController::FetchWebValue(const std::string &path, std::string *reply) {
  reply->clear();
  std::string address;
  if (!plat::ResolveIpv4(settings_.webHost, &address)) return 1;
  plat::Socket socket = plat::Socket::Tcp();
  if (!socket.Valid() || !socket.SetNonBlocking(true)) return 2;
  // The non-blocking connect's result is ignored. Completion is judged by writability followed by
  // SO_ERROR.
  socket.Connect(address, settings_.webPort);
  const uint64_t deadline = plat::CurrentClock().NowMs() + kWebTimeoutMs;
  auto remaining = [&]() -> uint32_t {
    const uint64_t now = plat::CurrentClock().NowMs();
    // Once the deadline has passed this gives 0, so each later wait returns at once.
    return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
  };
  if (plat::WaitSocket(socket.Fd(), plat::kSocketWritable, remaining(), &checkStop_) <= 0) return 3;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return 3;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + settings_.webHost +
                              "\r\nUser-Agent: A HttpRequest!\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    const long n = socket.Send(request.data() + sent, request.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
               plat::WaitSocket(socket.Fd(), plat::kSocketWritable, remaining(), &checkStop_) <= 0) {
      return 4;
    }
  }
  // The reply up to the server's close; only its first characters are kept, so the read stops
  // once the body holds them.
  std::string response;
  char buffer[4096];
  for (;;) {
    const size_t headerEnd = response.find("\r\n\r\n");
    // Reading stops as soon as the body holds kWebReplyMax bytes, without waiting for the server
    // to close.
    if (headerEnd != std::string::npos && response.size() - headerEnd - 4 >= kWebReplyMax) break;
    if (response.size() > 65536) return 5;  // a header without end
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, remaining(), &checkStop_);
    if (ready <= 0) return 5;
    const long n = socket.Receive(buffer, sizeof buffer);
    // A read of 0 bytes means the server has closed, which ends the reply.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return 5;
    }
    response.append(buffer, static_cast<size_t>(n));
  }
  const size_t headerEnd = response.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return 6;
  // The body is cut to kWebReplyMax characters.
  std::string body = response.substr(headerEnd + 4, kWebReplyMax);
  body.resize(::strnlen(body.c_str(), body.size()));  // the reply is a zero-terminated text
  *reply = body;
  return 0;
}

void NetController::RunOnlineCheck() {
  std::string reply;
  // A failed fetch leaves the built-in account's password as its setting (or an earlier check)
  // gave it.
  if (FetchWebValue("castora_mail_ps.php", &reply) == 0 && reply.size() < kMailPasswordField)
    SetBuiltInMailPassword(reply);
  int skin = 0;
  {
    plat::CsLock hold(StationConfigLock());
    skin = config_.global.nSkinVariant;
  }
  char path[64];
  // The path carries the skin variant; for example, variant 2 gives
  // "version/2/castora_version.php".
  std::snprintf(path, sizeof path, "version/%d/castora_version.php", skin);
  if (FetchWebValue(path, &reply) != 0) return;
  // A reply that does not start with digits reads as 0, which is never newer, so the upgrade hook
  // is not called.
  if (LeadingNumber(reply) <= kCurrentBuild) return;
  LogDebug("Newer build %ld on the web server\n", LeadingNumber(reply));
  if (hooks_.onUpgrade) hooks_.onUpgrade();
}

}  // namespace station::net
