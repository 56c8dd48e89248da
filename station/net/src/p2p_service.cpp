/*
 * Polls a broker and a P2P server for viewer requests and serves each one over a TCP relay or over
 * the direct UDT road. The update thread wakes every tick; Tick sets the pace and raises
 * updateEvent_, and UpdateOnce then logs in, learns the server for the current index, polls over
 * UDT (over TCP when UDT cannot connect) and starts a relay or an address exchange with its
 * listener and connect-out connection. Relays and direct clients live in lists under clientsLock_,
 * which FanOut reads on the capture threads; ended entries are taken out under their lock and
 * joined outside it. Start begins a run; Stop joins the update thread, then listeners, then
 * connections, before UDT is cleaned up.
 */
#include "station/net/p2p_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <udt/udt.h>

#include <cerrno>
#include <cstring>

#include "chunk_sender.h"
#include "connection_cap.h"
#include "p2p_direct.h"
#include "udt_socket.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "station/core/station_helpers.h"
#include "station/net/send_ring.h"
#include "wire/stream_chunk.h"

namespace station::net {
namespace {

// The update thread's wait between ticks. On the slow pace a poll comes every kSlowTicks ticks (4
// x 1500 = 6000 ms); on the fast pace it comes every tick.
constexpr uint32_t kTickMs = 1500;
constexpr int kSlowTicks = 4;
// On the fast pace, the number of replies without a request before the slow pace returns: the 41st
// such reply ends it.
constexpr int kFastPolls = 41;
// Whole exchanges, however the peer trickles its bytes: one with the broker (connect, request,
// reply), the reply of a poll over TCP and over UDT, and the P2P server's reply to an address
// exchange (which waits for the viewer's side).
constexpr uint32_t kBrokerExchangeMs = 12000;
// Connect limit for a TCP poll and for a relay's connection to the P2P server.
constexpr uint32_t kTcpWaitMs = 3000;
constexpr uint32_t kTcpReplyMs = 9000;
constexpr uint64_t kUdtReplyMs = 20000;
// Tries for an address exchange and for its done message.
constexpr int kExchangeAttempts = 3;
constexpr uint64_t kExchangeReplyMs = 500000;
constexpr uint32_t kRelayDataWaitMs = 6000;
// Values of udtRequestKind_ and tcpRequestKind_; 0 means the last poll brought no request to act
// on.
constexpr int kRequestKindP2P = 1;
constexpr int kRequestKindRelay = 2;

// Resolves a host to dotted text, the fallback when it does not resolve (false: neither).
bool ResolveOrFallback(const std::string &host, const std::string &fallback, std::string *address) {
  // A fallback is used only when it is non-empty dotted IPv4 text, so a bad setting fails the
  // lookup instead of being connected to.
  if (plat::ResolveIpv4(host, address)) return true;
  if (fallback.empty() || !plat::IsDottedIpv4(fallback)) return false;
  *address = fallback;
  return true;
}

// Reads exactly size bytes from a TCP socket before deadlineMs on the process clock; false when
// the deadline passes first (however the bytes trickle in), stop is signalled, the peer closes or
// the receive fails.
bool TcpReceiveExactly(plat::Socket &socket, uint8_t *out, size_t size, uint64_t deadlineMs, plat::Event &stop) {
  // The deadline is absolute, so each wait gets only the time left and a trickling peer cannot
  // stretch the whole read.
  size_t got = 0;
  while (got < size) {
    const uint64_t now = plat::CurrentClock().NowMs();
    if (now >= deadlineMs) return false;
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, static_cast<uint32_t>(deadlineMs - now), &stop);
    // A timed-out wait loops back to the deadline check, which ends the read once the time is
    // spent.
    if (ready == plat::kSocketTimeout) continue;
    if (ready < 0) return false;
    const long n = socket.Receive(out + got, size - got);
    // Readiness without data is waited for again, not taken as a failure.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Zero bytes means the peer closed before size bytes arrived.
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// One relay connection: a TCP connection from the station to the P2P server, which forwards
// the viewer's traffic. Owned by the service's list (shared with Stop while it joins).
class P2PRelayClient {
 public:
  // Number is nonzero while the relay lives; End sets it to 0 as its last step.
  P2PRelayClient(P2PService &service, uint32_t number, wire::P2PRequestRecord record, std::string address,
                 uint16_t port)
      : service_(service), number_(number), record_(std::move(record)), address_(std::move(address)), port_(port) {}
  ~P2PRelayClient() { thread_.Join(); }

  // Run executes on the relay's own thread; the destructor and Join wait for it.
  bool Start() { return thread_.Start("p2p relay", [this] { Run(); }); }
  // Both events are set so that a thread waiting either in its connect or in its frame wait sees
  // the stop at once.
  void RequestStop() {
    stopRequest_ = true;
    refuseFrames_ = true;
    stopEvent_.Set();
    dataEvent_.Set();
  }
  void Join() { thread_.Join(); }
  uint32_t Number() const { return number_.load(std::memory_order_acquire); }
  bool Ended() const { return Number() == 0; }
  // channel_ stays -1 until the relay is served, so FanOut matches nothing before that and nothing
  // after End.
  bool Watches(int channel, int kind) const { return channel_ == channel && kind_ == kind; }
  void Enqueue(const uint8_t *frame, size_t length, int frameType) {
    // Frames are refused until the ring is allocated and the consumer registered; a full ring
    // drops the frame without waking the thread.
    if (refuseFrames_) return;
    if (ring_.Enqueue(frame, length, frameType)) dataEvent_.Set();
  }

 private:
  void Run() {
    // End runs on every path, so even a relay that never connected becomes Ended and is joined by
    // the next purge.
    if (!EstablishCDNConnect()) {
      LogDebug("P2P EstablishCDNConnect  connect Time Out  \n");
      return End();
    }
    ServeRelayConnection();
    End();
  }

  bool EstablishCDNConnect() {
    socket_ = plat::Socket::Tcp();
    // A stop during the connect counts as a failure even when the connect itself succeeded.
    return plat::ConnectWithin(socket_, address_, port_, kTcpWaitMs, &stopEvent_) && !stopRequest_;
  }

  void ServeRelayConnection() {
    LiveStationServices &station = service_.station_;
    // The record names the channel and the kind: both are checked before anything is asked of
    // the capture library.
    const uint32_t channel = record_.channel;
    const uint32_t kind = record_.streamKind;
    // A channel beyond the opened count gets handle -1 and is refused without calling the capture
    // library.
    const int handle = channel < static_cast<uint32_t>(station.OpenedChannelCount())
                           ? station.CaptureHandle(static_cast<int>(channel))
                           : -1;
    // Kinds 0 to 2 are the ones FanOutStream, FanOutSubStream and FanOutQcifStream pass; any other
    // kind could never receive a frame.
    if (handle < 0 || kind > 2) {
      LogDebug("P2P relay %u: channel %u kind %u refused\n", Number(), channel, kind);
      return;
    }
    // The ring must exist before refuseFrames_ is cleared, since Enqueue writes into it from the
    // capture threads.
    if (!ring_.Allocate()) return;
    station.SetStreamConsumer(handle, static_cast<int>(kind), true);
    // The held handle and kind let End and SwitchStream release exactly the consumer this relay
    // registered.
    heldHandle_ = handle;
    heldKind_ = static_cast<int>(kind);
    kind_ = static_cast<int>(kind);
    channel_ = static_cast<int>(channel);
    // Taking the stop flag keeps frames refused when a stop arrived while the relay was being set
    // up.
    refuseFrames_ = stopRequest_.load();
    const wire::DnsdBytes hello = wire::P2PRelayHello(record_, channel);
    // The hello goes out before any frame; when it fails the relay ends without streaming.
    if (!SendAll(hello.data(), hello.size())) return;
    socket_.SetNoDelay(true);

    // Only wakes by the data event reset this time; viewer commands do not, so a viewer that only
    // sends commands still meets the idle limit.
    uint64_t lastActivity = plat::CurrentClock().NowMs();
    while (!stopRequest_) {
      // A frame or a viewer's command, whichever comes first: an end command acts at once.
      const int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketReadable, kRelayDataWaitMs, &dataEvent_);
      if (ready == plat::kSocketError) break;
      if (ready > 0) {
        if (!TakeRelayCommand()) break;
        continue;
      }
      if (ready == plat::kSocketTimeout) {
        // The idle limit is checked only when a slice times out, so it is enforced to within one
        // 6000 ms slice.
        if (plat::CurrentClock().NowMs() > lastActivity + kIdleLimitMs) break;
        continue;
      }
      // Any other result means the data event woke the wait: frames are waiting in the ring.
      lastActivity = plat::CurrentClock().NowMs();
      int result = 2;  // nothing sent yet
      // Drains the ring frame by frame until it is empty (2) or the socket fails (-1).
      while (!stopRequest_ && (result = SendRelayQueue()) == 1) {
      }
      if (stopRequest_ || result == -1) break;
    }
  }

  // 2 ring empty, 1 a frame sent or skipped, -1 socket error, an end command or a stop.
  int SendRelayQueue() {
    SendRing::Pending frame;
    // Peek leaves the frame in the ring; it leaves only through Release here or through
    // SendFrameAsChunks.
    if (!ring_.Peek(&frame)) return 2;
    // After a switch or the viewer's request, frames are dropped until a key frame, so the
    // viewer's decoder restarts on a frame it can decode.
    if (skipToKey_) {
      if (frame.frameType != kKeyFrameType) {
        ring_.Release(frame);
        return 1;
      }
      skipToKey_ = false;
    }
    // Commands that arrive while the frame is being sent are read through TakeRelayCommand, so an
    // end command stops the send part-way.
    if (!SendFrameAsChunks(
            socket_, ring_, frame, chunk_, stopEvent_, stopRequest_, [this] { return TakeRelayCommand(); },
            [](int) {}))
      return -1;
    return 1;
  }

  // Reads the viewer's commands; false when the connection is to end (closed, failed, 16).
  bool TakeRelayCommand() {
    // Bytes are appended after any partial packet left by the previous read.
    const long n = socket_.Receive(commandBuffer_.data() + commandFill_, commandBuffer_.size() - commandFill_);
    if (n == 0) return false;
    // A read with nothing ready keeps the connection.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    commandFill_ += static_cast<size_t>(n);
    // Commands are whole 144-byte packets; anything else in between is dropped.
    while (commandFill_ >= wire::kJpnmPacketSize) {
      uint32_t kind = 0;
      const int command = wire::ParseRelayCommand(commandBuffer_.data(), wire::kJpnmPacketSize, &kind);
      // Each packet is shifted out after parsing, so a partial packet stays at the front for the
      // next read.
      std::memmove(commandBuffer_.data(), commandBuffer_.data() + wire::kJpnmPacketSize,
                   commandFill_ - wire::kJpnmPacketSize);
      commandFill_ -= wire::kJpnmPacketSize;
      if (command == wire::kRelayEnd) {
        // Setting the stop flag also ends the serve loop and any frame send under way.
        stopRequest_ = true;
        return false;
      }
      if (command == wire::kRelaySkipToKeyFrame) skipToKey_ = true;
      if (command == wire::kRelaySwitchStream) SwitchStream(kind);
    }
    if (commandFill_ == commandBuffer_.size()) commandFill_ = 0;
    return true;
  }

  // The old consumer is released before the new one is registered, so the relay never holds two
  // kinds on the channel.
  void SwitchStream(uint32_t kind) {
    LiveStationServices &station = service_.station_;
    if (heldKind_ >= 0) station.SetStreamConsumer(heldHandle_, heldKind_, false);
    heldKind_ = -1;
    // kind_ takes the new value even when it is above 2; no fan-out kind then matches and frames
    // stop until a valid switch.
    kind_ = static_cast<int>(kind);
    if (kind <= 2) {
      station.SetStreamConsumer(heldHandle_, static_cast<int>(kind), true);
      heldKind_ = static_cast<int>(kind);
    }
    // The new stream starts at its next key frame.
    skipToKey_ = true;
  }

  bool SendAll(const uint8_t *data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
      // Waits in kPieceWaitMs slices; a slice that times out waits again, so only a stop, an error
      // or the last byte ends the loop.
      const int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketWritable, kPieceWaitMs, &stopEvent_);
      if (stopRequest_ || ready < 0) return false;
      if (ready == plat::kSocketTimeout) continue;
      const long n = socket_.Send(data + sent, size - sent);
      // A would-block send writes nothing and is retried after the next wait.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (n > 0) sent += static_cast<size_t>(n);
    }
    return true;
  }

