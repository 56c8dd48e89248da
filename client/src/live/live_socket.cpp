/*
 * Gives the live code two blocking socket steps built from non-blocking waits: an IPv4 connect
 * bounded by a time limit, and a read of an exact byte count bounded by a deadline. Both wait in
 * slices and, between slices, run a caller's pump and poll a caller's abort test, so the calling
 * thread keeps serving its events while it waits.
 */
#include "live_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/clock.h"

namespace client {

namespace {

// Milliseconds left of timeoutMs since startTick, never below zero: with a 3000 ms limit and 3200
// ms elapsed it gives 0.
uint32_t Remaining(uint32_t startTick, uint32_t timeoutMs) {
  const uint32_t elapsed = plat::TickElapsed(plat::TickCount(), startTick);
  return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

bool Completed(plat::Socket &socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // Once the socket turns writable, SO_ERROR tells a completed connect (0) from a refused or
  // failed one.
  return ::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

ConnectOutcome ConnectWithin(plat::Socket &socket, const std::string &address, int port, uint32_t timeoutMs,
                             uint32_t sliceMs, const std::function<void()> &pump,
                             const std::function<bool()> &aborted) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return ConnectOutcome::kFailed;
  if (!socket.SetNonBlocking(true)) return ConnectOutcome::kFailed;
  const uint32_t start = plat::TickCount();
  // A non-blocking connect normally returns EINPROGRESS; only other errors fail at once.
  if (::connect(socket.Fd(), reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)
    return ConnectOutcome::kFailed;
  for (;;) {
    const uint32_t left = Remaining(start, timeoutMs);
    // Each wait is the smaller of the slice and the time left, so the last one ends at the
    // deadline.
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketWritable, left < sliceMs ? left : sliceMs);
    if (ready > 0) {
      if (!Completed(socket)) return ConnectOutcome::kFailed;
      socket.SetNonBlocking(false);
      return ConnectOutcome::kConnected;
    }
    if (ready == plat::kSocketError) return ConnectOutcome::kFailed;
    if (pump) pump();
    if (aborted && aborted()) return ConnectOutcome::kAborted;
    if (Remaining(start, timeoutMs) == 0) return ConnectOutcome::kFailed;
  }
}

bool ReceiveExactly(plat::Socket &socket, uint8_t *data, size_t size, uint32_t startTick, uint32_t timeoutMs,
                    uint32_t sliceMs, const std::function<void()> &pump, const std::function<bool()> &aborted) {
  size_t have = 0;
  while (have < size) {
    const uint32_t left = Remaining(startTick, timeoutMs);
    if (left == 0) return false;
    // A sliceMs of 0 waits the whole remaining time in one go, with no pump run and no abort
    // check.
    const uint32_t wait = sliceMs > 0 && sliceMs < left ? sliceMs : left;
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, wait);
    if (ready == plat::kSocketTimeout && wait < left) {  // a slice passed: the caller's events, then wait on
      if (pump) pump();
      if (aborted && aborted()) return false;
      continue;
    }
    // Reached when the deadline itself passed or the wait failed.
    if (ready <= 0) return false;
    const long n = socket.Receive(data + have, size - have);
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace client
