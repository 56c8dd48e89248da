// How many connections a TCP server of the station serves at once: a cap on all of them and a
// smaller one per peer address, so that one peer holding connections open without a request
// cannot keep every other viewer out; and when the whole cap is taken, a newcomer from an address
// holding fewer takes the place of an unproven or idle connection of the address holding the
// most of those, so that no set of addresses holding connections that serve nobody can keep a new
// one out, while a logged-in viewer's working streams are never given away. Every connection also
// ends when no byte moves on it for kProgressLimitMs while it waits for its peer.
//
// The live and playback servers, the P2P direct road and the web page server admit their
// connections through AdmitConnection; BiggestHolder also shares out the login throttle's waiting
// places.
//
// Threads: AdmitConnection is called by a server's accept thread with its client list locked (by
// the web thread, which alone touches its list); ConnectionProgress is touched by the connection's
// own thread and read by the accept thread, which reads each connection's state once per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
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

// A connection that has proved itself (a login or an open accepted, a search, download or play
// answered) but moved no byte for this long may give its place to a newcomer when every place is
// taken: a working stream moves bytes several times a second (a live sub stream's frames come
// every 160 ms, a viewer reading a play takes bytes whenever it reads), while a play or stream
// its viewer does not read stops moving as soon as the socket buffers are full.
inline constexpr uint64_t kIdlePlaceMs = 1000;

// When bytes last moved on a connection, whether it has proved itself, and whether the server
// took its place for another.
class ConnectionProgress {
 public:
  ConnectionProgress() { Touch(); }
  void Touch() { lastMs_.store(plat::CurrentClock().NowMs(), std::memory_order_relaxed); }
  uint64_t LastMs() const { return lastMs_.load(std::memory_order_relaxed); }
  // True once no byte moved for kProgressLimitMs.
  bool Stalled() const { return plat::CurrentClock().NowMs() - LastMs() >= kProgressLimitMs; }
  bool Evicted() const { return evicted_.load(std::memory_order_acquire); }
  void MarkEvicted() { evicted_.store(true, std::memory_order_release); }
  // Set by the connection's thread once its peer proved itself; never cleared.
  bool Proven() const { return proven_.load(std::memory_order_acquire); }
  void MarkProven() { proven_.store(true, std::memory_order_release); }

 private:
  std::atomic<uint64_t> lastMs_{0};
  std::atomic<bool> evicted_{false};
  std::atomic<bool> proven_{false};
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

// One connection as an admission sees it. Its thread changes its state without the list lock
// (it ends, proves itself, moves bytes), so each state is read once into this view and the whole
// choice is made from the views: read again, a connection that ended meanwhile left the address
// holding the most with no connection to take.
struct PlaceView {
  size_t index = 0;  // in the server's list
  const std::string *address = nullptr;
  bool unproven = false;
  bool takeable = false;  // unproven, or proven and idle for kIdlePlaceMs
  uint64_t lastMs = 0;
  const std::string &Address() const { return *address; }
  // BiggestHolder reaches a place's address through ->, as it does through a client's pointer.
  const PlaceView *operator->() const { return this; }
};

// The views of a server's connections that are neither ended nor given away (clients as for
// AdmitConnection), each connection's state read once.
template <typename Clients>
std::vector<PlaceView> ViewPlaces(const Clients &clients) {
  const uint64_t now = plat::CurrentClock().NowMs();
  std::vector<PlaceView> places;
  places.reserve(clients.size());
  for (size_t i = 0; i < clients.size(); ++i) {
    const auto &client = clients[i];
    if (client->Number() == 0) continue;
    ConnectionProgress &progress = client->Progress();
    if (progress.Evicted()) continue;
    PlaceView view;
    view.index = i;
    view.address = &client->Address();
    view.unproven = !progress.Proven();
    view.lastMs = progress.LastMs();
    view.takeable = view.unproven || (now > view.lastMs && now - view.lastMs >= kIdlePlaceMs);
    places.push_back(view);
  }
  return places;
}

// True when a connection from peer may be served next to the active ones; logs the refusal
// otherwise (server: the log's name of the server). Clients is a vector of (smart) pointers to
// connections with Number() (0 once ended), Address() (fixed at creation), Progress() and
// RequestStop(); it must not change during the call (the server's list lock held).
//
// When every place is taken, the newcomer takes a place only from connections that have proved
// nothing (no request answered yet, or a refused one) or that moved no byte for kIdlePlaceMs:
// of those, one of the address holding the most of them, as long as the newcomer's address then
// holds fewer of them than that address keeps (places even out and never swap back and forth),
// an unproven one before an idle one and the one on which bytes moved least recently first. A
// working stream is never taken; when only such are left, the newcomer is refused. A connection
// whose place is taken is marked, not counted from then on, and asked to stop.
template <typename Clients>
bool AdmitConnection(const char *server, const Clients &clients, int maxTotal, int maxPerAddress,
                     const std::string &peer, uint16_t peerPort) {
  const std::vector<PlaceView> places = ViewPlaces(clients);
  int fromPeer = 0;
  int takeableFromPeer = 0;
  for (const PlaceView &place : places) {
    if (place.Address() != peer) continue;
    ++fromPeer;
    takeableFromPeer += place.takeable;
  }
  if (fromPeer >= maxPerAddress) {
    LogDebug("%s limit of %d connections per address reached: connection from %s:%u refused\n", server, maxPerAddress,
             peer.c_str(), static_cast<unsigned>(peerPort));
    return false;
  }
  if (static_cast<int>(places.size()) < maxTotal) return true;

  const auto [biggest, most] = BiggestHolder(places, peer, [](const PlaceView &place) { return place.takeable; });
  if (most == 0 || takeableFromPeer + 1 >= most) {
    LogDebug("%s client limit of %d reached: connection from %s:%u refused%s\n", server, maxTotal, peer.c_str(),
             static_cast<unsigned>(peerPort), most == 0 ? " (every place serves a working stream)" : "");
    return false;
  }
  const PlaceView *victim = nullptr;
  for (const PlaceView &place : places) {
    if (!place.takeable || place.Address() != biggest) continue;
    if (!victim || place.unproven > victim->unproven ||
        (place.unproven == victim->unproven && place.lastMs < victim->lastMs))
      victim = &place;
  }
  // The address holding the most holds at least one: a victim is always found.
  const auto &client = clients[victim->index];
  client->Progress().MarkEvicted();
  client->RequestStop();
  LogDebug("%s client limit of %d reached: a connection of %s (%d held) makes room for %s:%u (%s)\n", server,
           maxTotal, biggest.c_str(), most, peer.c_str(), static_cast<unsigned>(peerPort),
           victim->unproven ? "it proved nothing" : "it was idle");
  return true;
}

// Answers a connection the server does not serve with its refusal reply and closes it, without
// waiting: the reply goes into the empty send buffer of the new connection, and what the peer
// sent meanwhile is read first, so that the close does not reset the connection and drop the
// reply unread.
inline void RefuseConnection(plat::Socket &socket, const uint8_t *reply, size_t size) {
  if (socket.SetNonBlocking(true)) {
    socket.Send(reply, size);
    uint8_t bytes[1024];
    for (int i = 0; i < 4 && socket.Receive(bytes, sizeof bytes) > 0; ++i) {
    }
  }
  socket.Close();
}

}  // namespace station::net
