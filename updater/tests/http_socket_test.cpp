// The HTTP client and the download job against a real HTTP server on loopback (http_peer.py).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "http_peer.h"
#include "netfresh/download_job.h"
#include "netfresh/http_socket.h"
#include "platform/clock.h"

namespace netfresh {
namespace {

using test::AwaitStalled;
using test::HttpPeer;
using test::PatternBytes;
using test::ReadFileBytes;
using test::RecordingWindow;
using test::TempFolder;
namespace fs = std::filesystem;

std::string Request(CHttpSocket &http) {
  char buffer[CHttpSocket::kRequestSize];
  return std::string(buffer, static_cast<size_t>(http.GetRequestHeader(buffer, sizeof buffer)));
}

TEST(HttpSocket, RequestTextLinesAndRanges) {
  CHttpSocket http;
  long length = -1;
  http.FormatRequestHeader("update.example", "/update/m/250/250.dll", &length);
  const std::string plain =
      "GET /update/m/250/250.dll HTTP/1.1\r\nHost:update.example\r\nAccept:*/*\r\n"
      "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n\r\n";
  EXPECT_EQ(plain, Request(http));
  EXPECT_EQ(static_cast<long>(plain.size()), length);

  struct Case {
    const char *cookie, *referer;
    long start, end;
    const char *contains;  // nullptr: no Range line
  } cases[] = {
      {nullptr, nullptr, 500, 0, "Keep-Alive\r\nRange: bytes=500-\r\n\r\n"},
      {nullptr, nullptr, 500, 900, "Range: bytes=500-900\r\n"},
      {nullptr, nullptr, 900, 500, "Range: bytes=900-\r\n"},
      {nullptr, nullptr, 0, 900, nullptr},
      {"id=1", "http://r/", 0, 0, "Host:update.example\r\nReferer:http://r/\r\nAccept"},
      {"id=1", nullptr, 0, 0, "Keep-Alive\r\nSet Cookie:0id=1\r\n\r\n"},
  };
  for (const Case &c : cases) {
    http.FormatRequestHeader("update.example", "/x", &length, c.cookie, c.referer, c.start, c.end);
    const std::string text = Request(http);
    if (c.contains) {
      EXPECT_NE(std::string::npos, text.find(c.contains)) << text;
    } else {
      EXPECT_EQ(std::string::npos, text.find("Range")) << text;
    }
  }

  // A line break from outside never reaches the request, and the request fits its buffer.
  for (const std::string &object : std::vector<std::string>{"/a\r\nX-Evil: 1", "/a\nb", "/" + std::string(1100, 'a')}) {
    EXPECT_STREQ("", http.FormatRequestHeader("update.example", object.c_str(), &length));
    EXPECT_EQ(0, length);
  }
}

TEST(HttpSocket, ResponseHeaderLinesFieldsAndStatusFromARealServer) {
  HttpPeer peer;
  CHttpSocket http;
  EXPECT_EQ(-1, http.GetServerState());
  ASSERT_TRUE(http.Socket());
  ASSERT_TRUE(http.Connect("localhost", peer.Port()));
  EXPECT_STREQ("127.0.0.1", http.IpAddress());
  EXPECT_FALSE(http.Socket());  // connected: no second socket
  http.FormatRequestHeader("127.0.0.1", "/body?announce=5&send=5", nullptr);
  ASSERT_TRUE(http.SendRequest());
  ASSERT_TRUE(http.HasHeader());
  EXPECT_EQ(200, http.GetServerState());

  char value[8];
  EXPECT_EQ(1, http.GetField("Content-Length", value, sizeof value));
  EXPECT_STREQ("5", value);
  EXPECT_EQ(1, http.GetField("content-length", value, sizeof value));  // names in any case
  EXPECT_STREQ("5", value);
  EXPECT_EQ(-1, http.GetField("Length", value, sizeof value));  // the whole name, not a part
  EXPECT_EQ(-1, http.GetField("Location", value, sizeof value));
  EXPECT_EQ(1, http.GetField("Content-Length", value, 1));  // cut to the buffer, terminated
  EXPECT_STREQ("", value);

  char line[64];
  std::vector<std::string> lines;
  for (int n; (n = http.GetResponseLine(line, sizeof line)) >= 0;) lines.emplace_back(line, static_cast<size_t>(n));
  EXPECT_EQ((std::vector<std::string>{"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"}), lines);
  const int n = http.GetResponseLine(line, sizeof line);  // the cursor went back to the start
  EXPECT_EQ("HTTP/1.1 200 OK\r\n", std::string(line, static_cast<size_t>(n)));
  EXPECT_EQ(4, http.GetResponseLine(line, 4));  // cut to the buffer

  char body[16];
  EXPECT_EQ(5, http.Receive(body, sizeof body));
  EXPECT_EQ(PatternBytes(0, 5), std::string(body, 5));
  EXPECT_EQ(0, http.Receive(body, sizeof body));  // the server closed: so does the client
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(0, http.Receive(body, sizeof body));

  // A reply that is not HTTP is not read as a header, and the connection is closed.
  CHttpSocket other;
  ASSERT_TRUE(other.Socket());
  ASSERT_TRUE(other.Connect("127.0.0.1", peer.Port()));
  other.FormatRequestHeader("127.0.0.1", "/nohttp", nullptr);
  ASSERT_TRUE(other.SendRequest());
  EXPECT_FALSE(other.HasHeader());
  EXPECT_FALSE(other.IsConnected());
  EXPECT_EQ(-1, other.GetServerState());
  EXPECT_EQ(-1, other.GetField("Content-Length", value, sizeof value));
  EXPECT_FALSE(other.SendRequest());
}

TEST(HttpSocket, UrlsAndRedirectTargets) {
  struct Case {
    const char *url;
    bool ok;
    const char *server, *object;
    int port;
  } cases[] = {
      {"http://update.example/update/update.html", true, "update.example", "/update/update.html", 80},
      {"HTTP://127.0.0.1:8080", true, "127.0.0.1", "/", 8080},
      {"http://h:81/a?b=c#frag", true, "h", "/a?b=c", 81},
      {"http://h?q", true, "h", "/?q", 80},
      {"https://h/", false, "", "", 0},
      {"http://:80/", false, "", "", 0},
      {"http://h:0/", false, "", "", 0},
      {"http://h:70000/", false, "", "", 0},
      {"http://h:8x/", false, "", "", 0},
      {"http://user@h/", false, "", "", 0},
      {"http://h/a b", false, "", "", 0},
      {"http://h/a\r\nHost: x", false, "", "", 0},
      {"/relative", false, "", "", 0},
  };
  for (const Case &c : cases) {
    UrlParts parts;
    ASSERT_EQ(c.ok, SplitUrl(c.url, &parts)) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(c.server, parts.server) << c.url;
    EXPECT_EQ(c.object, parts.object) << c.url;
    EXPECT_EQ(c.port, parts.port) << c.url;
  }
  UrlParts base{"h", "/a", 81};
  EXPECT_EQ("http://other/x", ResolveLocation(base, "http://other/x"));
  EXPECT_EQ("http://h:81/x?y", ResolveLocation(base, "/x?y"));
  EXPECT_EQ("", ResolveLocation(base, "//other/x"));
  EXPECT_EQ("", ResolveLocation(base, "ftp://other/x"));
  EXPECT_EQ("", ResolveLocation(base, ""));
}

// One download job into a temporary folder, reporting to a recording window.
class DownloadTest : public ::testing::Test {
 protected:
  void Start(const std::string &url) {
    job_.Owner = window_.Handle();
    job_.Url = url;
    job_.TargetFile = Target();
    job_.DownloadDone = &done_;
    job_.DownloadFailed = &failed_;
    ASSERT_TRUE(StartDownload(job_));
  }
  // Runs the job to its end; true when it succeeded.
  bool Run(const std::string &url) {
    Start(url);
    done_.Wait();
    return !failed_;
  }
  std::string Target() const { return folder_.File("target.bin"); }
  bool TargetExists() const { return fs::exists(Target()); }

