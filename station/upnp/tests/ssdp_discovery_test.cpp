// discovery: the multicast search, against a responder in a network namespace the test makes, so
// that no search ever leaves this machine. Needs the right to make a namespace (root); skipped
// without it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "gateway_double.h"
#include "station/upnp/upnp_nat.h"

namespace station {
namespace {

// The exact search datagram the client must send, 99 bytes, compared byte for byte: header order,
// case ("Man") and the missing space after "ST:" and "Man:" all count.
constexpr char kRootDeviceSearch[] =
    "M-SEARCH * HTTP/1.1\r\nST:upnp:rootdevice\r\nMX: 3\r\nMan:\"ssdp:discover\"\r\nHOST: 239.255.255.250:1900\r\n\r\n";

// Brings lo up with multicast and routes the multicast range over it, inside the current namespace.
std::string PrepareLoopbackForMulticast() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string problem;
  // The flags are read first so that the set below adds IFF_UP and IFF_MULTICAST to lo's existing
  // flags instead of replacing them.
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) problem = "read lo flags";
  request.ifr_flags |= IFF_UP | IFF_MULTICAST;
  // Each step runs only if all before it succeeded, so problem names the first failing step; errno
  // is read before close, so it still belongs to that step's ioctl.
  if (problem.empty() && ::ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = "bring lo up";
  rtentry route{};
  auto set = [](sockaddr &field, const char *address) {
    auto *in = reinterpret_cast<sockaddr_in *>(&field);
    in->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &in->sin_addr);
  };
  set(route.rt_dst, "224.0.0.0");
  set(route.rt_genmask, "240.0.0.0");
  // rt_dev takes a non-const char pointer, hence the local array; it lives until the SIOCADDRT
  // call has returned.
  char device[] = "lo";
  route.rt_dev = device;
  route.rt_flags = RTF_UP;
  if (problem.empty() && ::ioctl(fd, SIOCADDRT, &route) != 0) problem = "route multicast over lo";
  if (!problem.empty()) problem += ": " + std::string(std::strerror(errno));
  ::close(fd);
  // An empty string means every step succeeded; SetUp asserts on exactly that.
  return problem;
}

// Answers every search it receives with the datagrams it was given, and records the searches.
class SsdpResponder {
 public:
  explicit SsdpResponder(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Lets a responder made right after an earlier one was closed bind port 1900 again.
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(1900);
    ip_mreq group{};
    ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
    // recvfrom gives up after 20 s without a datagram, which ends Run even if no search ever
    // comes.
    timeval limit{20, 0};  // the responder's own bound: a test that goes wrong ends
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // On failure errno is left from the failing call, which Respond's assertion prints.
    ready_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
             ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    if (ready_) thread_ = std::thread([this] { Run(); });
  }
  // shutdown is there to end the recvfrom Run blocks in, so the join need not wait out the 20 s
  // receive bound; when the constructor failed there is no thread to join.
  ~SsdpResponder() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool Ready() const { return ready_; }
  // The first search, once it has arrived (waits for it, at most the responder's bound).
  std::string FirstSearch() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Wakes when a search is recorded or Run has ended (done_); after 20 s, or with no search at
    // all, an empty string comes back.
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return !searches_.empty() || done_; });
    return searches_.empty() ? std::string() : searches_.front();
  }

 private:
  void Run() {
    char buffer[2048];
    for (;;) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      // Datagrams longer than the 2048-byte buffer are cut to it.
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size);
      // A timeout, the shutdown, an error or an empty datagram each end the loop.
      if (n <= 0) break;
      // Every answer goes back to the sender as a datagram of its own, in the given order, before
      // the search is recorded.
      for (const std::string &answer : answers_) {
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&from), size);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      searches_.emplace_back(buffer, static_cast<size_t>(n));
      arrived_.notify_all();
    }
    // done_ is set under the lock and announced so that FirstSearch stops waiting once no further
    // search can arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    arrived_.notify_all();
  }

  std::vector<std::string> answers_;
  int fd_ = -1;
  bool ready_ = false;
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable arrived_;
  // Guarded by mutex_: Run appends and FirstSearch reads from another thread.
  std::vector<std::string> searches_;
  std::thread thread_;
};

class SsdpDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle to the original namespace is opened before unshare, so TearDown can move the
    // thread back with setns.
    original_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || ::unshare(CLONE_NEWNET) != 0) {
      GTEST_SKIP() << "cannot make a network namespace (" << std::strerror(errno) << "); needs root";
    }
    // Set only once unshare has succeeded, so TearDown calls setns only after a namespace change;
    // after a skip it just closes the handle.
    inNamespace_ = true;
    const std::string problem = PrepareLoopbackForMulticast();
    ASSERT_EQ(problem, "");
    // Made after unshare, so its listener lives inside the new namespace; it answers every request
    // with the captured root description.
    description_ = std::make_unique<GatewayDouble>("127.0.0.1", 0,
                                                   [](const std::string &) {
                                                     return GatewayDouble::Answer{ReadFixture("miniupnpd-rootdesc.http")};
                                                   });
    ASSERT_TRUE(description_->Listening());
    base_ = "http://127.0.0.1:" + std::to_string(description_->Port());
    answer_ = ReplaceAll(ReadFixture("miniupnpd-ssdp-reply.http"), "http://10.77.0.1:5000", base_);
  }
  void TearDown() override {
    // Both servers close their sockets and join their threads before the thread leaves the test
    // namespace.
    responder_.reset();
    description_.reset();
    if (inNamespace_) {
      EXPECT_EQ(::setns(original_, CLONE_NEWNET), 0) << std::strerror(errno);
    }
    if (original_ >= 0) ::close(original_);
  }
  void Respond(std::vector<std::string> answers) {
    // The old responder must release port 1900 before the new one binds it.
    responder_.reset();  // one responder at a time on the port
    responder_ = std::make_unique<SsdpResponder>(std::move(answers));
    ASSERT_TRUE(responder_->Ready()) << std::strerror(errno);
  }
  // The first init argument sets the number of search passes these tests count on.
  static UPNPNAT MakeNat(int tries) {
    UPNPNAT nat;
    nat.init(tries, 10);
    return nat;
  }

  // A manual clock moves only when advanced; start_ lets each test check that answered searches
  // took no clock time.
  plat::ScopedManualClock clock_;
  // Initialised after clock_ because members are built in declaration order.
  const uint64_t start_ = clock_->NowMs();
  int original_ = -1;
  bool inNamespace_ = false;
  std::unique_ptr<GatewayDouble> description_;
  std::unique_ptr<SsdpResponder> responder_;
  std::string base_, answer_;
};

// Covers the whole path: search sent, answer read, description fetched once and parsed into the
// connection service and its control URL.
TEST_F(SsdpDiscoveryTest, FindsTheGatewayThatAnswersTheSearch) {
  Respond({answer_});
  UPNPNAT nat = MakeNat(3);
  ASSERT_TRUE(nat.discovery()) << nat.get_last_error();
  EXPECT_EQ(nat.status(), kUpnpFound);
  EXPECT_EQ(responder_->FirstSearch(), kRootDeviceSearch);
  EXPECT_EQ(responder_->FirstSearch().size(), 99u);
  EXPECT_EQ(nat.location_url(), base_ + "/rootDesc.xml");
  EXPECT_EQ(nat.service_type(), "urn:schemas-upnp-org:service:WANIPConnection:1");
  EXPECT_EQ(nat.control_url(), base_ + "/ctl/IPConn");
  EXPECT_EQ(description_->Requests().size(), 1u);
  // The clock is unchanged: the answers ended every wait without any timeout.
  EXPECT_EQ(clock_->NowMs(), start_);
}

TEST_F(SsdpDiscoveryTest, AnswersWithoutALocationAreSkipped) {
  struct Case {
    const char *what;
    std::string first;
    int tries;
    bool found;
  };
  // Each pass reads one answer: with two passes the bad first datagram is skipped and the good
  // second one found, with one pass only the bad one is read and discovery fails.
  const Case cases[] = {
      {"no 200 OK", ReplaceAll(answer_, "200 OK", "404 NF"), 2, true},
      {"no http://", ReplaceAll(answer_, "http://", "ftp://"), 2, true},
      {"no CR after the URL", "HTTP/1.1 200 OK\nLOCATION: " + base_ + "/rootDesc.xml\n\n", 2, true},
      {"one pass takes only the first answer", ReplaceAll(answer_, "200 OK", "404 NF"), 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both datagrams answer every search, the bad one first.
    Respond({c.first, answer_});
    UPNPNAT nat = MakeNat(c.tries);
    EXPECT_EQ(nat.discovery(), c.found);
    EXPECT_EQ(nat.status(), c.found ? kUpnpFound : kUpnpFailed);
  }
  EXPECT_EQ(clock_->NowMs(), start_);
}

// With zero passes the search still goes out, but no answer is read and discovery fails without
// touching the clock.
TEST_F(SsdpDiscoveryTest, WithoutPassesTheSearchIsSentAndFailsAtOnce) {
  Respond({answer_});
  UPNPNAT nat = MakeNat(0);
  EXPECT_FALSE(nat.discovery());
  EXPECT_EQ(nat.status(), kUpnpFailed);
  EXPECT_STREQ(nat.get_last_error(), "Fail to find an UPNP NAT.\n");
  EXPECT_EQ(responder_->FirstSearch(), kRootDeviceSearch);
  EXPECT_EQ(clock_->NowMs(), start_);
}

TEST_F(SsdpDiscoveryTest, SilenceEndsAfterOneSecondPerPass) {
  // Installs itself as the current clock over the fixture's clock and restores the previous one
  // when the test body ends.
  SilentPeerClock silence;
  const uint64_t start = silence.NowMs();
  UPNPNAT nat = MakeNat(3);
  EXPECT_FALSE(nat.discovery());
  EXPECT_STREQ(nat.get_last_error(), "Fail to find an UPNP NAT.\n");
  // No responder answers, so each pass waits to its deadline, which this clock reaches at once:
  // three passes give exactly 3 * kUpnpPassMs.
  EXPECT_EQ(silence.NowMs() - start, 3 * kUpnpPassMs);
}

}  // namespace
}  // namespace station
