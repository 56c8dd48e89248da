// SIGTERM and SIGINT as a call on the user-interface thread: while a TerminationSignals object
// lives, either signal only writes a byte to a pipe (async-signal-safe), and the event loop that
// reads it calls onSignal, so a program takes its orderly exit from its own loop. One object at a
// time per process; make and destroy it on the thread that runs the Qt event loop.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace plat::ui {

class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  // Gives both signals their default action back.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals &) = delete;
  TerminationSignals &operator=(const TerminationSignals &) = delete;

  // False when no pipe could be made (the signals then keep their default action).
  bool Active() const { return notifier_ != nullptr; }

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace plat::ui
