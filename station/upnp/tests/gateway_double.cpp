/*
 * A TCP server for tests that accepts connections on its own thread and serves them one at a time.
 * For each connection it reads an HTTP request until the header and its Content-Length body have
 * arrived, records the request, and sends the handler's answer plus any filler bytes. It then
 * closes the socket or holds it open until the double is destroyed. Every poll also watches an
 * eventfd, so the destructor can interrupt any wait before it joins the thread, and requests are
 * copied under a mutex so a test can read them while the thread runs. Further helpers build a
 * per-process loopback address, read fixtures, edit HTTP messages and run xmllint on a document.
 */
#include "gateway_double.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace station {

namespace {

// A limit for the double's own reads and writes within a connection, so that a test whose client
// misbehaves fails instead of hanging; the client under test never waits this long.
constexpr int kDoublePollMs = 20000;

// Whether fd became ready before stopFd was signalled and within limitMs (-1: no limit).
bool WaitFor(int fd, short events, int stopFd, int limitMs = kDoublePollMs) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(fds, 2, limitMs);
  } while (rc < 0 && errno == EINTR);
  // A signal on stopFd wins even when fd is also ready. POLLHUP or POLLERR count as ready, so the
  // following recv or send reports the failure. A timeout or a poll error gives false.
  return rc > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
}

size_t ContentLength(const std::string &header) {
  std::istringstream lines(header);
  std::string line;
  while (std::getline(lines, line)) {
    // 15 is the length of "Content-Length:", which is matched ignoring case. A header without it
    // gives 0, so only the header is awaited.
    if (::strncasecmp(line.c_str(), "Content-Length:", 15) == 0) return std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  return 0;
}

}  // namespace

GatewayDouble::GatewayDouble(const std::string &address, uint16_t port, Handler handler) : handler_(std::move(handler)) {
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  // If bind or listen fails, the constructor returns before starting the thread, so no connection
  // is ever accepted.
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size);
  port_ = ntohs(addr.sin_port);
  listener_ = fd;
  thread_ = std::thread([this] { Run(); });
}

GatewayDouble::~GatewayDouble() {
  uint64_t one = 1;
  if (::write(stop_, &one, sizeof one) < 0) perror("eventfd");
  // The thread is joined before the held sockets are closed, because Serve may still add to held_
  // until then.
  if (thread_.joinable()) thread_.join();
  for (int fd : held_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
  ::close(stop_);
}

std::vector<std::string> GatewayDouble::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void GatewayDouble::Run() {
  // The first client may come long after the double starts (a program under test that starts
  // slowly on a busy machine): the listener waits until the double ends.
  while (WaitFor(listener_, POLLIN, stop_, -1)) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    // Connections are served one after another on this thread, so a second client waits until the
    // first has been answered.
    Serve(fd);
  }
}

void GatewayDouble::Serve(int fd) {
  std::string request;
  char piece[4096];
  size_t wanted = std::string::npos;
  // wanted stays npos until the blank line ending the header arrives. Then it becomes the header's
  // end plus 4 plus Content-Length: a header ending at 100 with Content-Length 20 gives 124.
  // Reading also stops on peer close, error, stop or poll timeout.
  while (request.size() < wanted && WaitFor(fd, POLLIN, stop_)) {
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n <= 0) break;
    request.append(piece, static_cast<size_t>(n));
    const size_t headerEnd = request.find("\r\n\r\n");
    if (wanted == std::string::npos && headerEnd != std::string::npos) {
      wanted = headerEnd + 4 + ContentLength(request.substr(0, headerEnd));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request is recorded before the handler runs, even when it arrived incomplete.
    requests_.push_back(request);
  }
  const Answer answer = handler_(request);
  bool written = WriteAll(fd, answer.bytes.data(), answer.bytes.size());
  const std::string filler(64 * 1024, 'x');
  // Filler follows the answer in 64 KiB pieces and stops at the first failed write.
  for (size_t left = answer.fillerBytes; written && left > 0;) {
    const size_t n = std::min(left, filler.size());
    written = WriteAll(fd, filler.data(), n);
    left -= n;
  }
  ++answered_;
  if (answer.holdOpen) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Held sockets stay open until the destructor, so a test can keep a connection alive after the
    // answer.
    held_.push_back(fd);
  } else {
    ::close(fd);
  }
}

bool GatewayDouble::WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, stop_)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT keeps send
    // from blocking beyond the poll, and EAGAIN leads back to the wait.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string TestLoopbackAddress() {
  // Process ids stay below 2^22, so every process gets its own address of 127.0.0.0/8.
  const uint32_t host = (static_cast<uint32_t>(::getpid()) << 2 | 2) & 0x00FFFFFFu;
  char text[INET_ADDRSTRLEN];
  std::snprintf(text, sizeof text, "127.%u.%u.%u", host >> 16, (host >> 8) & 0xFF, host & 0xFF);
  return text;
}

std::string ReadFixture(const std::string &name) {
  std::ifstream in(std::string(UPNP_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again: ReplaceAll("a", "a", "aa") gives "aa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string HttpBody(const std::string &message) {
  const size_t end = message.find("\r\n\r\n");
  // The body starts after the first blank line; without one the result is empty.
  return end == std::string::npos ? std::string() : message.substr(end + 4);
}

XmllintResult RunXmllint(const std::string &args, const std::string &document) {
  char path[] = "/tmp/upnp-xmllint-XXXXXX";
  const int fd = ::mkstemp(path);
  XmllintResult result;
  if (fd < 0) return result;
  const bool written = ::write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
  ::close(fd);
  if (written) {
    // The arguments reach the shell as written, and the captured output includes xmllint's error
    // stream.
    const std::string command = "xmllint " + args + " " + path + " 2>&1";
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
      char buffer[1024];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
      const int status = ::pclose(pipe);
      // status is the exit code, or -1 when xmllint did not exit normally. Once mkstemp succeeds,
      // the temporary file is removed in every case.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  ::unlink(path);
  return result;
}

}  // namespace station