  // channel_ goes to -1 and frames are refused before the ring is freed, so FanOut stops matching
  // and Enqueue stops writing before the ring's memory is released.
  void End() {
    channel_ = -1;
    refuseFrames_ = true;
    // The consumer goes before the socket closes, so a peer that sees the close sees it gone.
    if (heldKind_ >= 0) service_.station_.SetStreamConsumer(heldHandle_, heldKind_, false);
    heldKind_ = -1;
    socket_.Close();
    ring_.Free();
    LogDebug("P2P relay %u end\n", Number());
    // Set last, with release order, so a purge that sees Ended finds every resource already given
    // back and can join.
    number_.store(0, std::memory_order_release);
  }

  P2PService &service_;
  std::atomic<uint32_t> number_;
  wire::P2PRequestRecord record_;
  std::string address_;
  uint16_t port_;
  plat::Socket socket_;
  SendRing ring_;
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> refuseFrames_{true};
  // channel_ and kind_ are read by Watches on the capture threads while the relay thread changes
  // them, hence atomic.
  std::atomic<int> channel_{-1};
  std::atomic<int> kind_{1};
  bool skipToKey_ = false;
  // Used only on the relay thread: the capture handle and kind whose consumer this relay
  // registered, -1 when none.
  int heldHandle_ = -1;
  int heldKind_ = -1;
  // Holds up to 1024 bytes of the viewer's commands, partial packets included.
  std::array<uint8_t, 1024> commandBuffer_{};
  size_t commandFill_ = 0;
  std::array<uint8_t, wire::kStationChunkSize> chunk_{};
  plat::Event dataEvent_;
  plat::Event stopEvent_{true};
  plat::Thread thread_;
};

