// The live server: remote viewers log in, ask for the station's information, or open one
// channel's live stream per TCP connection (the JpnmPacket protocol, wire/jpnm_packet.h). The
// capture library's stream handlers feed it through the fan-out; each viewer's connection thread
// drains its own send ring (send_ring.h) and sends every frame as StreamChunk pieces of at most
// 1200 payload bytes (wire/stream_chunk.h).
//
// Opening a channel checks the user and password that the open request carries and that user's
// right to the channel; a channel outside the opened ones is refused. Send rings are allocated
// only after a valid open. At most maxClients connections are served at once, at most
// maxPerAddress of them from one address; one over a cap is closed at once, and a connection
// whose first request does not come within 5 s is closed.
//
// Threads and ownership:
//  - Start/Stop on the station's control thread (start-up, the network controller, exit).
//  - One accept thread ("live accept"); one connection thread per viewer ("live client").
//  - FanOutStream/FanOutSubStream/FanOutQcifStream on the capture library's delivery threads,
//    which hold the library's delivery lock: the fan-out takes the client list lock, then each
//    ring's lock, never waits for the network, and never calls back into the capture library.
//    The frame belongs to the caller and is copied.
//  - Stream-consumer counts change on the connection threads with no network lock held.
//  - Stop signals every connection, releases the list lock, then joins every thread; it returns
//    once no thread of the server runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/sync.h"
#include "station/net/live_station.h"
#include "station/net/stream_fan_out.h"

namespace station::net {

class LiveClient;

struct LiveServerOptions {
  uint16_t port = 9600;       // 0: the system chooses (tests)
  std::string bindAddress;    // dotted IPv4; empty: every local address
  int maxClients = 256;       // connections served at once
  int maxPerAddress = 32;     // of them from one peer address
};

class LiveServer final : public StreamFanOut {
 public:
  LiveServer(LiveStationServices &station, LiveServerOptions options);
  ~LiveServer() override;
  LiveServer(const LiveServer &) = delete;
  LiveServer &operator=(const LiveServer &) = delete;

  // Sets up the listener and starts the accept thread. False when it already runs or the thread
  // cannot start. A listener that cannot be set up now is retried by the accept thread.
  bool Start();
  // Stops every connection and the accept thread (StopLiveServer); returns when all have ended.
  void Stop();

  // True while the listening socket exists: the stream handlers call the fan-out only then.
  bool Listening() const override { return listening_.load(std::memory_order_acquire); }
  // The port the listener is bound to (the chosen one for port 0); 0 when not bound.
  uint16_t Port() const { return boundPort_.load(); }

  void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) override;
  void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) override;
  void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) override;

  // The fan-out of the P2P service, fed after the live clients (null: none).
  void SetP2PFanOut(StreamFanOut *p2p) { p2p_.store(p2p); }

  // Connections in the pool that have not ended (tests).
  int ActiveClients();

 private:
  friend class LiveClient;

  void FanOut(int kind, int channel, const uint8_t *frame, int length, int frameType);
  void AcceptLoop();
  bool SetUpListener();
  void ServeConnection(plat::Socket socket, const std::string &peer, uint16_t peerPort);
  void PurgeEndedClients();
  void StopClients();

  LiveStationServices &station_;
  LiveServerOptions options_;
  plat::Socket listener_;
  std::atomic<bool> listening_{false};
  std::atomic<uint16_t> boundPort_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  plat::Event stopEvent_{true};  // manual reset: wakes every wait of every thread of the server
  plat::Event endEvent_;
  plat::Thread acceptThread_;

  std::mutex clientsLock_;  // LiveClientsLock: the pool
  std::vector<std::shared_ptr<LiveClient>> clients_;
  std::atomic<bool> clientEnded_{false};
  uint32_t nextClientNumber_ = 1;
  std::atomic<StreamFanOut *> p2p_{nullptr};
};

// Writes one debug line for a socket error code (errno) as the servers log them.
void LogSocketError(int error);

}  // namespace station::net
