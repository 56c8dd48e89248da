#include "station/net/web_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/socket.h"
#include "free_port.h"

namespace station::net::test {
namespace {

struct CurlResult {
  std::string status;
  std::string contentType;
  std::string body;
};

// Everything the server sends on socket until it closes (at most 20 s of silence).
std::string ReplyUntilClose(plat::Socket &socket) {
  const timeval guard{20, 0};
  ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  std::string reply;
  char buffer[4096];
  long n;
  while ((n = socket.Receive(buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
  return reply;
}

// One GET with curl, the path sent as it is.
CurlResult Curl(uint16_t port, const std::string &path) {
  const std::string command = "curl -s --max-time 20 --path-as-is -w '\\n%{http_code} %{content_type}' 'http://127.0.0.1:" +
                              std::to_string(port) + path + "'";
  std::string output;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  CurlResult result;
  const size_t end = output.rfind('\n');
  if (end == std::string::npos) return result;
  result.body = output.substr(0, end);
  const std::string tail = output.substr(end + 1);
  result.status = tail.substr(0, tail.find(' '));
  result.contentType = tail.substr(tail.find(' ') + 1);
  return result;
}

TEST(WebServerTest, PageTellsTheStationAddressAndLivePortOtherPathsEchoEscaped) {
  plat::ScopedManualClock clock;  // stands still: nothing in the server may wait for time
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({plat::test::FreeFixedPort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();

  CurlResult page = Curl(server.BoundPort(), "/");
  EXPECT_EQ("200", page.status);
  EXPECT_EQ("text/html; charset=utf-8", page.contentType);
  EXPECT_NE(std::string::npos, page.body.find("Castora.locallogin('127.0.0.1','9600');"));
  EXPECT_NE(std::string::npos, page.body.find("<title>Castora</title>"));
  EXPECT_NE(std::string::npos, page.body.find("classid=\"clsid:62618C58-AA9A-40E5-BC58-056FBFE710DD\""));
  EXPECT_NE(std::string::npos, page.body.find("<a href=\"castora_activex.exe\">"));

  struct Case {
    const char *path;
    const char *echo;
  };
  for (const Case &c : {Case{"/index.html", "/index.html"}, Case{"/a<b>?x=\"y\"&z=1", "/a&lt;b&gt;?x=&quot;y&quot;&amp;z=1"},
                        Case{"/%3Cscript%3E", "/%3Cscript%3E"}}) {
    CurlResult other = Curl(server.BoundPort(), c.path);
    EXPECT_EQ("200", other.status) << c.path;
    EXPECT_EQ("text/plain; charset=utf-8", other.contentType);
    EXPECT_EQ(std::string("Requested: ") + c.echo + "\n", other.body);
  }

  const uint16_t port = server.BoundPort();
  server.Stop();  // the clock stands still: the stop cannot wait for a timer
  EXPECT_FALSE(server.Running());
  EXPECT_TRUE(log.Contains("Exit NivoWebSevr"));
  EXPECT_EQ("000", Curl(port, "/").status);
}

// The server's own ends of its connections: this process's sockets bound to port with a peer.
size_t ServerConnections(uint16_t port) {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0) ++count;
  }
  return count;
}

// Out of descriptors, the listener rests after the failed accept instead of failing again in a
// loop (which filled the log with millions of lines), and takes the waiting connection once a
// descriptor is free again.
TEST(WebServerTest, NoDescriptorLeftPausesAcceptingInsteadOfFailingInALoop) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' type checks open a pipe whenever they meet a type they have not cached, and
  // report an error when there is no descriptor for it: this test runs on the optimised build.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({plat::test::FreeFixedPort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();
  ASSERT_EQ("200", Curl(server.BoundPort(), "/").status);
  // The server closes that request's connection at its next sweep. Its descriptor must be gone
  // before the lowest free one is measured: freed once the limit is set, it would take the
  // connection below and no accept would fail.
  const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ServerConnections(server.BoundPort()) != 0 && std::chrono::steady_clock::now() < closed)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the wait is the server's sweep
  ASSERT_EQ(0u, ServerConnections(server.BoundPort()));
  plat::Socket client = plat::Socket::Tcp();
  ASSERT_TRUE(client.Valid());

  rlimit before{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &before));
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit none = before;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);  // no new descriptor for anybody
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
  const bool connected = client.Connect("127.0.0.1", server.BoundPort());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!log.Contains("web server: accept failed") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the log; the wait is the server's
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(log.Contains("web server: accept failed"));

  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(client.SendAll(reinterpret_cast<const uint8_t *>(request.data()), request.size()));
  const std::string reply = ReplyUntilClose(client);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  EXPECT_LE(log.Count("web server: accept failed"), 3u);
  server.Stop();
}

bool SendText(plat::Socket &socket, const std::string &text) {
  return socket.SendAll(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// A connection from source that sends text; the station's reply is read later.
plat::Socket ConnectFrom(const std::string &source, uint16_t port, const std::string &text) {
  plat::Socket socket = plat::Socket::Tcp();
  EXPECT_TRUE(socket.Bind(source, 0));
  EXPECT_TRUE(socket.Connect("127.0.0.1", port));
  EXPECT_TRUE(SendText(socket, text));
  return socket;
}

// Waits (at most 20 s) until the server has logged text count times.
bool Logged(plat::DebugCapture &log, const std::string &text, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.Count(text) < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the log; the wait is the server's
  return log.Count(text) == count;
}

// The held sockets the station has closed by now, after waiting (at most 20 s) for the first.
std::vector<size_t> ClosedByTheStation(std::vector<plat::Socket> &held) {
  std::vector<pollfd> fds;
  for (plat::Socket &socket : held) fds.push_back({socket.Fd(), POLLIN, 0});
  std::vector<size_t> closed;
  if (::poll(fds.data(), fds.size(), 20000) <= 0) return closed;
  char byte;
  for (size_t i = 0; i < held.size(); ++i)
    if (fds[i].revents && ::recv(held[i].Fd(), &byte, 1, MSG_DONTWAIT) == 0) closed.push_back(i);
  return closed;
}

// No address holds more than its share of the 64 places; when every place is taken, a viewer from
// another address takes one from an address holding the most and gets the page at once (the clock
// stands still), while a newcomer whose address would then hold as many is closed at once.
TEST(WebServerTest, EachAddressHoldsItsShareAndAFullServerMakesRoomForAnotherAddress) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({plat::test::FreeFixedPort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();
  const uint16_t port = server.BoundPort();
  const std::string part = "GET / HTTP/1.1\r\n";  // the start of a request and no more

  std::vector<plat::Socket> held;
  for (int i = 0; i <= WebServer::kMaxPerAddress; ++i) held.push_back(ConnectFrom("127.0.0.2", port, part));
  ASSERT_TRUE(Logged(log, "web server limit of 16 connections per address reached: connection from 127.0.0.2:", 1));
  EXPECT_EQ("", ReplyUntilClose(held.back())) << "the 17th of one address is closed at once";
  held.pop_back();
  const std::pair<const char *, int> others[] = {{"127.0.0.3", 16}, {"127.0.0.4", 16}, {"127.0.0.5", 15}, {"127.0.0.7", 1}};
  for (const auto &[address, count] : others)
    for (int i = 0; i < count; ++i) held.push_back(ConnectFrom(address, port, part));

  // .5 would then hold as many as the biggest holders: closed at once.
  plat::Socket refused = ConnectFrom("127.0.0.5", port, "GET /refused HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(Logged(log, "web server client limit of 64 reached: connection from 127.0.0.5:", 1)) << log.Text();
  EXPECT_EQ("", ReplyUntilClose(refused));
  plat::Socket viewer = ConnectFrom("127.0.0.6", port, "GET / HTTP/1.0\r\n\r\n");
  const std::string reply = ReplyUntilClose(viewer);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  EXPECT_NE(std::string::npos, reply.find("Castora.locallogin"));
  EXPECT_TRUE(log.Contains("(16 held) makes room for 127.0.0.6:"));
  EXPECT_EQ(1u, ClosedByTheStation(held).size());

  server.Stop();
  EXPECT_EQ(0u, ServerConnections(port));  // every connection's descriptor closed
}

// 70 connections from nine addresses send their header a byte at a time: 64 take every place, the
// other 6 are closed at once, and a viewer from a fresh address gets the page with no time passing.
// Each request must still be whole 10 s (process clock) after its connection began, each byte well
// inside the per-read limit: the slow ones are cut then.
TEST(WebServerTest, SlowHeadersNeitherKeepAnotherAddressOutNorOutliveTheRequestDeadline) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({plat::test::FreeFixedPort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();
  const uint16_t port = server.BoundPort();

  std::vector<plat::Socket> slow;
  for (int i = 0; i < 70; ++i) slow.push_back(ConnectFrom("127.0.0." + std::to_string(2 + i % 9), port, "GET / HTTP/1.1\r\nX"));
  ASSERT_TRUE(Logged(log, "web server client limit of 64 reached: connection from", 6)) << log.Text();

  plat::Socket viewer = ConnectFrom("127.0.0.11", port, "GET / HTTP/1.0\r\n\r\n");
  std::string reply = ReplyUntilClose(viewer);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  EXPECT_NE(std::string::npos, reply.find("Castora.locallogin"));
  EXPECT_TRUE(log.Contains("web server client limit of 64 reached: a connection of 127.0.0.2 (8 held) makes room for "
                           "127.0.0.11:"));

  clock->Advance(5000);
  for (plat::Socket &socket : slow) SendText(socket, "-");  // one more header byte each (the cut ones fail)
  EXPECT_FALSE(log.Contains("no whole request"));
  clock->Advance(5000);
  // The other 63 are cut: each sees the station's close.
  ASSERT_TRUE(Logged(log, "web server: no whole request within 10000 ms; connection closed", 63)) << log.Text();
  for (plat::Socket &socket : slow) EXPECT_EQ("", ReplyUntilClose(socket));
  viewer = ConnectFrom("127.0.0.11", port, "GET / HTTP/1.0\r\n\r\n");
  reply = ReplyUntilClose(viewer);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  server.Stop();
}

TEST(WebServerTest, StartRefusesMissingSettingsAndUnresolvableLongHosts) {
  WebServer server;
  EXPECT_EQ(-1, server.Start({0, 9600, "127.0.0.1", "127.0.0.1"}));
  EXPECT_EQ(-1, server.Start({8080, 9600, "", "127.0.0.1"}));
  EXPECT_EQ(-1, server.Start({8080, 0, "127.0.0.1", "127.0.0.1"}));
  EXPECT_EQ(-1, server.Start({8080, 9600, std::string(64, 'h') + ".invalid", "127.0.0.1"}));
  EXPECT_FALSE(server.Running());
  // A short host that does not resolve is told to the page as it is; quotes cannot break out of
  // the script string.
  const std::string page = WebServer::PageHtml("cam'-host", 9600);
  EXPECT_NE(std::string::npos, page.find("Castora.locallogin('cam\\x27-host','9600');"));
}

TEST(WebServerTest, BusyPortIsRetriedWithAPauseOnTheClock) {
  plat::ScopedManualClock clock;
  plat::Socket occupant = plat::Socket::Tcp();
  ASSERT_TRUE(occupant.Bind("127.0.0.1", 0));
  ASSERT_TRUE(occupant.Listen(1));
  const uint16_t port = occupant.LocalPort();

  WebServer server;
  ASSERT_EQ(0, server.Start({port, 9600, "127.0.0.1", "127.0.0.1"}));
  // The web thread pauses on the clock after the failed bind instead of trying again at once.
  while (clock->WaitingThreads() == 0) std::this_thread::yield();
  EXPECT_EQ(0, server.BoundPort());
  occupant.Close();
  clock->Advance(kWebBindRetryMs);
  while (server.BoundPort() == 0) std::this_thread::yield();
  EXPECT_EQ(port, server.BoundPort());
  EXPECT_EQ("200", Curl(port, "/").status);
  server.Stop();
}

}  // namespace
}  // namespace station::net::test
