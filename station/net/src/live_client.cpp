#include "live_client.h"

#include <cerrno>
#include <cstring>

#include "chunk_sender.h"
#include "connection_cap.h"
#include "platform/clock.h"
#include "station/core/station_helpers.h"
#include "station/net/live_server.h"
#include "wire/dnsd_message.h"

namespace station::net {
namespace {

constexpr uint32_t kLiveDataWaitMs = 3000;

}  // namespace

bool LiveClient::EstablishConnect(plat::Socket socket, const std::string &peer, uint16_t peerPort) {
  socket_ = std::move(socket);
  peer_ = peer;
  peerPort_ = peerPort;
  LogDebug("[MAIN SOCKET] New connection ( %s:%d:%u ) come in\n", peer_.c_str(), peerPort_, Number());
  if (!thread_.Start("live client", [this] { Run(); })) {
    socket_.Close();
    number_.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

void LiveClient::RequestStop() {
  stopRequest_ = true;
  refuseFrames_ = true;
  stopEvent_.Set();
  dataEvent_.Set();
}

void LiveClient::Enqueue(const uint8_t *frame, size_t length, int frameType) {
  if (refuseFrames_.load(std::memory_order_acquire)) return;
  if (ring_.Enqueue(frame, length, frameType)) dataEvent_.Set();
}

void LiveClient::Run() {
  // The first request must come at once (connection_cap.h).
  int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketReadable, kFirstRequestWaitMs, &stopEvent_);
  if (ready <= 0 || stopRequest_) return End(false);
  socket_.SetKeepAlive(kKeepAliveTimeMs, kKeepAliveIntervalMs);  // a failure is of no consequence

  uint8_t bytes[1024];
  const long n = socket_.Receive(bytes, sizeof bytes);
  if (n <= 0) return End(false);
  progress_.Touch();
  if (!Reply(ParseClientRequest(bytes, static_cast<size_t>(n)))) return End(false);
  if (stopRequest_) return End(false);
  End(StreamLoop());
}

int LiveClient::ParseClientRequest(const uint8_t *bytes, size_t count) {
  if (!requestBuffer_.Append(bytes, count, &request_)) return kRequestIncomplete;
  switch (request_.code) {
    case wire::kJpnmOpenLive:
      return kRequestOpen;
    case wire::kJpnmLogin:
      return server_.station_.CheckUserPassword(peer_, request_.name, request_.text) ? kRequestLoginOk : kRequestLoginRefused;
    case wire::kJpnmGetInfo:
      return kRequestInfo;
    default:
      return kRequestOther;
  }
}

bool LiveClient::Reply(int request) {
  LiveStationServices &station = server_.station_;
  wire::JpnmPacket reply{wire::kJpnmStatusFail, 0, wire::kJpnmStreamFrames, 0, {}, {}};

  if (request == kRequestOpen) {
    const uint32_t channel = request_.channel;
    const int kind = wire::StreamKindFromSelector(request_.value);
    const char *reason = "";
    const int handle = AuthorizeOpenRequest(station, channel, peer_, request_.name, request_.text, &reason);
    if (handle < 0) {
      LogDebug("Client.%u: %s for channel %u, request refused\n", Number(), reason, channel);
    } else if (!ring_.Allocate()) {
      LogDebug("Client.%u: no memory for the send ring\n", Number());
    } else {
      reply.code = wire::kJpnmStatusOk;
      reply.channel = channel;
      progress_.MarkProven();
      // The fan-out matches this connection from here on, so that no frame delivered after the
      // viewer has the reply is lost; what is queued meanwhile is sent after the reply.
      selection_.Open(station, handle, static_cast<int>(channel), kind);
      refuseFrames_ = false;
      if (stopRequest_) refuseFrames_ = true;  // a stop that came meanwhile keeps the ring closed
      const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(reply);
      return socket_.SendAll(bytes.data(), bytes.size());
    }
  } else if (request == kRequestLoginOk) {
    progress_.MarkProven();
    const StationIdentity id = station.Identity();
    reply.code = wire::kJpnmStatusOk;
    reply.channel = static_cast<uint32_t>(station.OpenedChannelCount());
    reply.name = id.name.empty() ? id.address : id.name;
    reply.text = id.address;
  } else if (request == kRequestInfo) {
    const StationIdentity id = station.Identity();
    wire::StationInfo info;
    info.state = 1;
    info.livePort = id.livePort;
    info.infoPort = id.infoPort;
    info.playbackPort = id.playbackPort;
    info.channelCount = static_cast<uint8_t>(id.channelNames.size());
    info.stationName = id.name;
    info.address78 = id.address;
    info.address142 = id.address;
    info.channelNames = id.channelNames;
    info.channelMarks = static_cast<int>(id.channelNames.size());
    const auto bytes = wire::EncodeStationInfo(info);
    // Answered, and there is no stream to send: the connection ends. Held open, a few hundred
    // such requests (which need no login) took every place of the server for minutes.
    stopRequest_ = true;
    return socket_.SendAll(bytes.data(), bytes.size());
  }

  const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(reply);
  const bool sent = socket_.SendAll(bytes.data(), bytes.size());
  stopRequest_ = true;  // a login and a refusal end the connection after the reply
  return sent;
}

bool LiveClient::StreamLoop() {
  if (!socket_.SetNonBlocking(true)) return false;
  // A frame's last piece is usually short: it goes out at once rather than after the viewer's
  // acknowledgement of the piece before it.
  socket_.SetNoDelay(true);
  uint64_t lastActivity = plat::CurrentClock().NowMs();
  while (!stopRequest_) {
    // Frames to send, or what the viewer sends: a switch, or its close, which ends the connection
    // at once rather than at the idle limit.
    const int ready = plat::WaitSocket(socket_.Fd(), plat::kSocketReadable, kLiveDataWaitMs, &dataEvent_);
    if (stopRequest_) break;
    if (ready == plat::kSocketTimeout) {
      if (plat::CurrentClock().NowMs() > lastActivity + kIdleLimitMs) break;
      continue;
    }
    if (ready == plat::kSocketError) break;
    SendRing::Pending queued;
    if (ready > 0 && !ring_.Peek(&queued)) {
      if (!TakeSwitchRequest()) break;
      // No frame is queued or in progress: a switch applies from the next frame, which must be
      // a key frame of the new kind.
      selection_.FrameSent();
      progress_.Touch();
      continue;  // a frame signalled meanwhile is still pending: the wake is not lost
    }
    // A frame is queued (whatever woke the loop): it goes out first and what the viewer sent is
    // read between its pieces or at the next wake, so a switch completes the frame queued before
    // it, as it does the frame in progress.
    lastActivity = plat::CurrentClock().NowMs();
    int result;
    while ((result = SendClientQueue()) == 1) {
    }
    if (result == -1) {
      stopRequest_ = true;
      break;
    }
  }
  return true;
}

int LiveClient::SendClientQueue() {
  SendRing::Pending frame;
  if (!ring_.Peek(&frame)) return 2;
  if (selection_.SkipFrame(frame.frameType)) {
    ring_.Release(frame);
    return 1;
  }
  if (!SendFrameAsChunks(
          socket_, ring_, frame, chunk_, stopEvent_, stopRequest_, [this] { return TakeSwitchRequest(); },
          [](int error) { LogSocketError(error); }))
    return -1;
  selection_.FrameSent();
  progress_.Touch();
  return 1;
}

// Reads what the viewer sent while it streams: a whole switch request (exactly 144 bytes) moves
// the connection to another stream kind, anything else is discarded. False when the viewer closed
// the connection or the receive failed.
bool LiveClient::TakeSwitchRequest() {
  uint8_t bytes[1024];
  const long n = socket_.Receive(bytes, sizeof bytes);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  selection_.TakeRequest(server_.station_, bytes, static_cast<size_t>(n));
  return true;
}

void LiveClient::End(bool streamed) {
  selection_.StopMatching();
  refuseFrames_ = true;
  socket_.Close();
  selection_.ReleaseConsumer(server_.station_);
  LogDebug("Client.%u thread end. result : %s ThreadProc_SockClient end\n", Number(), streamed ? "SCUESS" : "FAILED");
  ring_.Free();
  server_.clientEnded_ = true;
  number_.store(0, std::memory_order_release);  // the last access: the client may be purged now
}

}  // namespace station::net
