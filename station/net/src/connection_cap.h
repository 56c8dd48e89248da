// How many connections a TCP server of the station serves at once: a cap on all of them and a
// smaller one per peer address, so that one peer holding connections open without a request
// cannot keep every other viewer out; and when the whole cap is taken, a newcomer may take the
// place of a connection that serves nobody (it proved nothing, or moved no byte for a while), so
// that no set of addresses holding such connections can keep a new one out, while a logged-in
// viewer's working streams are never given away. Every connection also ends when no byte moves
// on it for kProgressLimitMs while it waits for its peer.
//
// Who gives a place to whom, when every place is taken (AdmitConnection):
//   - an address's share is the number of its connections that serve nobody; the newcomer takes
//     a place of an address whose share is the largest, either to even the shares out (its own
//     address then still holds fewer than that one) or because its address holds none: when
//     every address holds one, a fresh address still gets in;
//   - of that address's connections the one that proved nothing before one merely idle, and the
//     one on which bytes moved least recently first: a connection silent since it was accepted
//     goes before one whose request has just arrived and waits for its answer;
//   - a connection admitted by taking a place keeps it for kPlaceGraceMs, time enough to send its
//     request. Two addresses holding no other place can therefore not evict each other at once,
//     over and over, with neither ever sending a request: each place taken stays with its taker
//     for the grace, so places change hands at most once per grace, and a peer that sends its
//     request at once is answered. Places taken to even the shares out never swing back: the
//     newcomer's address still holds fewer afterwards.
//
// The live and playback servers, the P2P direct road and the web page server admit their
// connections through AdmitConnection; BiggestHolder also shares out the login throttle's waiting
// places.
//
// Threads: AdmitConnection is called by a server's accept thread with its client list locked (by
// the web thread, which alone touches its list); ConnectionProgress is touched by the connection's
// own thread and read by the accept thread, which reads each connection's state once per call.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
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

// A connection admitted by taking another's place cannot lose it for this long: a request is one
// small packet sent as soon as the connection stands, so a peer that means to be served has sent
// it well within the grace, even from far away.
inline constexpr uint64_t kPlaceGraceMs = 1000;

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
  // Set by the server when the connection was admitted by taking a place: it keeps that place
  // until kPlaceGraceMs from now.
  void StartPlaceGrace() {
    graceUntilMs_.store(plat::CurrentClock().NowMs() + kPlaceGraceMs, std::memory_order_relaxed);
  }
  uint64_t GraceUntilMs() const { return graceUntilMs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> lastMs_{0};
  std::atomic<uint64_t> graceUntilMs_{0};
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
  bool servesNobody = false;  // unproven, or proven and idle for kIdlePlaceMs
  bool takeable = false;      // serves nobody and is past the grace of a place it took
  uint64_t lastMs = 0;
  const std::string &Address() const { return *address; }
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
    view.servesNobody = view.unproven || (now > view.lastMs && now - view.lastMs >= kIdlePlaceMs);
    view.takeable = view.servesNobody && now >= progress.GraceUntilMs();
    places.push_back(view);
  }
  return places;
}

// What AdmitConnection decided: the connection is served (true) or refused; when it was admitted
// by taking another's place, Settle starts its grace.
struct Admission {
  bool admitted = false;
  bool tookPlace = false;
  explicit operator bool() const { return admitted; }
  // Called with the admitted connection's progress once it exists.
  void Settle(ConnectionProgress &progress) const {
    if (tookPlace) progress.StartPlaceGrace();
  }
};

// Whether a connection from peer may be served next to the active ones; logs the refusal
// otherwise (server: the log's name of the server). Clients is a vector of (smart) pointers to
// connections with Number() (0 once ended), Address() (fixed at creation), Progress() and
// RequestStop(); it must not change during the call (the server's list lock held). The caller
// passes the admitted connection's progress to Settle.
//
// When every place is taken, the newcomer takes a place as the header comment says, only from a
// connection that serves nobody and is past its grace; a working stream is never taken, and when
// none is left to take the newcomer is refused. A connection whose place is taken is marked, not
// counted from then on, and asked to stop.
template <typename Clients>
Admission AdmitConnection(const char *server, const Clients &clients, int maxTotal, int maxPerAddress,
                          const std::string &peer, uint16_t peerPort) {
  const std::vector<PlaceView> places = ViewPlaces(clients);
  int fromPeer = 0;
  int shareOfPeer = 0;
  for (const PlaceView &place : places) {
    if (place.Address() != peer) continue;
    ++fromPeer;
    shareOfPeer += place.servesNobody;
  }
  if (fromPeer >= maxPerAddress) {
    LogDebug("%s limit of %d connections per address reached: connection from %s:%u refused\n", server, maxPerAddress,
             peer.c_str(), static_cast<unsigned>(peerPort));
    return {};
  }
  if (static_cast<int>(places.size()) < maxTotal) return {true, false};

  // Each other address's share, and whether it has a place to give now.
  std::unordered_map<std::string_view, std::pair<int, bool>> shares;
  for (const PlaceView &place : places) {
    if (!place.servesNobody || place.Address() == peer) continue;
    auto &[share, canGive] = shares[place.Address()];
    ++share;
    canGive = canGive || place.takeable;
  }
  int most = 0;
  for (const auto &[address, share] : shares)
    if (share.second) most = std::max(most, share.first);
  if (most == 0 || (shareOfPeer > 0 && shareOfPeer + 1 >= most)) {
    const char *why = most == 0 && shares.empty() ? " (every place serves a working stream)"
                      : most == 0                 ? " (every place that serves nobody is in its grace)"
                                                  : "";
    LogDebug("%s client limit of %d reached: connection from %s:%u refused%s\n", server, maxTotal, peer.c_str(),
             static_cast<unsigned>(peerPort), why);
    return {};
  }
  const PlaceView *victim = nullptr;
  for (const PlaceView &place : places) {
    if (!place.takeable || place.Address() == peer) continue;
    const auto &share = shares.at(place.Address());
    if (share.first != most) continue;
    if (!victim || place.unproven > victim->unproven ||
        (place.unproven == victim->unproven && place.lastMs < victim->lastMs))
      victim = &place;
  }
  // An address whose share is the most and can give one has a takeable place: a victim is found.
  const auto &client = clients[victim->index];
  client->Progress().MarkEvicted();
  client->RequestStop();
  LogDebug("%s client limit of %d reached: a connection of %s (%d held) makes room for %s:%u (%s)\n", server,
           maxTotal, victim->Address().c_str(), most, peer.c_str(), static_cast<unsigned>(peerPort),
           victim->unproven ? "it proved nothing" : "it was idle");
  return {true, true};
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