void P2PServerIndex::Failed(uint32_t serverCount) {
  // The index moves only after kP2PFailuresBeforeNextServer failures counted here.
  if (++failures_ < kP2PFailuresBeforeNextServer) return;
  failures_ = 0;
  // Indices run from 1 to serverCount and wrap: with 3 servers, index 2 goes to 3 and index 3 goes
  // back to 1.
  index_ = index_ >= serverCount ? 1 : index_ + 1;
  // The new index is reported to the broker after the next successful UDT poll.
  reportPending_ = true;
}

P2PService::P2PService(LiveStationServices &station, P2PSettings settings)
    : station_(station), settings_(std::move(settings)) {}

P2PService::~P2PService() { Stop(); }

void P2PService::SetAccountSource(std::function<P2PAccount()> source) {
  std::lock_guard<std::mutex> lock(accountLock_);
  accountSource_ = std::move(source);
}

// The function is copied under the lock so it can be replaced while a poll is running it.
P2PAccount P2PService::Account() {
  std::function<P2PAccount()> source;
  {
    std::lock_guard<std::mutex> lock(accountLock_);
    source = accountSource_;
  }
  // Called outside the lock: the source takes the settings' own lock.
  return source ? source() : P2PAccount{};
}

bool P2PService::Start() {
  // A restart first joins every thread of the previous run.
  Stop();
  if (UDT::startup() == UDT::ERROR) return false;
  udtStarted_ = true;
  // The stop event is reset before running_ is set and the thread starts, so a stop left over from
  // the previous run cannot end the new one.
  stopEvent_.Reset();
  running_ = true;
  tickCount_ = 0;
  if (!updateThread_.Start("p2p update", [this] { UpdateLoop(); })) {
    running_ = false;
    UDT::cleanup();
    udtStarted_ = false;
    return false;
  }
  LogDebug("P2PUpdate Thread Start \n");
  return true;
}

