// A window-message timer on the process clock: while enabled it fires every interval on the
// user-interface thread. The clock's timer posts a message to the timer's own port, so a test that
// installs a manual clock moves time with Advance and then lets Qt deliver the posted messages.
// Owned by the window or control that uses it; destroying it kills the clock timer and drops a
// message still queued. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

class QObject;
namespace plat::ui {
class MessagePort;
}

namespace autorun {

class MessageTimer {
 public:
  explicit MessageTimer(uint32_t intervalMs = 10, std::function<void()> onTimer = {});
  ~MessageTimer();
  MessageTimer(const MessageTimer &) = delete;
  MessageTimer &operator=(const MessageTimer &) = delete;

  void SetOnTimer(std::function<void()> onTimer) { onTimer_ = std::move(onTimer); }
  // Changing the interval of an enabled timer starts the new interval from now.
  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  intptr_t tag = 0;  // the owner's own value (a page switch keeps its target page here)

 private:
  void Start();
  void Stop();

  uint32_t interval_;
  bool enabled_ = false;
  uint32_t generation_ = 0;  // a message posted by an earlier start is ignored
  plat::TimerId clockTimer_ = 0;
  std::function<void()> onTimer_;
  std::unique_ptr<QObject> host_;
  plat::ui::MessagePort *port_ = nullptr;
};

}  // namespace autorun
