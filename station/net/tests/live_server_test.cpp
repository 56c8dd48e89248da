#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "live_server_fixture.h"
#include "../src/connection_cap.h"

#include <condition_variable>
#include <mutex>

#include "station/core/password_hash.h"
#include "station/net/login_throttle.h"
#include "platform/debug_output.h"

namespace station::net::test {
namespace {

TEST_F(LiveServerTest, LoginAnswersWithTheStationOrRefusesAndThenCloses) {
  StartServer();
  struct Case {
    const char *user;
    const char *password;
    bool accepted;
  };
  const Case cases[] = {
      {"viewer", "pw1", true},
      {"admin", "adminpw", true},
      {"viewer", "wrong", false},
      {"viewer", "", false},
      {"", "", false},
      {"nobody", "pw1", false},
      {"admin'--", "x", false},
      {"admin'--", "adminpw", false},
      {"' OR '1'='1", "' OR '1'='1", false},
      {"viewer\" --", "pw1", false},
      {"viewer/*", "*/", false},
      {"admin", "' OR 1=1 --", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password);
    Viewer viewer(server_->Port());
    ASSERT_TRUE(viewer.Send(wire::MakeLoginRequest(c.user, c.password)));
    auto reply = viewer.ReadReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(c.accepted ? wire::kJpnmStatusOk : wire::kJpnmStatusFail, reply->code);
    EXPECT_EQ(wire::kJpnmStreamFrames, reply->value);
    EXPECT_EQ(c.accepted ? kOpenedChannels : 0u, reply->channel);
    EXPECT_EQ(c.accepted ? "Yard" : "", reply->name);
    EXPECT_EQ(c.accepted ? kStationAddress : "", reply->text);
    EXPECT_TRUE(viewer.ClosedByStation());
  }

  // Without a station name the address text stands in the name field too (once the back-off the
  // failures above earned this peer is over).
  clock_->Advance(kMaxBackOffMs);
  SetText(config_.global.szStationName, "");
  Viewer viewer(server_->Port());
  ASSERT_TRUE(viewer.Send(wire::MakeLoginRequest("viewer", "pw1")));
  auto reply = viewer.ReadReply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(kStationAddress, reply->name);
  EXPECT_EQ(0, AllConsumers());
}

TEST_F(LiveServerTest, OpenWithoutValidCredentialsRightsOrChannelIsRefusedWithoutAStream) {
  StartServer();
  plat::DebugCapture log;
  struct Case {
    uint32_t channel;
    const char *user;
    const char *password;
  };
  const Case cases[] = {
      {0, "", ""},                   // no credentials
      {0, "viewer", "wrong"},        // wrong password
      {0, "admin'--", "anything"},   // comment marker
      {0, "limited", "pw2"},         // no preview right: refused on every channel
      {1, "limited", "pw2"},
      {3, "limited", "pw2"},
      {2, "local", "pw3"},           // no remote right
      {4, "viewer", "pw1"},          // beyond the opened channels
      {36, "admin", "adminpw"},      // beyond the station's channels
      {0xFFFFFFFF, "viewer", "pw1"}, // a negative index
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.channel);
    Viewer viewer(server_->Port());
    ASSERT_TRUE(viewer.Send(wire::MakeOpenLiveRequest(c.channel, 1, c.user, c.password)));
    auto reply = viewer.ReadReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(wire::kJpnmStatusFail, reply->code);
    EXPECT_EQ(wire::kJpnmStreamFrames, reply->value);
    EXPECT_EQ(0u, reply->channel);
    EXPECT_TRUE(viewer.ClosedByStation());
  }
  EXPECT_EQ(0, AllConsumers());
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));
  EXPECT_EQ(10u, log.Count("result : FAILED"));

  // Only camera 1's row counts: clearing another camera's row leaves every channel open.
  clock_->Advance(kMaxBackOffMs);  // after the back-off of the failures above
  for (uint32_t channel : {0u, 1u, 3u}) {
    auto allowed = std::make_unique<Viewer>(server_->Port());
    ASSERT_TRUE(allowed->Send(wire::MakeOpenLiveRequest(channel, 1, "other", "pw4")));
    EXPECT_EQ(wire::kJpnmStatusOk, allowed->ReadReply()->code);
  }
}

