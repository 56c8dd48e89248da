// UDT sockets of the P2P service (Debian's libudt, UDT 4.11): an owning socket with the service's
// options, and a readiness wait over one socket. Every socket gets a maximum segment size of 1500
// and send and receive time-outs (60000 ms, 300000 ms on the broker poll socket).
//
// UDT's own waits (connect, epoll_wait) run in real time: a stop cannot wake them, so callers wait
// in short slices and look at their stop flag in between.
//
// Plain values owned by one thread at a time.
//
// UDT frees a closed socket's buffers (tens of kilobytes and more per connection) only when its
// collector removes the socket, a second or two after the close. Every socket made or adopted here
// is counted until then (CollectUdtSockets), so the service can tell when a burst of connections
// has been let go and hand the freed heap back to the system.
#pragma once

#include <udt/udt.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace station::net {

inline constexpr int kUdtMss = 1500;
inline constexpr int kUdtTimeoutMs = 60000;
inline constexpr int kUdtPollTimeoutMs = 300000;

class UdtSocket {
 public:
  UdtSocket() = default;
  // A new socket with the options above.
  explicit UdtSocket(int timeoutMs);
  // Takes an accepted socket and sets the options above on it.
  static UdtSocket Adopt(UDTSOCKET socket, int timeoutMs);
  ~UdtSocket() { Close(); }
  UdtSocket(UdtSocket &&other) noexcept : s_(other.s_) { other.s_ = UDT::INVALID_SOCK; }
  UdtSocket &operator=(UdtSocket &&other) noexcept;
  UdtSocket(const UdtSocket &) = delete;
  UdtSocket &operator=(const UdtSocket &) = delete;

  bool Valid() const { return s_ != UDT::INVALID_SOCK; }
  UDTSOCKET Get() const { return s_; }
  void Close();

  // Binds to every local address at port (shared with other sockets of that port).
  bool Bind(uint16_t port);
  bool Connect(const std::string &address, uint16_t port);
  // Blocking (true) or not, for both directions.
  bool SetBlocking(bool blocking);
  // How long a blocking Close waits for unsent data.
  bool SetLinger(int seconds);
  // The local address and port (getsockname); the address is "0.0.0.0" for an unbound wildcard.
  bool LocalAddress(std::string *address, uint16_t *port) const;
  // Sends every byte (blocking socket); false on a failure or a short send.
  bool SendAll(const uint8_t *data, size_t size);
  // Reads exactly size bytes within limitMs on the process clock, however they trickle in; looks
  // at keepGoing every kUdtSliceMs and gives up once it turns false.
  bool ReceiveExactly(uint8_t *out, size_t size, uint64_t limitMs, const std::atomic<bool> *keepGoing = nullptr);

 private:
  void SetOptions(int timeoutMs);
  UDTSOCKET s_ = UDT::INVALID_SOCK;
};

// The longest real-time UDT wait between two looks at a stop request.
inline constexpr int kUdtSliceMs = 100;

// UDT sockets made or adopted by UdtSocket that UDT has not removed yet (open ones, and closed
// ones its collector has not freed). CollectUdtSockets forgets those UDT has removed since and
// returns how many; UdtSocketsHeld counts the rest. Any thread.
size_t CollectUdtSockets();
size_t UdtSocketsHeld();

inline constexpr int kUdtReadable = 1;
inline constexpr int kUdtWritable = 2;

// Readiness of one UDT socket (a UDT epoll set of its own).
class UdtPoll {
 public:
  UdtPoll(UDTSOCKET socket, bool watchWritable);
  ~UdtPoll();
  UdtPoll(const UdtPoll &) = delete;
  UdtPoll &operator=(const UdtPoll &) = delete;
  bool Valid() const { return eid_ >= 0; }
  // kUdtReadable | kUdtWritable as they hold (a broken connection counts as readable), 0 when
  // waitMs passed first (UDT reports a time-out as a failed wait: both give 0).
  int Wait(int waitMs);

 private:
  bool ReadableNow() const;

  UDTSOCKET socket_;
  bool watchWritable_;
  int eid_ = -1;
};

}  // namespace station::net
