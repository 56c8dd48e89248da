// How many connections a TCP server of the station serves at once: a cap on all of them and a
// smaller one per peer address, so that one peer holding connections open without a request
// cannot keep every other viewer out. A connection over either cap is closed at once.
//
// Threads: called by a server's accept thread with its client list locked.
#pragma once

#include <cstdint>
#include <string>

#include "station/core/station_helpers.h"

namespace station::net {

// A connection waits this long for its first request: a request is one small packet, sent as
// soon as the connection stands.
inline constexpr uint32_t kFirstRequestWaitMs = 5000;

// Connections a listening socket lets wait to be accepted, and how long an accept loop waits
// before it looks at its stop request again.
inline constexpr int kListenBacklog = 3000;
inline constexpr uint32_t kAcceptWaitMs = 1010;

// A connection on which nothing moved for this long is closed.
inline constexpr uint64_t kIdleLimitMs = 5 * 60 * 1000;

// TCP keep-alive of a streaming connection: first probe after this long idle, then this often.
inline constexpr uint32_t kKeepAliveTimeMs = 5500;
inline constexpr uint32_t kKeepAliveIntervalMs = 3000;

// Connections one peer address may hold at once on the live or the playback port: a viewer
// watching every channel of a station needs one per channel and a few short ones beside.
inline constexpr int kMaxConnectionsPerAddress = 32;

// True when a connection from peer may be served next to the active ones, of which fromPeer come
// from the same address; logs the refusal otherwise (server: the log's name of the server).
template <typename Clients, typename IsActive, typename AddressOf>
bool AdmitConnection(const char *server, const Clients &clients, IsActive isActive, AddressOf addressOf, int maxTotal,
                     int maxPerAddress, const std::string &peer, uint16_t peerPort) {
  int active = 0;
  int fromPeer = 0;
  for (const auto &client : clients) {
    if (!isActive(client)) continue;
    ++active;
    fromPeer += addressOf(client) == peer;
  }
  if (active >= maxTotal) {
    LogDebug("%s client limit of %d reached: connection from %s:%u refused\n", server, maxTotal, peer.c_str(),
             static_cast<unsigned>(peerPort));
    return false;
  }
  if (fromPeer >= maxPerAddress) {
    LogDebug("%s limit of %d connections per address reached: connection from %s:%u refused\n", server, maxPerAddress,
             peer.c_str(), static_cast<unsigned>(peerPort));
    return false;
  }
  return true;
}

}  // namespace station::net
