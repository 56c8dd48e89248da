/*
 * Speaks the central server's request and reply protocol: each call opens a new TCP connection,
 * sends one encoded request and at most reads a reply before the socket closes at the end of the
 * call. Open and AwaitReply are the two steps every request shares, and SimpleRequest adds
 * decoding and the status check. The station key and id that a login stores are reused by the user
 * and rights requests, and the fetched user list (users_ and listBuffer_) is what the rights calls
 * index into by row. So ListRemoteUsers must run before QueryRemoteChannelRights or
 * SetRemoteChannelRights can find a selected user.
 */
#include "station/net/central_server_client.h"

#include <cstring>

#include "platform/socket.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::net {
namespace {

// A connection attempt gives up after this long (a server whose address takes no connection at
// all would otherwise hold the caller for the system's whole connect time-out).
constexpr uint32_t kConnectWaitMs = 3010;
constexpr uint32_t kReplyWaitMs = 3010;
constexpr uint32_t kNameReplyWaitMs = 2010;
// Login tries up to 11 waits of kReplyWaitMs, so a silent server holds it about 11 × 3010 ms ≈ 33
// s.
constexpr int kLoginWaits = 11;
constexpr uint32_t kListFirstWaitMs = 2000;
constexpr uint32_t kListNextWaitMs = 100;
constexpr int kListSilentWaits = 5;
constexpr int kListClosedPasses = 11;
constexpr size_t kListPiece = 1440;
constexpr uint32_t kPreviewLabel = 351;

}  // namespace

// The list buffer is allocated without throwing; when it is null, ListRemoteUsers answers
// kCentralNoReply and ClearRemoteUserList only empties users_.
CentralServerClient::CentralServerClient(CentralServerSettings settings, StationConfig &config,
                                         std::function<bool()> saveConfig)
    : settings_(std::move(settings)),
      config_(config),
      saveConfig_(std::move(saveConfig)),
      listBuffer_(new (std::nothrow) uint8_t[kUserListBufferSize]) {}

CentralServerClient::~CentralServerClient() = default;

// Leaves the connected socket to the caller for the reply. A stop already signalled ends the call
// before any socket is made.
int CentralServerClient::Open(plat::Socket &socket, const wire::DnsdBytes &request, plat::Event *stop) {
  if (stop != nullptr && stop->IsSignalled()) return kCentralNoConnection;
  socket = plat::Socket::Tcp();
  if (!socket.Valid()) return kCentralBadReply;
  std::string address;
  // The fallback address is used only when the host is itself a dotted IPv4 text that failed to
  // resolve; a name that fails to resolve gives kCentralNoAddress.
  if (!plat::ResolveIpv4(settings_.host, &address)) {
    if (!plat::IsDottedIpv4(settings_.host) || settings_.fallbackAddress.empty()) return kCentralNoAddress;
    address = settings_.fallbackAddress;
  }
  if (!plat::ConnectWithin(socket, address, settings_.port, kConnectWaitMs, stop)) return kCentralNoConnection;
  // Every request (at most a 948-byte station description) fits the new socket's send buffer, so
  // the one send does not wait.
  if (!socket.SendAll(request.data(), request.size())) return kCentralSendFailed;
  return kCentralOk;
}

int CentralServerClient::AwaitReply(plat::Socket &socket, uint32_t waitMs, int waits, std::vector<uint8_t> *bytes,
                                    plat::Event *stop) {
  // Waits up to waits × waitMs, stopping at the first result that is not a time-out. An error or a
  // signalled stop also gives kCentralNoReply.
  int ready = plat::kSocketTimeout;
  for (int i = 0; i < waits && ready == plat::kSocketTimeout; ++i)
    ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, waitMs, stop);
  if (ready <= 0) return kCentralNoReply;
  // One receive of at most 1024 bytes is taken as the whole reply; a closed or failed read gives
  // kCentralBadReply.
  bytes->resize(1024);
  const long n = socket.Receive(bytes->data(), bytes->size());
  if (n <= 0) {
    bytes->clear();
    return kCentralBadReply;
  }
  bytes->resize(static_cast<size_t>(n));
  return kCentralOk;
}

int CentralServerClient::SimpleRequest(const wire::DnsdBytes &request, uint32_t waitMs, int waits,
                                       wire::DnsdReply *reply, plat::Event *stop) {
  plat::Socket socket;
  int result = Open(socket, request, stop);
  if (result != kCentralOk) return result;
  std::vector<uint8_t> bytes;
  result = AwaitReply(socket, waitMs, waits, &bytes, stop);
  if (result != kCentralOk) return result;
  wire::DnsdReply decoded;
  if (!wire::DecodeDnsdReply(bytes.data(), bytes.size(), &decoded)) return kCentralBadReply;
  // A well-formed reply whose status is not 1 is reported as kCentralRefused, and reply is then
  // left untouched.
  if (decoded.status != 1) return kCentralRefused;
  if (reply) *reply = decoded;
  return kCentralOk;
}

