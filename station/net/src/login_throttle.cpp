/*
 * Limits how many password checks run at once and backs off peers that keep failing. Check wraps a
 * callback: Admit either takes a running slot directly, queues the caller as a Waiter until
 * NextTurn picks it, or refuses. Finish then frees the slot and updates the peer's failure record.
 * running_, waiting_ and peers_ are guarded by mutex_, and turn_ wakes waiters. Each Waiter lives
 * on its caller's stack and waiting_ holds pointers to it, so it is removed before Admit returns,
 * either by its own thread or by TakeWaitingPlace marking it refused. Quiet peers, those with no
 * recent failures, go first in the queue and can claim places.
 */
#include "station/net/login_throttle.h"

#include <algorithm>

#include "connection_cap.h"
#include "platform/clock.h"
#include "station/core/station_helpers.h"

namespace station::net {

bool LoginThrottle::InBackOff(const std::string &peer, uint64_t now) const {
  const auto found = peers_.find(peer);
  // until stays 0 until the kFreeFailures-th failure, so a peer below that count is never in
  // back-off.
  return found != peers_.end() && now < found->second.until;
}

bool LoginThrottle::Quiet(const std::string &peer, uint64_t now) const {
  const auto found = peers_.find(peer);
  if (found == peers_.end()) return true;
  const PeerState &state = found->second;
  // A peer is quiet if it has never failed, if its last failure is at least kQuietAfterMs old, or
  // if it has passed before and is still under kFreeFailures.
  return state.failures == 0 || now - state.lastFailureMs >= kQuietAfterMs ||
         (state.passed && state.failures < kFreeFailures);
}

// Quiet peers' checks first, each kind in the order they came.
const LoginThrottle::Waiter *LoginThrottle::NextTurn() const {
  // Only the front of each kind can win: the first quiet waiter, else the oldest waiter.
  const auto quiet = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiter *w) { return w->quiet; });
  if (quiet != waiting_.end()) return *quiet;
  return waiting_.empty() ? nullptr : waiting_.front();
}

// Enforces three limits: kMaxWaitingPerAddress waiters per address, kMaxWaitingChecks in total,
// and kWaitingPlacesKeptForQuiet places that ordinary peers cannot fill. When no place is free, it
// may evict another waiter as described below.
bool LoginThrottle::TakeWaitingPlace(Waiter &newcomer, uint64_t now) {
  int mine = 0, ordinary = 0;
  for (const Waiter *w : waiting_) {
    mine += w->peer == newcomer.peer;
    ordinary += !w->quiet;
  }
  if (mine >= kMaxWaitingPerAddress) return false;
  // An ordinary newcomer sees the queue as full once ordinary waiters fill kMaxWaitingChecks minus
  // the kept places; a quiet newcomer can use every place.
  const int kept = newcomer.quiet ? 0 : kWaitingPlacesKeptForQuiet;
  if (static_cast<int>(waiting_.size()) >= kMaxWaitingChecks || ordinary >= kMaxWaitingChecks - kept) {
    // No place: a quiet newcomer takes one of another peer's ordinary checks, if any waits;
    // otherwise one of its own kind, from the address holding the most, if it then holds fewer.
    const bool takeOrdinary = newcomer.quiet && std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiter *w) {
                                return !w->quiet && w->peer != newcomer.peer;
                              });
    // kind is the kind of waiter to evict: ordinary when a quiet newcomer takes an ordinary place,
    // otherwise the newcomer's own kind.
    const bool kind = takeOrdinary ? false : newcomer.quiet;
    const auto [biggest, most] =
        BiggestHolder(waiting_, newcomer.peer, [kind](const Waiter *w) { return w->quiet == kind; });
    const int mineOfKind = static_cast<int>(std::count_if(
        waiting_.begin(), waiting_.end(), [&](const Waiter *w) { return w->peer == newcomer.peer && w->quiet == kind; }));
    // In the same-kind case, the newcomer gives up unless it would then hold fewer places than the
    // biggest holder. For example, if that holder has 3 and the newcomer has 2, then 2 + 1 >= 3
    // and the newcomer is refused, so places never swap between equal holders.
    if (most == 0 || (!takeOrdinary && mineOfKind + 1 >= most)) return false;
    // Searching from the back evicts the newest waiter of that address and kind, so older waiters
    // keep their places.
    const auto victim = std::find_if(waiting_.rbegin(), waiting_.rend(), [&, &biggest = biggest](const Waiter *w) {
      return w->peer == biggest && w->quiet == kind;
    });
    Waiter *taken = *victim;
    // std::next(victim).base() turns the reverse iterator into a forward one pointing at the same
    // element.
    waiting_.erase(std::next(victim).base());
    // The evicted thread wakes on notify_all, sees refused, and returns false without touching
    // waiting_. Its failure is counted here instead.
    taken->refused = true;
    CountFailure(taken->peer, now);
    LogDebug("Login from %s refused: its waiting place goes to %s\n", taken->peer.c_str(), newcomer.peer.c_str());
    turn_.notify_all();
  }
  waiting_.push_back(&newcomer);
  return true;
}

