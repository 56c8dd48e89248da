// The P2P service: lets viewers reach a station behind a router. The station logs in to the P2P
// broker with its remote account, polls its P2P server for viewers' requests (over UDT, over TCP
// when UDT cannot connect) and serves a request either directly over UDT (the P2P server
// exchanges both sides' addresses; the station then listens on its local UDT port and connects
// out to the viewer) or by a TCP relay connection to the P2P server, which forwards the viewer's
// traffic; frames come from the live fan-out through each client's send ring. Brokers and
// servers are settings. On the direct road a viewer's open request is served only when its user
// and password are those of a user of the station with the right to the channel.
//
// Results of a poll: 0 done (a request may be waiting); -1 no remote account; -2 no login id;
// -3 no connection to the P2P server; -4 no server address (UDT) or a failed send (TCP); -5 a
// failed send (UDT) or no reply (TCP); -6 a short send (UDT).
//
// Threads and ownership:
//  - Start/Stop on the station's control thread. Stop returns once no thread of the service
//    runs; a later Start works again (UDT is cleaned up and started anew).
//  - One update thread ("p2p update") runs the 1500 ms tick, the polls and the address exchange;
//    one thread per relay connection ("p2p relay"), per direct request's listener ("p2p listen")
//    and per direct connection ("p2p client").
//  - FanOut* on the capture library's delivery threads: takes the client list lock, then each
//    ring's lock; never waits for the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "station/net/live_station.h"
#include "station/net/stream_fan_out.h"
#include "wire/p2p_message.h"

namespace station::net {

struct P2PSettings {
  // The P2P broker; the reserved ".invalid" name never resolves, so a station reaches no broker
  // until one is configured.
  std::string brokerHost = "p2p.invalid";
  uint16_t brokerPort = 9000;
  // Used when the broker's or a P2P server's host does not resolve (empty: none).
  std::string brokerFallbackAddress;
  std::string serverFallbackAddress;
  int maxRelays = 64;         // relay connections served at once
  int maxListeners = 16;      // direct requests listened for at once
  int maxDirectClients = 64;  // direct connections (accepted and connect-out) served at once
  int maxDirectPerAddress = 32;  // of them from one viewer address
};

// The remote account the service logs in with (from GlobalConfig).
struct P2PAccount {
  std::string accountId;
  std::string password;
  std::string stationName;
};

// The ten-failures rule: after ten failed polls in a row the next P2P server index is used (after
// the last comes 1) and a report to the broker is marked pending.
class P2PServerIndex {
 public:
  uint32_t Index() const { return index_; }
  bool ReportPending() const { return reportPending_; }
  void Reported() { reportPending_ = false; }
  void Succeeded() { failures_ = 0; }
  // serverCount: the P2P servers the last query named (0 when unknown: stays on 1).
  void Failed(uint32_t serverCount);

 private:
  uint32_t index_ = 1;
  int failures_ = 0;
  bool reportPending_ = true;
};

inline constexpr int kP2PFailuresBeforeNextServer = 10;

class P2PRelayClient;
class P2PDirectClient;
class P2PListener;
class UdtSocket;

class P2PService final : public StreamFanOut {
 public:
  P2PService(LiveStationServices &station, P2PSettings settings);
  ~P2PService() override;
  P2PService(const P2PService &) = delete;
  P2PService &operator=(const P2PService &) = delete;

  // Where each poll reads the remote account (on the update thread, so a new account takes effect
  // at the next poll), and the network flag (set after a successful central-server login) as the
  // network controller keeps it. Without a source the account is empty and nothing is polled.
  void SetAccountSource(std::function<P2PAccount()> source);
  void SetNetworkFlag(bool on) { networkFlag_ = on; }

  // StartP2P: stops a running service, starts UDT and the update thread. False when UDT or the
  // thread cannot start.
  bool Start();
  // StopP2P: ends the update thread and every relay client, then cleans UDT up.
  void Stop();
  bool Running() const { return running_; }