int CentralServerClient::LoginStationAccount(const std::string &account, const std::string &password,
                                             const std::string &stationName, plat::Event *stop) {
  wire::DnsdReply reply;
  const int result = SimpleRequest(wire::DnsdLoginRequest(account, password, stationName), kReplyWaitMs, kLoginWaits,
                                   &reply, stop);
  if (result == kCentralOk) {
    // These two values are kept for the later user-list, rights and user-registration requests.
    stationKey_ = reply.first;
    stationId_ = reply.second;
  }
  return result;
}

void CentralServerClient::ReportStationStatus(const StationStatus &status, plat::Event *stop) {
  plat::CsLock hold(lock_);
  GlobalConfig &g = config_.global;
  wire::StationInfo info;
  info.kind = 1;
  info.command = wire::kDnsdStatus;
  info.one = 1;
  info.stationId = stationId_;
  // State 3 is sent once: the flag is cleared here, so the next report sends 1 unless something
  // sets it again.
  info.state = g.bNextStatus ? 3 : 1;
  g.bNextStatus = 0;
  info.livePort = static_cast<uint32_t>(g.nLivePort);
  info.infoPort = static_cast<uint32_t>(g.nPort2);
  info.playbackPort = static_cast<uint32_t>(g.nPlaybackPort);
  info.port4 = static_cast<uint32_t>(g.nPort5);  // the port whose default is 9604
  info.port5 = static_cast<uint32_t>(g.nPort4);  // the port whose default is 9603
  info.skinByte = static_cast<uint8_t>(g.nSkinVariant & 0xFF);
  info.channelCount = static_cast<uint8_t>(status.openedChannels);
  info.stationName = std::string(TextOf(g.szStationName));
  info.address142 = status.address;
  for (const ChannelConfig &channel : config_.channels) info.channelNames.emplace_back(TextOf(channel.szName));
  LogDebug("Local IP Address=%s  nChannelNum =%d Port = %d\n", status.address.c_str(), status.openedChannels,
           static_cast<int>(settings_.port));
  const auto bytes = wire::EncodeStationInfo(info);
  plat::Socket socket;
  // Only sends: no reply is awaited and a failed connection or send is not reported.
  Open(socket, wire::DnsdBytes(bytes.begin(), bytes.end()), stop);
}

int CentralServerClient::RegisterStationName(const std::string &account, const std::string &password,
                                             const std::string &newName) {
  return SimpleRequest(wire::DnsdRegisterNameRequest(account, password, newName), kNameReplyWaitMs, 1);
}

int CentralServerClient::RegisterRemoteAccount(const std::string &account, const std::string &password,
                                               const std::string &email) {
  wire::DnsdReply reply;
  const int result = SimpleRequest(wire::DnsdRegisterAccountRequest(account, password, email), kReplyWaitMs, 1, &reply);
  // The text of the reply becomes the station's remote id.
  if (result == kCentralOk) SetText(config_.global.szRemoteId, reply.text);
  return result;
}

int CentralServerClient::ChangeRemoteAdminPassword(const std::string &account, const std::string &oldPassword,
                                                   const std::string &newPassword) {
  const int result =
      SimpleRequest(wire::DnsdChangeAdminPasswordRequest(account, oldPassword, newPassword), kReplyWaitMs, 1);
  if (result == kCentralOk) {
    // The new password is stored and saved only after the server accepts the change.
    SetText(config_.global.szRemotePassword, newPassword);
    if (saveConfig_) saveConfig_();
  }
  return result;
}

int CentralServerClient::ChangeRemoteUserPassword(uint32_t userNumber, const std::string &account,
                                                  const std::string &newPassword) {
  return SimpleRequest(wire::DnsdChangeUserPasswordRequest(userNumber, account, newPassword), kReplyWaitMs, 1);
}

int CentralServerClient::RegisterRemoteUser(const std::string &account, const std::string &password,
                                            const std::string &email) {
  plat::CsLock hold(lock_);
  return SimpleRequest(wire::DnsdRegisterUserRequest(stationKey_, stationId_, account, password, email), kReplyWaitMs, 1);
}

int CentralServerClient::AddRemoteUser(uint32_t stationId, uint32_t userNumber) {
  plat::CsLock hold(lock_);
  return SimpleRequest(wire::DnsdUserRequest(wire::kDnsdAddUser, userNumber, stationId), kReplyWaitMs, 1);
}

int CentralServerClient::RemoveRemoteUser(uint32_t stationId, uint32_t userNumber) {
  plat::CsLock hold(lock_);
  return SimpleRequest(wire::DnsdUserRequest(wire::kDnsdRemoveUser, userNumber, stationId), kReplyWaitMs, 1);
}

void CentralServerClient::ClearRemoteUserList() {
  plat::CsLock hold(lock_);
  if (listBuffer_) {
    // Fills with 0xFF only as many records as the previous list held, capped at what the buffer
    // can hold.
    const size_t slots = std::min(users_.size(), kUserListBufferSize / wire::kRemoteUserRecordSize);
    std::memset(listBuffer_.get(), 0xFF, slots * wire::kRemoteUserRecordSize);
  }
  users_.clear();
}

