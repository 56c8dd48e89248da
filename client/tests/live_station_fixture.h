// A station serving live streams on loopback, for the client's tests: the shipped capture library
// on the device simulator (one board of four channels) through the station's recorder, the
// station's live server over its users store, all on a manual clock. The temporary program folder
// holds a link to the shipped playback library, as an installed copy of the suite does, so the
// client loads it by name from "its own folder".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/headless_target.h"
#include "platform/system.h"
#include "recording_fixture.h"
#include "station/core/user_store.h"
#include "station/net/live_server.h"
#include "station/net/live_station.h"

namespace client::test {

inline constexpr const char *kAdminPassword = "adminpw";
inline constexpr int kStationChannels = 4;

// The folder of the test program, read at start-up before any test pretends the program lives
// elsewhere.
inline const std::string kRealProgramFolder = plat::ProgramFolder();
inline const std::string &RealProgramFolder() { return kRealProgramFolder; }

// Distinct colours in a presented picture (a blank one has one or two).
inline size_t Colours(const plat::HeadlessVideoTarget::Presentation &p) {
  std::set<uint32_t> colours;
  for (int y = 0; y < p.height; y += 4)
    for (int x = 0; x < p.width; x += 4) colours.insert(p.Pixel(x, y));
  return colours.size();
}

// Waits (yielding, bounded by the wall clock as a safety net) until cond holds, for threads that
// run on their own (the receive thread, a peer).
template <typename Cond>
bool Eventually(Cond cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::yield();
  }
  return cond();
}

class LiveStation {
 public:
  LiveStation() : station_(station::test::LocalMs(2026, 3, 14, 10, 0, 0)) {
    std::filesystem::create_symlink(RealProgramFolder() + "/libvexoplayer.so",
                                    station_.Folder().File("libvexoplayer.so"));
    EXPECT_EQ(station::kCaptureReady, station_.StartCapture({devsim::CaptureDevice(41, kStationChannels)}));
    EXPECT_TRUE(db_.OpenStationDb());
    users_.emplace(db_, 1);
    EXPECT_TRUE(users_->UpdateUserPassword(station::kAdminUser, kAdminPassword, ""));
    station::SetText(station_.Config().global.szStationName, "Yard");
    const station::CaptureApi &api = station_.Api();
    station::CaptureChannels &channels = station_.Channels();
    services_.emplace(station_.Config(), *users_,
                      station::net::StreamEnableFunctions{api.Set_Main_Enable, api.Set_Sub_Enable, api.Set_Sub_QCIF_Enable},
                      [&channels] { return channels.count.load(); }, [&channels](int c) { return channels.Handle(c); });
    server_.emplace(*services_, station::net::LiveServerOptions{0, "127.0.0.1", 64});
    EXPECT_TRUE(server_->Start());
    fanOut_.server = &*server_;
    station_.Rec().SetLiveFanOut(&fanOut_);
  }

  ~LiveStation() {
    station_.Rec().SetLiveFanOut(nullptr);
    server_->Stop();
    server_.reset();
    services_.reset();
    users_.reset();
    db_.CloseStationDb();
  }

  uint16_t Port() const { return server_->Port(); }
  // The station goes away: its live server stops and closes every viewer's connection.
  void StopServer() { server_->Stop(); }
  // Moves manual time on a millisecond at a time until done() holds.
  bool Drive(const std::function<bool()> &done, int maxMs = 30000) { return station_.Drive(done, maxMs); }
  station::test::RecordingStation &Station() { return station_; }
  const std::string &Folder() const { return station_.Folder().Path(); }

 private:
  // The recorder's fan-out handed on to the live server.
  struct ToLiveServer final : station::LiveFanOut {
    bool Listening() override { return server && server->Listening(); }
    void FanOutStream(int c, const uint8_t *f, int n, int t) override { server->FanOutStream(c, f, n, t); }
    void FanOutSubStream(int c, const uint8_t *f, int n, int t) override { server->FanOutSubStream(c, f, n, t); }
    void FanOutQcifStream(int c, const uint8_t *f, int n, int t) override { server->FanOutQcifStream(c, f, n, t); }
    station::net::LiveServer *server = nullptr;
  };

  station::test::RecordingStation station_;
  station::StationDb db_;
  std::optional<station::UserStore> users_;
  std::optional<station::net::StationLiveServices> services_;
  std::optional<station::net::LiveServer> server_;
  ToLiveServer fanOut_;
};

}  // namespace client::test
