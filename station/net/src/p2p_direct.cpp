#include "p2p_direct.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "chunk_sender.h"
#include "connection_cap.h"
#include "platform/clock.h"
#include "station/core/station_helpers.h"
#include "station/net/p2p_service.h"
#include "wire/p2p_message.h"

namespace station::net {
namespace {

constexpr uint32_t kP2pDataWaitMs = 6000;
constexpr int kCloseLingerS = 1;
// How long, in real time, a connection's end waits for the viewer to acknowledge the last reply.
constexpr auto kReplyDeliveryLimit = std::chrono::seconds(10);

uint64_t NowMs() { return plat::CurrentClock().NowMs(); }

bool WouldBlock() {
  const int code = UDT::getlasterror_code();
  return code == CUDTException::EASYNCSND || code == CUDTException::EASYNCRCV;
}

}  // namespace

P2PDirectClient::P2PDirectClient(P2PService &service, uint32_t number, Road road, UdtSocket socket, std::string peer,
                                 uint16_t peerPort)
    : service_(service),
      number_(number),
      road_(road),
      socket_(std::move(socket)),
      peer_(std::move(peer)),
      peerPort_(peerPort) {}

bool P2PDirectClient::Start() {
  if (road_ == Road::kAccepted)
    LogDebug("[CP2PSockServ] New connection ( %s:%d:%u ) come in\n", peer_.c_str(), peerPort_, Number());
  if (!socket_.SetBlocking(false) || !thread_.Start("p2p client", [this] { Run(); })) {
    socket_.Close();
    number_.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

void P2PDirectClient::RequestStop() {
  stopRequest_ = true;
  refuseFrames_ = true;
  dataEvent_.Set();
}

void P2PDirectClient::Enqueue(const uint8_t *frame, size_t length, int frameType) {
  if (refuseFrames_.load(std::memory_order_acquire)) return;
  if (ring_.Enqueue(frame, length, frameType)) dataEvent_.Set();
}

void P2PDirectClient::Run() {
  readPoll_.emplace(socket_.Get(), false);
  sendPoll_.emplace(socket_.Get(), true);
  const int request = readPoll_->Valid() && sendPoll_->Valid() ? FirstRequest() : kNoRequest;
  if (request != kNoRequest) {
    if (Reply(request) && !stopRequest_)
      StreamLoop();
    else
      AwaitDelivery();  // the reply that ends the connection reaches the viewer first
  }
  End();
}

int P2PDirectClient::FirstRequest() {
  // The accepted road waits as long as a UDT receive would; the connect-out road gives the viewer
  // two minutes and greets it meanwhile.
  const uint64_t start = NowMs();
  const uint64_t limit = road_ == Road::kAccepted ? static_cast<uint64_t>(kUdtTimeoutMs) : kDirectWindowMs;
  bool greeted = false;
  uint64_t lastGreeting = 0;
  while (!stopRequest_) {
    if (NowMs() > start + limit) {
      if (road_ == Road::kConnectOut) LogDebug("m_AntiThread_runing Time Out\n");
      return kNoRequest;
    }
    if (road_ == Road::kConnectOut && (!greeted || NowMs() >= lastGreeting + kP2PGreetingPeriodMs)) {
      wire::JpnmPacket greeting;
      greeting.code = kP2PGreetingCommand;
      greeting.requestFlag = 1;
      greeting.channel = static_cast<uint32_t>(selection_.Channel());
      const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(greeting);
      if (!SendBytes(bytes.data(), bytes.size(), false)) {
        LogDebug("m_AntiThread_runing Time Out[2]\n");
        return kNoRequest;
      }
      greeted = true;
      lastGreeting = NowMs();
    }
    if (!(readPoll_->Wait(kUdtSliceMs) & kUdtReadable)) {
      if (!Broken()) continue;
      if (road_ == Road::kConnectOut) LogDebug("m_AntiThread_runing Time Out[2]\n");
      return kNoRequest;
    }
    uint8_t bytes[1024];
    const int n = UDT::recv(socket_.Get(), reinterpret_cast<char *>(bytes), sizeof bytes, 0);
    if (n == UDT::ERROR && WouldBlock()) continue;
    if (n <= 0) {
      if (road_ == Road::kConnectOut) LogDebug("m_AntiThread_runing Time Out[2]\n");
      return kNoRequest;
    }
    progress_.Touch();
    if (requestBuffer_.Append(bytes, static_cast<size_t>(n), &request_)) return wire::ClassifyP2PPacket(request_);
  }
  return kNoRequest;
}

bool P2PDirectClient::Reply(int request) {
  LiveStationServices &station = service_.station_;
  wire::JpnmPacket reply{wire::kJpnmStatusFail, 0, wire::kJpnmStreamFrames, 0, {}, {}};

  if (request == wire::kP2PRequestOpen) {
    const uint32_t channel = request_.channel;
    const char *reason = "";
    const int handle = AuthorizeOpenRequest(station, channel, peer_, request_.name, request_.text, &reason);
    if (handle < 0) {
      LogDebug("P2P client %u: %s for channel %u, request refused\n", Number(), reason, channel);
    } else if (!ring_.Allocate()) {
      LogDebug("P2P client %u: no memory for the send ring\n", Number());
    } else {
      const int kind = wire::StreamKindFromSelector(request_.value);
      reply.code = wire::kJpnmStatusOk;
      reply.channel = channel;
      progress_.MarkProven();
      // Matched by the fan-out before the reply goes out, so no frame after the reply is lost.
      selection_.Open(station, handle, static_cast<int>(channel), kind);
      refuseFrames_ = stopRequest_.load();
      const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(reply);
      return SendBytes(bytes.data(), bytes.size(), false);
    }
  } else if (request == wire::kP2PRequestLogin) {
    if (station.CheckUserPassword(peer_, request_.name, request_.text)) {
      progress_.MarkProven();
      const StationIdentity id = station.Identity();
      reply.code = wire::kJpnmStatusOk;
      reply.channel = static_cast<uint32_t>(station.OpenedChannelCount());
      reply.name = id.name.empty() ? id.address : id.name;
    } else {
      LogDebug("P2P client %u: login refused\n", Number());
    }
  }
  // A login, a refusal and every other request end the connection after the reply.
  const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(reply);
  SendBytes(bytes.data(), bytes.size(), false);
  return false;
}

void P2PDirectClient::StreamLoop() {
  uint64_t lastActivity = NowMs();
  while (!stopRequest_) {
    if (!dataEvent_.Wait(kP2pDataWaitMs)) {
      if (stopRequest_ || Broken() || NowMs() > lastActivity + kIdleLimitMs) break;
      continue;
    }
    lastActivity = NowMs();
    int result = 2;  // nothing sent yet
    while (!stopRequest_ && (result = SendP2PQueue()) == 1) {
    }
    if (stopRequest_ || result == -1) break;
  }
}

int P2PDirectClient::SendP2PQueue() {
  SendRing::Pending frame;
  if (!ring_.Peek(&frame)) return 2;
  if (selection_.SkipFrame(frame.frameType)) {
    ring_.Release(frame);
    return 1;
  }
  if (!SendRingFrame(ring_, frame, chunk_,
                     [this](const uint8_t *piece, size_t size) { return SendBytes(piece, size, true); }))
    return -1;
  selection_.FrameSent();
  return 1;
}

bool P2PDirectClient::SendBytes(const uint8_t *data, size_t size, bool streaming) {
  size_t sent = 0;
  uint64_t lastProgress = NowMs();
  while (sent < size) {
    if (stopRequest_ || NowMs() > lastProgress + static_cast<uint64_t>(kUdtTimeoutMs)) return false;
    const int ready = sendPoll_->Wait(kUdtSliceMs);
    if ((ready & kUdtReadable) && streaming && !TakeSwitchRequest()) return false;
    if (!(ready & kUdtWritable)) continue;
    const int n = UDT::send(socket_.Get(), reinterpret_cast<const char *>(data + sent), static_cast<int>(size - sent), 0);
    if (n == UDT::ERROR) {
      if (WouldBlock()) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
    lastProgress = NowMs();
    progress_.Touch();
  }
  return true;
}

// Reads what the viewer sent while it streams: a whole switch request (exactly 144 bytes) moves
// the connection to another stream kind, anything else is discarded. False when the connection
// is broken.
bool P2PDirectClient::TakeSwitchRequest() {
  uint8_t bytes[1024];
  const int n = UDT::recv(socket_.Get(), reinterpret_cast<char *>(bytes), sizeof bytes, 0);
  if (n == UDT::ERROR) return WouldBlock();
  if (n <= 0) return false;
  selection_.TakeRequest(service_.station_, bytes, static_cast<size_t>(n));
  return true;
}

bool P2PDirectClient::Broken() const {
  UDTSTATUS state = NONEXIST;
  int len = sizeof state;
  if (UDT::getsockopt(socket_.Get(), 0, UDT_STATE, &state, &len) == UDT::ERROR) return true;
  return state != CONNECTED;
}

// UDT keeps what was sent until the viewer acknowledges it. A close that lingers only a second
// dropped a refusal on a busy machine (and would on a slow link), so a reply that ends the
// connection is first waited for, in real time as UDT delivers, while bytes are unacknowledged,
// the connection stands and no stop is asked (a viewer that vanished breaks the connection within
// seconds); the close's own linger then stays short, so a stop is never held up.
void P2PDirectClient::AwaitDelivery() {
  const auto limit = std::chrono::steady_clock::now() + kReplyDeliveryLimit;
  while (!stopRequest_ && !Broken() && std::chrono::steady_clock::now() < limit) {
    int unacknowledged = 0;
    int size = sizeof unacknowledged;
    if (UDT::getsockopt(socket_.Get(), 0, UDT_SNDDATA, &unacknowledged, &size) == UDT::ERROR || unacknowledged <= 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void P2PDirectClient::End() {
  selection_.StopMatching();
  refuseFrames_ = true;
  // A blocking close waits (at most kCloseLingerS) until the last reply is delivered and then
  // tells the viewer at once; a non-blocking one leaves that to UDT's collector, a second or two
  // later.
  readPoll_.reset();
  sendPoll_.reset();
  socket_.SetBlocking(true);
  socket_.SetLinger(kCloseLingerS);
  socket_.Close();
  selection_.ReleaseConsumer(service_.station_);
  ring_.Free();
  if (road_ == Road::kAccepted)
    LogDebug("ThreadProc_SockServ Client.%d thread  end\n", static_cast<int>(Number()));
  else
    LogDebug("ThreadProc_AntiSockServ : %d thread  end\n", static_cast<int>(Number()));
  number_.store(0, std::memory_order_release);  // the last access: the client may be purged now
}

bool P2PListener::Start() {
  socket_ = UdtSocket(kUdtTimeoutMs);
  if (!socket_.Valid() || !socket_.Bind(port_) || UDT::listen(socket_.Get(), kListenBacklog) == UDT::ERROR ||
      !socket_.SetBlocking(false)) {
    LogDebug("P2P listener on port %u failed\n", port_);
    socket_.Close();
    return false;
  }
  running_ = true;
  if (!thread_.Start("p2p listen", [this] { Run(); })) {
    running_ = false;
    socket_.Close();
    return false;
  }
  return true;
}

void P2PListener::Run() {
  const uint64_t start = NowMs();
  UdtPoll poll(socket_.Get(), false);
  while (running_ && poll.Valid() && NowMs() <= start + kDirectWindowMs) {
    // A connection UDT completed before the poll above was made is never reported by it (and
    // on a busy machine this thread may start after a viewer's handshake): what is queued is
    // taken first, the listener does not block, and only an empty queue waits for the poll.
    sockaddr_in from{};
    int len = sizeof from;
    const UDTSOCKET accepted = UDT::accept(socket_.Get(), reinterpret_cast<sockaddr *>(&from), &len);
    if (accepted == UDT::INVALID_SOCK) {
      poll.Wait(kUdtSliceMs);
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    service_.CreateDirectClient(static_cast<int>(P2PDirectClient::Road::kAccepted), UdtSocket::Adopt(accepted, kUdtTimeoutMs), text,
                                ntohs(from.sin_port));
  }
  socket_.Close();
  done_.store(true, std::memory_order_release);
}

}  // namespace station::net
