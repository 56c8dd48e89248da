// Test support: the HTTP server of http_peer.py on a free loopback port, a temporary folder, and
// a window that records the messages posted to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_handles.h"

namespace plat {
class ManualClock;
}

namespace netfresh::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string &Path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);
// The bytes the peer's scripted answers send from offset start on.
std::string PatternBytes(size_t start, size_t count);
// Waits (a real-time guard of 20 s against a hang) until a download has written `bytes` to file
// and `waiters` threads rest in their waits on clock: the download's for more, which the server
// holds back, and any that wait for the download. Time may move only then: a wait entered after
// the move would count its time-out from the moved clock.
bool AwaitStalled(plat::ManualClock &clock, const std::string &file, uintmax_t bytes, size_t waiters = 1);

class HttpPeer {
 public:
  HttpPeer();   // serves the files below Root()
  ~HttpPeer();  // ends the server
  uint16_t Port() const { return port_; }
  std::string Root() const { return root_.Path(); }
  std::string Url(const std::string &path) const;
  // Lets the stalled answers go on.
  void Release();
  // The request lines so far: "<path> <client port>".
  std::vector<std::string> Requests() const;

 private:
  TempFolder root_;
  TempFolder state_;
  pid_t pid_ = -1;
  int input_ = -1;
  uint16_t port_ = 0;
};

// A window that keeps what is posted to it.
class RecordingWindow : public plat::Window {
 public:
  struct Posted {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  RecordingWindow();
  ~RecordingWindow() override;
  plat::WindowHandle Handle() const { return handle_; }
  bool PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  std::vector<Posted> Messages() const;
  std::vector<uintptr_t> Values(uint32_t msg) const;
  // Waits (at most a few seconds of real time, a guard against a hang) until done holds for the
  // messages so far; false when it never did.
  bool WaitFor(const std::function<bool(const std::vector<Posted> &)> &done);

 private:
  plat::WindowHandle handle_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Posted> messages_;
};

}  // namespace netfresh::test