// Password guessing from one peer: three failures are free, then the peer is refused without a
// check until its back-off (1 s, doubling) is over, even with the right password; a good login
// resets it. An unknown name costs the same key derivation as a known one.
TEST_F(LiveServerTest, RepeatedFailuresFromAPeerAreSlowedAndUnknownNamesCostACheck) {
  StartServer();
  auto login = [&](const char *user, const char *password) {
    Viewer viewer(server_->Port());
    EXPECT_TRUE(viewer.Send(wire::MakeLoginRequest(user, password)));
    auto reply = viewer.ReadReply();
    return reply.has_value() && reply->code == wire::kJpnmStatusOk;
  };
  const uint64_t before = PasswordKeyDerivations();
  EXPECT_FALSE(login("nobody", "guess"));
  EXPECT_EQ(PasswordKeyDerivations(), before + 1) << "an unknown name is checked like a known one";
  EXPECT_FALSE(login("viewer", "guess"));
  EXPECT_EQ(PasswordKeyDerivations(), before + 2);
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), 0u);
  EXPECT_FALSE(login("viewer", "guess"));  // the third failure starts the back-off
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), kFirstBackOffMs);
  EXPECT_FALSE(login("viewer", "pw1"));    // refused unchecked, and not counted
  EXPECT_EQ(PasswordKeyDerivations(), before + 3);
  clock_->Advance(kFirstBackOffMs);
  EXPECT_FALSE(login("viewer", "guess"));
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), 2 * kFirstBackOffMs);
  // The open road shares the back-off.
  {
    Viewer viewer(server_->Port());
    ASSERT_TRUE(viewer.Send(wire::MakeOpenLiveRequest(0, 1, "viewer", "pw1")));
    EXPECT_EQ(wire::kJpnmStatusFail, viewer.ReadReply()->code);
  }
  for (int failure = 5; failure < 12; ++failure) {
    clock_->Advance(kMaxBackOffMs);
    EXPECT_FALSE(login("viewer", "guess"));
  }
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), kMaxBackOffMs);  // capped
  clock_->Advance(kMaxBackOffMs);
  EXPECT_TRUE(login("viewer", "pw1"));
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), 0u);
  EXPECT_FALSE(login("viewer", "guess"));  // counting starts again
  EXPECT_EQ(services_->Throttle().BackOffLeftMs("127.0.0.1"), 0u);
}

// At most two key derivations run at once, however many peers log in together; the rest wait
// their turn and are then answered.
TEST(LoginThrottleTest, ChecksRunTwoAtATimeAndTheOthersWaitTheirTurn) {
  plat::ScopedManualClock clock;
  LoginThrottle throttle;
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int inside = 0, most = 0;
  auto held = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    most = std::max(most, ++inside);
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --inside;
    return true;
  };
  std::vector<std::thread> peers;
  std::atomic<int> passed{0};
  for (int i = 0; i < 6; ++i)
    peers.emplace_back([&, i] { passed += throttle.Check("10.0.0." + std::to_string(i), held); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside == kMaxConcurrentChecks; }));
    open = true;
  }
  changed.notify_all();
  for (auto &t : peers) t.join();
  EXPECT_EQ(passed.load(), 6);
  EXPECT_EQ(most, kMaxConcurrentChecks);
}

TEST_F(LiveServerTest, OtherCommandsAndShortFirstRequestsAreRefused) {
  StartServer();
  auto refused = [&](const std::vector<uint8_t> &bytes) {
    Viewer viewer(server_->Port());
    EXPECT_TRUE(viewer.SendRaw(bytes.data(), bytes.size()));
    auto reply = viewer.ReadReply();
    return reply && reply->code == wire::kJpnmStatusFail && reply->channel == 0 && viewer.ClosedByStation();
  };
  wire::JpnmBytes packet = wire::EncodeJpnmPacket(wire::MakeSwitchStreamRequest(2));  // not a first request
  EXPECT_TRUE(refused({packet.begin(), packet.end()}));
  packet = wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(0, 1, "viewer", "pw1"));
  EXPECT_TRUE(refused({packet.begin(), packet.end() - 1}));  // 143 bytes: refused though the rest may follow
  std::vector<uint8_t> junk(600, 'J');
  EXPECT_TRUE(refused(junk));
  // A packet after junk in the same receive is found and served.
  junk.insert(junk.end(), packet.begin(), packet.end());
  Viewer viewer(server_->Port());
  ASSERT_TRUE(viewer.SendRaw(junk.data(), junk.size()));
  EXPECT_EQ(wire::kJpnmStatusOk, viewer.ReadReply()->code);
}

