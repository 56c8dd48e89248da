// A remote viewer written from the live protocol: connects over loopback, sends JpnmPackets and
// reads the station's replies and StreamChunk pieces back into frames. Every read is bounded by
// a real-time guard so that a fault fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/socket.h"
#include "vexohw.h"
#include "wire/dnsd_message.h"
#include "wire/jpnm_packet.h"
#include "wire/stream_chunk.h"

namespace station::net::test {

inline constexpr int kGuardMs = 20000;

// A frame as the capture library delivers it: header and payload bytes derived from seq.
inline std::vector<uint8_t> MakeFrame(uint32_t seq, int frameType, size_t totalLength) {
  std::vector<uint8_t> frame(totalLength < STREAM_FRAME_HEADER_SIZE ? STREAM_FRAME_HEADER_SIZE : totalLength);
  StreamFrameHeader h{};
  h.magic = STREAM_FRAME_MAGIC;
  h.length = static_cast<uint32_t>(frame.size());
  h.frameType = static_cast<uint8_t>(frameType);
  h.frameSeq = seq;
  h.kind = frameType == FRAME_TYPE_AUDIO ? STREAM_KIND_AUDIO : STREAM_KIND_VIDEO;
  WriteStreamFrameHeaderBytes(&h, frame.data());
  for (size_t i = STREAM_FRAME_HEADER_SIZE; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(seq * 7 + i);
  return frame;
}

inline StreamFrameHeader HeaderOf(const std::vector<uint8_t> &frame) {
  StreamFrameHeader h{};
  ReadStreamFrameHeaderBytes(frame.data(), frame.size(), &h);
  return h;
}

class Viewer {
 public:
  // receiveBuffer > 0: a small receive buffer, set before connecting (a viewer that falls behind).
  // from: the loopback address the viewer connects from (any of 127.0.0.0/8), as another peer would.
  explicit Viewer(uint16_t port, int receiveBuffer = 0, const char *from = nullptr) {
    if (receiveBuffer > 0) setsockopt(socket_.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    connected_ = (!from || socket_.Bind(from, 0)) && socket_.Connect("127.0.0.1", port);
  }
  bool Connected() const { return connected_; }

  bool Send(const wire::JpnmPacket &packet) {
    const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(packet);
    return SendRaw(bytes.data(), bytes.size());
  }
  bool SendRaw(const uint8_t *data, size_t size) { return socket_.SendAll(data, size); }

  // Exactly n bytes, or nothing when the station closed the connection or the guard ran out.
  std::optional<std::vector<uint8_t>> Read(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      if (!WaitReadable()) return std::nullopt;
      long r = socket_.Receive(out.data() + got, n - got);
      if (r <= 0) return std::nullopt;
      got += static_cast<size_t>(r);
    }
    return out;
  }

  std::optional<wire::JpnmPacket> ReadReply() {
    auto bytes = Read(wire::kJpnmPacketSize);
    wire::JpnmPacket p;
    if (!bytes || !wire::DecodeJpnmPacket(bytes->data(), bytes->size(), &p)) return std::nullopt;
    return p;
  }

  // One whole frame from its pieces; the piece headers are kept in pieces.
  std::optional<std::vector<uint8_t>> ReadFrame(std::vector<wire::StreamChunkHeader> *pieces = nullptr) {
    std::vector<uint8_t> frame;
    for (;;) {
      auto header = Read(wire::kStreamChunkHeaderSize);
      wire::StreamChunkHeader h;
      if (!header || !wire::DecodeStreamChunkHeader(header->data(), header->size(), &h)) return std::nullopt;
      if (h.payloadLength == 0 || h.payloadLength > wire::kViewerChunkPayload) return std::nullopt;
      if (pieces) pieces->push_back(h);
      auto payload = Read(h.payloadLength);
      if (!payload) return std::nullopt;
      frame.insert(frame.end(), payload->begin(), payload->end());
      if (h.last) return frame;
    }
  }

  // True when the station closes the connection (within the guard) without sending more.
  bool ClosedByStation() {
    uint8_t byte;
    return WaitReadable() && socket_.Receive(&byte, 1) == 0;
  }
  // True when the station answered with the refusal (status 3) and closed the connection, as it
  // does with a connection it has no place for.
  bool RefusedByStation() {
    const auto reply = ReadReply();
    return reply && reply->code == wire::kJpnmStatusFail && reply->channel == 0 && ClosedByStation();
  }
  // True when nothing at all is readable right now.
  bool Quiet() {
    pollfd p{socket_.Fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  void Close() { socket_.Close(); }
  plat::Socket &Socket() { return socket_; }

 private:
  bool WaitReadable() {
    pollfd p{socket_.Fd(), POLLIN, 0};
    return ::poll(&p, 1, kGuardMs) == 1;
  }

  plat::Socket socket_ = plat::Socket::Tcp();
  bool connected_ = false;
};

}  // namespace station::net::test
