// The system's sleep and wake as the station sees them: logind's PrepareForSleep signal on the
// system bus (true before the system sleeps, false after it woke) calls the handler on the UI
// thread. While awake the watch holds a sleep delay lock, so the system waits (up to logind's
// delay limit) until the handler has finished the record files; the lock is let go once the
// handler returned and taken again after waking.
//
// Only the signal from the owner of "org.freedesktop.login1" counts; the same signal sent by any
// other program on the bus is ignored. Without a bus (or without QtDBus in the build) the watch
// logs that sleep is not watched and does nothing else.
//
// Threads: the UI thread (the bus's signals are delivered by its event loop). Lifetime: the
// handler must outlive the watch.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace station::app {

class PowerWatch {
 public:
  // The system bus.
  explicit PowerWatch(std::function<void(bool suspending)> handler);
  // The bus at a D-Bus address (tests run a bus of their own).
  PowerWatch(std::function<void(bool suspending)> handler, const std::string &busAddress);
  ~PowerWatch();
  PowerWatch(const PowerWatch &) = delete;
  PowerWatch &operator=(const PowerWatch &) = delete;

  // True when the sleep signal is watched.
  bool Watching() const;
  // True while the sleep delay lock is held.
  bool HoldsDelayLock() const;

  class Receiver;

 private:
  std::unique_ptr<Receiver> receiver_;
  std::string ownBus_;  // the name of a connection made for this watch alone
};

}  // namespace station::app
