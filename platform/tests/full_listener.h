// A peer for tests of connection time limits and stops: a TCP listener whose queue of connections
// not yet accepted is full. The system drops the SYN of every further connection attempt, so such
// an attempt stays under way, as towards a server that is down or swamped, until its caller gives
// up. Nothing is ever accepted. Its own set-up waits on real time only (never the process clock).
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace plat::test {

class FullListener {
 public:
  // Listens on address:port (port 0: any free one) with a queue of length 0, which holds one
  // connection, and fills it with a connection of its own.
  FullListener(const std::string &address, uint16_t port) {
    listener_ = Socket::Tcp();
    listener_.SetReuseAddress(true);
    if (!listener_.Bind(address, port) || !listener_.Listen(0)) return;
    filler_ = Socket::Tcp();
    if (!filler_.Connect(address, listener_.LocalPort())) return;
    // Full once the listener shows the filler's connection as waiting to be accepted.
    pollfd p{listener_.Fd(), POLLIN, 0};
    ready_ = ::poll(&p, 1, 20000) == 1;
  }
  bool Ready() const { return ready_; }
  uint16_t Port() const { return listener_.LocalPort(); }

 private:
  Socket listener_;
  Socket filler_;
  bool ready_ = false;
};

}  // namespace plat::test
