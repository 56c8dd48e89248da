/*
 * Tests CentralServerClient against a CentralServerDouble on loopback, which records each request
 * and answers as each test scripts, or never answers. The fixture gives every client the same
 * StationConfig and a save callback, and tests read both afterwards to see what the client stored
 * and whether it asked for a save. Waits run on a manual clock, which a test advances only once
 * the client thread waits on it, so timeouts are exact and take no real time. A login must come
 * first where a later request carries the station key and id it stored.
 */
#include "station/net/central_server_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "central_server_double.h"
#include "full_listener.h"
#include "platform/clock.h"
#include "station/core/fixed_text.h"
#include "wire/fixed_text.h"

namespace station::net::test {
namespace {

class CentralServerClientTest : public ::testing::Test {
 protected:
  // Names every channel "Cam 1" onward, so a test can tell from an encoded record which channel
  // slot a name came from.
  CentralServerClientTest() {
    SetDefaultConfig(config_);
    for (int ch = 0; ch < kChannelCount; ++ch) SetText(config_.channels[ch].szName, "Cam " + std::to_string(ch + 1));
  }
  CentralServerClient Client(uint16_t port, const std::string &host = "127.0.0.1") {
    // The save callback counts each call in saves_ and reports success, since the pre-incremented
    // count is always above zero.
    return CentralServerClient(CentralServerSettings{host, port, {}}, config_, [this] { return ++saves_ > 0; });
  }
  // Tests change config_ after building a client and expect the client to read those changes and
  // write results back into it.
  StationConfig config_{};
  int saves_ = 0;
};

// Only an exact 48-byte reply with its magic intact and status 1 gives kCentralOk and stores the
// key and id; every other case leaves both at zero.
TEST_F(CentralServerClientTest, LoginStoresKeyAndIdOnlyFromAGood48ByteReply) {
  struct Case {
    std::vector<uint8_t> reply;
    int result;
  };
  // Built one byte over and one byte under the 48-byte reply, so the length check must be exact
  // both ways.
  std::vector<uint8_t> longer = Reply(1, 5, 6);
  longer.push_back(0);
  std::vector<uint8_t> shorter = Reply(1, 5, 6);
  shorter.pop_back();
  std::vector<uint8_t> badMagic = Reply(1, 5, 6);
  badMagic[0] = 'X';
  const Case cases[] = {
      {Reply(1, 0x11223344, 0x55667788), kCentralOk},
      {shorter, kCentralBadReply},
      {longer, kCentralBadReply},
      {badMagic, kCentralBadReply},
      {{}, kCentralBadReply},  // closed without a reply
      {Reply(0, 5, 6), kCentralRefused},
      {Reply(2, 5, 6), kCentralRefused},
  };
  for (const Case &c : cases) {
    CentralServerDouble server([&](const auto &) { return c.reply; });
    CentralServerClient client = Client(server.Port());
    EXPECT_EQ(c.result, client.LoginStationAccount("acct", "pw", "Yard"));
    EXPECT_EQ(c.result == 0 ? 0x11223344u : 0u, client.StationKey());
    EXPECT_EQ(c.result == 0 ? 0x55667788u : 0u, client.StationId());
    auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    // Each case sends exactly one 138-byte login request, with the station name as text at offset
    // 106.
    EXPECT_EQ(138u, requests[0].size());
    EXPECT_EQ(wire::kDnsdLogin, wire::DnsdCommand(requests[0].data(), requests[0].size()));
    EXPECT_STREQ("Yard", reinterpret_cast<const char *>(requests[0].data() + 106));
  }
}

TEST_F(CentralServerClientTest, ConnectionFailuresHaveTheirOwnResults) {
  plat::Socket unused = plat::Socket::Tcp();
  unused.Bind("127.0.0.1", 0);
  const uint16_t closedPort = unused.LocalPort();
  // Held bound but not listening until the end: a connection there is refused, and no other
  // program can take the port meanwhile.
  EXPECT_EQ(kCentralNoConnection, Client(closedPort).LoginStationAccount("a", "b", "c"));
  // An empty host name fails as kCentralNoAddress, a separate result from a refused connection.
  EXPECT_EQ(kCentralNoAddress, Client(closedPort, "").RegisterStationName("a", "b", "c"));
}

TEST_F(CentralServerClientTest, SilentServerGivesNoReplyAfterTheWaitsOnTheClock) {
  plat::ScopedManualClock clock;
  CentralServerDouble server([](const auto &) { return std::nullopt; });
  CentralServerClient client = Client(server.Port());
  // The login waits eleven times 3010 ms; the name registration once 2010 ms.
  auto login = std::async(std::launch::async, [&] { return client.LoginStationAccount("a", "b", "c"); });
  const uint64_t start = clock->NowMs();
  // Each time the login thread blocks on the clock, one 3010 ms step ends that wait; yielding lets
  // it reach the next wait.
  while (login.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (clock->WaitingThreads() > 0) clock->Advance(3010);
    std::this_thread::yield();
  }
  // Eleven waits come to at least 33110 ms on the manual clock.
  EXPECT_GE(clock->NowMs() - start, 11u * 3010u);
  EXPECT_EQ(kCentralNoReply, login.get());
  auto name = std::async(std::launch::async, [&] { return client.RegisterStationName("a", "b", "c"); });
  while (clock->WaitingThreads() == 0) std::this_thread::yield();
  // 2009 ms is one short of the 2010 ms wait, so the registration must still be pending; the final
  // 1 ms ends it.
  clock->Advance(2009);
  EXPECT_NE(std::future_status::ready, name.wait_for(std::chrono::seconds(0)));
  clock->Advance(1);
  EXPECT_EQ(kCentralNoReply, name.get());
}

// A server whose queue is full never takes the connection; a silent one takes the request and
// never answers. The connect gives up after its own wait; a stop ends the exchange under way at
// once, on a clock that stands still, and a request after the stop does not connect.
TEST_F(CentralServerClientTest, AStopOrTheConnectWaitEndsAnExchangeWithAServerThatDoesNotAnswer) {
  struct Case {
    const char *name;
    bool queueFull;
    bool stop;  // else the clock moves by the connect wait
    int result;
  };
  const Case cases[] = {
      {"connection never taken, stop", true, true, kCentralNoConnection},
      {"connection never taken, connect wait", true, false, kCentralNoConnection},
      {"silent server, stop", false, true, kCentralNoReply},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plat::ScopedManualClock clock;
    // The full listener's port takes no connections, so only the connect wait or the stop can end
    // the login there.
    plat::test::FullListener full("127.0.0.1", 0);
    ASSERT_TRUE(full.Ready());
    CentralServerDouble silent([](const auto &) { return std::nullopt; });
    CentralServerClient client = Client(c.queueFull ? full.Port() : silent.Port());
    plat::Event stop(true);
    const uint64_t before = clock->NowMs();
    auto login = std::async(std::launch::async, [&] { return client.LoginStationAccount("a", "b", "c", &stop); });
    // Bounded by 30 s of real time, since the manual clock never moves by itself.
    ASSERT_TRUE(clock->AwaitWaiters(1, std::chrono::seconds(30))) << "the login never waits on the clock";
    if (!c.queueFull) {
      // Waiting until the silent server holds the request puts the stop inside the reply wait
      // rather than the connect.
      ASSERT_EQ(1u, silent.WaitForRequests(1).size());
    }
    if (c.stop) {
      stop.Set();
    } else {
      clock->Advance(3010);
    }
    ASSERT_EQ(login.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(c.result, login.get());
    // A stop returns without the clock moving; the connect wait ends after exactly its 3010 ms.
    EXPECT_EQ(clock->NowMs() - before, c.stop ? 0u : 3010u);
    if (!c.stop) continue;
    // Neither the status report nor a later login connects once the stop is signalled.
    client.ReportStationStatus(StationStatus{4, "10.0.0.2"}, &stop);
    EXPECT_EQ(kCentralNoConnection, client.LoginStationAccount("a", "b", "c", &stop));
    // The silent server still holds only the first login's request, and the full listener's case
    // never reached it.
    EXPECT_EQ(c.queueFull ? 0u : 1u, silent.Requests().size());
  }
}

// With bNextStatus set, the first report sends state 3 and clears the flag, so the second sends
// state 1.
TEST_F(CentralServerClientTest, StatusReportCarriesTheStationAndState3OnceAfterRegistration) {
  // An empty reply closes the connection without sending anything.
  CentralServerDouble server([](const auto &) { return std::vector<uint8_t>{}; });
  CentralServerClient client = Client(server.Port());
  SetText(config_.global.szStationName, "Yard");
  config_.global.bNextStatus = 1;
  client.ReportStationStatus({4, "192.0.2.10"});
  client.ReportStationStatus({4, "192.0.2.10"});
  // Waits for the double's thread to record both reports before reading them.
  auto requests = server.WaitForRequests(2);
  ASSERT_EQ(2u, requests.size());
  wire::StationInfo first, second;
  ASSERT_TRUE(wire::DecodeStationInfo(requests[0].data(), requests[0].size(), &first));
  ASSERT_TRUE(wire::DecodeStationInfo(requests[1].data(), requests[1].size(), &second));
  EXPECT_EQ(3u, first.state);
  EXPECT_EQ(1u, second.state);
  EXPECT_EQ(0, config_.global.bNextStatus);
  EXPECT_EQ(1, first.kind);
  EXPECT_EQ(5, first.command);
  EXPECT_EQ(1, first.one);
  EXPECT_EQ(9600u, first.livePort);
  EXPECT_EQ(9601u, first.infoPort);
  EXPECT_EQ(9602u, first.playbackPort);
  // The fourth and fifth ports are 9604 and 9603, in that order.
  EXPECT_EQ(9604u, first.port4);
  EXPECT_EQ(9603u, first.port5);
  EXPECT_EQ(4, first.channelCount);
  EXPECT_EQ("Yard", first.stationName);
  EXPECT_EQ("", first.address78);
  EXPECT_EQ("192.0.2.10", first.address142);
  // Index 35 holding "Cam 36" shows that all 36 channel names are encoded, though only four
  // channels are counted.
  EXPECT_EQ("Cam 36", first.channelNames[35]);  // all 36 channel records
  EXPECT_EQ(0, first.channelMarks);
}

TEST_F(CentralServerClientTest, AccountRequestsStoreWhatTheirRepliesGive) {
  CentralServerDouble server([](const std::vector<uint8_t> &request) {
    // Every request gets status 1, but only account registration carries text, which the client
    // stores as the remote id.
    return Reply(1, 0, 0, wire::DnsdCommand(request.data(), request.size()) == wire::kDnsdRegisterAccount ? "acct-77" : "");
  });
  CentralServerClient client = Client(server.Port());
  EXPECT_EQ(0, client.RegisterRemoteAccount("owner", "pw", "owner@example.org"));
  EXPECT_STREQ("acct-77", config_.global.szRemoteId);
  // Storing the remote id does not save; the password change does, exactly once.
  EXPECT_EQ(0, saves_);
  EXPECT_EQ(0, client.ChangeRemoteAdminPassword("owner", "pw", "newpw"));
  EXPECT_STREQ("newpw", config_.global.szRemotePassword);
  EXPECT_EQ(1, saves_);
  EXPECT_EQ(0, client.ChangeRemoteUserPassword(5, "user", "x"));
  EXPECT_EQ(0, client.AddRemoteUser(22, 5));
  EXPECT_EQ(0, client.RemoveRemoteUser(22, 5));
  EXPECT_EQ(0, client.RegisterRemoteUser("user", "pw", "u@example.org"));
  auto requests = server.Requests();
  ASSERT_EQ(6u, requests.size());
  // Every account request is 178 bytes long.
  for (const auto &r : requests) EXPECT_EQ(178u, r.size());
  EXPECT_EQ(5, requests[3][10]);   // user number, then station id
  EXPECT_EQ(22, requests[3][14]);
}

// Records are 154 bytes each: reading stops at the record numbered 0xFFFFFFFF, drops a trailing
// partial record, and an empty reply still gives result 0 with no rows.
TEST_F(CentralServerClientTest, UserListReadsWholeRecordsUpToTheEndMarkerAndNoFurther) {
  struct Case {
    std::vector<uint8_t> reply;
    std::vector<uint32_t> numbers;
  };
  std::vector<uint8_t> three;
  for (uint32_t n : {5u, 6u, 7u}) {
    auto r = UserRecord(n, "user" + std::to_string(n));
    three.insert(three.end(), r.begin(), r.end());
  }
  std::vector<uint8_t> withEnd = three;
  auto end = UserRecord(0xFFFFFFFF, "");
  withEnd.insert(withEnd.end(), end.begin(), end.end());
  auto after = UserRecord(9, "after");
  withEnd.insert(withEnd.end(), after.begin(), after.end());
  // 77 bytes is half of one 154-byte record, so only two whole records remain.
  std::vector<uint8_t> cut(three.begin(), three.end() - 77);  // the third record is half there
  const Case cases[] = {{withEnd, {5, 6, 7}}, {three, {5, 6, 7}}, {cut, {5, 6}}, {{}, {}}};
  for (const Case &c : cases) {
    CentralServerDouble server([&](const std::vector<uint8_t> &request) {
      // The login answers with key 11 and id 22; the list request gets the case's bytes.
      return wire::DnsdCommand(request.data(), request.size()) == wire::kDnsdLogin ? Reply(1, 11, 22) : c.reply;
    });
    CentralServerClient listing = Client(server.Port());
    ASSERT_EQ(0, listing.LoginStationAccount("acct", "pw", "Yard"));
    std::vector<RemoteUserRow> rows;
    EXPECT_EQ(0, listing.ListRemoteUsers(false, &rows));
    ASSERT_EQ(c.numbers.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Positions count from 1 in list order.
      EXPECT_EQ(static_cast<int>(i + 1), rows[i].position);
      EXPECT_EQ(c.numbers[i], rows[i].number);
      EXPECT_EQ("user" + std::to_string(c.numbers[i]), rows[i].name);
    }
    // The request after the login is the list request.
    auto request = server.Requests().at(1);
    EXPECT_EQ(wire::kDnsdListStationUsers, wire::DnsdCommand(request.data(), request.size()));
    EXPECT_EQ(11, request[10]);  // station key and station id of the login
    EXPECT_EQ(22, request[14]);
  }
}

TEST_F(CentralServerClientTest, ChannelRightsAreShownFromTheMasksAndSentBackFromTheChecks) {
  wire::StationInfo rightsReply;
  for (int ch = 0; ch < 36; ++ch) rightsReply.channelNames.push_back("Ch" + std::to_string(ch));
  const auto rightsBytes = wire::EncodeStationInfo(rightsReply);
  // mask0 covers channels 0 to 31 and mask1 channels 32 to 35: bit 0 of mask0 is channel 0, and
  // 0x4 in mask1 is bit 2, which is 32 + 2 = channel 34.
  std::vector<uint8_t> list = UserRecord(5, "user5", 0x1, 0x4);  // channels 0 and 34 denied
  auto end = UserRecord(0xFFFFFFFF, "");
  list.insert(list.end(), end.begin(), end.end());
  CentralServerDouble server([&](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
    switch (wire::DnsdCommand(request.data(), request.size())) {
      case wire::kDnsdLogin: return Reply(1, 11, 22);
      case wire::kDnsdListStationUsers: return list;
      case wire::kDnsdQueryRights: return std::vector<uint8_t>(rightsBytes.begin(), rightsBytes.end());
      default: return std::vector<uint8_t>{};
    }
  });
  CentralServerClient client = Client(server.Port());
  ASSERT_EQ(0, client.LoginStationAccount("acct", "pw", "Yard"));
  // With no rows vector the list is still kept in the client and read back through Users().
  ASSERT_EQ(0, client.ListRemoteUsers(false, nullptr));
  std::vector<ChannelRightsRow> rows;
  // The result is kCentralBadReply, yet 36 rows come back: the first labelled "Preview", channel
  // names from the reply, and a row checked wherever its mask bit is clear.
  EXPECT_EQ(kCentralBadReply, client.QueryRemoteChannelRights(0, &rows));
  ASSERT_EQ(36u, rows.size());
  EXPECT_EQ("Preview", rows[0].label);
  EXPECT_EQ("Ch35", rows[35].channelName);
  for (int ch = 0; ch < 36; ++ch) EXPECT_EQ(ch != 0 && ch != 34, rows[ch].checked) << ch;

  // Unchecking rows 1 and 33 (and checking 0 and 34 again) sends masks 2 and 2.
  std::vector<bool> checked(36, true);
  checked[1] = checked[33] = false;
  // The server's default answer closes without bytes, hence kCentralNoReply.
  EXPECT_EQ(kCentralNoReply, client.SetRemoteChannelRights(0, checked));
  auto sent = server.Requests().back();
  // The rights request has the 154-byte layout of a list record, so RemoteUserRecord can read it.
  ASSERT_EQ(154u, sent.size());
  EXPECT_EQ(wire::kDnsdSetRights, wire::DnsdCommand(sent.data(), sent.size()));
  wire::RemoteUserRecord record(sent.data());
  EXPECT_EQ(2u, record.Mask0());
  EXPECT_EQ(2u, record.Mask1());
  EXPECT_EQ(22u, record.Number());  // the station id stands where the list has the user number
  // The user's number 5 sits at offset 14.
  EXPECT_EQ(5, sent[14]);
  // The list keeps the user as it is.
  EXPECT_EQ(5u, client.Users().at(0).Number());
  EXPECT_EQ("user5", client.Users().at(0).Name());
  // Index 1 lies past the one listed user, and the call returns -1.
  EXPECT_EQ(-1, client.SetRemoteChannelRights(1, checked));
}

}  // namespace
}  // namespace station::net::test
