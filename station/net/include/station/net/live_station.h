// What the live server needs of the rest of the station: the opened capture channels, the
// stream-consumer counts of the capture library, the users store and the station's identity.
// LiveStationServices is the interface the servers are written against; StationLiveServices is
// the station's implementation over its settings, its users store and the capture library.
//
// Threads: every member is called on the live server's connection threads, never while a
// network lock is held, so that the capture library's own locks are always taken before any
// station lock (the capture threads hold theirs while they call the fan-out).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/core/station_config.h"
#include "station/net/login_throttle.h"

namespace station {
class UserStore;
}

namespace station::net {

// What the station tells its viewers about itself.
struct StationIdentity {
  std::string name;      // the station name of the settings (may be empty)
  std::string address;   // the selected adapter's address text, "127.0.0.1" when none
  uint32_t livePort = 0;
  uint32_t infoPort = 0;
  uint32_t playbackPort = 0;
  std::vector<std::string> channelNames;  // of the opened channels, in order
};

class LiveStationServices {
 public:
  virtual ~LiveStationServices() = default;

  // Channels 0 .. count - 1 are opened in the capture library.
  virtual int OpenedChannelCount() = 0;
  // The capture handle of an opened channel, -1 when it is not open.
  virtual int CaptureHandle(int channel) = 0;
  // Adds (add true) or removes one consumer of a stream kind (0 main, 1 CIF sub, 2 QCIF) of the
  // channel behind a capture handle.
  virtual void SetStreamConsumer(int handle, int kind, bool add) = 0;
  // True when the user exists with that password (the users store's bound-parameter check). peer
  // is the remote address (without port) the attempt came from: repeated failures from one peer
  // slow it down.
  virtual bool CheckUserPassword(const std::string &peer, const std::string &user, const std::string &password) = 0;
  // True when the user may watch the channel from a remote viewer.
  virtual bool MayViewChannel(const std::string &user, int channel) = 0;
  virtual StationIdentity Identity() = 0;
};

// The capture handle of the channel an open request (a viewer's JpnmPacket) asks for, when it
// may be served: the channel is one of the opened ones, the request's user name and password are
// those of a user of the station, and that user may watch the channel remotely. -1 otherwise, and
// *reason then names the refusal for the log.
int AuthorizeOpenRequest(LiveStationServices &station, uint32_t channel, const std::string &peer,
                         const std::string &user, const std::string &password, const char **reason);

// The capture library's three stream-consumer functions (Set_Main_Enable, Set_Sub_Enable,
// Set_Sub_QCIF_Enable): handle, then 0 to add or 1 to remove a consumer.
struct StreamEnableFunctions {
  int (*main)(int handle, int release) = nullptr;
  int (*sub)(int handle, int release) = nullptr;
  int (*qcif)(int handle, int release) = nullptr;
};

// The station's services over its settings, its users store and the capture library.
// config, users and the channel callbacks must outlive the object.
class StationLiveServices final : public LiveStationServices {
 public:
  StationLiveServices(const StationConfig &config, UserStore &users, StreamEnableFunctions enable,
                      std::function<int()> openedChannels, std::function<int(int)> captureHandle);

  int OpenedChannelCount() override;
  int CaptureHandle(int channel) override;
  void SetStreamConsumer(int handle, int kind, bool add) override;
  // Through the station's LoginThrottle: bounded concurrent checks, back-off per peer.
  bool CheckUserPassword(const std::string &peer, const std::string &user, const std::string &password) override;
  LoginThrottle &Throttle() { return throttle_; }
  // The administrator may; any other user needs both the preview and the remote right of its
  // station-wide rights (camera 1's row, the one the users page edits), whatever the channel.
  bool MayViewChannel(const std::string &user, int channel) override;
  StationIdentity Identity() override;

 private:
  const StationConfig &config_;
  UserStore &users_;
  StreamEnableFunctions enable_;
  std::function<int()> openedChannels_;
  std::function<int(int)> captureHandle_;
  LoginThrottle throttle_;
};

}  // namespace station::net
