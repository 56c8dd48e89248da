// The station's network services: the live server (TCP, the live protocol) with its fan-out, the
// playback server, the P2P service (fed by the live fan-out), the web page server, and the network
// controller with its central-server client, which also stops the live, playback and P2P services
// at the end.
//
// Threads: the UI thread starts and stops; the fan-out is called on the capture library's
// delivery threads; onUpgrade on the controller's online-check thread. Lifetime: the object
// outlives the recorder's stream callbacks (the fan-out it hands out stays valid until it is
// destroyed); the destructor stops every server.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "station/app/station_capture.h"
#include "station/app/station_services.h"
#include "station/core/station_db.h"
#include "station/core/user_store.h"
#include "station/net/central_server_client.h"
#include "station/net/live_server.h"
#include "station/net/net_controller.h"
#include "station/net/p2p_service.h"
#include "station/net/playback_server.h"
#include "station/net/station_servers.h"
#include "station/net/web_server.h"
#include "station/record/capture_channels.h"

namespace station::app {

// What the status report tells: the opened channels and the selected adapter's address.
net::StationStatus StationStatusOf(const StationConfig &config, const CaptureChannels &channels);

class StationNetwork final : public NetworkServices {
 public:
  // The network controller writes the adapter tables and bNetwork of config; the playback server
  // searches db and serves the files of the record drives of config. onUpgrade: a newer build was
  // found (called on the online check's thread). servers: where the maker's servers are (the
  // station reads them from its "servers.conf" at start-up).
  StationNetwork(StationConfig &config, UserStore &users, StationDb &db, const StationCaptureApi &capture,
                 CaptureChannels &channels, std::function<void()> onUpgrade, const net::StationServers &servers);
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

  // Stop the live server or the playback server alone (the controller's parts of StopNetServices).
  void StopLiveOnly();
  void StopPlaybackOnly();
  // The bound ports, 0 while the server does not listen (tests).
  uint16_t LivePort() const;
  uint16_t PlaybackPort() const;
  uint16_t WebPort() const { return web_.BoundPort(); }
  bool P2PRunning() const { return p2p_.Running(); }
  // The central-server client, for the connection form and the network page (UI thread).
  net::CentralServerClient &Central() { return central_; }
  // The network controller, for the network page's adapter list (UI thread) and gateway mapping
  // (the page's worker thread); the controller serialises its adapter tables itself. It stays
  // owned here and lives as long as this object.
  net::NetController &Controller() { return netCtl_; }
  // The web server on the network page's settings (the same port checks as at start-up).
  int StartWebServer(const net::WebServerSettings &settings);

 private:
  // Passes frames on to the live server while it listens (the live server feeds P2P in turn).
  class FanOutToLive final : public LiveFanOut {
   public:
    bool Listening() override;
    void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) override;
    void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) override;
    void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) override;
    std::atomic<net::LiveServer *> server{nullptr};
  };

  StationConfig &config_;
  StationDb &db_;
  net::StationLiveServices liveServices_;
  std::unique_ptr<net::LiveServer> live_;
  FanOutToLive fanOut_;
  std::unique_ptr<net::PlaybackServer> playback_;
  net::P2PService p2p_;
  net::WebServer web_;
  net::CentralServerClient central_;
  net::NetController netCtl_;
};

}  // namespace station::app
