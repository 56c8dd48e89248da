/*
 * Wraps UDT sockets for the P2P service and tracks them in one process-wide list, guarded by a
 * mutex. Each socket made or adopted through UdtSocket is recorded there, and CollectUdtSockets
 * drops those UDT no longer knows. The count therefore follows sockets whose buffers UDT has not
 * yet freed. UdtSocket owns one socket: it applies the segment size and time-outs when it gets
 * one, and closes it on destruction or move-assignment. ReceiveExactly waits through a UdtPoll in
 * kUdtSliceMs slices, so its deadline and stop flag are checked between waits.
 */
#include "udt_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/outside_wait.h"

namespace station::net {
namespace {

struct HeldSockets {
  std::mutex lock;
  // Entries are not removed by Close, only by CollectUdtSockets once UDT has removed the socket.
  std::vector<UDTSOCKET> ids;
};

HeldSockets &Held() {
  static HeldSockets held;
  return held;
}

void Hold(UDTSOCKET socket) {
  // A failed UDT::socket gives INVALID_SOCK, which is not recorded.
  if (socket == UDT::INVALID_SOCK) return;
  HeldSockets &held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  held.ids.push_back(socket);
}

}  // namespace

size_t CollectUdtSockets() {
  HeldSockets &held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  const size_t before = held.ids.size();
  // getsockstate reports NONEXIST only after UDT's collector removed the socket. Example: 5 held,
  // 2 removed, so this returns 2 and 3 stay.
  std::erase_if(held.ids, [](UDTSOCKET id) { return UDT::getsockstate(id) == NONEXIST; });
  return before - held.ids.size();
}

size_t UdtSocketsHeld() {
  HeldSockets &held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  return held.ids.size();
}

UdtSocket::UdtSocket(int timeoutMs) : s_(UDT::socket(AF_INET, SOCK_STREAM, 0)) {
  Hold(s_);
  SetOptions(timeoutMs);
}

// Adopting INVALID_SOCK yields an invalid socket that is neither recorded nor given options.
UdtSocket UdtSocket::Adopt(UDTSOCKET socket, int timeoutMs) {
  UdtSocket adopted;
  adopted.s_ = socket;
  Hold(socket);
  adopted.SetOptions(timeoutMs);
  return adopted;
}

UdtSocket &UdtSocket::operator=(UdtSocket &&other) noexcept {
  if (this != &other) {
    // The current socket is closed before the other's is taken. The other is left invalid, so its
    // destructor closes nothing.
    Close();
    s_ = other.s_;
    other.s_ = UDT::INVALID_SOCK;
  }
  return *this;
}

void UdtSocket::SetOptions(int timeoutMs) {
  if (s_ == UDT::INVALID_SOCK) return;
  const int mss = kUdtMss;
  UDT::setsockopt(s_, 0, UDT_MSS, &mss, sizeof mss);
  UDT::setsockopt(s_, 0, UDT_SNDTIMEO, &timeoutMs, sizeof timeoutMs);
  UDT::setsockopt(s_, 0, UDT_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
}

void UdtSocket::Close() {
  if (s_ != UDT::INVALID_SOCK) UDT::close(s_);
  // Reset so a second Close or the destructor does not close the same socket again.
  s_ = UDT::INVALID_SOCK;
}

bool UdtSocket::Bind(uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  return UDT::bind(s_, reinterpret_cast<sockaddr *>(&local), sizeof local) != UDT::ERROR;
}

bool UdtSocket::Connect(const std::string &address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Only a numeric IPv4 address is accepted, with no name lookup, and port 0 is refused.
  if (port == 0 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  return UDT::connect(s_, reinterpret_cast<sockaddr *>(&to), sizeof to) != UDT::ERROR;
}

bool UdtSocket::SetBlocking(bool blocking) {
  return UDT::setsockopt(s_, 0, UDT_SNDSYN, &blocking, sizeof blocking) != UDT::ERROR &&
         UDT::setsockopt(s_, 0, UDT_RCVSYN, &blocking, sizeof blocking) != UDT::ERROR;
}

bool UdtSocket::SetLinger(int seconds) {
  // The first field turns lingering on; seconds is the wait.
  const linger value{1, seconds};
  return UDT::setsockopt(s_, 0, UDT_LINGER, &value, sizeof value) != UDT::ERROR;
}

bool UdtSocket::LocalAddress(std::string *address, uint16_t *port) const {
  sockaddr_in local{};
  int len = sizeof local;
  if (UDT::getsockname(s_, reinterpret_cast<sockaddr *>(&local), &len) == UDT::ERROR || local.sin_family != AF_INET)
    return false;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return false;
  *address = text;
  *port = ntohs(local.sin_port);
  return true;
}

bool UdtSocket::SendAll(const uint8_t *data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const int n = UDT::send(s_, reinterpret_cast<const char *>(data + sent), static_cast<int>(size - sent), 0);
    // A non-positive count also stops the loop, so it cannot spin without progress.
    if (n == UDT::ERROR || n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool UdtSocket::ReceiveExactly(uint8_t *out, size_t size, uint64_t limitMs, const std::atomic<bool> *keepGoing) {
  UdtPoll poll(s_, false);
  if (!poll.Valid()) return false;
  // The deadline is fixed once, so slow trickling data still counts against the one limit.
  const uint64_t deadline = plat::CurrentClock().NowMs() + limitMs;
  size_t got = 0;
  while (got < size && plat::CurrentClock().NowMs() < deadline) {
    if (keepGoing && !keepGoing->load()) break;
    // A timed-out slice loops back to check the deadline and the stop flag again.
    if (poll.Wait(kUdtSliceMs) <= 0) continue;
    const int n = UDT::recv(s_, reinterpret_cast<char *>(out + got), static_cast<int>(size - got), 0);
    // A broken socket polls as readable, so recv fails here and the read ends early rather than
    // waiting out the limit.
    if (n == UDT::ERROR || n == 0) break;
    got += static_cast<size_t>(n);
  }
  // A partial read gives false, and the bytes already read are not reported.
  return got == size;
}

UdtPoll::UdtPoll(UDTSOCKET socket, bool watchWritable)
    : socket_(socket), watchWritable_(watchWritable), eid_(UDT::epoll_create()) {
  // A failed epoll_create leaves eid_ at -1, so Valid is false.
  if (eid_ < 0) return;
  int events = UDT_EPOLL_IN | UDT_EPOLL_ERR | (watchWritable ? UDT_EPOLL_OUT : 0);
  if (UDT::epoll_add_usock(eid_, socket_, &events) == UDT::ERROR) {
    // The set is released when the socket cannot join it, so no epoll set leaks.
    UDT::epoll_release(eid_);
    eid_ = -1;
  }
}

UdtPoll::~UdtPoll() {
  if (eid_ >= 0) UDT::epoll_release(eid_);
}

int UdtPoll::Wait(int waitMs) {
  // UDT's poll reports what changes after the socket joined it: a reply that had arrived before,
  // or a connection the peer had closed by then, would never be reported, and the reader would
  // wait out all its time. A read poll looks at both first.
  if (!watchWritable_ && ReadableNow()) return kUdtReadable;
  std::set<UDTSOCKET> readable, writable;
  int ready;
  {
    plat::OutsideWait peer;
    ready = UDT::epoll_wait(eid_, &readable, &writable, waitMs);
  }
  // UDT reports a time-out as a failure of the wait: both mean that nothing is ready.
  if (ready <= 0) return 0;
  // Both bits may be set when the socket is readable and writable at once.
  return (readable.count(socket_) ? kUdtReadable : 0) | (writable.count(socket_) ? kUdtWritable : 0);
}

bool UdtPoll::ReadableNow() const {
  const UDTSTATUS state = UDT::getsockstate(socket_);
  // A connected socket is readable only when UDT holds received bytes for it.
  if (state == CONNECTED) {
    int available = 0;
    int len = sizeof available;
    return UDT::getsockopt(socket_, 0, UDT_RCVDATA, &available, &len) != UDT::ERROR && available > 0;
  }
  // Broken or closed: a read fails at once, or gives what was left. Not yet connected, or a
  // listener: nothing to read yet.
  return state == BROKEN || state == CLOSING || state == CLOSED || state == NONEXIST;
}

}  // namespace station::net
