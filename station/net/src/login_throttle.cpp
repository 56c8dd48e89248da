#include "station/net/login_throttle.h"

#include <algorithm>

#include "platform/clock.h"
#include "station/core/station_helpers.h"

namespace station::net {

bool LoginThrottle::Admit(const std::string &peer) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = peers_.find(peer);
  if (found != peers_.end() && plat::CurrentClock().NowMs() < found->second.until) {
    LogDebug("Login from %s refused: %d failed logins, waiting for the back-off\n", peer.c_str(),
             found->second.failures);
    return false;
  }
  if (running_ >= kMaxConcurrentChecks && waiting_ >= kMaxWaitingChecks) {
    LogDebug("Login from %s refused: %d password checks wait already\n", peer.c_str(), waiting_);
    return false;
  }
  ++waiting_;
  turn_.wait(lock, [this] { return running_ < kMaxConcurrentChecks; });
  --waiting_;
  ++running_;
  return true;
}

void LoginThrottle::Finish(const std::string &peer, bool passed) {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  turn_.notify_one();
  if (passed) {
    peers_.erase(peer);
    return;
  }
  const uint64_t now = plat::CurrentClock().NowMs();
  if (peers_.size() >= kMaxTrackedPeers && peers_.find(peer) == peers_.end()) {
    // Forget peers whose back-off is over (their count starts again), then any, to stay bounded.
    std::erase_if(peers_, [now](const auto &entry) { return entry.second.until <= now; });
    if (peers_.size() >= kMaxTrackedPeers) peers_.erase(peers_.begin());
  }
  PeerState &state = peers_[peer];
  ++state.failures;
  if (state.failures >= kFreeFailures) {
    const int doublings = std::min(state.failures - kFreeFailures, 16);
    state.until = now + std::min(kFirstBackOffMs << doublings, kMaxBackOffMs);
  }
}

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
  return found == peers_.end() || found->second.until <= now ? 0 : found->second.until - now;
}

int LoginThrottle::Running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

}  // namespace station::net
