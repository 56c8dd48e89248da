/*
 * Turns SIGTERM and SIGINT into a call on the Qt event loop through a self-pipe. The handler only
 * writes one byte to gPipe, keeping errno intact. A QSocketNotifier on the read end drains every
 * waiting byte and calls onSignal_ once per wake. The handler is installed only after the pipe
 * exists, and the destructor restores the default actions before closing it.
 */
#include "platform/ui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace plat::ui {
namespace {

int gPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

void SetAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  // If the pipe cannot be made, there is no notifier and no handler, and the destructor does
  // nothing.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    bool signalled = false;
    while (::read(gPipe[0], bytes, sizeof bytes) > 0) signalled = true;
    if (signalled && onSignal_) onSignal_();
  });
  SetAction(OnSignal);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  SetAction(SIG_DFL);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace plat::ui
