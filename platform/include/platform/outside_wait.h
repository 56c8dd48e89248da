// A wait on outside input (a socket's peer, the display server) that no platform thread or clock
// ends: while an OutsideWait lives, the calling thread counts as at rest for
// ManualClock::AwaitIdle, which would otherwise wait for it until the peer spoke. Nobody counts
// it busy again when the input comes, so a test stepper may move time on while the thread handles
// what a peer sent: input from outside is not in step with a manual clock anyway.
#pragma once

namespace plat {

class OutsideWait {
 public:
  OutsideWait();
  ~OutsideWait();
  OutsideWait(const OutsideWait &) = delete;
  OutsideWait &operator=(const OutsideWait &) = delete;

 private:
  bool resting_;  // this wait made the thread rest
};

}  // namespace plat
