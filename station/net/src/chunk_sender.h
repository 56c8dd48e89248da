// Sending one frame of a viewer's send ring as stream chunks, shared by the live connections and
// the P2P relay. Runs on the connection's own thread.
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "connection_cap.h"
#include "platform/socket.h"
#include "platform/sync.h"
#include "station/net/send_ring.h"
#include "wire/stream_chunk.h"

namespace station::net {

// How long one wait for the socket lasts before the same piece is tried again.
inline constexpr uint32_t kPieceWaitMs = 1500;

// Builds the frame's pieces one after the other in chunk and hands each to sendPiece (data,
// size; false ends the send). The frame's ring slot is released as soon as its last piece is in
// chunk, so the producer may refill it while that piece goes out; on failure it is released too.
// True when the whole frame went out.
template <typename SendPiece>
bool SendRingFrame(SendRing &ring, const SendRing::Pending &frame, std::array<uint8_t, wire::kStationChunkSize> &chunk,
                   SendPiece sendPiece) {
  bool released = false;
  for (size_t offset = 0; offset < frame.length;) {
    bool last = false;
    const size_t pieceSize = wire::BuildStreamChunk(frame.data, frame.length, offset, chunk.data(), &last);
    if (last) {
      ring.Release(frame);
      released = true;
    }
    if (!sendPiece(chunk.data(), pieceSize)) {
      if (!released) ring.Release(frame);
      return false;
    }
    offset += pieceSize - wire::kStreamChunkHeaderSize;
  }
  return true;
}

// Sends frame in chunks through chunk, waking on stopEvent, and hands every readable moment to
// onReadable (false ends the send). The frame's ring slot is released as soon as its last piece
// is in chunk, so the producer may refill it while that piece goes out; on failure it is released
// too. onSendError gets errno of a failed send. A peer that takes no byte and sends none for
// kProgressLimitMs (process clock) ends the send. True when the whole frame went out.
template <typename OnReadable, typename OnSendError>
bool SendFrameAsChunks(plat::Socket &socket, SendRing &ring, const SendRing::Pending &frame,
                       std::array<uint8_t, wire::kStationChunkSize> &chunk, plat::Event &stopEvent,
                       const std::atomic<bool> &stopRequest, OnReadable onReadable, OnSendError onSendError) {
  return SendRingFrame(ring, frame, chunk, [&](const uint8_t *piece, size_t pieceSize) {
    size_t sent = 0;
    ConnectionProgress progress;
    while (sent < pieceSize) {
      const int ready =
          plat::WaitSocket(socket.Fd(), plat::kSocketReadable | plat::kSocketWritable, kPieceWaitMs, &stopEvent);
      if (stopRequest || ready < 0) return false;
      if (ready == plat::kSocketTimeout) {
        if (progress.Stalled()) return false;
        continue;  // the same piece is tried again
      }
      if (ready & plat::kSocketReadable) {
        if (!onReadable()) return false;
        progress.Touch();
      }
      if (ready & plat::kSocketWritable) {
        const long n = socket.Send(piece + sent, pieceSize - sent);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
          onSendError(errno);
          return false;
        }
        sent += static_cast<size_t>(n);
        progress.Touch();
      }
    }
    return true;
  });
}

}  // namespace station::net
