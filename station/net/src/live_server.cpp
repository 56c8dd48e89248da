/*
 * Runs a TCP listener on its own accept thread, gives each accepted socket to a LiveClient kept in
 * clients_, and copies captured frames to those clients and to an optional P2P fan-out. Start sets
 * up the listener and launches AcceptLoop. The loop rebuilds the listener whenever it is not
 * listening, admits or refuses each connection under clientsLock_, and purges clients whose number
 * has dropped to 0. Stop signals stopEvent_ and joins the accept thread before stopping the
 * clients, and the destructor calls it. FanOut runs on capture threads: it enqueues to live
 * clients while holding clientsLock_ and calls the P2P sink only after releasing it.
 */
#include "station/net/live_server.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "connection_cap.h"
#include "live_client.h"
#include "station/core/station_helpers.h"

namespace station::net {
namespace {

// Pause on stopEvent_ before each attempt to rebuild a listener that is not listening, so a busy
// port is retried in a loop that a stop can still break.
constexpr uint32_t kListenerRetryMs = 1;

// Number of accept loops running across all LiveServer instances. It is used only in log text,
// raised in Start and lowered when a loop exits or its thread fails to start.
std::atomic<int> g_runningTcpServers{0};

}  // namespace

LiveServer::LiveServer(LiveStationServices &station, LiveServerOptions options)
    : station_(station), options_(std::move(options)) {}

LiveServer::~LiveServer() { Stop(); }

// Replaces listener_ with a fresh TCP socket. On any failure in the chain it closes the socket, so
// IsListening reports false and AcceptLoop tries again. boundPort_ takes the port actually bound,
// which differs from options_.port when that is 0.
bool LiveServer::SetUpListener() {
  listener_ = plat::Socket::Tcp();
  if (listener_.Valid() && listener_.SetReuseAddress(true) && listener_.Bind(options_.bindAddress, options_.port) &&
      listener_.Listen(kListenBacklog)) {
    boundPort_ = listener_.LocalPort();
    return true;
  }
  listener_.Close();
  return false;
}

bool LiveServer::Start() {
  // A second Start is refused while the loop runs, and also while an ended accept thread has not
  // yet been joined by Stop.
  if (running_ || acceptThread_.Joinable()) return false;
  stopRequest_ = false;
  stopEvent_.Reset();
  // The result is ignored on purpose: a listener that could not be set up is retried by
  // AcceptLoop, so Start succeeds even when the port is busy.
  SetUpListener();
  const int servers = ++g_runningTcpServers;
  LogDebug("[%d]TCP server start ( port : %u ). Waiting for client login ...\n", servers,
           static_cast<unsigned>(options_.port));
  running_ = true;
  listening_ = true;
  // If the thread cannot start, the flags, listener and server count are rolled back so a later
  // Start can try again.
  if (!acceptThread_.Start("live accept", [this] { AcceptLoop(); })) {
    running_ = false;
    listening_ = false;
    listener_.Close();
    --g_runningTcpServers;
    return false;
  }
  return true;
}

void LiveServer::AcceptLoop() {
  while (running_) {
    if (!listener_.IsListening()) {
      // Port in use, bind or listen failing: set it up again after a short pause.
      listener_.Close();
      // Wait returns true once stopEvent_ is set. Either that or stopRequest_ ends the loop
      // instead of rebuilding the listener.
      if (stopEvent_.Wait(kListenerRetryMs) || stopRequest_) break;
      SetUpListener();
      continue;
    }
    // Returns kSocketWoken as soon as stopEvent_ is set, so Stop does not wait out kAcceptWaitMs.
    const int ready = plat::WaitSocket(listener_.Fd(), plat::kSocketReadable, kAcceptWaitMs, &stopEvent_);
    if (ready == plat::kSocketWoken) break;
    if (ready == plat::kSocketTimeout) {
      if (stopRequest_) break;
      continue;
    }
    // errno is saved before logging can change it. Closing the listener makes the next pass
    // rebuild it.
    if (ready < 0) {
      const int error = errno;
      LogDebug("Select fail  \n");
      LogSocketError(error);
      listener_.Close();
      continue;
    }
    std::string peer;
    uint16_t peerPort = 0;
    plat::Socket socket = listener_.Accept(&peer, &peerPort);
    if (!socket.Valid()) {
      const int error = errno;
      LogDebug("accept fail  \n");
      LogSocketError(error);
      listener_.Close();
      continue;
    }
    // A stop that arrived during Accept drops the new connection instead of creating a client for
    // it.
    if (stopRequest_) break;
    // Ended clients are removed first so they do not count against the limits in AdmitConnection.
    PurgeEndedClients();
    ServeConnection(std::move(socket), peer, peerPort);
    if (stopRequest_) break;
    // A client that ended while this connection was being served is purged and joined now rather
    // than at the next accept.
    if (clientEnded_) PurgeEndedClients();
  }
  // State is reset here, on the loop's own exit, so Start can run again after Stop has joined this
  // thread.
  stopRequest_ = false;
  running_ = false;
  listener_.Close();
  listening_ = false;
  boundPort_ = 0;
  LogDebug("ThreadProc_TCPServer end\n");
  --g_runningTcpServers;
}

// Admission runs under clientsLock_ because FanOut walks clients_ from other threads. A new client
// is added to the list before its connection is established.
void LiveServer::ServeConnection(plat::Socket socket, const std::string &peer, uint16_t peerPort) {
  std::shared_ptr<LiveClient> client;
  Admission admitted;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    // Applies the total limit (maxClients) and the per-address limit (maxPerAddress) against the
    // clients currently listed.
    admitted = AdmitConnection("Live", clients_, options_.maxClients, options_.maxPerAddress, peer, peerPort);
    if (admitted) {
      try {
        client = std::make_shared<LiveClient>(*this, nextClientNumber_++, peer);
        admitted.Settle(client->Progress());
        clients_.push_back(client);
      } catch (const std::bad_alloc &) {
        // If allocation fails, the socket is dropped without the refusal packet.
        LogDebug("pSockClient Create fail \n");
        return;
      }
    }
  }
  if (!admitted) {
    // The refusal every request gets when it is not served; sent with the list lock released,
    // which the capture threads' fan-out takes.
    const wire::JpnmBytes refusal =
        wire::EncodeJpnmPacket({wire::kJpnmStatusFail, 0, wire::kJpnmStreamFrames, 0, {}, {}});
    return RefuseConnection(socket, refusal.data(), refusal.size());
  }
  // A client that fails to establish is purged at once instead of staying listed until the next
  // accept.
  if (!client->EstablishConnect(std::move(socket), peer, peerPort)) {
    LogDebug("pSockClient->EstablishConnect Create fail \n");
    PurgeEndedClients();
  }
}

