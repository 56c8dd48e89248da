// A server for the fuzz targets of network clients: it listens on a loopback port, and for each
// connection a client makes it sends the next scripted reply whole, closes its sending side and
// reads what the client sends until the client closes. The client under test thus reads exactly
// the fuzzed bytes through its real socket code, and learns of their end as it would of a server
// that hung up.
//
// Threads: Serve and Finish on the fuzz target's thread; the replies are sent from a thread of
// the peer's own. One listener serves the whole process.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "platform/sync.h"

namespace fuzzpeer {

class LoopbackPeer {
 public:
  LoopbackPeer() {
    if (!listener_.Bind("127.0.0.1", 0) || !listener_.Listen(16)) std::abort();
  }
  uint16_t Port() const { return listener_.LocalPort(); }

  // Answers the next replies.size() connections, one reply each, on the peer's thread.
  void Serve(std::vector<std::vector<uint8_t>> replies) {
    stop_.Reset();
    thread_ = std::thread([this, replies = std::move(replies)] {
      for (const std::vector<uint8_t> &reply : replies)
        if (!Answer(reply)) return;
    });
  }
  // Called once the client is done: ends a wait for a connection or for the client's close that
  // would never end, and waits for the peer's thread.
  void Finish() {
    stop_.Set();
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool Answer(const std::vector<uint8_t> &reply) {
    if (plat::WaitSocket(listener_.Fd(), plat::kSocketReadable, plat::kInfinite, &stop_) <= 0) return false;
    plat::Socket client = listener_.Accept();
    if (!client.Valid()) return false;
    client.SendAll(reply.data(), reply.size());  // a client that hung up early takes less
    ::shutdown(client.Fd(), SHUT_WR);
    char sink[4096];
    for (;;) {
      if (plat::WaitSocket(client.Fd(), plat::kSocketReadable, plat::kInfinite, &stop_) <= 0) return false;
      if (client.Receive(sink, sizeof sink) <= 0) return true;
    }
  }

  plat::Socket listener_ = plat::Socket::Tcp();
  plat::Event stop_{true};
  std::thread thread_;
};

// The process's one peer, made on first use.
inline LoopbackPeer &Peer() {
  static LoopbackPeer peer;
  return peer;
}

}  // namespace fuzzpeer