void P2PService::Stop() {
  // Without a started run there is nothing to stop; this makes Stop safe to call twice, as the
  // destructor does.
  if (!udtStarted_) return;
  LogDebug("P2P StopTCPServer Start \n");
  running_ = false;
  stopEvent_.Set();
  // Joining the update thread first means no poll can start a listener or a relay after this
  // point.
  updateThread_.Join();
  // Listeners first, so that no new connection comes in; then every connection.
  std::vector<std::shared_ptr<P2PListener>> listeners;
  {
    std::lock_guard<std::mutex> lock(listenersLock_);
    // Entries are swapped out under the lock and joined outside it, so FanOut on the capture
    // threads and other users of the lock are not blocked for the length of a join.
    listeners.swap(listeners_);
    for (auto &listener : listeners) listener->RequestStop();
  }
  for (auto &listener : listeners) listener->Join();
  listeners.clear();
  std::vector<std::shared_ptr<P2PRelayClient>> relays;
  std::vector<std::shared_ptr<P2PDirectClient>> direct;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    relays.swap(relays_);
    direct.swap(directClients_);
    for (auto &relay : relays) relay->RequestStop();
    for (auto &client : direct) client->RequestStop();
  }
  for (auto &relay : relays) relay->Join();
  for (auto &client : direct) client->Join();
  relays.clear();
  direct.clear();
  // UDT is cleaned up only after every thread that used UDT sockets has been joined.
  UDT::cleanup();
  udtStarted_ = false;
  ReturnCollectedMemory();
}

void P2PService::ReturnCollectedMemory() {
  // Each UDT connection's buffers are freed by UDT's collector a second or two after its close;
  // the C library would keep them resident for good, so once some were freed they go back.
  if (CollectUdtSockets() > 0) plat::ReturnFreeMemory();
}

void P2PService::UpdateLoop() {
  plat::Event *events[] = {&stopEvent_, &updateEvent_};
  while (running_) {
    // WaitForAny gives 0 for the stop event, 1 for the update event, anything else when the tick
    // passes.
    const int which = plat::WaitForAny(events, 2, kTickMs);
    if (which == 0 || !running_) break;
    if (which == 1) {
      UpdateOnce();
      continue;
    }
    // Purging and returning memory run every tick, whatever the poll pace.
    PurgeEndedRelays();
    ReturnCollectedMemory();
    Tick();
  }
}

void P2PService::Tick() {
  // The poll pace belongs to the update pass; a pass under way (on this thread or a caller's) asks
  // for no other, and the next tick reads the pace it left.
  std::unique_lock<std::mutex> pass(updateLock_, std::try_to_lock);
  // When another pass holds the lock this tick is skipped and its count is not advanced.
  if (!pass.owns_lock()) return;
  // Example: on the slow pace tickCount_ reaching 4, 8, 12 asks for a poll; on the fast pace every
  // tick does.
  if (!fastPoll_ && ++tickCount_ % kSlowTicks != 0) return;
  if (networkFlag_) updateEvent_.Set();
}

