// The station's network services as far as they are wired here: the live server (TCP, the live
// protocol) with its fan-out and the network controller with its central-server client; the web
// server, the playback server and the P2P service answer as MissingNetworkServices() does.
//
// Threads: the UI thread starts and stops; the fan-out is called on the capture library's
// delivery threads. Lifetime: the object outlives the recorder's stream callbacks (the fan-out it
// hands out stays valid until it is destroyed); the destructor stops the live server.
#pragma once

#include <atomic>
#include <memory>

#include "station/app/station_capture.h"
#include "station/app/station_services.h"
#include "station/core/user_store.h"
#include "station/net/central_server_client.h"
#include "station/net/live_server.h"
#include "station/net/net_controller.h"
#include "station/record/capture_channels.h"

namespace station::app {

class StationNetwork final : public NetworkServices {
 public:
  // The network controller writes the adapter tables and bNetwork of config.
  StationNetwork(StationConfig &config, UserStore &users, const StationCaptureApi &capture,
                 CaptureChannels &channels);
  ~StationNetwork() override;

  int StartWebServer(const GlobalConfig &config) override;
  void StopWebServer() override;
  int StartNetCtl() override;
  int StopNetCtl() override;
  bool StartLiveServer(int port) override;
  bool StartPlaybackServer(int port) override;
  int StartP2P() override;
  int StopP2P() override;
  int StopNetServices() override;
  LiveFanOut *FanOut() override { return &fanOut_; }

  // Stops the live server alone (the controller's part of StopNetServices).
  void StopLiveOnly();
  // The live server's bound port, 0 when it does not listen (tests).
  uint16_t LivePort() const;

 private:
  // Passes frames on to the live server while it listens.
  class FanOutToLive final : public LiveFanOut {
   public:
    bool Listening() override;
    void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) override;
    void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) override;
    void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) override;
    std::atomic<net::LiveServer *> server{nullptr};
  };

  net::StationLiveServices liveServices_;
  std::unique_ptr<net::LiveServer> live_;
  FanOutToLive fanOut_;
  net::CentralServerClient central_;
  net::NetController netCtl_;
};

}  // namespace station::app
