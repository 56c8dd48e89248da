// The sqlite3 command-line shell as a second process on a database file: it reads back what the
// station wrote, prepares files, and holds locks the way another program would.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace station {

class SqliteShell {
 public:
  // Starts "sqlite3 -batch <extra...> dbPath" with pipes on its input and output.
  explicit SqliteShell(const std::string &dbPath, const std::vector<std::string> &extra = {}) {
    ::signal(SIGPIPE, SIG_IGN);  // a shell that ended early must not end the test with it
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {"sqlite3", "-batch"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dbPath);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~SqliteShell() { Finish(); }
  SqliteShell(const SqliteShell &) = delete;
  SqliteShell &operator=(const SqliteShell &) = delete;

  bool Started() const { return pid_ > 0; }

  void Send(const std::string &text) {
    for (size_t done = 0; input_ >= 0 && done < text.size();) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }

  // Reads output until a line equal to marker arrives (the shell's ".print marker"); false at
  // the end of its output.
  bool ReadUntilLine(const std::string &marker) {
    std::string line;
    char c;
    while (output_ >= 0 && ::read(output_, &c, 1) == 1) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (line == marker) return true;
      line.clear();
    }
    return false;
  }

  // Ends the input, reads the rest of the output and waits for the shell; its output.
  std::string Finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_ = -1;
    return text;
  }
  int ExitCode() const { return exitCode_; }

  // Runs script on dbPath in a shell of its own; its output ("|" between columns).
  static std::string Run(const std::string &dbPath, const std::string &script) {
    SqliteShell shell(dbPath);
    shell.Send(script + "\n");
    return shell.Finish();
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int exitCode_ = -1;
};

}  // namespace station
