#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"

namespace plat {

Socket &Socket::operator=(Socket &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

Socket Socket::Tcp() { return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

int Socket::Release() {
  int fd = fd_;
  fd_ = kInvalidSocket;
  return fd;
}

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = kInvalidSocket;
}

bool Socket::SetReuseAddress(bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

static bool FillAddress(const std::string &address, uint16_t port, sockaddr_in &out) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  if (address.empty()) {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

bool Socket::Bind(const std::string &address, uint16_t port) {
  sockaddr_in addr;
  if (!FillAddress(address, port, addr)) {
    errno = EINVAL;
    return false;
  }
  return ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
}

bool Socket::Listen(int backlog) { return ::listen(fd_, backlog) == 0; }

bool Socket::IsListening() const {
  int value = 0;
  socklen_t size = sizeof value;
  return fd_ >= 0 && ::getsockopt(fd_, SOL_SOCKET, SO_ACCEPTCONN, &value, &size) == 0 && value != 0;
}

Socket Socket::Accept(std::string *peerAddress, uint16_t *peerPort) {
  sockaddr_in addr{};
  socklen_t size = sizeof addr;
  int fd = ::accept4(fd_, reinterpret_cast<sockaddr *>(&addr), &size, SOCK_CLOEXEC);
  if (fd < 0) return Socket();
  if (peerAddress) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    *peerAddress = text;
  }
  if (peerPort) *peerPort = ntohs(addr.sin_port);
  return Socket(fd);
}

bool Socket::Connect(const std::string &address, uint16_t port) {
  sockaddr_in addr;
  if (!FillAddress(address, port, addr) || address.empty()) {
    errno = EINVAL;
    return false;
  }
  int rc;
  do {
    rc = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool Socket::SetNonBlocking(bool on) {
  int flags = ::fcntl(fd_, F_GETFL, 0);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd_, F_SETFL, flags) == 0;
}

bool Socket::SetNoDelay(bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

uint32_t KeepAliveSeconds(uint32_t ms) {
  uint32_t seconds = ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
  return seconds == 0 ? 1 : seconds;
}

bool Socket::SetKeepAlive(uint32_t timeMs, uint32_t intervalMs) {
  int on = 1;
  int idle = static_cast<int>(KeepAliveSeconds(timeMs));
  int interval = static_cast<int>(KeepAliveSeconds(intervalMs));
  return ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
}

long Socket::Send(const void *data, size_t size) {
  ssize_t n;
  do {
    n = ::send(fd_, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long Socket::Receive(void *data, size_t size) {
  ssize_t n;
  do {
    n = ::recv(fd_, data, size, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool Socket::SendAll(const void *data, size_t size) {
  const auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    long n = Send(p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint16_t Socket::LocalPort() const {
  sockaddr_in addr{};
  socklen_t size = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &size) != 0) return 0;
  return ntohs(addr.sin_port);
}

namespace {

// Readiness without waiting: a mask of kSocketReadable/kSocketWritable, or kSocketError.
int PollNow(int fd, int want) {
  pollfd p{fd, 0, 0};
  if (want & kSocketReadable) p.events |= POLLIN;
  if (want & kSocketWritable) p.events |= POLLOUT;
  int rc;
  do {
    rc = ::poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0 || (p.revents & POLLNVAL)) return kSocketError;
  int ready = 0;
  if (p.revents & (POLLIN | POLLERR | POLLHUP)) ready |= kSocketReadable;
  if (p.revents & POLLOUT) ready |= kSocketWritable;
  if ((p.revents & (POLLERR | POLLHUP)) && (want & kSocketWritable)) ready |= kSocketWritable;
  return ready & (want | kSocketReadable);
}

// Turns socket readiness into events, so that a socket wait is an event wait on the process clock
// (a ManualClock then times it out when a test advances it). One epoll thread for the process;
// each wait registers its socket for one report.
// The thread sets the events after it let go of its lock: a waiter may hold locks of its own when it
// registers (which takes this lock), and an event's Set takes the event's and its waiters' locks, so
// setting under this lock would order those after it. The registrations it is about to set are
// shared with it meanwhile, so a wait that ends (and removes its registration) in between leaves
// the event alive until the Set is done. Each registration has a number of its own, never reused,
// as the epoll report's key: a report read before a registration's removal cannot reach a later
// registration that got the same address.
class SocketPoller {
 public:
  struct Registration {
    Event ready;
  };

  static SocketPoller &Instance() {
    static SocketPoller *poller = new SocketPoller;  // never destroyed: its thread may run at exit
    return *poller;
  }

  // The registration's key for Remove, or 0 when the socket cannot be watched.
  uint64_t Add(int fd, int want, std::shared_ptr<Registration> reg) {
    if (epoll_ < 0) return 0;
    epoll_event ev{};
    ev.events = EPOLLONESHOT;
    if (want & kSocketReadable) ev.events |= EPOLLIN | EPOLLRDHUP;
    if (want & kSocketWritable) ev.events |= EPOLLOUT;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t key = ++lastKey_;
    ev.data.u64 = key;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
    live_.emplace(key, std::move(reg));
    return key;
  }

  void Remove(int fd, uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    live_.erase(key);
  }

 private:
  SocketPoller() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ >= 0) std::thread([this] { Run(); }).detach();
  }

  void Run() {
    SetCurrentThreadName("socket poll");
    epoll_event events[64];
    std::vector<std::shared_ptr<Registration>> ready;
    for (;;) {
      int n = ::epoll_wait(epoll_, events, 64, -1);
      if (n < 0) continue;  // EINTR
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < n; ++i) {
          // epoll_event is packed, so its 64-bit key may sit at an address not a multiple of 8:
          // copy it out rather than bind find's reference to it.
          const uint64_t key = events[i].data.u64;
          if (auto it = live_.find(key); it != live_.end()) ready.push_back(it->second);
        }
      }
      for (const auto &reg : ready) reg->ready.Set();
      ready.clear();
    }
  }

  int epoll_;
  std::mutex mutex_;
  uint64_t lastKey_ = 0;  // guarded by mutex_
  std::unordered_map<uint64_t, std::shared_ptr<Registration>> live_;  // guarded by mutex_
};

}  // namespace

int WaitSocket(int fd, int want, uint32_t timeoutMs, Event *wake) {
  int ready = PollNow(fd, want);
  if (ready != 0) return ready;
  if (timeoutMs == 0) return kSocketTimeout;

  auto reg = std::make_shared<SocketPoller::Registration>();
  SocketPoller &poller = SocketPoller::Instance();
  const uint64_t key = poller.Add(fd, want, reg);
  if (key == 0) return kSocketError;
  Event *events[2] = {&reg->ready, wake};
  int which = WaitForAny(events, wake ? 2 : 1, timeoutMs);
  poller.Remove(fd, key);
  ready = PollNow(fd, want);
  if (ready != 0) {
    if (which == 1) wake->Set();  // the wake is not lost when readiness wins
    return ready;
  }
  if (which == 1) return kSocketWoken;
  return kSocketTimeout;
}

bool ConnectWithin(Socket &socket, const std::string &address, uint16_t port, uint32_t timeoutMs, Event *wake) {
  if (!socket.Valid() || !socket.SetNonBlocking(true)) return false;
  if (socket.Connect(address, port)) return true;
  if (errno != EINPROGRESS) return false;
  const int ready = WaitSocket(socket.Fd(), kSocketWritable, timeoutMs, wake);
  if (ready <= 0) {
    errno = ready == kSocketTimeout ? ETIMEDOUT : ready == kSocketWoken ? ECANCELED : EIO;
    return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  errno = error;
  return error == 0;
}

bool IsDottedIpv4(const std::string &text) {
  in_addr addr{};
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

bool InInvalidDomain(const std::string &host) {
  std::string name = host;
  if (!name.empty() && name.back() == '.') name.pop_back();  // the root's dot
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "invalid" || (name.size() > 8 && name.ends_with(".invalid"));
}

bool ResolveIpv4(const std::string &host, std::string *dotted) {
  if (host.empty()) return false;
  // Such a name never exists: asking a name server for it would only send it off the machine.
  if (InInvalidDomain(host)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
  char text[INET_ADDRSTRLEN] = {};
  const auto *addr = reinterpret_cast<const sockaddr_in *>(result->ai_addr);
  bool ok = ::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(result);
  if (ok && dotted) *dotted = text;
  return ok;
}

}  // namespace plat
