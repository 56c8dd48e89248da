// The guard in front of remote password checks (the live port and the P2P direct road). A check
// runs a deliberately slow key derivation on the connection's thread, and those threads share the
// processor with capture, so:
//   - at most kMaxConcurrentChecks derivations run at once; up to kMaxWaitingChecks more wait for
//     a turn, and a check that gets no waiting place is refused at once;
//   - after kFreeFailures failed checks in a row from one peer address, that peer's attempts are
//     refused without a check until a back-off has passed: 1 s, doubling with each further
//     failure, at most 60 s. A check the peer could not get (no waiting place, or its place
//     taken) counts as a failure too; a refusal in the back-off does not. A good password resets
//     the count;
//   - the waiting places are shared out among addresses, so that a flood of wrong passwords from
//     many addresses cannot keep a right one from being checked within a few seconds:
//       * no address holds more than kMaxWaitingPerAddress of them;
//       * a quiet peer (no failure in the last kQuietAfterMs, or a good password from it before
//         and fewer than kFreeFailures failures since) waits before the others' checks and has
//         kWaitingPlacesKeptForQuiet places the others cannot take;
//       * when no place is left, a newcomer takes the place of the newest waiting check of the
//         address holding the most (as the live and playback servers share their connections):
//         a quiet newcomer that of any other peer's check, another only that of a check of its
//         own kind and only when its address then still holds fewer than that address;
//       * a waiting check whose peer went into its back-off meanwhile is refused at its turn,
//         without a check.
// The reply a refused peer gets is the one of a wrong password. Time is the process clock
// (plat::CurrentClock), so tests move it with a ManualClock.
//
// Threads: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace station::net {

inline constexpr int kMaxConcurrentChecks = 2;
inline constexpr int kMaxWaitingChecks = 32;
inline constexpr int kMaxWaitingPerAddress = 8;
inline constexpr int kWaitingPlacesKeptForQuiet = 8;
inline constexpr int kFreeFailures = 3;
inline constexpr uint64_t kFirstBackOffMs = 1000;
inline constexpr uint64_t kMaxBackOffMs = 60000;
inline constexpr uint64_t kQuietAfterMs = 10 * 60 * 1000;
inline constexpr size_t kMaxTrackedPeers = 4096;

class LoginThrottle {
 public:
  // check runs the password check itself; its result is returned, or false when the peer is in
  // its back-off or gets no waiting place (check is then not called). peer is the remote address
  // without the port.
  bool Check(const std::string &peer, const std::function<bool()> &check);

  // Tests: the back-off that stands for peer now (0: none), checks running at the moment, and
  // checks waiting for a turn (from peer only, when it is given).
  uint64_t BackOffLeftMs(const std::string &peer);
  int Running();
  int Waiting(const std::string &peer = {});

 private:
  struct PeerState {
    int failures = 0;
    uint64_t until = 0;          // process clock ms before which the peer is refused
    uint64_t lastFailureMs = 0;
    bool passed = false;         // a good password came from the peer
  };
  struct Waiter {
    const std::string &Address() const { return peer; }
    std::string peer;
    bool quiet = false;
    bool refused = false;  // its place was taken: it leaves without a check
  };

  bool Admit(const std::string &peer);
  void Finish(const std::string &peer, bool passed);
  // The rest run with mutex_ held.
  bool InBackOff(const std::string &peer, uint64_t now) const;
  bool Quiet(const std::string &peer, uint64_t now) const;
  bool TakeWaitingPlace(Waiter &newcomer, uint64_t now);
  const Waiter *NextTurn() const;
  PeerState &Track(const std::string &peer, uint64_t now);
  void CountFailure(const std::string &peer, uint64_t now);

  std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  std::vector<Waiter *> waiting_;  // in the order they came
  std::unordered_map<std::string, PeerState> peers_;
};

}  // namespace station::net
