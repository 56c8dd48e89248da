#include "station/app/station_network.h"

#include "station/core/station_helpers.h"

namespace station::app {

namespace {

net::StreamEnableFunctions EnableFunctions(const StationCaptureApi &capture) {
  net::StreamEnableFunctions enable;
  enable.main = capture.Set_Main_Enable;
  enable.sub = capture.Set_Sub_Enable;
  enable.qcif = capture.Set_Sub_QCIF_Enable;
  return enable;
}

}  // namespace

StationNetwork::StationNetwork(const StationConfig &config, UserStore &users, const StationCaptureApi &capture,
                               CaptureChannels &channels)
    : liveServices_(config, users, EnableFunctions(capture), [&channels] { return channels.count.load(); },
                    [&channels](int channel) { return channels.Handle(channel); }) {}

StationNetwork::~StationNetwork() { StopNetServices(); }

int StationNetwork::StartWebServer(const GlobalConfig &config) { return MissingNetworkServices().StartWebServer(config); }
void StationNetwork::StopWebServer() { MissingNetworkServices().StopWebServer(); }
int StationNetwork::StartNetCtl() { return MissingNetworkServices().StartNetCtl(); }
int StationNetwork::StopNetCtl() { return MissingNetworkServices().StopNetCtl(); }
bool StationNetwork::StartPlaybackServer(int port) { return MissingNetworkServices().StartPlaybackServer(port); }
int StationNetwork::StartP2P() { return MissingNetworkServices().StartP2P(); }
int StationNetwork::StopP2P() { return MissingNetworkServices().StopP2P(); }

bool StationNetwork::StartLiveServer(int port) {
  if (port < 0 || port > 65535) {
    LogDebug("StartTCPServer: port %d is no TCP port \n", port);
    return false;
  }
  // One server for the life of the station: the capture threads may be inside its fan-out at any
  // time, so it is never replaced, only stopped (and destroyed after the stream callbacks are gone).
  if (!live_) {
    net::LiveServerOptions options;
    options.port = static_cast<uint16_t>(port);
    live_ = std::make_unique<net::LiveServer>(liveServices_, options);
  }
  if (!live_->Start()) return false;
  fanOut_.server.store(live_.get());
  return true;
}

int StationNetwork::StopNetServices() {
  if (live_) live_->Stop();  // joins every connection thread; the fan-out then sees no listener
  StopP2P();
  return 1;
}

uint16_t StationNetwork::LivePort() const { return live_ ? live_->Port() : 0; }

bool StationNetwork::FanOutToLive::Listening() {
  net::LiveServer *live = server.load();
  return live && live->Listening();
}
void StationNetwork::FanOutToLive::FanOutStream(int channel, const uint8_t *frame, int length, int frameType) {
  if (net::LiveServer *live = server.load()) live->FanOutStream(channel, frame, length, frameType);
}
void StationNetwork::FanOutToLive::FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) {
  if (net::LiveServer *live = server.load()) live->FanOutSubStream(channel, frame, length, frameType);
}
void StationNetwork::FanOutToLive::FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) {
  if (net::LiveServer *live = server.load()) live->FanOutQcifStream(channel, frame, length, frameType);
}

}  // namespace station::app