  // One pass of the update thread (tests drive it directly; the thread calls it on each update).
  // Passes never overlap: a call waits for the one under way.
  void UpdateOnce();
  // The 1500 ms tick: every fourth goes on unless fast polling; asks for an update. A tick that
  // comes while a pass runs is skipped.
  void Tick();

  int PollP2PBrokerUdt();
  int PollP2PBrokerTcp();
  uint32_t ServerIndex() const { return index_.Index(); }
  const wire::P2PRequestRecord &RequestRecord() const { return record_; }

  bool Listening() const override { return running_; }
  void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) override;
  void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) override;
  void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) override;

  // Relay clients, direct connections and listeners that have not ended (tests).
  int ActiveRelays();
  int ActiveDirectClients();
  int ActiveListeners();
  // The local UDT port of the last address exchange (the direct request's listener port).
  uint16_t LocalUdtPort() const { return localUdtPort_.load(); }

 private:
  friend class P2PRelayClient;
  friend class P2PDirectClient;
  friend class P2PListener;

  P2PAccount Account();
  int LoginP2PBroker(const P2PAccount &account);
  int GetP2PServerAddress(std::string *address, uint16_t *udtPort, uint16_t *tcpPort);
  int ReportP2PServerIndex();
  bool BrokerExchange(const wire::DnsdBytes &request, size_t replySize, std::vector<uint8_t> *reply);
  int EvaluateRecord(const uint8_t *bytes, size_t size, int *requestKind);
  bool HandleP2PRequest();
  bool ExchangeAddresses(const std::string &server, uint16_t udtPort, UdtSocket *kept);
  bool SendExchangeDone(const std::string &server, uint16_t udtPort);
  bool StartP2PListener(uint16_t port);
  bool ConnectP2PPeer(uint16_t localPort);
  // Serves one direct connection (road: P2PDirectClient::Road); false when it is refused.
  bool CreateDirectClient(int road, UdtSocket socket, const std::string &peer, uint16_t peerPort);
  void StartRelayConnection();
  void PurgeEndedRelays();
  // Hands the heap back to the system once UDT has freed closed sockets (update thread, Stop).
  void ReturnCollectedMemory();
  void FanOut(int kind, int channel, const uint8_t *frame, int length, int frameType);
  void UpdateLoop();

  LiveStationServices &station_;
  P2PSettings settings_;
  std::mutex accountLock_;
  std::function<P2PAccount()> accountSource_;
  std::atomic<bool> networkFlag_{false};
  std::atomic<bool> running_{false};
  bool udtStarted_ = false;
  plat::Event stopEvent_{true};
  plat::Event updateEvent_;
  plat::Thread updateThread_;
  std::mutex updateLock_;  // one update pass at a time, whoever asks for it; guards the poll pace below
  int tickCount_ = 0;
  bool fastPoll_ = false;
  int fastPollCount_ = 0;

  // The last login and query, kept on the update thread.
  P2PAccount loggedIn_;
  uint32_t loginId_ = 0;
  uint32_t queriedIndex_ = 0;
  wire::P2PServerDescription server_;
  P2PServerIndex index_;
  uint32_t reportedIndex_ = 0;
  wire::P2PRequestRecord record_;
  int udtRequestKind_ = 0;
  int tcpRequestKind_ = 0;

  std::mutex clientsLock_;  // P2PClientsLock
  std::vector<std::shared_ptr<P2PRelayClient>> relays_;
  std::vector<std::shared_ptr<P2PDirectClient>> directClients_;
  uint32_t nextClientNumber_ = 1;
  std::mutex listenersLock_;  // P2PRelayLock: the listener list
  std::vector<std::shared_ptr<P2PListener>> listeners_;
  std::atomic<uint16_t> localUdtPort_{0};
};

}  // namespace station::net
