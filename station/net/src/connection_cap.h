// How many connections a TCP server of the station serves at once: a cap on all of them and a
// smaller one per peer address, so that one peer holding connections open without a request
// cannot keep every other viewer out; and when the whole cap is taken, a connection from an
// address holding fewer takes the place of the least active one of the address holding the most,
// so that no set of addresses can keep a new one out. Every connection also ends when no byte
// moves on it for kProgressLimitMs while it waits for its peer.
//
// The live and playback servers and the web page server admit their connections through
// AdmitConnection; BiggestHolder also shares out the login throttle's waiting places.
//
// Threads: AdmitConnection is called by a server's accept thread with its client list locked (by
// the web thread, which alone touches its list); ConnectionProgress is touched by the connection's
// own thread and read by the accept thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/clock.h"
#include "station/core/station_helpers.h"

namespace station::net {

// A connection waits this long for its first request: a request is one small packet, sent as
// soon as the connection stands.
inline constexpr uint32_t kFirstRequestWaitMs = 5000;

// Connections a listening socket lets wait to be accepted, and how long an accept loop waits
// before it looks at its stop request again.
inline constexpr int kListenBacklog = 3000;
inline constexpr uint32_t kAcceptWaitMs = 1010;

// A stream connection that got no frame to send for this long is closed.
inline constexpr uint64_t kIdleLimitMs = 5 * 60 * 1000;

// A connection that waits for its peer (to take what is sent, or to send what the station waits
// for) and sees no byte move for this long is closed: a viewer that stops reading would
// otherwise hold its place for ever. A minute lets a player pause without losing its play.
inline constexpr uint64_t kProgressLimitMs = 60 * 1000;

// TCP keep-alive of a streaming connection: first probe after this long idle, then this often.
inline constexpr uint32_t kKeepAliveTimeMs = 5500;
inline constexpr uint32_t kKeepAliveIntervalMs = 3000;

// Connections one peer address may hold at once on the live or the playback port: a viewer
// watching every channel of a station needs one per channel and a few short ones beside.
inline constexpr int kMaxConnectionsPerAddress = 32;

// When bytes last moved on a connection, and whether the server took its place for another.
class ConnectionProgress {
 public:
  ConnectionProgress() { Touch(); }
  void Touch() { lastMs_.store(plat::CurrentClock().NowMs(), std::memory_order_relaxed); }
  uint64_t LastMs() const { return lastMs_.load(std::memory_order_relaxed); }
  // True once no byte moved for kProgressLimitMs.
  bool Stalled() const { return plat::CurrentClock().NowMs() - LastMs() >= kProgressLimitMs; }
  bool Evicted() const { return evicted_.load(std::memory_order_acquire); }
  void MarkEvicted() { evicted_.store(true, std::memory_order_release); }

 private:
  std::atomic<uint64_t> lastMs_{0};
  std::atomic<bool> evicted_{false};
};

// The address other than peer that holds the most of places (those counted: a predicate over
// the elements, which have Address()), and how many it holds; "" and 0 when none.
template <typename Places, typename Counted>
std::pair<std::string, int> BiggestHolder(const Places &places, const std::string &peer, Counted counted) {
  std::unordered_map<std::string, int> held;
  for (const auto &place : places)
    if (counted(place) && place->Address() != peer) ++held[place->Address()];
  std::pair<std::string, int> biggest{"", 0};
  for (const auto &[address, count] : held)
    if (count > biggest.second) biggest = {address, count};
  return biggest;
}

// True when a connection from peer may be served next to the active ones; logs the refusal
// otherwise (server: the log's name of the server). Clients are shared pointers to connections
// with Number() (0 once ended), Address(), Progress() and RequestStop(). A connection whose place
// is taken is marked, not counted from then on, and asked to stop; its thread ends at once.
template <typename Clients>
bool AdmitConnection(const char *server, const Clients &clients, int maxTotal, int maxPerAddress,
                     const std::string &peer, uint16_t peerPort) {
  auto active = [](const auto &c) { return c->Number() != 0 && !c->Progress().Evicted(); };
  int total = 0;
  int fromPeer = 0;
  for (const auto &client : clients) {
    if (!active(client)) continue;
    ++total;
    fromPeer += client->Address() == peer;
  }
  if (fromPeer >= maxPerAddress) {
    LogDebug("%s limit of %d connections per address reached: connection from %s:%u refused\n", server, maxPerAddress,
             peer.c_str(), static_cast<unsigned>(peerPort));
    return false;
  }
  if (total < maxTotal) return true;

  // The address holding the most, and its connection on which bytes moved least recently.
  const auto [biggest, most] = BiggestHolder(clients, peer, active);
  // Only when the newcomer then holds fewer than that address keeps: places even out, never
  // swap back and forth.
  if (fromPeer + 1 >= most) {
    LogDebug("%s client limit of %d reached: connection from %s:%u refused\n", server, maxTotal, peer.c_str(),
             static_cast<unsigned>(peerPort));
    return false;
  }
  const typename Clients::value_type *victim = nullptr;
  for (const auto &client : clients)
    if (active(client) && client->Address() == biggest &&
        (!victim || client->Progress().LastMs() < (*victim)->Progress().LastMs()))
      victim = &client;
  (*victim)->Progress().MarkEvicted();
  (*victim)->RequestStop();
  LogDebug("%s client limit of %d reached: a connection of %s (%d held) makes room for %s:%u\n", server, maxTotal,
           biggest.c_str(), most, peer.c_str(), static_cast<unsigned>(peerPort));
  return true;
}

}  // namespace station::net