int CentralServerClient::ListRemoteUsers(bool allUsers, std::vector<RemoteUserRow> *rows) {
  plat::CsLock hold(lock_);
  if (rows) rows->clear();
  if (!listBuffer_) return kCentralNoReply;
  // The old list is cleared before the request, so a failed request leaves users_ empty.
  ClearRemoteUserList();
  received_ = 0;
  plat::Socket socket;
  const uint16_t command = allUsers ? wire::kDnsdListAllUsers : wire::kDnsdListStationUsers;
  const int result = Open(socket, wire::DnsdStationRequest(command, stationKey_, stationId_));
  if (result != kCentralOk) return result;

  int silentWaits = 0;
  int closedPasses = 0;
  bool first = true;
  for (;;) {
    const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketReadable, first ? kListFirstWaitMs : kListNextWaitMs);
    first = false;
    if (ready == plat::kSocketTimeout) {
      // Five time-outs in a row end the call with kCentralOk before the buffer is parsed, so
      // users_ stays empty and rows gets no entries.
      if (++silentWaits >= kListSilentWaits) return kCentralOk;  // silence: no list
      continue;
    }
    silentWaits = 0;
    uint8_t piece[kListPiece];
    // A wait that reports an error counts as a failed read and ends the loop; the bytes gathered
    // so far are still parsed.
    const long n = ready > 0 ? socket.Receive(piece, sizeof piece) : -1;
    if (n < 0) break;
    if (n == 0) {
      // A closed peer keeps the socket readable with zero-byte reads; eleven of them in a row end
      // the loop.
      if (++closedPasses >= kListClosedPasses) break;
      continue;
    }
    closedPasses = 0;
    // What goes beyond the buffer is dropped.
    const size_t take = std::min(static_cast<size_t>(n), kUserListBufferSize - received_);
    std::memcpy(listBuffer_.get() + received_, piece, take);
    received_ += take;
  }
  // Rows are numbered from 1 in list order, beside each user's number and name.
  users_ = wire::ParseRemoteUserList(listBuffer_.get(), received_);
  if (rows) {
    for (size_t i = 0; i < users_.size(); ++i)
      rows->push_back(RemoteUserRow{static_cast<int>(i + 1), users_[i].Number(), users_[i].Name()});
  }
  return kCentralOk;
}

int CentralServerClient::QueryRemoteChannelRights(int selectedIndex, std::vector<ChannelRightsRow> *rows) {
  plat::CsLock hold(lock_);
  if (rows) rows->clear();
  plat::Socket socket;
  int result = Open(socket, wire::DnsdStationRequest(wire::kDnsdQueryRights, stationKey_, stationId_));
  if (result != kCentralOk) return result;
  std::vector<uint8_t> bytes;
  result = AwaitReply(socket, kReplyWaitMs, 1, &bytes);
  if (result == kCentralNoReply) return kCentralNoReply;
  wire::StationInfo info;
  if (rows && wire::DecodeStationInfo(bytes.data(), bytes.size(), &info)) {
    const bool selected = selectedIndex >= 0 && static_cast<size_t>(selectedIndex) < users_.size();
    // An index outside the fetched list selects no user, so every channel row is then unchecked.
    if (selected) selectedUser_ = users_[static_cast<size_t>(selectedIndex)].Number();
    const std::string label = LoadResString(kPreviewLabel);
    // One row per station-info channel, each with the same loaded label and the channel name the
    // server sent.
    for (int ch = 0; ch < wire::kStationInfoChannels; ++ch) {
      const bool granted = selected && !users_[static_cast<size_t>(selectedIndex)].ChannelDenied(ch);
      rows->push_back(ChannelRightsRow{label, info.channelNames[static_cast<size_t>(ch)], granted});
    }
  }
  return kCentralBadReply;
}

int CentralServerClient::SetRemoteChannelRights(int selectedIndex, const std::vector<bool> &checked) {
  plat::CsLock hold(lock_);
  if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= users_.size()) return kCentralBadReply;
  wire::RemoteUserRecord &user = users_[static_cast<size_t>(selectedIndex)];
  // Rows beyond the channel count are ignored, and channels without a row keep their previous
  // rights.
  for (size_t row = 0; row < checked.size() && row < static_cast<size_t>(wire::kStationInfoChannels); ++row)
    user.SetChannelDenied(static_cast<int>(row), !checked[row]);
  // The request is a copy of the record with the header written over its start; the list keeps
  // the user's own number and name.
  wire::RemoteUserRecord request = user;
  // The header is written on the copy, so the record in users_ keeps its own bytes apart from the
  // updated channel flags.
  request.WriteSetRightsHeader(stationId_, user.Number());
  plat::Socket socket;
  const auto &bytes = request.Bytes();
  const int result = Open(socket, wire::DnsdBytes(bytes.begin(), bytes.end()));
  if (result != kCentralOk) return result;
  std::vector<uint8_t> discarded;
  // The reply, if any, is read and discarded.
  AwaitReply(socket, kReplyWaitMs, 1, &discarded);
  return kCentralNoReply;
}

}  // namespace station::net
