// Test support for the UPnP client: a gateway on loopback that records the requests it receives
// and answers each with what the test chooses (the real gateway's captured replies, mostly), the
// captured fixtures, xmllint as the validator of what the client sends, and a runner that moves a
// ManualClock whenever the code under test waits on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace station {

// A TCP listener on address:port (port 0: any free one). For every connection it reads one request
// (the header up to the blank line, then Content-Length bytes of body), records it, and writes the
// answer its handler returns. The answer's connection is then closed, or held open until the double
// is destroyed. The double runs on its own thread with real-time sockets; nothing it does depends
// on the process clock.
class GatewayDouble {
 public:
  struct Answer {
    std::string bytes;
    bool holdOpen = false;  // keep the connection open after the answer (a gateway that lingers)
    size_t fillerBytes = 0;  // after bytes, this many more filler bytes (a reply without end)
  };
  using Handler = std::function<Answer(const std::string &request)>;

  GatewayDouble(const std::string &address, uint16_t port, Handler handler);
  ~GatewayDouble();
  GatewayDouble(const GatewayDouble &) = delete;
  GatewayDouble &operator=(const GatewayDouble &) = delete;

  bool Listening() const { return listener_ >= 0; }
  uint16_t Port() const { return port_; }
  std::vector<std::string> Requests();
  int Connections() const { return connections_.load(); }
  // Connections answered so far (the answer and its filler written).
  int Answered() const { return answered_.load(); }

 private:
  void Run();
  void Serve(int fd);
  bool WriteAll(int fd, const char *data, size_t size);

  Handler handler_;
  int listener_ = -1;
  int stop_ = -1;  // eventfd that ends the thread and any write in progress
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> answered_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::thread thread_;
};

// A loopback address of this test process alone (127.x.y.z from the process id), so that tests run
// side by side can each listen on the gateway's fixed port.
std::string TestLoopbackAddress();

// The bytes of a captured fixture file.
std::string ReadFixture(const std::string &name);
// text with every occurrence of from replaced by to.
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to);
// The body of an HTTP message (after the first blank line).
std::string HttpBody(const std::string &message);

// Runs xmllint with args on document (written to a temporary file, named last): its exit status and
// what it printed.
struct XmllintResult {
  int status = -1;
  std::string output;
};
XmllintResult RunXmllint(const std::string &args, const std::string &document);

// Runs call on a thread of its own; once ready() holds and that thread waits on clock, advances
// clock by ms, once. Returns what call returned. For a call with one deadline to reach: ready()
// tells that the peer has done all it will do, so nothing but the clock can end the wait.
template <typename Ready, typename Call>
auto AdvanceOnceWhen(plat::ManualClock &clock, Ready ready, uint32_t ms, Call call) -> decltype(call()) {
  auto task = std::async(std::launch::async, call);
  while (!(ready() && clock.WaitingThreads() > 0)) {
    if (task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return task.get();
    std::this_thread::yield();
  }
  clock.Advance(ms);
  return task.get();
}

// A manual clock on which every timed wait that nothing ends early ends at its deadline at once:
// for peers that stay silent, so that each wait of the code under test times out in turn.
class SilentPeerClock : public plat::ManualClock {
 public:
  SilentPeerClock() : previous_(&plat::CurrentClock()) { plat::SetCurrentClock(this); }
  ~SilentPeerClock() override { plat::SetCurrentClock(previous_); }
  bool WaitNodeUntil(plat::WaitNode &node, uint64_t deadlineMs) override {
    const uint64_t now = NowMs();
    if (deadlineMs != UINT64_MAX && deadlineMs > now) Advance(static_cast<uint32_t>(deadlineMs - now));
    return ManualClock::WaitNodeUntil(node, deadlineMs);
  }

 private:
  plat::Clock *previous_;
};

}  // namespace station
