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

// What is handed to the opener, and how its box speaks of it.
struct Target {
  std::string value;   // the guide's path or the address
  const char *unshown;  // "the user guide cannot be shown"
  const char *failed;   // "could not show the user guide"
  const char *where;    // "The user guide is here:"
};

Target Guide(std::string path) {
  return {std::move(path), "the user guide cannot be shown", "could not show the user guide", "The user guide is here:"};
}

Target Address(std::string address) {
  return {std::move(address), "the address cannot be opened", "could not open the address", "The address is:"};
}

void ShowOpenerBox(QWidget *parent, const std::string &why, const Target &target, const std::string &caption) {
  plat::DebugOutput("help: " + why + " " + target.value);
  MessageBox(parent, why + "\n" + target.where + "\n" + target.value, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Waits on the event loop for the opener to end and shows the box when it reports a failure.
// Goes with its parent; an opener still running then, or after the watch, is reaped in the
// background.
class OpenerWatch : public QObject {
 public:
  OpenerWatch(QObject *owner, QWidget *parent, pid_t pid, Target target, std::string caption)
      : QObject(owner), parent_(parent), pid_(pid), target_(std::move(target)), caption_(std::move(caption)) {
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
        ShowOpenerBox(parent_, std::string("The desktop's opener ") + target_.failed + " (status " +
                                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").",
                      target_, caption_);
    }
    deleteLater();
  }

  QPointer<QWidget> parent_;
  pid_t pid_;
  Target target_;
  std::string caption_;
  QTimer timer_;
  QElapsedTimer started_;
};

bool Open(QWidget *parent, const Target &target, const std::string &caption) {
  const std::string opener = plat::DocumentOpener();
  if (opener.empty()) {
    ShowOpenerBox(parent, std::string("No program to open documents (xdg-open) was found, so ") + target.unshown + ".",
                  target, caption);
    return false;
  }
  const pid_t pid = plat::SpawnProgram(opener, {opener, target.value}, "");
  if (pid < 0) {
    ShowOpenerBox(parent, "The desktop's opener " + opener + " could not be started.", target, caption);
    return false;
  }
  new OpenerWatch(parent ? static_cast<QObject *>(parent) : QCoreApplication::instance(), parent, pid, target, caption);
  return true;
}

}  // namespace

bool OpenUserGuide(QWidget *parent, const std::string &path, const std::string &caption) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ShowOpenerBox(parent, "The user guide was not found.", Guide(path), caption);
    return false;
  }
  return Open(parent, Guide(path), caption);
}

bool OpenAddress(QWidget *parent, const std::string &address, const std::string &caption) {
  return Open(parent, Address(address), caption);
}

}  // namespace plat::ui
