// TCP sockets over the Berkeley socket calls, shaped as the servers and clients of the suite use
// them: an owning socket object, a wait for readability or writability that runs on the process
// clock (so a test's ManualClock decides when a wait times out), and the keep-alive values given
// in milliseconds as the servers state them, converted to Linux's whole seconds.
//
// Threads: a Socket belongs to one thread at a time; WaitSocket may be called from any thread,
// with at most one waiter per socket at a time. SIGPIPE is never raised: a send to a closed peer
// fails with EPIPE instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class Event;

inline constexpr int kInvalidSocket = -1;

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket &&other) noexcept : fd_(other.Release()) {}
  Socket &operator=(Socket &&other) noexcept;
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

  // A new IPv4 TCP socket (invalid on failure; errno tells why).
  static Socket Tcp();

  bool Valid() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int Release();
  void Close();

  bool SetReuseAddress(bool on);
  // address: dotted IPv4 text, or empty for any local address. port 0 lets the system choose.
  bool Bind(const std::string &address, uint16_t port);
  bool Listen(int backlog);
  // True while the socket is a listening socket.
  bool IsListening() const;
  // The next connection (invalid on failure); peer address as dotted text and peer port.
  Socket Accept(std::string *peerAddress = nullptr, uint16_t *peerPort = nullptr);
  // Blocking connect to a dotted IPv4 address.
  bool Connect(const std::string &address, uint16_t port);
  bool SetNonBlocking(bool on);
  // Sends small writes at once instead of holding them back for the peer's acknowledgement.
  bool SetNoDelay(bool on);
  // Switches TCP keep-alive on: the first probe after timeMs of silence, then one every
  // intervalMs. Linux counts both in whole seconds: each value is rounded up, at least 1 s.
  bool SetKeepAlive(uint32_t timeMs, uint32_t intervalMs);

  // One send or receive call: the bytes moved, 0 for a receive when the peer closed, -1 on an
  // error (errno set; EAGAIN/EWOULDBLOCK on a non-blocking socket that cannot move bytes now).
  long Send(const void *data, size_t size);
  long Receive(void *data, size_t size);
  // Sends all bytes, blocking; false on an error.
  bool SendAll(const void *data, size_t size);

  // The local port (after Bind with port 0, the one the system chose); 0 when unknown.
  uint16_t LocalPort() const;

 private:
  int fd_ = kInvalidSocket;
};

// The seconds Linux takes for a keep-alive value given in milliseconds (rounded up, at least 1).
uint32_t KeepAliveSeconds(uint32_t ms);

// What WaitSocket waits for and reports.
inline constexpr int kSocketReadable = 1;
inline constexpr int kSocketWritable = 2;
// WaitSocket results besides a mask of the above.
inline constexpr int kSocketTimeout = 0;
inline constexpr int kSocketError = -1;
inline constexpr int kSocketWoken = -2;

// Waits until fd is ready for one of `want` (kSocketReadable | kSocketWritable), timeoutMs passes
// on the process clock (plat::kInfinite: no limit), or `wake` (may be null) is signalled. Returns
// the mask of what is ready (an error or hang-up on the socket counts as readable, so that the
// next receive reports it), kSocketTimeout, kSocketWoken (the wake event was consumed), or
// kSocketError when fd is not a socket that can be waited on.
int WaitSocket(int fd, int want, uint32_t timeoutMs, Event *wake = nullptr);

// Connects socket (left non-blocking) to a dotted IPv4 address, waiting at most timeoutMs on the
// process clock or until `wake` (may be null) is signalled. False with errno ETIMEDOUT (time-out),
// ECANCELED (woken) or the connection's own error.
bool ConnectWithin(Socket &socket, const std::string &address, uint16_t port, uint32_t timeoutMs, Event *wake = nullptr);

// The first IPv4 address of a host name or dotted text, as dotted text; false when none. A name
// in the reserved ".invalid" domain is refused without any lookup.
bool ResolveIpv4(const std::string &host, std::string *dotted);
// True for "invalid" and any name below it, in any case, with or without the root's dot.
bool InInvalidDomain(const std::string &host);
// True when text is a dotted IPv4 address.
bool IsDottedIpv4(const std::string &text);

}  // namespace plat
