/*
 * Turns SIGTERM, SIGINT and the desktop's commit-data request into calls of onEnd on the UI
 * thread, with a self-pipe that the signal handler writes and a socket notifier that reads it.
 */
#include "session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>

#include <cerrno>

#include "station/core/station_helpers.h"

namespace station::app {

namespace {

// At file scope because the signal handler cannot reach the object; this is why there can be only
// one SessionEnd.
int pipeFds[2] = {-1, -1};

void OnSignal(int) {
  // errno is restored because the interrupted code may be about to read it.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);  // async-signal-safe
  errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(std::function<void()> onEnd, QObject *parent) : QObject(parent), onEnd_(std::move(onEnd)) {
  // Non-blocking, so the handler never stalls on a full pipe and Drain's loop stops once the pipe
  // is empty.
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    LogDebug("session end: no pipe (errno %d); signals keep their default action \n", errno);
    return;
  }
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    // The desktop's log-out asks every program to save its work first.
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
      if (onEnd_) onEnd_();
    });
  }
}

SessionEnd::~SessionEnd() {
  // A failed pipe installed no handlers, so there is nothing to undo.
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The default actions come back before the pipe closes, so a late signal cannot write to a
  // closed descriptor.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  delete notifier_;
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

void SessionEnd::Drain() {
  char bytes[16];
  bool requested = false;
  while (::read(pipeFds[0], bytes, sizeof bytes) > 0) requested = true;
  if (requested && onEnd_) onEnd_();
}

}  // namespace station::app
