#include "station/app/station_network.h"

#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/record_paths.h"
#include "station/core/record_table.h"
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

net::NetCtlHooks ControllerHooks(StationNetwork &network, const StationConfig &config, CaptureChannels &channels,
                                 net::P2PService &p2p, std::function<void()> onUpgrade) {
  net::NetCtlHooks hooks;
  hooks.stopLive = [&network] { network.StopLiveOnly(); };
  hooks.stopP2P = [&network] { network.StopP2P(); };
  hooks.stopPlayback = [&network] { network.StopPlaybackOnly(); };
  hooks.status = [&config, &channels] { return StationStatusOf(config, channels); };
  hooks.networkChanged = [&p2p](bool on) { p2p.SetNetworkFlag(on); };
  hooks.onUpgrade = std::move(onUpgrade);
  return hooks;
}

// The record folders of the drive table's drives: the only folders the playback server serves
// files from. Called on the playback connections' threads.
std::vector<std::string> RecordFolders(const StationConfig &config) {
  std::vector<std::string> roots;
  {
    plat::CsLock hold(StationConfigLock());
    roots = DriveRootsOf(config.global);
  }
  std::vector<std::string> folders;
  for (const std::string &root : roots) folders.push_back(RecordRootFolder(root));
  return folders;
}

bool TcpPort(int port, const char *server) {
  if (port > 0 && port <= 65535) return true;
  LogDebug("%s: port %d is no TCP port \n", server, port);
  return false;
}

}  // namespace

net::StationStatus StationStatusOf(const StationConfig &config, const CaptureChannels &channels) {
  net::StationStatus status;
  status.openedChannels = channels.count.load();
  const GlobalConfig &g = config.global;
  status.address = g.nSelAdapter >= 0 && g.nSelAdapter < kAdapterRows ? std::string(TextOf(g.szAdapterIp[g.nSelAdapter]))
                                                                     : "127.0.0.1";
  return status;
}

StationNetwork::StationNetwork(StationConfig &config, UserStore &users, StationDb &db, const StationCaptureApi &capture,
                               CaptureChannels &channels, std::function<void()> onUpgrade,
                               const net::StationServers &servers)
    : config_(config),
      db_(db),
      liveServices_(config, users, EnableFunctions(capture), [&channels] { return channels.count.load(); },
                    [&channels](int channel) { return channels.Handle(channel); }),
      p2p_(liveServices_, servers.p2p),
      // A changed remote administrator password is saved with the rest of the settings.
      central_(servers.central, config, [&config] { return SaveStationConfig(config); }),
      netCtl_(servers.web, config, central_,
              ControllerHooks(*this, config, channels, p2p_, std::move(onUpgrade))) {}

StationNetwork::~StationNetwork() {
  StopNetServices();
  StopWebServer();
}

int StationNetwork::StartWebServer(const GlobalConfig &config) {
  net::WebServerSettings settings;
  settings.webPort = config.nWebPort;
  settings.livePort = config.nLivePort;
  settings.host = std::string(TextOf(config.szWebHost));
  return StartWebServer(settings);
}

int StationNetwork::StartWebServer(const net::WebServerSettings &settings) {
  if (!TcpPort(settings.webPort, "StartWebServer") || !TcpPort(settings.livePort, "StartWebServer")) return -1;
  return web_.Start(settings);
}

void StationNetwork::StopWebServer() { web_.Stop(); }
int StationNetwork::StartNetCtl() { return netCtl_.StartNetCtl(); }
int StationNetwork::StopNetCtl() { return netCtl_.Net_StopTNetCtl(); }

bool StationNetwork::StartPlaybackServer(int port) {
  if (port != 0 && !TcpPort(port, "PlaybackServer")) return false;  // 0: any free port (tests)
  // Nothing else holds the playback server, so a start makes it afresh on the port it is given.
  StopPlaybackOnly();
  net::PlaybackServerOptions options;
  options.port = static_cast<uint16_t>(port);
  options.recordFolders = [this] { return RecordFolders(config_); };
  playback_ = std::make_unique<net::PlaybackServer>(db_, std::move(options));
  return playback_->Start();
}

void StationNetwork::StopPlaybackOnly() {
  if (playback_) playback_->Stop();
}

uint16_t StationNetwork::PlaybackPort() const { return playback_ ? playback_->Port() : 0; }

int StationNetwork::StartP2P() {
  // Each poll reads the account as it is then: a Connect with a new account needs no restart.
  p2p_.SetAccountSource([this] {
    plat::CsLock hold(StationConfigLock());
    const GlobalConfig &g = config_.global;
    return net::P2PAccount{std::string(TextOf(g.szRemoteId)), std::string(TextOf(g.szRemotePassword)),
                           std::string(TextOf(g.szStationName))};
  });
  p2p_.SetNetworkFlag(config_.global.bNetwork != 0);
  return p2p_.Start() ? 0 : -1;
}

int StationNetwork::StopP2P() {
  p2p_.Stop();
  return 1;
}

bool StationNetwork::StartLiveServer(int port) {
  if (port != 0 && !TcpPort(port, "StartTCPServer")) return false;  // 0: any free port (tests)
  // One server for the life of the station: the capture threads may be inside its fan-out at any
  // time, so it is never replaced, only stopped (and destroyed after the stream callbacks are gone).
  if (!live_) {
    net::LiveServerOptions options;
    options.port = static_cast<uint16_t>(port);
    live_ = std::make_unique<net::LiveServer>(liveServices_, options);
  }
  live_->SetP2PFanOut(&p2p_);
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