TEST_F(LiveServerTest, InformationRequestGetsTheStationInfoOfTheOpenedChannels) {
  StartServer();
  Viewer viewer(server_->Port());
  ASSERT_TRUE(viewer.Send(wire::MakeInfoRequest()));
  auto bytes = viewer.Read(wire::kStationInfoSize);
  ASSERT_TRUE(bytes.has_value());
  wire::StationInfo info;
  ASSERT_TRUE(wire::DecodeStationInfo(bytes->data(), bytes->size(), &info));
  EXPECT_EQ(0, info.kind);
  EXPECT_EQ(0, info.command);
  EXPECT_EQ(0u, info.stationId);
  EXPECT_EQ(1u, info.state);
  EXPECT_EQ(9600u, info.livePort);
  EXPECT_EQ(9601u, info.infoPort);
  EXPECT_EQ(9602u, info.playbackPort);
  EXPECT_EQ(0u, info.port4);
  EXPECT_EQ(kOpenedChannels, info.channelCount);
  EXPECT_EQ("Yard", info.stationName);
  EXPECT_EQ(kStationAddress, info.address78);
  EXPECT_EQ(kStationAddress, info.address142);
  EXPECT_EQ("Cam 4", info.channelNames[3]);
  EXPECT_EQ("", info.channelNames[4]);
  EXPECT_EQ(kOpenedChannels, info.channelMarks);
  // Answered, with no stream to send: the connection ends.
  EXPECT_TRUE(viewer.ClosedByStation());
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));
}

TEST_F(LiveServerTest, SelectorsChooseTheStreamAndEachViewerGetsItsKindKeyFrameFirst) {
  StartServer();
  // Selector 0 and any other value: CIF sub stream; 1: main; 2: QCIF. Two viewers on the main.
  auto sub = OpenViewer(2, 0);
  auto main1 = OpenViewer(2, 1);
  auto main2 = OpenViewer(2, 1);
  auto qcif = OpenViewer(2, 2);
  auto otherSelector = OpenViewer(3, 9);
  EXPECT_EQ(2, Consumers(0, 2));
  EXPECT_EQ(1, Consumers(1, 2));
  EXPECT_EQ(1, Consumers(2, 2));
  EXPECT_EQ(1, Consumers(1, 3));
  EXPECT_EQ(5, AllConsumers());

  // Each kind: a P frame (dropped: a new viewer starts with a key frame), a key frame, a P frame,
  // an audio block. Frames of another channel reach nobody here.
  for (int kind = 0; kind < 3; ++kind) {
    const uint32_t base = 100 * (kind + 1);
    FanOut(kind, 2, MakeFrame(base + 0, FRAME_TYPE_P, 700));
    FanOut(kind, 2, MakeFrame(base + 1, FRAME_TYPE_I, 5000));
    FanOut(kind, 1, MakeFrame(base + 50, FRAME_TYPE_I, 300));
    FanOut(kind, 2, MakeFrame(base + 2, FRAME_TYPE_P, 900));
    FanOut(kind, 2, MakeFrame(base + 3, FRAME_TYPE_AUDIO, 28 + 400));
  }
  auto expectFrames = [&](Viewer &viewer, uint32_t base) {
    for (uint32_t i = 1; i <= 3; ++i) {
      auto frame = viewer.ReadFrame();
      ASSERT_TRUE(frame.has_value());
      EXPECT_EQ(base + i, HeaderOf(*frame).frameSeq);
      EXPECT_EQ(MakeFrame(base + i, i == 1 ? FRAME_TYPE_I : i == 2 ? FRAME_TYPE_P : FRAME_TYPE_AUDIO, frame->size()),
                *frame);
    }
    EXPECT_TRUE(viewer.Quiet());
  };
  expectFrames(*main1, 100);
  expectFrames(*main2, 100);
  expectFrames(*sub, 200);
  expectFrames(*qcif, 300);
  EXPECT_TRUE(otherSelector->Quiet());

  // Consumers go back to 0 once every viewer has left.
  for (auto *v : {&sub, &main1, &main2, &qcif, &otherSelector}) (*v)->Close();
  FanOut(0, 2, MakeFrame(400, FRAME_TYPE_I, 100));  // the connections notice the close when they send
  FanOut(1, 2, MakeFrame(401, FRAME_TYPE_I, 100));
  FanOut(2, 2, MakeFrame(402, FRAME_TYPE_I, 100));
  FanOut(1, 3, MakeFrame(403, FRAME_TYPE_I, 100));
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));
  EXPECT_EQ(0, AllConsumers());
}