  HttpPeer peer_;
  TempFolder folder_;
  RecordingWindow window_;
  plat::Event done_;
  std::atomic<bool> failed_{false};
  CDownLoadHttp job_;
};

TEST_F(DownloadTest, WholeFileWithTotalProgressAndResultMessages) {
  const std::string bytes = PatternBytes(11, 50000);
  test::WriteFileBytes(peer_.Root() + "/files/a.bin", bytes);
  ASSERT_TRUE(Run(peer_.Url("/files/a.bin")));
  EXPECT_EQ(bytes, ReadFileBytes(Target()));
  EXPECT_EQ(kDownloadOk, job_.Result);
  EXPECT_EQ(50000, job_.BytesDone);

  const auto messages = window_.Messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(kMsgDownloadTotal, messages.front().msg);
  EXPECT_EQ(50000u / 1024, messages.front().wParam);
  EXPECT_EQ(kMsgDownloadResult, messages.back().msg);
  EXPECT_EQ(0u, messages.back().wParam);
  const auto progress = window_.Values(kMsgDownloadProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(50000u / 1024, progress.back());
  for (const auto &m : messages) EXPECT_EQ(reinterpret_cast<intptr_t>(&job_), m.lParam);
  EXPECT_TRUE(window_.Values(kMsgDownloadSpeed).empty());  // no time passed on the clock

  // The job object serves a second download once the first is over.
  ASSERT_TRUE(Run(peer_.Url("/body?announce=7&send=7")));
  EXPECT_EQ(PatternBytes(0, 7) + bytes.substr(7), ReadFileBytes(Target()));  // written from the start
}

TEST_F(DownloadTest, RedirectsAreFollowedOnNewConnectionsAndALoopIsStopped) {
  test::WriteFileBytes(peer_.Root() + "/b.bin", "payload");
  // Field names in any case; a Content-Location before the Location is not taken for it.
  for (const std::string &go : {peer_.Url("/go?to=" + peer_.Url("/b.bin")), peer_.Url("/go?to=/b.bin"),
                                peer_.Url("/lower?to=/b.bin")}) {
    const size_t before = peer_.Requests().size();
    ASSERT_TRUE(Run(go)) << go;
    EXPECT_EQ("payload", ReadFileBytes(Target()));
    const auto requests = peer_.Requests();
    ASSERT_EQ(before + 2, requests.size());
    EXPECT_TRUE(requests[before + 1].starts_with("/b.bin ")) << requests[before + 1];
    // Another client port: a new connection.
    EXPECT_NE(requests[before].substr(requests[before].find(' ')), requests[before + 1].substr(requests[before + 1].find(' ')));
  }

  fs::remove(Target());
  const size_t before = peer_.Requests().size();
  const size_t messages = window_.Messages().size();
  EXPECT_FALSE(Run(peer_.Url("/loop")));
  EXPECT_EQ(before + 1 + kMaxRedirects, peer_.Requests().size());
  EXPECT_FALSE(TargetExists());
  EXPECT_EQ(messages, window_.Messages().size());
}

TEST_F(DownloadTest, FailuresAndWhatTheyLeaveInTheFile) {
  struct Case {
    const char *path;
    int result;        // -1: no body read, no result message
    long fileSize;     // -1: the file is not touched
  } cases[] = {
      {"/body?announce=5000&send=3000", kDownloadClosed, 3000},
      // Blocks of 1024 bytes are taken until the announced length is reached: the last one brings
      // 120 bytes too many.
      {"/body?announce=5000&send=5500", kDownloadTooLong, 5120},
      {"/nohttp", -1, -1},
      {"/nolength?send=100", -1, -1},
      {"/missing.bin", -1, -1},  // 404
      {"/body?announce=999999999999&send=10", -1, -1},  // above the job's limit
  };
  for (const Case &c : cases) {
    std::error_code ec;
    fs::remove(Target(), ec);
    const size_t messagesBefore = window_.Messages().size();
    EXPECT_FALSE(Run(peer_.Url(c.path))) << c.path;
    EXPECT_EQ(c.result, job_.Result) << c.path;
    if (c.fileSize < 0) {
      EXPECT_FALSE(TargetExists()) << c.path;
      EXPECT_EQ(messagesBefore, window_.Messages().size()) << c.path;
    } else {
      EXPECT_EQ(PatternBytes(0, static_cast<size_t>(c.fileSize)), ReadFileBytes(Target())) << c.path;
      EXPECT_EQ(kMsgDownloadResult, window_.Messages().back().msg);
      EXPECT_EQ(static_cast<uintptr_t>(c.result), window_.Messages().back().wParam);
    }
  }
  EXPECT_FALSE(Run("http://127.0.0.1:1/nothing-listens-here"));
  EXPECT_FALSE(Run("ftp://127.0.0.1/x"));
}

TEST_F(DownloadTest, ASilentServerTimesOutAfterTenSecondsOnTheClock) {
  plat::ScopedManualClock clock;
  // Silent after part of the body: the bytes so far stay in the file.
  Start(peer_.Url("/stall?announce=5000&send=2000"));
  ASSERT_TRUE(AwaitStalled(clock.clock(), Target(), 2000));
  clock->Advance(kReceiveTimeoutMs - 1);
  EXPECT_FALSE(done_.IsSignalled());
  clock->Advance(1);
  ASSERT_TRUE(window_.WaitFor([](const auto &m) { return m.back().msg == kMsgDownloadResult; }));
  done_.Wait();
  EXPECT_TRUE(failed_);
  EXPECT_EQ(kDownloadReceiveError, job_.Result);
  EXPECT_EQ(PatternBytes(0, 2000), ReadFileBytes(Target()));

  // Silent before the header: the download fails without touching the file.
  fs::remove(Target());
  Start(peer_.Url("/silent"));
  while (clock->WaitingThreads() == 0) std::this_thread::yield();  // for the header: none comes
  clock->Advance(kReceiveTimeoutMs);
  done_.Wait();
  EXPECT_TRUE(failed_);
  EXPECT_FALSE(TargetExists());
  peer_.Release();
}

// A server that sends one byte whenever the receive time-out is about to pass is cut off once
// the body's deadline (from its length) has passed, not after hours.
TEST_F(DownloadTest, ATricklingServerIsCutOffAtTheBodysDeadline) {
  plat::ScopedManualClock clock;
  const int64_t length = 100;
  const uint32_t deadline = BodyDeadlineMs(length);
  ASSERT_EQ(kBodyDeadlineMs + length * 1000 / kSlowestBytesPerSecond, deadline);
  Start(peer_.Url("/trickle?announce=100"));
  ASSERT_TRUE(window_.WaitFor([](const auto &m) { return !m.empty(); }));  // the total: the body began
  const uint32_t step = kReceiveTimeoutMs - 2000;
  size_t bytes = 0;
  for (uint32_t passed = 0; passed + step < deadline; passed += step) {
    ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(20)));
    clock->Advance(step);
    peer_.Release();  // one byte, just inside the receive time-out
    ++bytes;
    ASSERT_TRUE(window_.WaitFor([&](const auto &m) {
      return static_cast<size_t>(std::count_if(m.begin(), m.end(), [](const auto &p) { return p.msg == kMsgDownloadProgress; })) == bytes;
    }));
  }
  EXPECT_FALSE(done_.IsSignalled());
  ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(20)));
  clock->Advance(step);  // past the deadline
  done_.Wait();
  EXPECT_TRUE(failed_);
  EXPECT_EQ(kDownloadReceiveError, job_.Result);
  EXPECT_EQ(PatternBytes(0, bytes), ReadFileBytes(Target()));
  EXPECT_EQ(3u, bytes);
  peer_.Release();
}

