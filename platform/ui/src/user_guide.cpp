#include "platform/ui/user_guide.h"

#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <filesystem>

#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/ui/message_box.h"

namespace plat::ui {
namespace {

constexpr int kPollMs = 50;

void ShowGuideBox(QWidget *parent, const std::string &why, const std::string &path, const std::string &caption) {
  plat::DebugOutput("help: " + why + " " + path);
  MessageBox(parent, why + "\nThe user guide is here:\n" + path, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Waits on the event loop for the opener to end and shows the box when it reports a failure.
// Goes with its parent; an opener still running then, or after the watch, is reaped in the
// background.
class OpenerWatch : public QObject {
 public:
  OpenerWatch(QObject *owner, QWidget *parent, pid_t pid, std::string path, std::string caption)
      : QObject(owner), parent_(parent), pid_(pid), path_(std::move(path)), caption_(std::move(caption)) {
    started_.start();
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(kPollMs);
  }
  ~OpenerWatch() override { plat::ReapInBackground(pid_); }

 private:
  void Poll() {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0 && started_.elapsed() < kOpenerWatchMs) return;
    timer_.stop();
    if (done != 0) pid_ = 0;  // ended (or already reaped elsewhere): nothing left to reap
    if (done > 0) {
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ShowGuideBox(parent_, "The desktop's opener could not show the user guide (status " +
                                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").",
                     path_, caption_);
    }
    deleteLater();
  }

  QPointer<QWidget> parent_;
  pid_t pid_;
  std::string path_, caption_;
  QTimer timer_;
  QElapsedTimer started_;
};

}  // namespace

bool OpenUserGuide(QWidget *parent, const std::string &path, const std::string &caption) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ShowGuideBox(parent, "The user guide was not found.", path, caption);
    return false;
  }
  const std::string opener = plat::DocumentOpener();
  if (opener.empty()) {
    ShowGuideBox(parent, "No program to open documents (xdg-open) was found, so the user guide cannot be shown.", path,
                 caption);
    return false;
  }
  const pid_t pid = plat::SpawnProgram(opener, {opener, path}, "");
  if (pid < 0) {
    ShowGuideBox(parent, "The desktop's opener " + opener + " could not be started.", path, caption);
    return false;
  }
  new OpenerWatch(parent ? static_cast<QObject *>(parent) : QCoreApplication::instance(), parent, pid, path, caption);
  return true;
}

}  // namespace plat::ui