TEST_F(LiveServerTest, FramesTravelAsPiecesOfAtMost1200Bytes) {
  StartServer();
  auto viewer = OpenViewer(0, 1);
  struct Case {
    size_t length;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {{1200, {1200}}, {1201, {1200, 1}}, {2400, {1200, 1200}}, {28, {28}}, {3000, {1200, 1200, 600}}};
  uint32_t seq = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    auto sent = MakeFrame(seq++, FRAME_TYPE_I, c.length);
    FanOut(0, 0, sent);
    std::vector<wire::StreamChunkHeader> pieces;
    auto frame = viewer->ReadFrame(&pieces);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(sent, *frame);
    ASSERT_EQ(c.pieces.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(c.pieces[i], pieces[i].payloadLength);
      EXPECT_EQ(i == 0, pieces[i].first);
      EXPECT_EQ(i + 1 == pieces.size(), pieces[i].last);
    }
  }
}

TEST_F(LiveServerTest, SwitchRequestFinishesTheFrameThenSkipsToTheNextKeyFrameOfTheNewKind) {
  StartServer();
  auto viewer = OpenViewer(1, 0);  // CIF sub stream
  FanOut(1, 1, MakeFrame(1, FRAME_TYPE_I, 3000));
  ASSERT_EQ(1u, HeaderOf(*viewer->ReadFrame()).frameSeq);

  // Requests of another length than 144 bytes are ignored.
  wire::JpnmBytes request = wire::EncodeJpnmPacket(wire::MakeSwitchStreamRequest(2));
  std::vector<uint8_t> longer(request.begin(), request.end());
  longer.push_back(0);
  ASSERT_TRUE(viewer->SendRaw(longer.data(), longer.size()));
  FanOut(1, 1, MakeFrame(2, FRAME_TYPE_P, 500));
  ASSERT_EQ(2u, HeaderOf(*viewer->ReadFrame()).frameSeq);
  EXPECT_EQ(1, Consumers(1, 1));
  EXPECT_EQ(0, Consumers(2, 1));

  // A whole switch request: the frame queued or in progress completes, then QCIF frames from a
  // key frame.
  FanOut(1, 1, MakeFrame(3, FRAME_TYPE_P, 2500));
  ASSERT_TRUE(viewer->Send(wire::MakeSwitchStreamRequest(2)));
  ASSERT_EQ(3u, HeaderOf(*viewer->ReadFrame()).frameSeq);
  ASSERT_TRUE(Eventually([&] { return Consumers(1, 1) == 0 && Consumers(2, 1) == 1; }));
  FanOut(1, 1, MakeFrame(4, FRAME_TYPE_I, 100));  // the old kind no longer matches
  FanOut(2, 1, MakeFrame(5, FRAME_TYPE_P, 100));  // skipped: no key frame yet
  FanOut(2, 1, MakeFrame(6, FRAME_TYPE_I, 100));
  FanOut(2, 1, MakeFrame(7, FRAME_TYPE_P, 100));
  EXPECT_EQ(6u, HeaderOf(*viewer->ReadFrame()).frameSeq);
  EXPECT_EQ(7u, HeaderOf(*viewer->ReadFrame()).frameSeq);

  // A switch to a kind that does not exist asks for no stream and keeps the counts balanced.
  FanOut(2, 1, MakeFrame(8, FRAME_TYPE_P, 100));
  ASSERT_TRUE(viewer->Send(wire::MakeSwitchStreamRequest(7)));
  EXPECT_EQ(8u, HeaderOf(*viewer->ReadFrame()).frameSeq);
  ASSERT_TRUE(Eventually([&] { return AllConsumers() == 0; }));
  for (int kind = 0; kind < 3; ++kind) FanOut(kind, 1, MakeFrame(9, FRAME_TYPE_I, 100));
  EXPECT_TRUE(viewer->Quiet());

  server_->Stop();
  EXPECT_EQ(0, AllConsumers());
}