void P2PService::UpdateOnce() {
  std::lock_guard<std::mutex> pass(updateLock_);
  // -3 is the UDT poll's result when the P2P server's UDT port cannot be reached, and only that
  // result tries TCP.
  const int result = PollP2PBrokerUdt();
  if (result == -3) {
    // Only a relay request from the TCP poll is acted on; the pass still counts as a failure, so
    // repeated UDT failures move to another server.
    if (PollP2PBrokerTcp() == 0) {
      if (index_.Index() != reportedIndex_) {
        LogDebug("UpdateDnsIndex [%d]--%d\n", static_cast<int>(reportedIndex_), static_cast<int>(index_.Index()));
        ReportP2PServerIndex();
      }
      if (tcpRequestKind_ == kRequestKindRelay) StartRelayConnection();
    }
    index_.Failed(server_.serverCount);
  } else if (result == 0) {
    index_.Succeeded();
    if (index_.ReportPending()) {
      LogDebug("UpdateDnsIndex [%d]--%d\n", static_cast<int>(reportedIndex_), static_cast<int>(index_.Index()));
      ReportP2PServerIndex();
    }
    if (udtRequestKind_ == kRequestKindP2P) HandleP2PRequest();
    if (udtRequestKind_ == kRequestKindRelay) StartRelayConnection();
    // Purging after starting new work frees the slots of ended connections for the next pass.
    PurgeEndedRelays();
  } else {
    LogDebug("Net_Local_Update Fail[%d] index %u\n", result, index_.Index());
    index_.Failed(server_.serverCount);
    PurgeEndedRelays();
  }
}

bool P2PService::BrokerExchange(const wire::DnsdBytes &request, size_t replySize, std::vector<uint8_t> *reply) {
  std::string address;
  if (!ResolveOrFallback(settings_.brokerHost, settings_.brokerFallbackAddress, &address)) return false;
  // The deadline is taken before the connect: with a 4000 ms connect, the reply has the remaining
  // 8000 ms.
  const uint64_t deadline = plat::CurrentClock().NowMs() + kBrokerExchangeMs;
  plat::Socket socket = plat::Socket::Tcp();
  if (!plat::ConnectWithin(socket, address, settings_.brokerPort, kBrokerExchangeMs, &stopEvent_)) return false;
  // A request this small always fits the socket's send buffer: the send does not wait.
  if (!socket.SendAll(request.data(), request.size())) return false;
  // The reply is sized and zero-filled up front; the exchange succeeds only when every byte of it
  // arrives.
  reply->assign(replySize, 0);
  return TcpReceiveExactly(socket, reply->data(), replySize, deadline, stopEvent_);
}

int P2PService::LoginP2PBroker(const P2PAccount &account) {
  // A login is reused while the account's id, password and station name are unchanged, so each
  // poll does not log in again.
  if (loginId_ != 0 && loggedIn_.accountId == account.accountId && loggedIn_.password == account.password &&
      loggedIn_.stationName == account.stationName)
    return static_cast<int>(loginId_);
  std::vector<uint8_t> reply;
  if (!BrokerExchange(wire::P2PLoginRequest(account.accountId, account.password, account.stationName),
                      wire::kDnsdReplySize, &reply))
    return -3;
  wire::DnsdReply decoded;
  if (!wire::DecodeDnsdReply(reply.data(), reply.size(), &decoded) || decoded.status != 1) return 0;
  // A login id of 0 is returned as 0 and is not cached, since the cache test needs a nonzero
  // loginId_.
  loginId_ = decoded.second;
  loggedIn_ = account;
  return static_cast<int>(loginId_);
}

int P2PService::GetP2PServerAddress(std::string *address, uint16_t *udtPort, uint16_t *tcpPort) {
  // The server's description is asked for only when the index changed since the last query.
  if (queriedIndex_ != index_.Index()) {
    std::vector<uint8_t> reply;
    wire::P2PServerDescription description;
    if (!BrokerExchange(wire::P2PServerQueryRequest(0, index_.Index()), wire::kP2PServerMessageSize, &reply) ||
        !wire::DecodeP2PServerDescription(reply.data(), reply.size(), &description))
      return -1;
    server_ = description;
    queriedIndex_ = index_.Index();
  }
  // The ports arrive in wider fields; values above 65535 fail the lookup instead of being
  // truncated.
  if (server_.udtPort > 65535 || server_.tcpPort > 65535) return -1;
  if (!ResolveOrFallback(server_.host, settings_.serverFallbackAddress, address)) return -1;
  *udtPort = static_cast<uint16_t>(server_.udtPort);
  *tcpPort = static_cast<uint16_t>(server_.tcpPort);
  return 0;
}

