/*
 * Runs a callback at a set interval on the UI thread. The platform clock timer posts a timer
 * message that carries a generation number to a message port. The port runs onTimer only while the
 * timer is enabled and the generation matches, so messages queued before a restart or disable are
 * dropped.
 */
#include "autorun/ui/message_timer.h"

#include <QObject>

#include "platform/ui/messages.h"

namespace autorun {
namespace {
constexpr uint32_t kWmTimer = 0x0113;
}

MessageTimer::MessageTimer(uint32_t intervalMs, std::function<void()> onTimer)
    : interval_(intervalMs), onTimer_(std::move(onTimer)), host_(std::make_unique<QObject>()) {
  port_ = new plat::ui::MessagePort(host_.get(), [this](const plat::ui::Message &m) -> intptr_t {
    if (m.msg == kWmTimer && enabled_ && m.wParam == generation_ && onTimer_) onTimer_();
    return 0;
  });
}

MessageTimer::~MessageTimer() { Stop(); }

void MessageTimer::Start() {
  Stop();
  // Raising the generation before starting makes any message still queued from the old clock timer
  // stale.
  ++generation_;
  if (interval_ == 0) return;  // a timer of no interval never fires
  plat::WindowHandle handle = port_->Handle();
  const uintptr_t generation = generation_;
  clockTimer_ = plat::TimeSetEvent(interval_, true, [handle, generation](plat::TimerId, uintptr_t) {
    plat::ui::PostMessage(handle, kWmTimer, generation, 0);
  });
}

void MessageTimer::Stop() {
  if (clockTimer_) plat::TimeKillEvent(clockTimer_);
  clockTimer_ = 0;
}

void MessageTimer::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (enabled_) Start();
}

void MessageTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    Start();
  } else {
    Stop();
    ++generation_;
  }
}

}  // namespace autorun