TEST_F(LiveServerTest, StalledViewerNeverBlocksTheProducerOrTheOthersAndResumesAtAKeyFrame) {
  StartServer();
  auto stalled = OpenViewer(0, 1, 4096);
  auto reader = OpenViewer(0, 1);
  constexpr uint32_t kFrames = 120;
  constexpr size_t kFrameBytes = 120'000;
  for (uint32_t seq = 1; seq <= kFrames; ++seq) {
    FanOut(0, 0, MakeFrame(seq, seq % 10 == 1 ? FRAME_TYPE_I : FRAME_TYPE_P, kFrameBytes));
    auto frame = reader->ReadFrame();  // the viewer that keeps up gets every frame, in order
    ASSERT_TRUE(frame.has_value()) << seq;
    ASSERT_EQ(seq, HeaderOf(*frame).frameSeq);
  }
  // The stalled viewer now reads while key frames keep coming: what it gets starts at a key
  // frame, keeps order, and every gap is followed by a key frame.
  std::vector<StreamFrameHeader> got;
  std::atomic<bool> caughtUp{false};
  std::thread reading([&] {
    while (auto frame = stalled->ReadFrame()) {
      got.push_back(HeaderOf(*frame));
      if (got.back().frameSeq > kFrames) break;
    }
    caughtUp = true;
  });
  for (uint32_t seq = kFrames + 1; !caughtUp && seq < kFrames + 1'000'000; ++seq) {
    FanOut(0, 0, MakeFrame(seq, FRAME_TYPE_I, 100));
    std::this_thread::yield();
  }
  reading.join();
  ASSERT_FALSE(got.empty());
  ASSERT_GT(got.back().frameSeq, kFrames);
  uint32_t previous = 0;
  uint32_t received = 0;
  bool gap = false;
  for (const StreamFrameHeader &h : got) {
    ASSERT_GT(h.frameSeq, previous);
    if (h.frameSeq != previous + 1 || previous == 0) {
      EXPECT_EQ(FRAME_TYPE_I, h.frameType) << h.frameSeq;
      if (previous != 0) gap = true;
    }
    previous = h.frameSeq;
    if (h.frameSeq <= kFrames) ++received;
  }
  EXPECT_TRUE(gap);
  EXPECT_LT(received, kFrames);
}

TEST_F(LiveServerTest, ConnectionWithoutRequestEndsAfterFiveSeconds) {
  StartServer();
  plat::DebugCapture log;
  Viewer silent(server_->Port());
  // The accept thread and the connection thread both wait on the clock.
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 1 && clock_->WaitingThreads() >= 2; }));
  clock_->Advance(4999);
  EXPECT_TRUE(silent.Quiet());
  clock_->Advance(1);
  EXPECT_TRUE(silent.ClosedByStation());
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));
  EXPECT_TRUE(log.Contains("result : FAILED"));
}