int P2PService::ReportP2PServerIndex() {
  std::vector<uint8_t> reply;
  wire::DnsdReply decoded;
  const bool ok = BrokerExchange(wire::P2PReportIndexRequest(loginId_, index_.Index()), wire::kDnsdReplySize, &reply) &&
                  wire::DecodeDnsdReply(reply.data(), reply.size(), &decoded) && decoded.status == 1;
  if (ok) {
    reportedIndex_ = index_.Index();
    index_.Reported();
  }
  return ok ? 0 : -1;
}

// Returns -5 for an undecodable record and 0 for any decoded one; only status 1 carries a request.
int P2PService::EvaluateRecord(const uint8_t *bytes, size_t size, int *requestKind) {
  wire::P2PRequestRecord record;
  *requestKind = 0;
  if (!wire::DecodeP2PRequestRecord(bytes, size, &record)) return -5;
  if (record.status == 1) {
    // record_ holds the last request for HandleP2PRequest and StartRelayConnection; a type other
    // than direct or relay leaves the kind at 0 but still starts the fast pace.
    record_ = record;
    if (record.type == wire::kP2PTypeDirect) {
      *requestKind = kRequestKindP2P;
      LogDebug(" P2P Require \n");
    } else if (record.type == wire::kP2PTypeRelay) {
      *requestKind = kRequestKindRelay;
      LogDebug(" TCP Require \n");
    }
    fastPoll_ = true;
    fastPollCount_ = 0;
  } else {
    LogDebug("NO P2P [%d]\n", record.status);
    // Example: with the fast pace on, the 41st reply in a row without a request returns to the
    // slow pace.
    if (fastPoll_ && ++fastPollCount_ >= kFastPolls) fastPoll_ = false;
  }
  return 0;
}

int P2PService::PollP2PBrokerUdt() {
  const P2PAccount account = Account();
  // Reset first, so a failed poll leaves no earlier request to act on.
  udtRequestKind_ = 0;
  if (account.accountId.empty()) return -1;
  if (LoginP2PBroker(account) <= 0) return -2;
  std::string address;
  uint16_t udtPort = 0, tcpPort = 0;
  if (GetP2PServerAddress(&address, &udtPort, &tcpPort) != 0) return -4;
  UdtSocket socket(kUdtPollTimeoutMs);
  if (!socket.Valid() || !socket.Connect(address, udtPort)) {
    LogDebug("P2P Net Time  Out [%d]\n", static_cast<int>(index_.Index()));
    return -3;
  }
  const wire::DnsdBytes request = wire::P2PPollUdtRequest(loginId_, account.stationName);
  const int sent = UDT::send(socket.Get(), reinterpret_cast<const char *>(request.data()),
                             static_cast<int>(request.size()), 0);
  if (sent == UDT::ERROR) return -5;
  if (sent != static_cast<int>(request.size())) return -6;
  uint8_t reply[wire::kP2PRecordSize];
  // running_ is handed in so Stop ends this 20 s wait.
  if (!socket.ReceiveExactly(reply, sizeof reply, kUdtReplyMs, &running_)) return -5;
  return EvaluateRecord(reply, sizeof reply, &udtRequestKind_);
}

int P2PService::PollP2PBrokerTcp() {
  const P2PAccount account = Account();
  // Reset first, as on the UDT poll.
  tcpRequestKind_ = 0;
  if (account.accountId.empty()) return -1;
  if (LoginP2PBroker(account) <= 0) return -2;
  std::string address;
  uint16_t udtPort = 0, tcpPort = 0;
  if (GetP2PServerAddress(&address, &udtPort, &tcpPort) != 0) return -4;
  plat::Socket socket = plat::Socket::Tcp();
  if (!plat::ConnectWithin(socket, address, tcpPort, kTcpWaitMs, &stopEvent_)) {
    LogDebug("P2P Net Local TCP Time Out [%d]\n", static_cast<int>(index_.Index()));
    return -3;
  }
  const wire::DnsdBytes request = wire::P2PPollTcpRequest(loginId_);
  if (!socket.SendAll(request.data(), request.size())) return -4;
  uint8_t reply[wire::kP2PRecordSize];
  if (!TcpReceiveExactly(socket, reply, sizeof reply, plat::CurrentClock().NowMs() + kTcpReplyMs, stopEvent_)) {
    LogDebug("TCP require TimeOut!  \n");
    return -5;
  }
  return EvaluateRecord(reply, sizeof reply, &tcpRequestKind_);
}

