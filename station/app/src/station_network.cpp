#include "station/app/station_network.h"

#include <signal.h>

#include "station/core/fixed_text.h"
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

net::NetCtlHooks ControllerHooks(StationNetwork &network, const StationConfig &config, CaptureChannels &channels) {
  net::NetCtlHooks hooks;
  hooks.stopLive = [&network] { network.StopLiveOnly(); };
  hooks.stopP2P = [&network] { network.StopP2P(); };
  hooks.stopPlayback = [] { MissingNetworkServices().StopNetServices(); };
  hooks.status = [&config, &channels] {
    net::StationStatus status;
    status.openedChannels = channels.count.load();
    const GlobalConfig &g = config.global;
    status.address = g.nSelAdapter >= 0 && g.nSelAdapter < kAdapterRows ? std::string(TextOf(g.szAdapterIp[g.nSelAdapter]))
                                                                       : "127.0.0.1";
    return status;
  };
  // A newer build: the station takes its orderly exit (SIGTERM's), which finishes the record
  // files, instead of ending the process on the spot.
  hooks.onUpgrade = [] {
    LogDebug("The system has a new version is released; the station exits\n");
    ::kill(::getpid(), SIGTERM);
  };
  return hooks;
}

}  // namespace

StationNetwork::StationNetwork(StationConfig &config, UserStore &users, const StationCaptureApi &capture,
                               CaptureChannels &channels)
    : liveServices_(config, users, EnableFunctions(capture), [&channels] { return channels.count.load(); },
                    [&channels](int channel) { return channels.Handle(channel); }),
      central_(net::CentralServerSettings{}, config,
               [] {
                 LogDebug("Network controller: saving the settings from here is not built\n");
                 return false;
               }),
      netCtl_(net::NetCtlSettings{}, config, central_, ControllerHooks(*this, config, channels)) {}

StationNetwork::~StationNetwork() { StopNetServices(); }

int StationNetwork::StartWebServer(const GlobalConfig &config) { return MissingNetworkServices().StartWebServer(config); }
void StationNetwork::StopWebServer() { MissingNetworkServices().StopWebServer(); }
int StationNetwork::StartNetCtl() { return netCtl_.StartNetCtl(); }
int StationNetwork::StopNetCtl() { return netCtl_.Net_StopTNetCtl(); }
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

int StationNetwork::StopNetServices() { return netCtl_.StopNetServices(); }

void StationNetwork::StopLiveOnly() {
  if (live_) live_->Stop();  // joins every connection thread; the fan-out then sees no listener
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
