#include "autorun/designer/player_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
// Debian 12's C library declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>

#include "autorun/messages.h"
#include "platform/debug_output.h"
#include "platform/process.h"

extern char **environ;

namespace autorun {
namespace {

constexpr size_t kShownErrorBytes = 1500;  // the tail of the error output a message box shows

// The player's error output goes to an unnamed file rather than a pipe: a pipe's reader would be
// gone once the designer closes, and the player's next write there would end it (SIGPIPE).
class PlayerWatch : public QObject {
 public:
  PlayerWatch(std::string program, pid_t pid, int pidfd, int output, QObject *parent)
      : QObject(parent), program_(std::move(program)), pid_(pid), pidfd_(pidfd), output_(output) {
    setObjectName("playerWatch");
    auto *ended = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
    QObject::connect(ended, &QSocketNotifier::activated, this, [this, ended] {
      ended->setEnabled(false);
      Ended();
    });
  }
  ~PlayerWatch() override {
    ::close(pidfd_);
    ::close(output_);
  }

 private:
  void Ended() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0) {
      deleteLater();
      return;
    }
    const std::string output = ErrorOutput();
    const std::string message = PlayerEndMessage(program_, info.si_code, info.si_status, output);
    deleteLater();
    if (!message.empty()) CurrentUi().MessageBox(message, "Error", MessageIcon::Error);
  }
  // Everything the player wrote, passed on to this process's error output, where a user who
  // started the designer from a terminal looks for it; the message box takes the tail.
  std::string ErrorOutput() const {
    std::string tail;
    char chunk[65536];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(output_, chunk, sizeof chunk, at)) > 0; at += n) {
      for (ssize_t done = 0, w; done < n && (w = ::write(STDERR_FILENO, chunk + done, static_cast<size_t>(n - done))) > 0;)
        done += w;
      tail.append(chunk, static_cast<size_t>(n));
      if (tail.size() > 2 * kShownErrorBytes) tail.erase(0, tail.size() - kShownErrorBytes);
    }
    return tail;
  }

  std::string program_;
  pid_t pid_;
  int pidfd_, output_;
};

int OpenOutputFile() {
  const char *tmp = std::getenv("TMPDIR");
  int fd = ::open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && tmp && *tmp) fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  return fd;
}

}  // namespace

std::string PlayerEndMessage(const std::string &program, int code, int status, const std::string &errorOutput) {
  std::string message;
  if (code == CLD_EXITED) {
    if (status == 0) return {};
    // 127 is the loader's own status when the program cannot be loaded.
    message = status == 127 ? "The player \"" + program + "\" could not be started."
                            : "The player \"" + program + "\" ended with exit status " + std::to_string(status) + ".";
  } else if (code == CLD_KILLED || code == CLD_DUMPED) {
    if (status == SIGTERM || status == SIGINT || status == SIGHUP || status == SIGKILL) return {};
    message = "The player \"" + program + "\" ended on signal " + std::to_string(status) + ".";
  } else {
    return {};
  }
  std::string tail = errorOutput;
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == ' ')) tail.pop_back();
  if (tail.size() > kShownErrorBytes) {
    tail.erase(0, tail.size() - kShownErrorBytes);
    // From the next whole line, so that a cut line does not start the text.
    const size_t line = tail.find('\n');
    if (line != std::string::npos) tail.erase(0, line + 1);
  }
  if (!tail.empty()) message += "\n\n" + tail;
  return message;
}

bool StartWatchedPlayer(const std::string &program, QObject *parent) {
  const int output = OpenOutputFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    if (output >= 0) ::close(output);
    CurrentUi().MessageBox("The player \"" + program + "\" could not be started: " + SystemErrorText(error) + ".",
                           "Error", MessageIcon::Error);
    return false;
  }
  // A zombie still has its process file descriptor: an end before this line is seen as well.
  const int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0 || output < 0) {
    plat::DebugOutput("autorun: the player " + program + " runs unwatched (" + SystemErrorText(errno) + ")");
    if (pidfd >= 0) ::close(pidfd);
    if (output >= 0) ::close(output);
    plat::ReapInBackground(pid);
    return true;
  }
  new PlayerWatch(program, pid, pidfd, output, parent);
  return true;
}

}  // namespace autorun
