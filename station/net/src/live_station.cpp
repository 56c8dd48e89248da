/*
 * Adapts the station's configuration, user store and capture callbacks to the LiveStationServices
 * interface used by the live and P2P servers. AuthorizeOpenRequest combines the channel, password
 * and rights checks into one decision for an open request. Password checks pass through a
 * LoginThrottle, so they are rate-limited per peer.
 */
#include "station/net/live_station.h"

#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/user_store.h"

namespace station::net {

// Returns the capture handle of the channel, or -1 with *reason set. The password is checked
// before the rights, and a refusal on rights alone does not count as a failed login in the
// throttle.
int AuthorizeOpenRequest(LiveStationServices &station, uint32_t channel, const std::string &peer,
                         const std::string &user, const std::string &password, const char **reason) {
  const int opened = station.OpenedChannelCount();
  // channel is unsigned, so any value at or above the opened count fails here. For example, with 4
  // channels open, channel 4 gives -1 and CaptureHandle is never called.
  const int handle = channel < static_cast<uint32_t>(opened) ? station.CaptureHandle(static_cast<int>(channel)) : -1;
  if (handle < 0) {
    *reason = "channel is not open";
    return -1;
  }
  if (!station.CheckUserPassword(peer, user, password) || !station.MayViewChannel(user, static_cast<int>(channel))) {
    *reason = "user or rights refused";
    return -1;
  }
  return handle;
}

StationLiveServices::StationLiveServices(const StationConfig &config, UserStore &users, StreamEnableFunctions enable,
                                         std::function<int()> openedChannels, std::function<int(int)> captureHandle)
    : config_(config),
      users_(users),
      enable_(enable),
      openedChannels_(std::move(openedChannels)),
      captureHandle_(std::move(captureHandle)) {}

int StationLiveServices::OpenedChannelCount() {
  // Clamped to the range 0 to kChannelCount. A missing callback counts as no channel open.
  const int count = openedChannels_ ? openedChannels_() : 0;
  return count < 0 ? 0 : (count > kChannelCount ? kChannelCount : count);
}

int StationLiveServices::CaptureHandle(int channel) {
  if (channel < 0 || channel >= OpenedChannelCount() || !captureHandle_) return -1;
  return captureHandle_(channel);
}

void StationLiveServices::SetStreamConsumer(int handle, int kind, bool add) {
  // The enable function is chosen by stream kind and called with 0 to add a consumer and 1 to
  // remove one. An unknown kind, a missing function or a negative handle does nothing.
  int (*function)(int, int) = kind == 0 ? enable_.main : kind == 1 ? enable_.sub : kind == 2 ? enable_.qcif : nullptr;
  if (function && handle >= 0) function(handle, add ? 0 : 1);
}

bool StationLiveServices::CheckUserPassword(const std::string &peer, const std::string &user,
                                            const std::string &password) {
  // The user store's check runs inside the throttle, which limits how many run at once and counts
  // failures per peer. Only a result of exactly 1 passes.
  return throttle_.Check(peer, [&] { return users_.CheckUserPassword(user, password) == 1; });
}

bool StationLiveServices::MayViewChannel(const std::string &user, int channel) {
  // Channels at or above kRightsCameras are always refused, even when they are open.
  if (channel < 0 || channel >= kRightsCameras) return false;
  // The same rights for every channel: the row the users page edits.
  return users_.HasRemoteViewRight(user);
}

StationIdentity StationLiveServices::Identity() {
  const GlobalConfig &g = config_.global;
  StationIdentity id;
  id.name = std::string(TextOf(g.szStationName));
  id.address = GetLocalIpText(g);
  id.livePort = static_cast<uint32_t>(g.nLivePort);
  id.infoPort = static_cast<uint32_t>(g.nPort2);
  id.playbackPort = static_cast<uint32_t>(g.nPlaybackPort);
  const int opened = OpenedChannelCount();
  // Names are listed only for opened channels, indexed by channel number, so channelNames has
  // OpenedChannelCount() entries.
  for (int ch = 0; ch < opened; ++ch) id.channelNames.emplace_back(TextOf(config_.channels[ch].szName));
  return id;
}

}  // namespace station::net
