// The central-server client (CentralServerRecord): registers the station with its maker's
// central server and manages remote users there. Every exchange is one short TCP connection:
// connect, send one DnsdMessage request (wire/dnsd_message.h), wait for one reply (most
// requests), close.
//
// Results: 0 success; -1 socket creation failed, the reply was empty or not a 48-byte "DNSD"
// reply; -2 no address for the server; -3 connection refused or failed; -4 sending failed; -5 no
// reply in time; -6 the reply's status was not 1. Exceptions are named at the members.
//
// Threads: members run on the thread that calls them (the network controller's thread for the
// login and the status report, the user-interface thread for the dialogs). CentralServerLock
// serialises the status report, both user lists, add, remove, user registration and both rights
// requests; the login, the station-name and account registrations and the password changes do
// not take it. Waits run on the process clock. A connection attempt gives up after 3 s and 10 ms.
// The network controller's requests take its stop event: once signalled, the exchange under way
// ends at once (-3 before the connection, -5 while the reply is awaited) and no new one starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "platform/sync.h"
#include "station/core/station_config.h"
#include "wire/dnsd_message.h"

namespace station::net {

inline constexpr int kCentralOk = 0;
inline constexpr int kCentralBadReply = -1;
inline constexpr int kCentralNoAddress = -2;
inline constexpr int kCentralNoConnection = -3;
inline constexpr int kCentralSendFailed = -4;
inline constexpr int kCentralNoReply = -5;
inline constexpr int kCentralRefused = -6;

inline constexpr size_t kUserListBufferSize = 21'504'000;

struct CentralServerSettings {
  // The central server's host name or dotted address. The reserved ".invalid" name never
  // resolves: a station reaches no server until one is configured.
  std::string host = "central.invalid";
  uint16_t port = 9000;
  // Used when the host does not resolve and is itself dotted text; empty: no fallback.
  std::string fallbackAddress;
};

// One row of the remote-user list as the dialogs show it.
struct RemoteUserRow {
  int position = 0;       // counted from 1
  uint32_t number = 0;    // the remote user number
  std::string name;
};

// One row of the channel-rights list: the right's label, the channel name, checked = granted.
struct ChannelRightsRow {
  std::string label;
  std::string channelName;
  bool checked = false;
};

// What the status report tells about the station besides its settings.
struct StationStatus {
  int openedChannels = 0;
  std::string address;  // the selected adapter's address text
};

class CentralServerClient {
 public:
  // config is the station's settings (read, and written where a member says); saveConfig saves
  // them whole (SaveStationConfig). Both must outlive the client.
  CentralServerClient(CentralServerSettings settings, StationConfig &config, std::function<bool()> saveConfig);
  ~CentralServerClient();

  // On success stores the station key and station id of the reply. stop: see the top of the file
  // (a manual-reset event, may be null).
  int LoginStationAccount(const std::string &account, const std::string &password, const std::string &stationName,
                          plat::Event *stop = nullptr);
  // Sends the status report (StationInfoPacket); reads no reply. State 3 once after a
  // registration from the login dialog (bNextStatus, then cleared), else 1.
  void ReportStationStatus(const StationStatus &status, plat::Event *stop = nullptr);
  int RegisterStationName(const std::string &account, const std::string &password, const std::string &newName);
  // On success the reply's text becomes the remote account id of the settings (not saved).
  int RegisterRemoteAccount(const std::string &account, const std::string &password, const std::string &email);
  // On success the new password becomes the remote administrator password and is saved.
  int ChangeRemoteAdminPassword(const std::string &account, const std::string &oldPassword,
                                const std::string &newPassword);
  int ChangeRemoteUserPassword(uint32_t userNumber, const std::string &account, const std::string &newPassword);
  int RegisterRemoteUser(const std::string &account, const std::string &password, const std::string &email);
  int AddRemoteUser(uint32_t stationId, uint32_t userNumber);
  int RemoveRemoteUser(uint32_t stationId, uint32_t userNumber);

  // Fetches the station's users (allUsers: every user of the server) into the record's list and
  // rows. 0 once the exchange is over (also when the server stayed silent: no list then); -1..-4
  // as above; -5 when the receive buffer is missing.
  int ListRemoteUsers(bool allUsers, std::vector<RemoteUserRow> *rows);
  // The rights of the user at selectedIndex of the list: 36 rows from a 948-byte reply. -1 after
  // a reply, -5 without one.
  int QueryRemoteChannelRights(int selectedIndex, std::vector<ChannelRightsRow> *rows);
  // Sends the user's record with a channel denied for every row not checked (and granted for
  // every checked one). -5 once sent, -1..-4 as above; -1 when selectedIndex is not in the list.
  int SetRemoteChannelRights(int selectedIndex, const std::vector<bool> &checked);

  uint32_t StationId() const { return stationId_; }
  uint32_t StationKey() const { return stationKey_; }
  const std::vector<wire::RemoteUserRecord> &Users() const { return users_; }
  void ClearRemoteUserList();

 private:
  // Creates the socket, resolves the server, connects and sends request: 0 or -1..-4 (-3 as well
  // when stop is signalled before or during the connect).
  int Open(plat::Socket &socket, const wire::DnsdBytes &request, plat::Event *stop = nullptr);
  // Waits up to `waits` times waitMs for the reply and receives it once (up to 1024 bytes):
  // 0 with bytes, -5 without a reply (or once stop is signalled), -1 when the receive brought
  // nothing.
  static int AwaitReply(plat::Socket &socket, uint32_t waitMs, int waits, std::vector<uint8_t> *bytes,
                        plat::Event *stop = nullptr);
  // One whole exchange whose reply is the 48-byte reply: 0, or -1..-6.
  int SimpleRequest(const wire::DnsdBytes &request, uint32_t waitMs, int waits, wire::DnsdReply *reply = nullptr,
                    plat::Event *stop = nullptr);

  CentralServerSettings settings_;
  StationConfig &config_;
  std::function<bool()> saveConfig_;
  plat::CriticalSection lock_;  // CentralServerLock
  uint32_t stationId_ = 0;
  uint32_t stationKey_ = 0;
  uint32_t selectedUser_ = 0;
  size_t received_ = 0;
  std::unique_ptr<uint8_t[]> listBuffer_;
  std::vector<wire::RemoteUserRecord> users_;
};

}  // namespace station::net
