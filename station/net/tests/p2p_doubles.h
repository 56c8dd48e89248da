// Doubles of the P2P service's peers, written from the protocol: the P2P broker (TCP), a TCP
// listener standing for a P2P server's TCP port, the station as the relay sees it, and over UDT a
// P2P server that answers polls and address exchanges and a viewer's connections. Every
// read is bounded, so that a fault fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <udt/udt.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/socket.h"
#include "platform/sync.h"
#include "station/net/live_station.h"
#include "station/net/p2p_service.h"
#include "wire/dnsd_message.h"
#include "wire/jpnm_packet.h"
#include "wire/p2p_message.h"
#include "wire/stream_chunk.h"

namespace station::net::test {

// The station as the relay sees it: two opened channels and the consumer counts it asks for.
class FakeStation final : public LiveStationServices {
 public:
  int OpenedChannelCount() override { return 2; }
  int CaptureHandle(int channel) override { return channel >= 0 && channel < 2 ? 100 + channel : -1; }
  void SetStreamConsumer(int handle, int kind, bool add) override {
    std::lock_guard<std::mutex> lock(mutex);
    consumers += add ? 1 : -1;
    (void)handle;
    (void)kind;
  }
  bool CheckUserPassword(const std::string &, const std::string &, const std::string &) override { return false; }
  bool MayViewChannel(const std::string &, int) override { return false; }
  StationIdentity Identity() override { return {}; }
  int Consumers() {
    std::lock_guard<std::mutex> lock(mutex);
    return consumers;
  }
  std::mutex mutex;
  int consumers = 0;
};

// Reads exactly size bytes (bounded by the socket waits); false on close or time-out.
inline bool ReadExactly(plat::Socket &s, uint8_t *out, size_t size) {
  size_t got = 0;
  while (got < size) {
    if (plat::WaitSocket(s.Fd(), plat::kSocketReadable, 5000) <= 0) return false;
    const long n = s.Receive(out + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The P2P broker: login (2), server query (113) and index report (112), one per connection.
class BrokerDouble {
 public:
  explicit BrokerDouble(uint16_t serverTcpPort, uint16_t serverUdtPort, uint32_t serverCount) {
    description_ = {"127.0.0.1", 42, serverUdtPort, serverTcpPort, 0, serverCount};
    listener_ = plat::Socket::Tcp();
    listener_.SetReuseAddress(true);
    listener_.Bind("127.0.0.1", 0);
    listener_.Listen(8);
    thread_.Start("broker double", [this] { Run(); });
  }
  ~BrokerDouble() {
    stop_ = true;
    wake_.Set();
    thread_.Join();
  }
  uint16_t Port() const { return listener_.LocalPort(); }
  std::vector<uint16_t> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  // The account id of each login, in order.
  std::vector<std::string> LoginAccounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accounts_;
  }

 private:
  void Run() {
    while (!stop_) {
      if (plat::WaitSocket(listener_.Fd(), plat::kSocketReadable, 10000, &wake_) <= 0) continue;
      plat::Socket s = listener_.Accept();
      uint8_t head[10];
      if (!s.Valid() || !ReadExactly(s, head, sizeof head)) continue;
      const uint16_t command = plat::GetLe16(head + 6);
      std::vector<uint8_t> rest(command == wire::kP2PLogin ? 128 : 60);
      if (!ReadExactly(s, rest.data(), rest.size())) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
        if (command == wire::kP2PLogin) {
          const auto *account = reinterpret_cast<const char *>(rest.data());
          accounts_.emplace_back(account, strnlen(account, 64));
        }
      }
      if (command == wire::kP2PServerQuery) {
        const auto reply = wire::EncodeP2PServerDescription(description_);
        s.SendAll(reply.data(), reply.size());
      } else {
        wire::DnsdReply reply{1, 0, 77, {}};
        const auto bytes = wire::EncodeDnsdReply(reply);
        s.SendAll(bytes.data(), bytes.size());
      }
    }
  }
  wire::P2PServerDescription description_;
  plat::Socket listener_;
  std::atomic<bool> stop_{false};
  plat::Event wake_{true};
  plat::Thread thread_;
  std::mutex mutex_;
  std::vector<uint16_t> commands_;
  std::vector<std::string> accounts_;
};

// A loopback TCP listener the test drives by hand (the P2P server's TCP port).
struct Listener {
  Listener() {
    socket = plat::Socket::Tcp();
    socket.SetReuseAddress(true);
    socket.Bind("127.0.0.1", 0);
    socket.Listen(8);
  }
  plat::Socket Accept() {
    if (plat::WaitSocket(socket.Fd(), plat::kSocketReadable, 10000) <= 0) return {};
    return socket.Accept();
  }
  plat::Socket socket;
};

// A UDP port with nothing behind it: UDT cannot connect there.
inline uint16_t SilentUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline P2PSettings LoopbackSettings(uint16_t brokerPort) {
  P2PSettings settings;
  settings.brokerHost = "127.0.0.1";
  settings.brokerPort = brokerPort;
  return settings;
}

// Generous: a station starved on a busy machine has taken more than 10 s to answer a login; a test
// that expects silence sets its own shorter guard (ExpectSilence).
inline constexpr int kUdtGuardMs = 60000;

// One UDT connection of a double; reads are bounded by kUdtGuardMs of real time.
class UdtPeer {
 public:
  explicit UdtPeer(UDTSOCKET s = UDT::INVALID_SOCK) : s_(s) {
    if (s_ == UDT::INVALID_SOCK) return;
    const int guard = kUdtGuardMs;
    UDT::setsockopt(s_, 0, UDT_RCVTIMEO, &guard, sizeof guard);
    UDT::setsockopt(s_, 0, UDT_SNDTIMEO, &guard, sizeof guard);
  }
  ~UdtPeer() {
    if (s_ != UDT::INVALID_SOCK) UDT::close(s_);
  }
  UdtPeer(UdtPeer &&o) noexcept : s_(o.s_) { o.s_ = UDT::INVALID_SOCK; }
  UdtPeer &operator=(UdtPeer &&o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  // A connection to port on loopback, from the loopback address `from` when given, dialled as a
  // viewer dials: UDT gives a handshake 3 s, which a loaded machine can take without the station
  // being at fault, so a handshake that timed out is dialled again, up to kUdtGuardMs in all. A
  // refusal or any other failure ends the dialling at once.
  static UdtPeer Dial(uint16_t port, const char *from = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUdtGuardMs);
    for (;;) {
      int error = 0;
      UdtPeer peer = DialOnce(port, from, &error);
      if (peer.Valid() || error != CUDTException::ENOSERVER || std::chrono::steady_clock::now() >= limit) return peer;
    }
  }
  // One handshake: an invalid peer when it fails (for a listener that is expected to be gone),
  // with UDT's error code in *error.
  static UdtPeer DialOnce(uint16_t port, const char *from = nullptr, int *error = nullptr) {
    UdtPeer peer(UDT::socket(AF_INET, SOCK_STREAM, 0));
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      if (UDT::bind(peer.s_, reinterpret_cast<sockaddr *>(&local), sizeof local) == UDT::ERROR) return UdtPeer();
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (UDT::connect(peer.s_, reinterpret_cast<sockaddr *>(&to), sizeof to) == UDT::ERROR) {
      if (error) *error = UDT::getlasterror_code();
      return UdtPeer();
    }
    return peer;
  }
  bool Valid() const { return s_ != UDT::INVALID_SOCK; }
  UDTSOCKET Get() const { return s_; }
  // A peer the station closes without a word: reads give up after guardMs, and closing this side
  // does not wait for unacknowledged data.
  void ExpectSilence(int guardMs) {
    UDT::setsockopt(s_, 0, UDT_RCVTIMEO, &guardMs, sizeof guardMs);
    const linger none{0, 0};
    UDT::setsockopt(s_, 0, UDT_LINGER, &none, sizeof none);
  }
  // The peer's port as this side sees it.
  uint16_t PeerPort() const {
    sockaddr_in a{};
    int len = sizeof a;
    return UDT::getpeername(s_, reinterpret_cast<sockaddr *>(&a), &len) == UDT::ERROR ? 0 : ntohs(a.sin_port);
  }
  bool Send(const uint8_t *data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
      const int n = UDT::send(s_, reinterpret_cast<const char *>(data + sent), static_cast<int>(size - sent), 0);
      if (n == UDT::ERROR || n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  bool Send(const wire::JpnmPacket &packet) {
    const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(packet);
    return Send(bytes.data(), bytes.size());
  }
  // Exactly size bytes; false when the connection ends or the guard runs out first.
  bool ReadExactly(uint8_t *out, size_t size) {
    size_t got = 0;
    while (got < size) {
      const int n = UDT::recv(s_, reinterpret_cast<char *>(out + got), static_cast<int>(size - got), 0);
      if (n == UDT::ERROR || n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  std::optional<wire::JpnmPacket> ReadPacket() {
    uint8_t bytes[wire::kJpnmPacketSize];
    wire::JpnmPacket packet;
    if (!ReadExactly(bytes, sizeof bytes) || !wire::DecodeJpnmPacket(bytes, sizeof bytes, &packet)) return std::nullopt;
    return packet;
  }
  // One frame sent as StreamChunk pieces (empty when the connection ends first).
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> frame;
    wire::StreamChunkHeader chunk;
    do {
      uint8_t head[wire::kStreamChunkHeaderSize];
      if (!ReadExactly(head, sizeof head) || !wire::DecodeStreamChunkHeader(head, sizeof head, &chunk) ||
          chunk.payloadLength > wire::kStationChunkPayload)
        return {};
      std::vector<uint8_t> piece(chunk.payloadLength);
      if (!ReadExactly(piece.data(), piece.size())) return {};
      frame.insert(frame.end(), piece.begin(), piece.end());
    } while (!chunk.last);
    return frame;
  }

 private:
  UDTSOCKET s_;
};

// A UDT listener on a loopback port; Accept hands the connections out one by one.
class UdtListener {
 public:
  UdtListener() : s_(UDT::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    UDT::bind(s_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    UDT::listen(s_, 16);
    const bool blocking = false;
    UDT::setsockopt(s_, 0, UDT_RCVSYN, &blocking, sizeof blocking);
    int len = sizeof a;
    UDT::getsockname(s_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    eid_ = UDT::epoll_create();
    int events = UDT_EPOLL_IN;
    UDT::epoll_add_usock(eid_, s_, &events);
  }
  ~UdtListener() {
    UDT::epoll_release(eid_);
    UDT::close(s_);
  }
  uint16_t Port() const { return port_; }
  // The next connection, or an invalid one when none comes within waitMs. A connection already
  // queued is taken before waiting: UDT's epoll reports a listener's new connection once, so one
  // that arrived while the previous was being served would otherwise wait in the queue unseen.
  UdtPeer Accept(int waitMs = kUdtGuardMs) {
    if (UdtPeer queued = TakeQueued(); queued.Valid()) return queued;
    std::set<UDTSOCKET> readable;
    if (UDT::epoll_wait(eid_, &readable, nullptr, waitMs) <= 0) return UdtPeer();
    return TakeQueued();
  }

 private:
  // The listener does not block: no connection queued gives an invalid peer.
  UdtPeer TakeQueued() {
    sockaddr_in from{};
    int len = sizeof from;
    const UDTSOCKET s = UDT::accept(s_, reinterpret_cast<sockaddr *>(&from), &len);
    if (s == UDT::INVALID_SOCK) return UdtPeer();
    const bool blocking = true;
    UDT::setsockopt(s, 0, UDT_RCVSYN, &blocking, sizeof blocking);
    return UdtPeer(s);
  }

  UDTSOCKET s_;
  int eid_ = -1;
  uint16_t port_ = 0;
};

// The P2P server's UDT side: answers a poll (command 5) with the request record it is given, an
// address exchange (128) with the viewer's port and address, and the exchange's end (130) with
// status 1. One message per connection, in the order they come.
class P2PServerDouble {
 public:
  explicit P2PServerDouble(wire::P2PRequestRecord request) : request_(std::move(request)) {
    thread_.Start("p2p server double", [this] { Run(); });
  }
  ~P2PServerDouble() {
    stop_ = true;
    thread_.Join();
  }
  uint16_t Port() const { return listener_.Port(); }
  // The exchange's answer: status 1 with these, or status (0: refused).
  void SetExchangeReply(uint16_t status, uint32_t viewerPort, const std::string &viewerAddress) {
    std::lock_guard<std::mutex> lock(mutex_);
    exchangeStatus_ = status;
    viewerPort_ = viewerPort;
    viewerAddress_ = viewerAddress;
  }
  std::vector<uint16_t> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  // From the first call on, a poll gets the request once after each Arm(true) and status 0
  // otherwise (one direct request at a time, as the outside checks need). Clears the exchange's
  // port.
  void Arm(bool handOut) {
    std::lock_guard<std::mutex> lock(mutex_);
    armedMode_ = true;
    armed_ = handOut;
    exchangePeerPort_ = 0;
  }
  int Polls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return polls_;
  }
  // The last address exchange as it arrived, and the port it came from.
  std::vector<uint8_t> Exchange() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchange_;
  }
  uint16_t ExchangePeerPort() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchangePeerPort_;
  }

 private:
  void Run() {
    while (!stop_) {
      UdtPeer peer = listener_.Accept(100);
      if (!peer.Valid()) continue;
      uint8_t head[10];
      if (!peer.ReadExactly(head, sizeof head)) continue;
      const uint16_t command = plat::GetLe16(head + 6);
      const size_t size = command == wire::kP2PPoll ? wire::kP2PPollUdtSize : wire::kP2PRecordSize;
      std::vector<uint8_t> message(size);
      std::memcpy(message.data(), head, sizeof head);
      if (!peer.ReadExactly(message.data() + sizeof head, size - sizeof head)) continue;
      wire::P2PRequestRecord reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
        if (command == wire::kP2PPoll) {
          ++polls_;
          if (!armedMode_ || armed_) reply = request_;
          armed_ = false;
        } else if (command == wire::kP2PExchange) {
          exchange_ = message;
          exchangePeerPort_ = peer.PeerPort();
          reply.status = exchangeStatus_;
          reply.value50 = 150;
          reply.value54 = 154;
          reply.channel = viewerPort_;
          reply.viewerAddress = viewerAddress_;
        } else {
          reply.status = 1;
        }
      }
      const wire::DnsdBytes bytes = wire::EncodeP2PRequestRecord(reply);
      peer.Send(bytes.data(), bytes.size());  // closing lingers until the reply is delivered
    }
  }

  wire::P2PRequestRecord request_;
  UdtListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  uint16_t exchangeStatus_ = 1;
  uint32_t viewerPort_ = 0;
  std::string viewerAddress_ = "127.0.0.1";
  std::vector<uint16_t> commands_;
  std::vector<uint8_t> exchange_;
  uint16_t exchangePeerPort_ = 0;
  bool armedMode_ = false;
  bool armed_ = false;
  int polls_ = 0;
  plat::Thread thread_;
};

}  // namespace station::net::test