// Clients are moved out of the list under the lock and joined after it is released.
// stable_partition keeps the live clients in their order.
void LiveServer::PurgeEndedClients() {
  // The flag is cleared before the scan, so a client that ends during the purge raises it again
  // for the next pass.
  clientEnded_ = false;
  std::vector<std::shared_ptr<LiveClient>> ended;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    auto keep = std::stable_partition(clients_.begin(), clients_.end(), [](const auto &c) { return c->Number() != 0; });
    ended.assign(std::make_move_iterator(keep), std::make_move_iterator(clients_.end()));
    clients_.erase(keep, clients_.end());
  }
  for (auto &client : ended) client->Join();  // each has set its number to 0 as its last step
}

// Asks every client that has not ended to stop, joins all of them, then purges them from the list.
void LiveServer::StopClients() {
  std::vector<std::shared_ptr<LiveClient>> live;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    for (auto &client : clients_) {
      if (client->Number() == 0) continue;
      client->RequestStop();
      live.push_back(client);
    }
  }
  // Joined with the list lock released: a connection thread never waits for it while it ends.
  for (auto &client : live) client->Join();
  PurgeEndedClients();
}

// Can be called more than once: a second call finds no joinable accept thread and only ended
// clients to purge.
void LiveServer::Stop() {
  if (acceptThread_.Joinable()) {
    // The accept loop first, so that no connection is accepted while the others are stopped.
    stopRequest_ = true;
    stopEvent_.Set();
    acceptThread_.Join();
  }
  StopClients();
}

// Counts only clients that have not ended; ended clients that are not yet purged are left out.
int LiveServer::ActiveClients() {
  std::lock_guard<std::mutex> lock(clientsLock_);
  return static_cast<int>(
      std::count_if(clients_.begin(), clients_.end(), [](const auto &c) { return c->Number() != 0; }));
}

// kind 0, 1 and 2 select the main, sub and QCIF streams. A null or empty frame is ignored. Every
// client that watches the channel and kind gets its own Enqueue copy.
void LiveServer::FanOut(int kind, int channel, const uint8_t *frame, int length, int frameType) {
  if (!frame || length <= 0) return;
  {
    std::lock_guard<std::mutex> lock(clientsLock_);
    for (auto &client : clients_)
      if (client->Watches(channel, kind)) client->Enqueue(frame, static_cast<size_t>(length), frameType);
  }
  // The P2P clients after the live ones, never under both list locks.
  StreamFanOut *p2p = p2p_.load();
  // p2p_ is loaded once per frame. Only kinds 0 to 2 reach the P2P sink; any other kind reaches
  // only the live clients that watch it.
  if (!p2p) return;
  if (kind == 0) p2p->FanOutStream(channel, frame, length, frameType);
  if (kind == 1) p2p->FanOutSubStream(channel, frame, length, frameType);
  if (kind == 2) p2p->FanOutQcifStream(channel, frame, length, frameType);
}

void LiveServer::FanOutStream(int channel, const uint8_t *frame, int length, int frameType) {
  FanOut(0, channel, frame, length, frameType);
}

void LiveServer::FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) {
  FanOut(1, channel, frame, length, frameType);
}

void LiveServer::FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) {
  FanOut(2, channel, frame, length, frameType);
}

}  // namespace station::net
