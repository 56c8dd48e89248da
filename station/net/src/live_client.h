// One live connection (the server's CSockClient): its socket, its send ring and its thread.
// Created by the accept thread, owned by the server's pool (shared with Stop while it joins),
// destroyed by PurgeEndedClients once its number is 0 and its thread has been joined.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "connection_cap.h"
#include "platform/socket.h"
#include "platform/sync.h"
#include "station/net/send_ring.h"
#include "stream_selection.h"
#include "wire/jpnm_packet.h"
#include "wire/jpnm_request_buffer.h"
#include "wire/stream_chunk.h"

namespace station::net {

class LiveServer;

// ParseClientRequest results.
inline constexpr int kRequestOpen = 1;
inline constexpr int kRequestLoginOk = 2;
inline constexpr int kRequestLoginRefused = -2;
inline constexpr int kRequestInfo = 3;
inline constexpr int kRequestOther = 0;
inline constexpr int kRequestIncomplete = -1;

class LiveClient {
 public:
  LiveClient(LiveServer &server, uint32_t number, std::string address)
      : server_(server), number_(number), address_(std::move(address)) {}
  ~LiveClient() { thread_.Join(); }

  // Stores the connection and starts its thread; false when the thread cannot start.
  bool EstablishConnect(plat::Socket socket, const std::string &peer, uint16_t peerPort);
  // Asks the thread to end (stop request, frame refusal, wakes its waits).
  void RequestStop();
  void Join() { thread_.Join(); }

  uint32_t Number() const { return number_.load(std::memory_order_acquire); }
  // The peer's address, fixed at creation.
  const std::string &Address() const { return address_; }
  // When bytes last moved; whether the server gave this place to another connection.
  ConnectionProgress &Progress() { return progress_; }
  // The fan-out's match and copy; on the capture threads under the server's list lock.
  bool Watches(int channel, int kind) const { return selection_.Watches(channel, kind); }
  void Enqueue(const uint8_t *frame, size_t length, int frameType);

 private:
  void Run();
  int ParseClientRequest(const uint8_t *bytes, size_t count);
  bool Reply(int request);
  bool StreamLoop();
  // 2 ring empty, 1 a frame sent or skipped, -1 socket error or stop.
  int SendClientQueue();
  bool TakeSwitchRequest();
  void End(bool streamed);

  LiveServer &server_;
  std::atomic<uint32_t> number_;
  const std::string address_;
  ConnectionProgress progress_;
  plat::Socket socket_;
  std::string peer_;
  uint16_t peerPort_ = 0;
  SendRing ring_;
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> refuseFrames_{true};
  StreamSelection selection_;
  // The open request, kept from ParseClientRequest until the reply.
  wire::JpnmPacket request_;
  wire::JpnmRequestBuffer requestBuffer_;
  std::array<uint8_t, wire::kStationChunkSize> chunk_{};
  plat::Event dataEvent_;        // auto-reset: one signal per queued frame
  plat::Event stopEvent_{true};  // manual reset: wakes the socket waits on a stop
  plat::Thread thread_;
};

}  // namespace station::net
