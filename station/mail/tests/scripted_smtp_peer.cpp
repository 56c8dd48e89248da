/*
 * Serves one loopback SMTP connection on a background thread from a table of steps. The
 * constructor binds a kernel-chosen loopback port and starts Run, which accepts a single client
 * and hands it to Serve. Serve reads each step's line or message, checks its prefix, may wait for
 * Release, then writes the reply. ReadUntil appends every received byte to received_ under mutex_;
 * the same mutex guards the flags that Release, Stop and WaitClosed signal through one condition
 * variable, and the eventfd stop_ wakes any poll so Stop can end the thread at any point.
 */
#include "scripted_smtp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace station {

ScriptedSmtpPeer::ScriptedSmtpPeer(std::string greeting, std::vector<Step> steps)
    : greeting_(std::move(greeting)), steps_(std::move(steps)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // The zeroed address has port 0, so the kernel picks a free port and getsockname reads it back.
  // On any failure port_ stays 0 and no thread starts, so Port() reports 0.
  if (listener_ < 0 || stop_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &size) != 0) {
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

ScriptedSmtpPeer::~ScriptedSmtpPeer() {
  // Stop comes before join because the thread may be blocked in poll or on a held step, and join
  // would otherwise never return.
  Stop();
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  if (stop_ >= 0) ::close(stop_);
}

std::string ScriptedSmtpPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string ScriptedSmtpPeer::AfterScript() {
  std::lock_guard lock(mutex_);
  return scriptEnd_ == std::string::npos ? std::string() : received_.substr(scriptEnd_);
}

std::string ScriptedSmtpPeer::Mismatch() {
  std::lock_guard lock(mutex_);
  return mismatch_;
}

void ScriptedSmtpPeer::Release() {
  {
    std::lock_guard lock(mutex_);
    release_ = true;
  }
  released_.notify_all();
}

void ScriptedSmtpPeer::WaitClosed() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return closed_; });
}

void ScriptedSmtpPeer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  if (stop_ >= 0) {
    const uint64_t one = 1;
    (void)::write(stop_, &one, sizeof one);
  }
}

void ScriptedSmtpPeer::Run() {
  pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
  // A stop before any client connects also sets closed_, so WaitClosed returns even when no
  // connection came.
  if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    released_.notify_all();
    return;
  }
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ++connections_;
  Serve(fd);
  ::close(fd);
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  released_.notify_all();
}

void ScriptedSmtpPeer::Serve(int fd) {
  if (!greeting_.empty() && !WriteAll(fd, greeting_)) return;
  for (const Step &step : steps_) {
    std::string line;
    // A data step reads through "\r\n.\r\n", so a whole message counts as one line for LinesRead.
    if (!ReadUntil(fd, step.data ? "\r\n.\r\n" : "\n", &line)) return;
    ++linesRead_;
    if (!line.starts_with(step.expect)) {
      std::lock_guard lock(mutex_);
      mismatch_ = line;
      return;
    }
    if (step.hold) {
      std::unique_lock lock(mutex_);
      // The wait also checks stopping_, so Stop or the destructor can end a held step.
      released_.wait(lock, [this] { return release_ || stopping_; });
      if (stopping_) return;
    }
    if (!step.reply.empty() && !WriteAll(fd, step.reply)) return;
    if (step.hangUp) return;
  }
  // The script is done: listen (and record) until the client closes.
  {
    std::lock_guard lock(mutex_);
    // AfterScript returns what is recorded from this offset on.
    scriptEnd_ = received_.size();
  }
  std::string rest;
  // This keeps reading, and recording, until the client closes or Stop is called.
  ReadUntil(fd, std::string(1, '\0') + "never", &rest);
}

bool ScriptedSmtpPeer::ReadUntil(int fd, const std::string &end, std::string *out) {
  for (;;) {
    // Reading one byte per recv means a step never takes bytes that belong to the client's next
    // command.
    if (out->size() >= end.size() && out->compare(out->size() - end.size(), end.size(), end) == 0) return true;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) return false;
    char c;
    if (::recv(fd, &c, 1, 0) != 1) return false;
    out->push_back(c);
    std::lock_guard lock(mutex_);
    received_.push_back(c);
  }
}

bool ScriptedSmtpPeer::WriteAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed client fail with an error instead of raising SIGPIPE
    // in the test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace station