// This process's socket connected to port (the job's connection to the peer); -1 when none.
int ConnectionTo(uint16_t port) {
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port)
      return fd;
  }
  return -1;
}

// Waits (a real-time guard of 20 s against a hang) until the socket has received `bytes` in all
// and its reader has taken every one.
bool AllTaken(int fd, uint64_t bytes) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < guard) {
    tcp_info info{};
    socklen_t size = sizeof info;
    int queued = -1;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && ::ioctl(fd, FIONREAD, &queued) == 0 &&
        info.tcpi_bytes_received == bytes && queued == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // polls the socket; the wait is the job's
  }
  return false;
}

// A header sent one byte whenever the receive time-out is about to pass is cut off once the
// header's deadline has passed.
TEST_F(DownloadTest, ATricklingHeaderIsCutOffAtTheHeadersDeadline) {
  plat::ScopedManualClock clock;
  Start(peer_.Url("/trickle?head=1"));
  int fd = -1;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((fd = ConnectionTo(peer_.Port())) < 0 && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(fd, 0);
  uint64_t bytes = std::strlen("HTTP/1.1 200 OK\r\n");
  const uint32_t step = kReceiveTimeoutMs - 2000;
  for (uint32_t passed = 0; passed + step < kHeaderDeadlineMs; passed += step) {
    ASSERT_TRUE(AllTaken(fd, bytes));
    ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(20)));
    clock->Advance(step);
    peer_.Release();  // one byte, just inside the receive time-out
    ++bytes;
  }
  ASSERT_TRUE(AllTaken(fd, bytes));
  EXPECT_FALSE(done_.IsSignalled());
  ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(20)));
  clock->Advance(step);  // past the deadline
  done_.Wait();
  EXPECT_TRUE(failed_);
  EXPECT_FALSE(TargetExists());
  EXPECT_TRUE(window_.Messages().empty());
  peer_.Release();
}

TEST_F(DownloadTest, SpeedIsPostedOnceTwoSecondsHavePassedWithTenKilobytesDone) {
  plat::ScopedManualClock clock;
  Start(peer_.Url("/stall?announce=30000&send=12000"));
  ASSERT_TRUE(AwaitStalled(clock.clock(), Target(), 12000));
  EXPECT_TRUE(window_.Values(kMsgDownloadSpeed).empty());
  clock->Advance(3000);
  peer_.Release();
  done_.Wait();
  ASSERT_FALSE(failed_);
  EXPECT_EQ(PatternBytes(0, 30000), ReadFileBytes(Target()));
  // Each speed is the bytes done at that moment over the 3 s that passed.
  const auto messages = window_.Messages();
  int speeds = 0;
  uintptr_t kilobytes = 0;
  for (const auto &m : messages) {
    if (m.msg == kMsgDownloadProgress) kilobytes = m.wParam;
    if (m.msg != kMsgDownloadSpeed) continue;
    ++speeds;
    EXPECT_GE(m.wParam, kilobytes * 1024 / 3);
    EXPECT_LT(m.wParam, (kilobytes + 1) * 1024 / 3);
  }
  EXPECT_GT(speeds, 0);
}

}  // namespace
}  // namespace netfresh
