// The P2P service's direct road: after the address exchange the station listens on its local UDT
// port for the viewer (P2PListener) and connects out to the viewer's address (the connect-out
// road). Either connection becomes a P2PDirectClient that speaks the live protocol over UDT: the
// viewer's first request opens a channel (its user and password checked against the station's
// users store and that user's right to the channel) or logs in; frames come from the fan-out
// through the client's send ring.
//
// Threads and ownership: each listener and each client runs one thread of its own ("p2p listen",
// "p2p client"). Both are shared_ptrs in the service's lists; the last step of a thread marks it
// ended (Ended()), and the service's purge or Stop joins it outside the list locks. UDT's waits
// are real time and cannot be woken, so the threads wait in slices of kUdtSliceMs and look at
// their stop request in between; time limits are measured on the process clock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "connection_cap.h"
#include "platform/sync.h"
#include "station/net/send_ring.h"
#include "stream_selection.h"
#include "udt_socket.h"
#include "wire/jpnm_request_buffer.h"
#include "wire/stream_chunk.h"

namespace station::net {

class P2PService;

// How long a direct request's listener waits for viewers, and a connect-out connection for the
// viewer's first request.
inline constexpr uint64_t kDirectWindowMs = 2 * 60 * 1000;
// The greeting a connect-out connection sends until the viewer's first request arrives.
inline constexpr uint8_t kP2PGreetingCommand = 133;
inline constexpr uint64_t kP2PGreetingPeriodMs = 500;

class P2PDirectClient {
 public:
  enum class Road { kAccepted, kConnectOut };

  P2PDirectClient(P2PService &service, uint32_t number, Road road, UdtSocket socket, std::string peer,
                  uint16_t peerPort);
  ~P2PDirectClient() { thread_.Join(); }

  bool Start();
  void RequestStop();
  void Join() { thread_.Join(); }
  uint32_t Number() const { return number_.load(std::memory_order_acquire); }
  bool Ended() const { return Number() == 0; }
  // The viewer's address, fixed at creation; when bytes last moved and whether the viewer proved
  // itself (connection_cap.h).
  const std::string &Address() const { return peer_; }
  ConnectionProgress &Progress() { return progress_; }
  // The fan-out's match and copy; on the capture threads under the service's list lock.
  bool Watches(int channel, int kind) const { return selection_.Watches(channel, kind); }
  void Enqueue(const uint8_t *frame, size_t length, int frameType);

 private:
  void Run();
  // Waits for the first whole request (sending the greeting on the connect-out road); its class
  // (wire::kP2PRequest*), or kNoRequest.
  int FirstRequest();
  bool Reply(int request);
  void StreamLoop();
  // 2 ring empty, 1 a frame sent or skipped, -1 socket error or stop.
  int SendP2PQueue();
  // Sends every byte, waiting for room in slices; readable moments go to TakeSwitchRequest when
  // streaming. False on a failure, a stop or 60 s without progress.
  bool SendBytes(const uint8_t *data, size_t size, bool streaming);
  bool TakeSwitchRequest();
  bool Broken() const;
  void AwaitDelivery();
  void End();

  static constexpr int kNoRequest = -100;

  P2PService &service_;
  std::atomic<uint32_t> number_;
  const Road road_;
  UdtSocket socket_;
  // Readiness of the socket for the connection's life: to read, and to read or write.
  std::optional<UdtPoll> readPoll_;
  std::optional<UdtPoll> sendPoll_;
  const std::string peer_;
  uint16_t peerPort_;
  ConnectionProgress progress_;
  SendRing ring_;
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> refuseFrames_{true};
  StreamSelection selection_;
  wire::JpnmPacket request_;
  wire::JpnmRequestBuffer requestBuffer_;
  std::array<uint8_t, wire::kStationChunkSize> chunk_{};
  plat::Event dataEvent_;
  plat::Thread thread_;
};

// The listener of one direct request on the local UDT port of its address exchange.
class P2PListener {
 public:
  P2PListener(P2PService &service, uint16_t port) : service_(service), port_(port) {}
  ~P2PListener() { thread_.Join(); }

  // Binds and listens on the calling thread, then starts the accept thread; false when the port
  // cannot be listened on or the thread cannot start.
  bool Start();
  void RequestStop() { running_ = false; }
  void Join() { thread_.Join(); }
  bool Ended() const { return done_.load(std::memory_order_acquire); }
  uint16_t Port() const { return port_; }

 private:
  void Run();

  P2PService &service_;
  uint16_t port_;
  UdtSocket socket_;
  std::atomic<bool> running_{false};
  std::atomic<bool> done_{false};
  plat::Thread thread_;
};

}  // namespace station::net
