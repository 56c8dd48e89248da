// The central server's messages: DnsdMessage requests of the station, the 48-byte reply, the
// 948-byte StationInfoPacket (also the live server's answer to an information request) and the
// 154-byte RemoteUserRecord of the user lists. Integers little-endian, texts zero-terminated and
// zero-padded, every byte not named 0.
//
// Request header: 0 "DNSD"; 4 u16 kind (1 or 2); 6 u16 command; 8 u16 1.
// Reply: 0 "DNSD"; 6 u16 status (1 success); 8 u32 first value; 12 u32 second value;
//        16 char[32] text.
//
// Plain values and byte arrays; thread-safe (no state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

inline constexpr size_t kDnsdHeaderSize = 10;
inline constexpr size_t kDnsdShortRequestSize = 138;
inline constexpr size_t kDnsdLongRequestSize = 178;
inline constexpr size_t kDnsdReplySize = 48;
inline constexpr size_t kStationInfoSize = 948;
inline constexpr size_t kRemoteUserRecordSize = 154;
inline constexpr int kStationInfoChannels = 36;
inline constexpr size_t kChannelNameSize = 17;  // 16 characters and a zero

// Commands of the station's requests.
inline constexpr uint16_t kDnsdLogin = 2;
inline constexpr uint16_t kDnsdRegisterAccount = 4;
inline constexpr uint16_t kDnsdStatus = 5;
inline constexpr uint16_t kDnsdRegisterName = 6;
inline constexpr uint16_t kDnsdListStationUsers = 8;
inline constexpr uint16_t kDnsdQueryRights = 9;
inline constexpr uint16_t kDnsdRegisterUser = 32;
inline constexpr uint16_t kDnsdListAllUsers = 33;
inline constexpr uint16_t kDnsdAddUser = 35;
inline constexpr uint16_t kDnsdRemoveUser = 36;
inline constexpr uint16_t kDnsdSetRights = 37;
inline constexpr uint16_t kDnsdChangeAdminPassword = 38;
inline constexpr uint16_t kDnsdChangeUserPassword = 39;

// True when data begins with "DNSD" (at least 4 bytes).
bool HasDnsdMagic(const uint8_t *data, size_t size);
// The kind and command of a request (0 when fewer than 8 bytes or no magic).
uint16_t DnsdKind(const uint8_t *data, size_t size);
uint16_t DnsdCommand(const uint8_t *data, size_t size);

// Requests, each the exact bytes the station sends.
using DnsdBytes = std::vector<uint8_t>;
// size zero bytes with the request header (magic, kind, command, 1 at offset 8).
DnsdBytes DnsdHeader(size_t size, uint16_t kind, uint16_t command);
DnsdBytes DnsdLoginRequest(const std::string &account, const std::string &password, const std::string &stationName);
DnsdBytes DnsdRegisterNameRequest(const std::string &account, const std::string &password, const std::string &newName);
DnsdBytes DnsdRegisterAccountRequest(const std::string &account, const std::string &password, const std::string &email);
// Commands 8, 9 and 33: station key and station id.
DnsdBytes DnsdStationRequest(uint16_t command, uint32_t stationKey, uint32_t stationId);
DnsdBytes DnsdRegisterUserRequest(uint32_t stationKey, uint32_t stationId, const std::string &account,
                                  const std::string &password, const std::string &email);
// Commands 35 and 36: remote user number and station id.
DnsdBytes DnsdUserRequest(uint16_t command, uint32_t userNumber, uint32_t stationId);
DnsdBytes DnsdChangeAdminPasswordRequest(const std::string &account, const std::string &oldPassword,
                                         const std::string &newPassword);
DnsdBytes DnsdChangeUserPasswordRequest(uint32_t userNumber, const std::string &account, const std::string &newPassword);

struct DnsdReply {
  uint16_t status = 0;
  uint32_t first = 0;   // offset 8 (the login's station key)
  uint32_t second = 0;  // offset 12 (the login's station id)
  std::string text;     // offset 16, at most 31 bytes
};
// Exactly 48 bytes beginning with "DNSD"; false (out untouched) otherwise.
bool DecodeDnsdReply(const uint8_t *data, size_t size, DnsdReply *out);
std::array<uint8_t, kDnsdReplySize> EncodeDnsdReply(const DnsdReply &reply);

// StationInfoPacket, 948 bytes.
struct StationInfo {
  uint16_t kind = 0;       // 4: 1 in the status request, 0 in the live server's reply
  uint16_t command = 0;    // 6: 5 / 0
  uint16_t one = 0;        // 8: 1 / 0
  uint32_t stationId = 0;  // 14
  uint32_t state = 0;      // 18
  uint32_t livePort = 0;   // 22
  uint32_t infoPort = 0;   // 26
  uint32_t playbackPort = 0;  // 30
  uint32_t port4 = 0;      // 34
  uint32_t port5 = 0;      // 38
  uint8_t skinByte = 0;    // 42
  uint8_t channelCount = 0;   // 45
  std::string stationName;    // 46, char[32]
  std::string address78;      // 78, char[32]
  std::string address142;     // 142, char[32]
  std::vector<std::string> channelNames;  // 206 + 17 x i, at most 36
  int channelMarks = 0;       // the character '1' at 818 + i for i below this (at most 36)
};
std::array<uint8_t, kStationInfoSize> EncodeStationInfo(const StationInfo &info);
// Exactly 948 bytes beginning with "DNSD"; channel names are read for all 36 records and marks
// counted up to the first that is not '1'.
bool DecodeStationInfo(const uint8_t *data, size_t size, StationInfo *out);

// RemoteUserRecord, 154 bytes: 0 "DNSD"; 10 u32 remote user number (0xFFFFFFFF ends a list);
// 14 user name (zero-terminated before 146); 146 u32 mask of channels 0..31; 150 u16 mask of
// channels 32..35 (the low bits of a u32 whose two upper bytes carry further values, kept as
// they came). A set bit denies the channel.
class RemoteUserRecord {
 public:
  RemoteUserRecord() { bytes_.fill(0); }
  explicit RemoteUserRecord(const uint8_t *data) { std::copy(data, data + kRemoteUserRecordSize, bytes_.begin()); }

  uint32_t Number() const;
  std::string Name() const;
  bool ChannelDenied(int channel) const;
  void SetChannelDenied(int channel, bool denied);
  uint32_t Mask0() const;
  uint32_t Mask1() const;
  // Writes the set-rights header (kind 1, command 37) with station id and selected user number.
  void WriteSetRightsHeader(uint32_t stationId, uint32_t userNumber);

  const std::array<uint8_t, kRemoteUserRecordSize> &Bytes() const { return bytes_; }
  std::array<uint8_t, kRemoteUserRecordSize> &Bytes() { return bytes_; }

 private:
  std::array<uint8_t, kRemoteUserRecordSize> bytes_;
};

// The records of a user list reply: from the start, whole 154-byte records while one begins
// with "DNSD" and its user number is not 0xFFFFFFFF. Never reads past size.
std::vector<RemoteUserRecord> ParseRemoteUserList(const uint8_t *data, size_t size);

}  // namespace wire
