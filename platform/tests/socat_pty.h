// A pair of connected pseudo-terminals made by socat, for tests of serial-port code against a real
// peer: what is written to one terminal comes out of the other. The test opens the far end itself
// and reads what arrived there.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern char **environ;

namespace testpty {

class SocatPtyPair {
 public:
  // Starts `socat -d -d pty,raw,echo=0 pty,raw,echo=0` and waits until it has made both terminals
  // and relays between them (at most a minute of real time: socat may start late on a busy
  // machine). Ok() tells whether that worked.
  SocatPtyPair() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    const char *argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
    int rc = ::posix_spawnp(&pid_, "socat", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    log_ = pipeFds[0];
    if (rc != 0) {
      pid_ = -1;
      return;
    }
    std::string text;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && text.find("starting data transfer loop") == std::string::npos) {
      pollfd p{log_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(log_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    const std::string marker = "PTY is ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
      size_t end = text.find('\n', at);
      paths_.push_back(text.substr(at + marker.size(), end - at - marker.size()));
    }
  }

  ~SocatPtyPair() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (log_ >= 0) ::close(log_);
  }

  bool Ok() const { return paths_.size() == 2; }
  const std::string &Near() const { return paths_[0]; }
  const std::string &Far() const { return paths_[1]; }

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  std::vector<std::string> paths_;
};

// One end of a terminal opened by the test.
class PtyEnd {
 public:
  explicit PtyEnd(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~PtyEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  PtyEnd(const PtyEnd &) = delete;
  PtyEnd &operator=(const PtyEnd &) = delete;
  int Fd() const { return fd_; }

  // Reads until count bytes arrived or no byte came for quietMs of real time (the peer relays
  // asynchronously); returns what arrived.
  std::vector<uint8_t> Read(size_t count, int quietMs = 5000) {
    std::vector<uint8_t> out;
    while (out.size() < count) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, quietMs) <= 0) break;
      uint8_t buf[4096];
      ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace testpty
