// The station's network controller (CNet_Ctl): starts and stops the periodic network work and the
// one-shot online check, and stops the live, playback and P2P services at the end.
//
// - The one-shot online check fetches the built-in mail account's password and the newest build
//   number from the maker's web server; a newer build asks the station, through onUpgrade, to
//   show its upgrade prompt and take its orderly exit (records are finished, nothing is cut off).
// - The "NET CTL" thread runs one cycle when it starts and then one on every sixth tick of a
//   10-minute periodic timer (once an hour): central-server login, adapter list, UPnP mapping of
//   the three station ports when automatic mapping is on, status report. bNetwork shows the
//   result of the last login.
//
// Threads: StartNetCtl, Net_StopTNetCtl and StopNetServices are called on the UI thread; the timer
// callback runs on the clock's timer thread and touches only the tick counter and the tick event;
// cycles run on the NET CTL thread; the online check on its own thread (joined by the next start
// and by the destructor, which also ends its waits). RefreshAdapterList and MapStationPorts may run on the
// UI thread and on the NET CTL thread at once: the adapter tables of the settings are written and
// read under the controller's adapter lock. Every read and write of the settings off the UI thread
// (bNetwork, the adapter tables, the account texts, the ports) also holds StationConfigLock, as
// SaveStationConfig and the settings' other writers do. Waits run on the process clock.
//
// Lifetime: config, central and the hooks must outlive the controller; the destructor stops the
// periodic work and waits for the online check.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "station/core/station_config.h"
#include "station/net/central_server_client.h"

namespace station::net {

inline constexpr uint32_t kNetCtlTickMs = 600000;  // 10 minutes
inline constexpr int kNetCtlTicksPerCycle = 6;      // a cycle once an hour
inline constexpr int kCurrentBuild = 1108;           // the newest build number this station is
inline constexpr size_t kWebReplyMax = 100;           // characters of a web reply that are kept
inline constexpr size_t kMailPasswordField = 64;      // BuiltInMailPassword's size
inline constexpr uint32_t kWebTimeoutMs = 10000;      // one web exchange, connect to last byte

struct NetCtlSettings {
  // The maker's web server. The reserved ".invalid" name never resolves, so a station fetches
  // nothing until a host is configured (the mail password keeps its setting's value).
  std::string webHost = "www.castora.invalid";
  uint16_t webPort = 80;
  // Used for the mapping when no adapter is selected.
  std::string defaultLocalAddress = "127.0.0.1";
  std::string defaultGateway = "192.168.1.1";
};

// One network adapter as the system lists it.
struct NetAdapter {
  std::string address;  // first IPv4 address, dotted; "0.0.0.0" when none
  std::string gateway;  // default gateway, dotted; empty when none
  int index = 0;        // the system's interface index
};

// The IPv4 adapters from getifaddrs with their default gateways from the routing table
// (/proc/net/route), in the system's order.
std::vector<NetAdapter> SystemAdapters();
// Parses the text of /proc/net/route: interface name -> default gateway (dotted).
std::vector<std::pair<std::string, std::string>> DefaultGateways(const std::string &routeTable);

// What the controller calls beyond the central-server client. Every hook may be empty.
struct NetCtlHooks {
  std::function<void()> stopLive;      // StopLiveServer; returns once its threads ended
  std::function<void()> stopPlayback;  // StopPlaybackServer; likewise
  std::function<void()> stopP2P;       // StopP2P
  // bNetwork was just written (the P2P service polls only while it is on); on the UI thread at
  // the start, on the NET CTL thread afterwards.
  std::function<void(bool on)> networkChanged;
  // Shows the upgrade prompt and takes the station's orderly exit (called on the check's thread).
  std::function<void()> onUpgrade;
  // What the status report tells besides the settings.
  std::function<StationStatus()> status;
  // The adapter list (default: SystemAdapters).
  std::function<std::vector<NetAdapter>()> adapters;
};

class NetController {
 public:
  NetController(NetCtlSettings settings, StationConfig &config, CentralServerClient &central, NetCtlHooks hooks);
  ~NetController();
  NetController(const NetController &) = delete;
  NetController &operator=(const NetController &) = delete;

  // Starts the online check and, when bAutoConnect is on, the timer and the NET CTL thread: 1 when
  // the thread was started, else 0 (also when it already runs).
  int StartNetCtl();
  // Stops the timer and the NET CTL thread; 1. The stop event ends the cycle's exchange under way
  // with the central server or the gateway at once and the cycle starts no other, so the join
  // never waits for a silent server. The online check runs on to its end (the next start and the
  // destructor, which ends its waits, wait for it).
  int Net_StopTNetCtl();
  // Stops the live server, the playback server and the P2P service; 1.
  int StopNetServices();
  // One mapping of nLivePort, nPort2 and nPlaybackPort on the gateway of the selected adapter: 1
  // when all three were accepted, else 0. stop (a manual-reset event, may be null), once
  // signalled, ends the exchange under way and the mapping with 0.
  int MapStationPorts(plat::Event *stop = nullptr);
  // Rebuilds szAdapterIp, szGateway, nAdapterIndex and nAdapterCount (not saved here).
  void RefreshAdapterList();
  // One GET of path (as given) from the maker's web server; 0 with at most kWebReplyMax characters
  // of the reply's body in reply, non-zero when a step failed. The HTTP status is not looked at.
  int FetchWebValue(const std::string &path, std::string *reply);
  // The online check, run on the caller's thread.
  void RunOnlineCheck();

  // Threads of the controller running now (tests).
  bool NetCtlRunning() const { return netCtlRunning_.load(); }
  int CyclesRun() const { return cycles_.load(); }

 private:
  void TimerTick();
  void NetCtlThread();
  void Cycle();
  void JoinOnlineCheck();
  void SetNetworkFlag(int on);  // bNetwork under StationConfigLock, then the hook
  bool AutoUpnp();             // bAutoUpnp read under StationConfigLock

  NetCtlSettings settings_;
  StationConfig &config_;
  CentralServerClient &central_;
  NetCtlHooks hooks_;

  plat::TimerId timer_ = 0;
  std::atomic<int> tickCounter_{0};
  plat::Event tickEvent_;
  plat::Event stopEvent_{true};  // manual reset: the thread's wait and every exchange of its cycle see it
  plat::Thread netCtl_;
  plat::Thread onlineCheck_;
  plat::Event checkStop_{true};  // set once, at destruction: ends the online check's waits
  std::atomic<bool> netCtlRunning_{false};
  std::atomic<int> cycles_{0};
  std::mutex adapterLock_;  // the adapter tables of config_
};

}  // namespace station::net
