// The end of the session on Linux: SIGTERM, SIGINT and the desktop's log-out all take the
// station's orderly exit. The signal handler only writes a byte into a pipe; the UI thread reads
// it through a socket notifier and runs the exit there, where every stop may wait.
//
// Threads: construct on the UI thread, once per process; the handlers run on any thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace station::app {

class SessionEnd final : public QObject {
 public:
  // onEnd runs on the UI thread for each request to end.
  explicit SessionEnd(std::function<void()> onEnd, QObject *parent = nullptr);
  ~SessionEnd() override;
  bool Installed() const { return notifier_ != nullptr; }

 private:
  void Drain();

  std::function<void()> onEnd_;
  QSocketNotifier *notifier_ = nullptr;
};

}  // namespace station::app