bool P2PService::HandleP2PRequest() {
  std::string address;
  uint16_t udtPort = 0, tcpPort = 0;
  if (GetP2PServerAddress(&address, &udtPort, &tcpPort) != 0) return false;
  // The exchange socket stays open until the listener and the connect-out socket share its port.
  UdtSocket exchange;
  if (!ExchangeAddresses(record_.serverAddress, udtPort, &exchange)) {
    LogDebug("P2P address exchange failed: request dropped\n");
    return false;
  }
  // Both roads run on the exchange's local port, which the viewer's side learnt through the
  // exchange.
  StartP2PListener(localUdtPort_);
  ConnectP2PPeer(localUdtPort_);
  // The request counts as handled even when the listener or the connect-out failed; only the done
  // message is retried.
  for (int attempt = 0; attempt < kExchangeAttempts && running_; ++attempt)
    if (SendExchangeDone(record_.serverAddress, udtPort)) break;
  return true;
}

bool P2PService::ExchangeAddresses(const std::string &server, uint16_t udtPort, UdtSocket *kept) {
  // Each attempt uses a fresh socket, so a failed one leaves no half-done exchange behind.
  for (int attempt = 0; attempt < kExchangeAttempts && running_; ++attempt) {
    UdtSocket socket(kUdtTimeoutMs);
    std::string local;
    uint16_t localPort = 0;
    if (!socket.Valid() || !socket.Connect(server, udtPort) || !socket.LocalAddress(&local, &localPort)) continue;
    // A socket bound to every address names none: the station's own address stands for it.
    if (local == "0.0.0.0") local = station_.Identity().address;
    const wire::DnsdBytes request = wire::P2PExchangeRequest(wire::kP2PExchange, record_, local);
    uint8_t bytes[wire::kP2PRecordSize];
    wire::P2PRequestRecord reply;
    if (!socket.SendAll(request.data(), request.size()) ||
        !socket.ReceiveExactly(bytes, sizeof bytes, kExchangeReplyMs, &running_) ||
        !wire::DecodeP2PRequestRecord(bytes, sizeof bytes, &reply) || reply.status != 1)
      continue;
    // The viewer's port and address come from outside: a port that does not fit or an address
    // that is not dotted IPv4 fails the attempt.
    if (reply.channel == 0 || reply.channel > 65535 || !plat::IsDottedIpv4(reply.viewerAddress)) {
      LogDebug("P2P address exchange: viewer %s:%u refused\n", reply.viewerAddress.c_str(), reply.channel);
      continue;
    }
    record_.localAddress = local;
    record_.value50 = reply.value50;
    record_.value54 = reply.value54;
    // The viewer's port travels in the reply's channel field and is later read back from
    // record_.channel.
    record_.channel = reply.channel;
    record_.viewerAddress = reply.viewerAddress;
    // The local port is taken only from the attempt that succeeded.
    localUdtPort_ = localPort;
    *kept = std::move(socket);
    return true;
  }
  return false;
}

bool P2PService::SendExchangeDone(const std::string &server, uint16_t udtPort) {
  UdtSocket socket(kUdtTimeoutMs);
  if (!socket.Valid() || !socket.Connect(server, udtPort)) return false;
  // Repeats the exchange's record with the local address that the successful exchange stored.
  const wire::DnsdBytes request = wire::P2PExchangeRequest(wire::kP2PExchangeDone, record_, record_.localAddress);
  uint8_t bytes[wire::kP2PRecordSize];
  wire::P2PRequestRecord reply;
  return socket.SendAll(request.data(), request.size()) &&
         socket.ReceiveExactly(bytes, sizeof bytes, kExchangeReplyMs, &running_) &&
         wire::DecodeP2PRequestRecord(bytes, sizeof bytes, &reply) && reply.status == 1;
}

bool P2PService::StartP2PListener(uint16_t port) {
  // Ended listeners are purged first so they do not count toward maxListeners.
  PurgeEndedRelays();
  std::lock_guard<std::mutex> lock(listenersLock_);
  // Checked under the list lock so a listener cannot be added once Stop has begun.
  if (!running_) return false;
  if (static_cast<int>(listeners_.size()) >= settings_.maxListeners) {
    LogDebug("P2P listener refused: %d direct requests already listened for\n", settings_.maxListeners);
    return false;
  }
  auto listener = std::make_shared<P2PListener>(*this, port);
  if (!listener->Start()) return false;
  listeners_.push_back(std::move(listener));
  return true;
}

bool P2PService::ConnectP2PPeer(uint16_t localPort) {
  UdtSocket socket(kUdtTimeoutMs);
  if (!socket.Valid()) return false;
  // From the exchange's port, which the viewer's side has learnt; any port when it is taken.
  if (!socket.Bind(localPort)) socket = UdtSocket(kUdtTimeoutMs);
  // The exchange accepted only ports from 1 to 65535, so the cast keeps the value.
  const uint16_t viewerPort = static_cast<uint16_t>(record_.channel);
  if (!socket.Connect(record_.viewerAddress, viewerPort)) {
    LogDebug("P2P connect to viewer %s:%u failed\n", record_.viewerAddress.c_str(), viewerPort);
    return false;
  }
  return CreateDirectClient(static_cast<int>(P2PDirectClient::Road::kConnectOut), std::move(socket),
                            record_.viewerAddress, viewerPort);
}