// Hostile peers on nine addresses (127.0.0.2 to .10), each up to its 32: station-info requests
// (which need no login), then connections that never send a request. Neither keeps a viewer on a
// fresh address from logging in and streaming at once, with no time passing on the clock.
TEST_F(LiveServerTest, HostilePeersOnNineAddressesNeverKeepAViewerOut) {
  StartServer();
  plat::DebugCapture log;
  auto address = [](int peer) { return "127.0.0." + std::to_string(2 + peer); };
  auto viewerLogsInAndStreams = [&](const char *from) {
    Viewer login(server_->Port(), 0, from);
    ASSERT_TRUE(login.Send(wire::MakeLoginRequest("viewer", "pw1")));
    auto reply = login.ReadReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(wire::kJpnmStatusOk, reply->code);
    Viewer stream(server_->Port(), 0, from);
    ASSERT_TRUE(stream.Send(wire::MakeOpenLiveRequest(0, 1, "viewer", "pw1")));
    reply = stream.ReadReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(wire::kJpnmStatusOk, reply->code);
    FanOut(0, 0, MakeFrame(1, FRAME_TYPE_I, 5000));
    auto frame = stream.ReadFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(1u, HeaderOf(*frame).frameSeq);
  };

  // 288 information requests: each is answered and its connection closed by the station.
  std::vector<std::unique_ptr<Viewer>> flood;
  for (int peer = 0; peer < 9; ++peer) {
    for (int i = 0; i < 32; ++i) {
      flood.push_back(std::make_unique<Viewer>(server_->Port(), 0, address(peer).c_str()));
      ASSERT_TRUE(flood.back()->Send(wire::MakeInfoRequest()));
    }
  }
  for (auto &peer : flood) {
    ASSERT_TRUE(peer->Read(wire::kStationInfoSize).has_value());
    EXPECT_TRUE(peer->ClosedByStation());
  }
  flood.clear();
  viewerLogsInAndStreams("127.0.0.11");
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));

  // 9 x 32 connections without a request: the ninth address takes places from the others as the
  // 256 are full, and so does the viewer.
  std::vector<std::unique_ptr<Viewer>> idle;
  for (int peer = 0; peer < 9; ++peer)
    for (int i = 0; i < 32; ++i) idle.push_back(std::make_unique<Viewer>(server_->Port(), 0, address(peer).c_str()));
  ASSERT_TRUE(Eventually([&] { return log.Contains("makes room for 127.0.0.10"); }));
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() <= 256; }));
  Viewer over(server_->Port(), 0, "127.0.0.2");
  viewerLogsInAndStreams("127.0.0.12");
  EXPECT_TRUE(log.Contains("makes room for 127.0.0.12"));
  // An address that already holds its share gets nothing more: the places do not swing back.
  EXPECT_TRUE(over.RefusedByStation());
  // A connection whose place was taken counts until its thread has ended.
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() <= 256; }));
}

// Every place held by a different address that sends nothing: a fresh address still gets in,
// taking the place silent the longest, and a place so taken is kept for its grace, so the
// addresses cannot take their places back at once; once the grace is over, a right login from a
// fresh address gets in again.
TEST_F(LiveServerTest, EveryPlaceHeldByADifferentAddressStillLetsAFreshOneIn) {
  StartServer(2);
  plat::DebugCapture log;
  Viewer a(server_->Port(), 0, "127.0.0.2");
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 1; }));
  clock_->Advance(1);  // b is the more recent one
  Viewer b(server_->Port(), 0, "127.0.0.3");
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 2; }));
  Viewer c(server_->Port(), 0, "127.0.0.4");
  EXPECT_TRUE(a.ClosedByStation());  // the one silent the longest
  // The accept thread logs the choice after it asked the connection to stop.
  EXPECT_TRUE(Eventually([&] { return log.Contains("a connection of 127.0.0.2 (1 held) makes room for 127.0.0.4"); }));
  Viewer a2(server_->Port(), 0, "127.0.0.2");  // holds none again: takes b's, not c's in its grace
  EXPECT_TRUE(b.ClosedByStation());
  Viewer b2(server_->Port(), 0, "127.0.0.3");  // both places in their grace
  EXPECT_TRUE(b2.RefusedByStation());
  EXPECT_TRUE(log.Contains("refused (every place that serves nobody is in its grace)"));

  clock_->Advance(kPlaceGraceMs);
  Viewer login(server_->Port(), 0, "127.0.0.5");
  ASSERT_TRUE(login.Send(wire::MakeLoginRequest("viewer", "pw1")));
  const auto reply = login.ReadReply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(wire::kJpnmStatusOk, reply->code);
  EXPECT_TRUE(c.ClosedByStation());
  EXPECT_TRUE(a2.Quiet());
}

