// Copies of the built menu program run as processes of their own: a one-page project for them to
// play, and a running program whose debug lines (standard error) a test reads as they come,
// without a display (QT_QPA_PLATFORM=offscreen). The program carries the suite's code, so a copy
// anywhere runs as it is.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "autorun/globals.h"
#include "autorun/project.h"
#include "platform/system.h"
#include "recording_ui.h"

extern char **environ;

namespace autorun {

// Saves a data file with one page, "Start", into folder; the globals are left as they were found.
inline bool SaveOnePageProject(const std::string &folder) {
  RecordingUiScope ui;
  const RuntimeGlobals saved = Globals();
  Globals().projectDir = folder;
  PageForm live;
  ResetProject(true, &live);
  Project().pages[0]->name = "Start";
  live.fade = false;
  bool ok = StorePage(live, *Project().pages[0]) && SaveProjectFile(ProjectFilePath(), "");
  ResetProject(false);
  Globals() = saved;
  return ok && ui.messages.empty();
}

class RunningProgram {
 public:
  // extraEnv: "NAME=value" entries that replace or join this process's environment.
  RunningProgram(const std::string &path, const std::vector<std::string> &extraEnv) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VEXO_DEBUG_STDERR=1"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string &own : env) replaced = replaced || entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char *> envp, argv = {const_cast<char *>(path.c_str()), nullptr};
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;

  // Reads debug lines until one holds needle; false when the program ends first or stays silent
  // for a minute (a program waiting for a user who is not there).
  bool ReadUntil(const std::string &needle) {
    while (log_.find(needle) == std::string::npos)
      if (!ReadMore()) return false;
    return true;
  }
  // Asks the program to end (SIGTERM, its orderly exit) and waits for it: its exit status, or -1
  // when it did not exit by itself.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    while (ReadMore()) {
    }
    if (silent_) kill(pid_, SIGKILL);
    int status = 0;
    struct rusage usage {};
    wait4(pid_, &status, 0, &usage);
    peakMemoryKb_ = usage.ru_maxrss;
    pid_ = -1;
    return WIFEXITED(status) && !silent_ ? WEXITSTATUS(status) : -1;
  }
  const std::string &log() const { return log_; }
  // The most memory the program held at once (resident, KiB), known once Stop returned.
  long peakMemoryKb() const { return peakMemoryKb_; }

 private:
  bool ReadMore() {
    if (out_ < 0 || silent_) return false;
    pollfd readable{out_, POLLIN, 0};
    if (poll(&readable, 1, 60000) == 0) {
      silent_ = true;
      log_ += "(no end after a minute of silence)\n";
      return false;
    }
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    log_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool silent_ = false;
  long peakMemoryKb_ = 0;
  std::string log_;
};

}  // namespace autorun
