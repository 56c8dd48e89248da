#include "station/net/web_server.h"

#include <gtest/gtest.h>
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

// A port free right now on loopback (the web port 0 is refused as a setting).
uint16_t FreePort() {
  plat::Socket probe = plat::Socket::Tcp();
  probe.Bind("127.0.0.1", 0);
  return probe.LocalPort();
}

TEST(WebServerTest, PageTellsTheStationAddressAndLivePortOtherPathsEchoEscaped) {
  plat::ScopedManualClock clock;  // stands still: nothing in the server may wait for time
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({FreePort(), 9600, "127.0.0.1", "127.0.0.1"}));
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
  ASSERT_EQ(0, server.Start({FreePort(), 9600, "127.0.0.1", "127.0.0.1"}));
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

// Connections beyond the cap wait in the kernel's queue without a descriptor of the station's
// and are served once held ones close.
TEST(WebServerTest, ConnectionsAboveTheCapWaitUntilOneCloses) {
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({FreePort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();
  const uint16_t port = server.BoundPort();

  // Each held connection sends the start of a request and no more.
  const std::string part = "GET / HTTP/1.1\r\n";
  std::vector<plat::Socket> held;
  for (int i = 0; i < WebServer::kMaxConnections; ++i) {
    held.push_back(plat::Socket::Tcp());
    ASSERT_TRUE(held.back().Connect("127.0.0.1", port));
    ASSERT_TRUE(held.back().SendAll(reinterpret_cast<const uint8_t *>(part.data()), part.size()));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!log.Contains("connections open") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the log; the wait is the server's
  ASSERT_TRUE(log.Contains("web server: 64 connections open; the next waits until one closes")) << log.Text();

  plat::Socket waiting = plat::Socket::Tcp();
  ASSERT_TRUE(waiting.Connect("127.0.0.1", port));  // the kernel's queue takes it
  const std::string request = "GET /waited HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(waiting.SendAll(reinterpret_cast<const uint8_t *>(request.data()), request.size()));
  // One held connection finishes its request: once its answer is back, the server has passed
  // through its loop since the waiting connection arrived, and has not taken it.
  const std::string rest = "Host: station\r\n\r\n";
  ASSERT_TRUE(held[0].SendAll(reinterpret_cast<const uint8_t *>(rest.data()), rest.size()));
  const timeval guard{20, 0};
  ::setsockopt(held[0].Fd(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  std::string answer;
  char buffer[4096];
  long n;
  while (answer.find("check();</script>") == std::string::npos && (n = held[0].Receive(buffer, sizeof buffer)) > 0)
    answer.append(buffer, static_cast<size_t>(n));
  ASSERT_EQ(0u, answer.rfind("HTTP/1.1 200", 0)) << answer.substr(0, 80);
  EXPECT_EQ(static_cast<size_t>(WebServer::kMaxConnections), ServerConnections(port));
  EXPECT_EQ(-1, ::recv(waiting.Fd(), buffer, sizeof buffer, MSG_DONTWAIT));

  held.clear();
  const std::string reply = ReplyUntilClose(waiting);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  EXPECT_NE(std::string::npos, reply.find("Requested: /waited"));
  EXPECT_TRUE(log.Contains("web server: taking connections again"));
  server.Stop();
  EXPECT_EQ(0u, ServerConnections(port));  // every connection's descriptor closed
}

// 70 connections from nine addresses send their header a byte at a time, each byte well inside
// the per-read limit: each request must still be whole 10 s (process clock) after its connection
// began, so they are cut then and a viewer from a fresh address, queued behind them, gets the page.
TEST(WebServerTest, SlowHeadersAreCutAtTheRequestDeadlineAndAViewerGetsThePage) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  WebServer server;
  ASSERT_EQ(0, server.Start({FreePort(), 9600, "127.0.0.1", "127.0.0.1"}));
  while (server.BoundPort() == 0) std::this_thread::yield();
  const uint16_t port = server.BoundPort();
  auto send = [](plat::Socket &socket, const std::string &text) {
    return socket.SendAll(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  };

  std::vector<plat::Socket> slow;
  for (int i = 0; i < 70; ++i) {
    slow.push_back(plat::Socket::Tcp());
    ASSERT_TRUE(slow.back().Bind("127.0.0." + std::to_string(2 + i % 9), 0));
    ASSERT_TRUE(slow.back().Connect("127.0.0.1", port));
    ASSERT_TRUE(send(slow.back(), "GET / HTTP/1.1\r\nX"));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!log.Contains("connections open") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the log; the wait is the server's
  ASSERT_TRUE(log.Contains("64 connections open"));

  plat::Socket viewer = plat::Socket::Tcp();
  ASSERT_TRUE(viewer.Bind("127.0.0.11", 0));
  ASSERT_TRUE(viewer.Connect("127.0.0.1", port));  // queued behind the 64
  ASSERT_TRUE(send(viewer, "GET / HTTP/1.0\r\n\r\n"));
  clock->Advance(5000);
  for (plat::Socket &socket : slow) ASSERT_TRUE(send(socket, "-"));  // one more header byte each
  EXPECT_FALSE(log.Contains("no whole request"));
  clock->Advance(5000);

  const std::string reply = ReplyUntilClose(viewer);
  EXPECT_EQ(0u, reply.rfind("HTTP/1.0 200", 0)) << reply.substr(0, 80);
  EXPECT_NE(std::string::npos, reply.find("Castora.locallogin"));
  EXPECT_TRUE(log.Contains("web server: no whole request within 10000 ms; connection closed"));
  // The first 64 were cut: each sees the station's close.
  for (int i = 0; i < WebServer::kMaxConnections; ++i) EXPECT_EQ("", ReplyUntilClose(slow[i])) << i;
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
