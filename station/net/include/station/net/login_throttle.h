// The guard in front of remote password checks (the live port and the P2P direct road). A check
// runs a deliberately slow key derivation on the connection's thread, and those threads share the
// processor with capture, so:
//   - at most kMaxConcurrentChecks derivations run at once; up to kMaxWaitingChecks more wait for
//     a turn, and a check beyond those is refused at once;
//   - after kFreeFailures failed checks in a row from one peer address, that peer's attempts are
//     refused without a check until a back-off has passed: 1 s, doubling with each further
//     failure, at most 60 s. A good password resets the peer; a refusal in the back-off does
//     not count as a failure.
// Time is the process clock (plat::CurrentClock), so tests move it with a ManualClock.
//
// Threads: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace station::net {

inline constexpr int kMaxConcurrentChecks = 2;
inline constexpr int kMaxWaitingChecks = 32;
inline constexpr int kFreeFailures = 3;
inline constexpr uint64_t kFirstBackOffMs = 1000;
inline constexpr uint64_t kMaxBackOffMs = 60000;
inline constexpr size_t kMaxTrackedPeers = 4096;

class LoginThrottle {
 public:
  // check runs the password check itself; its result is returned, or false when the peer is in
  // its back-off or too many checks wait already (check is then not called). peer is the remote
  // address without the port.
  bool Check(const std::string &peer, const std::function<bool()> &check);

  // Tests: the back-off that stands for peer now (0: none), and checks running at the moment.
  uint64_t BackOffLeftMs(const std::string &peer);
  int Running();

 private:
  struct PeerState {
    int failures = 0;
    uint64_t until = 0;  // process clock ms before which the peer is refused
  };
  bool Admit(const std::string &peer);
  void Finish(const std::string &peer, bool passed);

  std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  int waiting_ = 0;
  std::unordered_map<std::string, PeerState> peers_;
};

}  // namespace station::net
