// A scripted SMTP peer on loopback for the replies a real server does not give on demand:
// refusals, multi-line answers, silence. It serves one connection from a table of steps and
// records every byte the client sent. It runs on its own thread with real-time sockets; nothing
// it does depends on the process clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace station {

class ScriptedSmtpPeer {
 public:
  struct Step {
    std::string expect;  // the client's line must start with this ("" takes any line)
    std::string reply;   // sent after the line ("" sends nothing)
    bool data = false;   // reads the message up to "\r\n.\r\n" instead of one line
    bool hold = false;   // replies only after Release()
    bool hangUp = false; // closes the connection after the reply
  };

  // greeting: sent at once on the connection ("" sends nothing).
  ScriptedSmtpPeer(std::string greeting, std::vector<Step> steps);
  ~ScriptedSmtpPeer();
  ScriptedSmtpPeer(const ScriptedSmtpPeer &) = delete;
  ScriptedSmtpPeer &operator=(const ScriptedSmtpPeer &) = delete;

  uint16_t Port() const { return port_; }
  // Everything the client sent so far.
  std::string Received();
  // Connections accepted so far.
  int Connections() const { return connections_.load(); }
  // Lines (and messages) read so far; once it reaches the step count the peer only listens.
  int LinesRead() const { return linesRead_.load(); }
  // What the client sent after the last step (nothing, when it stopped where the script did).
  std::string AfterScript();
  // The first line that did not start as its step expected ("" while none).
  std::string Mismatch();
  // Lets a held step reply.
  void Release();
  // Blocks until the connection has ended (the client closed it or the peer hung up); the peer
  // has then recorded every byte the client sent.
  void WaitClosed();
  // Ends the connection now (a client still waiting sees it closed).
  void Stop();

 private:
  void Run();
  void Serve(int fd);
  // Reads up to and including `end`; false when the client closed or the peer stops.
  bool ReadUntil(int fd, const std::string &end, std::string *out);
  bool WriteAll(int fd, const std::string &bytes);

  std::string greeting_;
  std::vector<Step> steps_;
  int listener_ = -1;
  int stop_ = -1;  // eventfd that ends the thread
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> linesRead_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool stopping_ = false;
  bool closed_ = false;
  std::string received_;
  size_t scriptEnd_ = std::string::npos;  // received_'s size when the last step was done
  std::string mismatch_;
  std::thread thread_;
};

}  // namespace station
