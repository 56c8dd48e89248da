// A bound on how many connections do one costly step at once: a play opening its record file
// reads and checks the file's whole index. The others wait their turn asleep, so a burst of such
// requests (288 plays from nine addresses) leaves the processor to what else the station does:
// searches, logins, capture. Unbounded, each of the hundreds of threads got its share and a
// search waited seconds for its own.
//
// Threads: every member may be called from any thread. A waiter rests on a plat::Condition, so a
// ManualClock test sees it at rest.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/sync.h"

namespace station::net {

class StartGate {
 public:
  explicit StartGate(int slots) : slots_(slots) {}
  StartGate(const StartGate &) = delete;
  StartGate &operator=(const StartGate &) = delete;

  // Waits for a free slot and takes it. False, taking none, once stop is set: whoever sets it
  // calls Wake afterwards, so a waiter looks at it again.
  bool Enter(const std::atomic<bool> &stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    turn_.Wait(lock, [&] { return stop.load() || running_ < slots_; });
    --waiting_;
    if (stop.load()) return false;
    ++running_;
    return true;
  }
  void Leave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    turn_.NotifyAll();
  }
  void Wake() {
    // Taking the lock orders the caller's stop flag before a waiter's next look at it.
    { std::lock_guard<std::mutex> lock(mutex_); }
    turn_.NotifyAll();
  }

  int Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }
  int Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

 private:
  const int slots_;
  std::mutex mutex_;
  plat::Condition turn_;
  int running_ = 0;
  int waiting_ = 0;
};

}  // namespace station::net