// A logged-in viewer's streams never give their places to connections that proved nothing: with
// a viewer streaming four channels and two addresses holding connections without a request, a
// newcomer takes a place only from the latter, so a right login from a fresh address gets in and
// every stream goes on; once only working streams are left, a newcomer gets the refusal.
TEST_F(LiveServerTest, ConnectionsThatProvedNothingNeverTakeAViewersWorkingStreams) {
  StartServer(8);
  plat::DebugCapture log;
  auto openFrom = [&](uint32_t channel, const char *from) {
    auto viewer = std::make_unique<Viewer>(server_->Port(), 0, from);
    EXPECT_TRUE(viewer->Send(wire::MakeOpenLiveRequest(channel, 1, "viewer", "pw1")));
    const auto reply = viewer->ReadReply();
    EXPECT_TRUE(reply && reply->code == wire::kJpnmStatusOk);
    return viewer;
  };
  std::vector<std::unique_ptr<Viewer>> streams;
  for (uint32_t channel = 0; channel < kOpenedChannels; ++channel) streams.push_back(openFrom(channel, "127.0.0.2"));

  // Three connections from each of two addresses for the four places left: the second address
  // takes one of the first's, and the last newcomers are refused.
  auto admissions = [&] { return log.Count("New connection (") + log.Count("reached: connection from"); };
  std::vector<std::unique_ptr<Viewer>> idle;
  for (const char *from : {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.4"}) {
    idle.push_back(std::make_unique<Viewer>(server_->Port(), 0, from));
    ASSERT_TRUE(Eventually([&] { return admissions() == kOpenedChannels + idle.size(); })) << log.Text();
  }
  EXPECT_EQ(1u, log.Count("a connection of 127.0.0.3 (3 held) makes room for 127.0.0.4"));
  EXPECT_EQ(1u, log.Count("reached: connection from 127.0.0.4"));
  Viewer login(server_->Port(), 0, "127.0.0.20");
  ASSERT_TRUE(login.Send(wire::MakeLoginRequest("viewer", "pw1")));
  const auto reply = login.ReadReply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(wire::kJpnmStatusOk, reply->code);
  EXPECT_FALSE(log.Contains("a connection of 127.0.0.2"));
  for (uint32_t channel = 0; channel < kOpenedChannels; ++channel) {
    FanOut(0, static_cast<int>(channel), MakeFrame(channel + 1, FRAME_TYPE_I, 5000));
    const auto frame = streams[channel]->ReadFrame();
    ASSERT_TRUE(frame.has_value()) << channel;
    EXPECT_EQ(channel + 1, HeaderOf(*frame).frameSeq);
  }

  // Every place a working stream: the next newcomer is refused, and so is the viewer's own.
  idle.clear();
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == kOpenedChannels; }));
  for (uint32_t channel = 0; channel < kOpenedChannels; ++channel) streams.push_back(openFrom(channel, "127.0.0.3"));
  Viewer refused(server_->Port(), 0, "127.0.0.21");
  EXPECT_TRUE(refused.RefusedByStation());
  Viewer fifth(server_->Port(), 0, "127.0.0.2");
  EXPECT_TRUE(fifth.RefusedByStation());
  EXPECT_TRUE(log.Contains("(every place serves a working stream)"));
  EXPECT_EQ(2 * kOpenedChannels, server_->ActiveClients());
  for (auto &stream : streams) EXPECT_TRUE(stream->Quiet());
}

// A viewer that takes nothing of its stream is let go once no byte moved for a minute on the
// clock; a viewer that closes its side is noticed at once, frames or none.
TEST_F(LiveServerTest, AStalledViewerIsLetGoAfterAMinuteAndAClosedOneAtOnce) {
  StartServer();
  auto stalled = OpenViewer(0, 1, 4096);
  // Rounds of key frames, each taken by the sender before the next, until far more went out
  // than the socket buffers of both sides hold (at most 4 MiB to send by default): the sender
  // then waits for room in its piece waits of 1.5 s on the clock.
  uint32_t seq = 1;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 10; ++i, ++seq) FanOut(0, 0, MakeFrame(seq, FRAME_TYPE_I, 100'000));
    ASSERT_TRUE(clock_->AwaitWaiters(2, std::chrono::seconds(20)));
  }
  // The kernel may still take a few bytes after the first wait (moving the last progress on),
  // but the viewer is never let go before a minute has passed.
  uint64_t advanced = 0;
  while (server_->ActiveClients() != 0 && advanced < 2 * kProgressLimitMs) {
    clock_->Advance(1500);
    advanced += 1500;
    ASSERT_TRUE(Eventually([&] {
      return server_->ActiveClients() == 0 || clock_->AwaitWaiters(2, std::chrono::milliseconds(0));
    }));
  }
  EXPECT_EQ(0, server_->ActiveClients());
  EXPECT_GE(advanced, kProgressLimitMs);
  EXPECT_EQ(0, AllConsumers());

  auto leaving = OpenViewer(1, 1);
  ASSERT_EQ(1, server_->ActiveClients());
  leaving->Close();
  EXPECT_TRUE(Eventually([&] { return server_->ActiveClients() == 0; }));
  EXPECT_EQ(0, AllConsumers());
}