bool LoginThrottle::Admit(const std::string &peer) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t now = plat::CurrentClock().NowMs();
  // A refusal during back-off does not count another failure, so retries made while blocked do not
  // lengthen the back-off. peers_[peer] only reads the entry InBackOff found.
  if (InBackOff(peer, now)) {
    LogDebug("Login from %s refused: %d failed logins, waiting for the back-off\n", peer.c_str(),
             peers_[peer].failures);
    return false;
  }
  // The fast path is taken only when no one waits, so a newcomer cannot jump ahead of the queue.
  if (running_ < kMaxConcurrentChecks && waiting_.empty()) {
    ++running_;
    return true;
  }
  Waiter me{peer, Quiet(peer, now)};
  if (!TakeWaitingPlace(me, now)) {
    CountFailure(peer, now);
    LogDebug("Login from %s refused: no waiting place for it (%zu checks wait)\n", peer.c_str(), waiting_.size());
    return false;
  }
  // A waiter proceeds only when a slot is free and NextTurn names it, or when it has been evicted.
  turn_.wait(lock, [&] { return me.refused || (running_ < kMaxConcurrentChecks && NextTurn() == &me); });
  if (me.refused) return false;  // whoever took the place removed it and counted the failure
  std::erase(waiting_, &me);
  turn_.notify_all();  // a second free turn goes to the next one
  // A back-off may have begun while this caller waited, for example after another check from the
  // same peer failed. The turn is then given up without counting a failure.
  if (InBackOff(peer, plat::CurrentClock().NowMs())) {
    LogDebug("Login from %s refused at its turn: waiting for the back-off\n", peer.c_str());
    return false;
  }
  ++running_;
  return true;
}

// Returns the peer's record, creating it if needed, while keeping peers_ to at most
// kMaxTrackedPeers entries when a new peer arrives.
LoginThrottle::PeerState &LoginThrottle::Track(const std::string &peer, uint64_t now) {
  if (peers_.size() >= kMaxTrackedPeers && peers_.find(peer) == peers_.end()) {
    // Forget peers whose back-off is over (their count starts again), those that never gave a
    // good password first, then any, to stay bounded.
    std::erase_if(peers_, [now](const auto &entry) { return entry.second.until <= now && !entry.second.passed; });
    if (peers_.size() >= kMaxTrackedPeers)
      std::erase_if(peers_, [now](const auto &entry) { return entry.second.until <= now; });
    // As a last resort, the entry at peers_.begin() is dropped, whatever its state.
    if (peers_.size() >= kMaxTrackedPeers) peers_.erase(peers_.begin());
  }
  return peers_[peer];
}

// Back-off starts at the kFreeFailures-th failure with kFirstBackOffMs and doubles with each
// further failure, up to kMaxBackOffMs. For example, two failures past that point give 4 ×
// kFirstBackOffMs. The shift is limited to 16 so it cannot overflow.
void LoginThrottle::CountFailure(const std::string &peer, uint64_t now) {
  PeerState &state = Track(peer, now);
  ++state.failures;
  state.lastFailureMs = now;
  if (state.failures >= kFreeFailures) {
    const int doublings = std::min(state.failures - kFreeFailures, 16);
    state.until = now + std::min(kFirstBackOffMs << doublings, kMaxBackOffMs);
  }
}

// Must follow each Admit that returned true, since it releases that running slot. A pass clears
// the failures and any back-off and marks the peer as having passed.
void LoginThrottle::Finish(const std::string &peer, bool passed) {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  turn_.notify_all();
  const uint64_t now = plat::CurrentClock().NowMs();
  if (!passed) return CountFailure(peer, now);
  PeerState &state = Track(peer, now);
  state = PeerState{};
  state.passed = true;
}

// If check throws, the attempt is counted as a failure and the exception is rethrown, so the
// running slot is never leaked.
bool LoginThrottle::Check(const std::string &peer, const std::function<bool()> &check) {
  if (!Admit(peer)) return false;
  bool passed = false;
  try {
    passed = check();
  } catch (...) {
    Finish(peer, false);
    throw;
  }
  Finish(peer, passed);
  return passed;
}

uint64_t LoginThrottle::BackOffLeftMs(const std::string &peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = peers_.find(peer);
  const uint64_t now = plat::CurrentClock().NowMs();
  // Returns 0 for an unknown peer or for a back-off that has expired.
  return found == peers_.end() || found->second.until <= now ? 0 : found->second.until - now;
}

int LoginThrottle::Running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

int LoginThrottle::Waiting(const std::string &peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(
      std::count_if(waiting_.begin(), waiting_.end(), [&](const Waiter *w) { return peer.empty() || w->peer == peer; }));
}

}  // namespace station::net