bool P2PService::CreateDirectClient(int road, UdtSocket socket, const std::string &peer, uint16_t peerPort) {
  PurgeEndedRelays();
  std::lock_guard<std::mutex> lock(clientsLock_);
  if (!running_) return false;
  // Shared out as on the live port: a flood of unproven connections cannot keep the right user
  // out, and never takes a logged-in viewer's stream.
  const Admission admitted = AdmitConnection("P2P direct", directClients_, settings_.maxDirectClients,
                                             settings_.maxDirectPerAddress, peer, peerPort);
  if (!admitted) return false;
  // Client numbers come from one counter shared with relays, always advanced under clientsLock_.
  auto client = std::make_shared<P2PDirectClient>(*this, nextClientNumber_++, static_cast<P2PDirectClient::Road>(road),
                                                   std::move(socket), peer, peerPort);
  admitted.Settle(client->Progress());
  // A client that fails to start is never listed and is released when this method returns.
  if (!client->Start()) {
    LogDebug("pSockClient->EstablishConnect Create fail \n");
    return false;
  }
  directClients_.push_back(std::move(client));
  return true;
}

void P2PService::StartRelayConnection() {
  std::string address;
  uint16_t udtPort = 0, tcpPort = 0;
  // Relays use the P2P server's TCP port from the current index's description.
  if (GetP2PServerAddress(&address, &udtPort, &tcpPort) != 0) return;
  PurgeEndedRelays();
  std::lock_guard<std::mutex> lock(clientsLock_);
  if (!running_) return;
  if (static_cast<int>(relays_.size()) >= settings_.maxRelays) {
    LogDebug("P2P relay refused: %d relays already served\n", settings_.maxRelays);
    return;
  }
  // The relay takes its own copy of record_, so later polls that rewrite record_ do not change it.
  auto relay = std::make_shared<P2PRelayClient>(*this, nextClientNumber_++, record_, address, tcpPort);
  if (!relay->Start()) {
    LogDebug("pSockClient Create fail \n");
    return;
  }
  relays_.push_back(std::move(relay));
}

namespace {

// Takes the ended entries out of list under lock and returns them, to be joined outside it.
template <typename T>
std::vector<std::shared_ptr<T>> TakeEnded(std::mutex &lock, std::vector<std::shared_ptr<T>> &list) {
  std::vector<std::shared_ptr<T>> ended;
  std::lock_guard<std::mutex> guard(lock);
  // erase returns the next position, so every entry is visited once while ended ones are removed.
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->Ended()) {
      ended.push_back(std::move(*it));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

template <typename T>
int CountActive(std::mutex &lock, const std::vector<std::shared_ptr<T>> &list) {
  std::lock_guard<std::mutex> guard(lock);
  int count = 0;
  for (const auto &entry : list) count += !entry->Ended();
  return count;
}

}  // namespace

void P2PService::PurgeEndedRelays() {
  // Each join happens after TakeEnded has released the lock, so ended threads still taking it can
  // finish.
  for (auto &listener : TakeEnded(listenersLock_, listeners_)) listener->Join();
  for (auto &relay : TakeEnded(clientsLock_, relays_)) relay->Join();
  for (auto &client : TakeEnded(clientsLock_, directClients_)) client->Join();
}

int P2PService::ActiveRelays() { return CountActive(clientsLock_, relays_); }
int P2PService::ActiveDirectClients() { return CountActive(clientsLock_, directClients_); }
int P2PService::ActiveListeners() { return CountActive(listenersLock_, listeners_); }

void P2PService::FanOut(int kind, int channel, const uint8_t *frame, int length, int frameType) {
  // A null frame or a length of 0 or less is dropped before the lock is taken.
  if (!frame || length <= 0) return;
  // The lock keeps both lists unchanged while they are walked; entries whose number is 0 have
  // ended and are skipped until purged.
  std::lock_guard<std::mutex> lock(clientsLock_);
  for (const auto &relay : relays_)
    if (relay->Number() != 0 && relay->Watches(channel, kind))
      relay->Enqueue(frame, static_cast<size_t>(length), frameType);
  for (const auto &client : directClients_)
    if (client->Number() != 0 && client->Watches(channel, kind))
      client->Enqueue(frame, static_cast<size_t>(length), frameType);
}

void P2PService::FanOutStream(int channel, const uint8_t *frame, int length, int frameType) {
  // Kind 0; a relay watching it registered kind 0 with the capture library.
  FanOut(0, channel, frame, length, frameType);
}
void P2PService::FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) {
  FanOut(1, channel, frame, length, frameType);
}
void P2PService::FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) {
  FanOut(2, channel, frame, length, frameType);
}

}  // namespace station::net