TEST_F(LiveServerTest, StreamWithoutFramesEndsAfterFiveMinutesCheckedEveryThreeSeconds) {
  StartServer();
  plat::DebugCapture log;
  auto viewer = OpenViewer(0, 1);
  ASSERT_TRUE(clock_->AwaitWaiters(2, std::chrono::seconds(20)));
  uint32_t elapsed = 0;
  for (; elapsed < 300'000; elapsed += 3000) {
    clock_->Advance(3000);
    ASSERT_TRUE(clock_->AwaitWaiters(2, std::chrono::seconds(20)));
  }
  EXPECT_TRUE(viewer->Quiet());
  EXPECT_EQ(1, server_->ActiveClients());
  // Past the limit the next check ends it ("SCUESS": it ended from the streaming loop).
  bool closed = false;
  for (int step = 0; step < 5 && !closed; ++step) {
    clock_->Advance(3000);
    closed = Eventually([&] { return server_->ActiveClients() == 0; });
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(viewer->ClosedByStation());
  EXPECT_TRUE(log.Contains("result : SCUESS"));
  EXPECT_EQ(0, AllConsumers());
}

TEST_F(LiveServerTest, ConnectionsOverTheCapAreClosedAtOnce) {
  StartServer(2);
  plat::DebugCapture log;
  Viewer a(server_->Port()), b(server_->Port());
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 2; }));
  Viewer over(server_->Port());
  EXPECT_TRUE(over.RefusedByStation());
  EXPECT_TRUE(log.Contains("limit of 2 reached"));
  // A place freed by a login is taken again.
  ASSERT_TRUE(a.Send(wire::MakeLoginRequest("viewer", "pw1")));
  EXPECT_EQ(wire::kJpnmStatusOk, a.ReadReply()->code);
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 1; }));
  Viewer next(server_->Port());
  ASSERT_TRUE(next.Send(wire::MakeLoginRequest("viewer", "pw1")));
  EXPECT_EQ(wire::kJpnmStatusOk, next.ReadReply()->code);
}

TEST_F(LiveServerTest, StopEndsEveryConnectionWhateverItWaitsFor) {
  StartServer();
  plat::DebugCapture log;
  auto streaming = OpenViewer(0, 1);
  auto stalled = OpenViewer(0, 0, 4096);
  Viewer silent(server_->Port());
  for (uint32_t seq = 1; seq <= 40; ++seq) FanOut(1, 0, MakeFrame(seq, seq == 1 ? FRAME_TYPE_I : FRAME_TYPE_P, 100'000));
  ASSERT_TRUE(Eventually([&] { return server_->ActiveClients() == 3; }));

  const uint16_t port = server_->Port();
  server_->Stop();  // no time passes on the clock: every wait is woken
  EXPECT_EQ(0, server_->ActiveClients());
  EXPECT_FALSE(server_->Listening());
  EXPECT_EQ(0, AllConsumers());
  EXPECT_TRUE(log.Contains("ThreadProc_TCPServer end"));
  EXPECT_TRUE(silent.ClosedByStation());
  EXPECT_TRUE(streaming->ClosedByStation());
  // A new connection is no longer accepted.
  Viewer late(port);
  EXPECT_FALSE(late.Connected());
}

// The capture library calls the fan-out with its stream lock held; opening, switching and
// leaving change its consumer counts, which take that lock. With every count changed outside
// the network locks, both go on side by side.
TEST_F(LiveServerTest, ConsumerChangesAndFanOutUnderTheCaptureLockRunSideBySide) {
  StartServer();
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint32_t seq = 0;
    while (!done) {
      plat::CsLock hold(Channels(0).StreamLock(vexohw::StreamKind::kMain));
      ++seq;
      FanOut(0, 0, MakeFrame(seq, seq % 5 == 1 ? FRAME_TYPE_I : FRAME_TYPE_P, 2000));
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto a = OpenViewer(0, 1);
    auto b = OpenViewer(0, 0);
    ASSERT_TRUE(b->Send(wire::MakeSwitchStreamRequest(0)));
    ASSERT_TRUE(a->ReadFrame().has_value());
  }
  done = true;
  producer.join();
  server_->Stop();
  EXPECT_EQ(0, AllConsumers());
}

}  // namespace
}  // namespace station::net::test
