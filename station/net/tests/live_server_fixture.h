// The live server over the station's real services: the users store in a database of its own
// program folder, the settings, and the capture library's stream-consumer exports on the device
// simulator (4 channels, devices without threads), all on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include <optional>
#include <thread>

#include "../../core/tests/temp_program_folder.h"
#include "capture_api_fixture.h"
#include "station/core/fixed_text.h"
#include "station/core/station_config.h"
#include "station/core/station_db.h"
#include "station/core/user_store.h"
#include "station/net/live_server.h"
#include "station/net/live_station.h"
#include "viewer.h"

namespace station::net::test {

inline constexpr int kOpenedChannels = 4;
inline constexpr const char *kStationAddress = "192.0.2.10";

class LiveServerTest : public vexohw::test::CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    InitSplitAndOpenAll({kOpenedChannels});
    folder_.emplace();  // after the capture library loaded its bridge from the real program folder
    ASSERT_TRUE(db_.OpenStationDb());
    users_.emplace(db_, 1000);
    ASSERT_TRUE(users_->UpdateUserPassword(kAdminUser, "adminpw", ""));
    ASSERT_EQ(kUserDone, users_->AddUser("viewer", "pw1", ""));
    // Rights are station-wide, in camera 1's row (the one the users page edits); the rows of the
    // other cameras are not consulted.
    ASSERT_EQ(kUserDone, users_->AddUser("limited", "pw2", ""));
    ASSERT_TRUE(users_->UpdateUserRights("limited", kStationRightsCamera, UserRights{0, 1, 1, 1, 1, 1}));
    ASSERT_EQ(kUserDone, users_->AddUser("local", "pw3", ""));
    ASSERT_TRUE(users_->UpdateUserRights("local", kStationRightsCamera, UserRights{1, 1, 1, 1, 0, 1}));
    ASSERT_EQ(kUserDone, users_->AddUser("other", "pw4", ""));
    ASSERT_TRUE(users_->UpdateUserRights("other", 2, UserRights{0, 0, 0, 0, 0, 0}));  // not camera 1

    SetDefaultConfig(config_);
    SetText(config_.global.szStationName, "Yard");
    SetText(config_.global.szAdapterIp[0], kStationAddress);
    config_.global.nSelAdapter = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) SetText(config_.channels[ch].szName, "Cam " + std::to_string(ch + 1));
    services_.emplace(config_, *users_, StreamEnableFunctions{Set_Main_Enable, Set_Sub_Enable, Set_Sub_QCIF_Enable},
                      [] { return kOpenedChannels; }, [](int ch) { return ch; });
  }

  void TearDown() override {
    server_.reset();
    services_.reset();
    users_.reset();
    db_.CloseStationDb();
    folder_.reset();
    CaptureApiTest::TearDown();
  }

  LiveServer &StartServer(int maxClients = 256) {
    server_.emplace(*services_, LiveServerOptions{0, "127.0.0.1", maxClients});
    EXPECT_TRUE(server_->Start());
    EXPECT_TRUE(server_->Listening());
    EXPECT_NE(0, server_->Port());
    return *server_;
  }

  // Consumers of a stream kind of a channel, as the capture library counts them.
  int Consumers(int kind, int channel) {
    return Channels(0).Consumers(static_cast<vexohw::StreamKind>(kind), channel);
  }
  int AllConsumers() {
    int sum = 0;
    for (int kind = 0; kind < 3; ++kind)
      for (int ch = 0; ch < kOpenedChannels; ++ch) sum += Consumers(kind, ch);
    return sum;
  }

  // A viewer that opened channel with selector and got the success reply.
  std::unique_ptr<Viewer> OpenViewer(uint32_t channel, uint32_t selector, int receiveBuffer = 0) {
    auto viewer = std::make_unique<Viewer>(server_->Port(), receiveBuffer);
    EXPECT_TRUE(viewer->Connected());
    EXPECT_TRUE(viewer->Send(wire::MakeOpenLiveRequest(channel, selector, "viewer", "pw1")));
    auto reply = viewer->ReadReply();
    EXPECT_TRUE(reply.has_value());
    if (reply) {
      EXPECT_EQ(wire::kJpnmStatusOk, reply->code);
      EXPECT_EQ(wire::kJpnmStreamFrames, reply->value);
      EXPECT_EQ(channel, reply->channel);
    }
    return viewer;
  }

  // Waits (yielding, bounded) until cond holds; the server's threads run on their own.
  template <typename Cond>
  bool Eventually(Cond cond) {
    // Bounded by the wall clock, not by a count of turns: on a loaded machine the server's
    // threads may need many turns before they run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::yield();
    }
    return cond();
  }

  void FanOut(int kind, int channel, const std::vector<uint8_t> &frame) {
    const int type = frame[9];
    const int length = static_cast<int>(frame.size());
    if (kind == 0) server_->FanOutStream(channel, frame.data(), length, type);
    if (kind == 1) server_->FanOutSubStream(channel, frame.data(), length, type);
    if (kind == 2) server_->FanOutQcifStream(channel, frame.data(), length, type);
  }

  std::optional<TempProgramFolder> folder_;
  StationDb db_;
  std::optional<UserStore> users_;
  StationConfig config_{};
  std::optional<StationLiveServices> services_;
  std::optional<LiveServer> server_;
};

}  // namespace station::net::test
