/*
 * Test helpers around a real HTTP server: a Python script is spawned with the served root and a
 * request log. It reports its port on a pipe and reads "go" lines on another pipe to continue
 * stalled answers. Temporary folders made by mkdtemp are removed with their contents when
 * destroyed. Pattern bytes let a test check any slice of a body by its offset. RecordingWindow
 * stores posted messages under a mutex and wakes WaitFor on each one.
 */
#include "http_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "ready_port.h"

extern char **environ;

namespace netfresh::test {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/vexo-netfresh-XXXXXX";
  // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string PatternBytes(size_t start, size_t count) {
  std::string bytes(count, '\0');
  // The byte at offset k is (k*7+3) mod 256, so offset 0 gives 3, 1 gives 10 and 11 gives 80, and
  // any slice matches its place in the body.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(((start + i) * 7 + 3) & 0xFF);
  return bytes;
}

bool AwaitStalled(plat::ManualClock &clock, const std::string &file, uintmax_t bytes, size_t waiters) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::error_code ec;
  // A missing file counts as not yet written.
  while (std::filesystem::file_size(file, ec) != bytes || ec) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::yield();
  }
  return clock.AwaitWaiters(waiters, std::chrono::seconds(20));
}

HttpPeer::HttpPeer() {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copies on stdin and stdout
  // stay open in it.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
  const std::string script = std::string(NETFRESH_TEST_SCRIPTS) + "/http_peer.py";
  const std::string log = state_.File("requests.log");
  std::vector<std::string> argv = {"/usr/bin/python3", script, root_.Path(), log};
  std::vector<char *> args;
  for (std::string &arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  // The port stays 0 when the spawn failed.
  if (pid_ > 0) port_ = plat::test::ReadReadyPort(out[0]);
  ::close(out[0]);
}

HttpPeer::~HttpPeer() {
  // Closing the pipe gives the server end-of-file on stdin before waitpid waits for it to exit.
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::string HttpPeer::Url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpPeer::Release() {
  // The "(void)!" form discards the write result; a failed write is ignored.
  if (input_ >= 0) (void)!::write(input_, "go\n", 3);
}

std::vector<std::string> HttpPeer::Requests() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(state_.File("requests.log")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RecordingWindow::RecordingWindow() : handle_(plat::RegisterWindow(*this)) {}

RecordingWindow::~RecordingWindow() { plat::UnregisterWindow(handle_); }

bool RecordingWindow::PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Notifying after the push lets WaitFor check the new message.
  messages_.push_back({msg, wParam, lParam});
  changed_.notify_all();
  return true;
}

std::vector<RecordingWindow::Posted> RecordingWindow::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<uintptr_t> RecordingWindow::Values(uint32_t msg) const {
  std::vector<uintptr_t> values;
  for (const Posted &m : Messages())
    if (m.msg == msg) values.push_back(m.wParam);
  return values;
}

bool RecordingWindow::WaitFor(const std::function<bool(const std::vector<Posted> &)> &done) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked under the lock at once and after each notify; false after 20 s of
  // real time.
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(messages_); });
}

}  // namespace netfresh::test
