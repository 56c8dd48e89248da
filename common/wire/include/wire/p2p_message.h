// The P2P service's messages: DnsdMessage requests of kind 2 to the P2P broker and its P2P
// servers, the 262-byte request record a poll returns, the server description, the relay's
// greeting and the live requests a P2P viewer sends. Integers little-endian, texts
// zero-terminated and zero-padded, every byte not named 0.
//
//   command size  road               content
//   2       138   TCP broker         10 account char[64]; 74 password char[32]; 106 station name char[32]
//   113     70    TCP broker         10 u32 service value; 14 u32 server index
//   112     70    TCP broker         10 u32 login id; 14 u32 server index in use
//   5       948   UDT P2P server     10 u32 login id; 14 u32 0; 18 u32 1; 46 station name char[32]
//   5       296   TCP P2P server     10 u32 login id; 14 u32 0
//   128/130 262   UDT P2P server     50, 54, 58 u32 values; 102 local address text; (128) 230 server text
//   14      296   TCP relay          0 "DNSD"; 6 u16 14; 10 u16 2; 52, 56 u32 values; 72 u32 channel
//
// Request record (262 bytes): 6 u16 status (1 a viewer waits); 10 u32 type (1 direct, 129 relay);
// 50, 54, 58 u32 values; 62 u32 stream kind; 66 u32 channel (viewer port when direct); 102 local
// address text; 134 viewer address text; 198 server address text; 260 u16 kept beside it.
//
// Plain values and byte arrays; thread-safe (no state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wire/dnsd_message.h"
#include "wire/jpnm_packet.h"

namespace wire {

inline constexpr uint16_t kP2PKind = 2;
inline constexpr uint16_t kP2PLogin = 2;
inline constexpr uint16_t kP2PPoll = 5;
inline constexpr uint16_t kP2PRelayHello = 14;
inline constexpr uint16_t kP2PReportIndex = 112;
inline constexpr uint16_t kP2PServerQuery = 113;
inline constexpr uint16_t kP2PExchange = 128;
inline constexpr uint16_t kP2PExchangeDone = 130;

inline constexpr size_t kP2PLoginSize = 138;
inline constexpr size_t kP2PServerMessageSize = 70;
inline constexpr size_t kP2PPollUdtSize = 948;
inline constexpr size_t kP2PPollTcpSize = 296;
inline constexpr size_t kP2PRecordSize = 262;
inline constexpr size_t kP2PRelayHelloSize = 296;
inline constexpr size_t kP2PAddressTextSize = 32;

inline constexpr uint32_t kP2PTypeDirect = 1;
inline constexpr uint32_t kP2PTypeRelay = 129;

DnsdBytes P2PLoginRequest(const std::string &account, const std::string &password, const std::string &stationName);
DnsdBytes P2PServerQueryRequest(uint32_t serviceValue, uint32_t serverIndex);
DnsdBytes P2PReportIndexRequest(uint32_t loginId, uint32_t serverIndex);
DnsdBytes P2PPollUdtRequest(uint32_t loginId, const std::string &stationName);
DnsdBytes P2PPollTcpRequest(uint32_t loginId);

// The reply of the server query (70 bytes, status 1 at 6).
struct P2PServerDescription {
  std::string host;          // 10 char[32]
  uint32_t value42 = 0;      // passed on only
  uint32_t udtPort = 0;      // 46
  uint32_t tcpPort = 0;      // 50
  uint32_t value54 = 0;
  uint32_t serverCount = 0;  // 58
};
bool DecodeP2PServerDescription(const uint8_t *data, size_t size, P2PServerDescription *out);
DnsdBytes EncodeP2PServerDescription(const P2PServerDescription &description);  // status 1

struct P2PRequestRecord {
  uint16_t status = 0;
  uint32_t type = 0;
  uint32_t value50 = 0;
  uint32_t value54 = 0;
  uint32_t value58 = 0;
  uint32_t streamKind = 0;  // 62
  uint32_t channel = 0;     // 66; the viewer's port after an exchange
  std::string localAddress;   // 102
  std::string viewerAddress;  // 134
  std::string serverAddress;  // 198
  uint16_t tail = 0;          // 260
};
// Exactly 262 bytes beginning with "DNSD"; false (out untouched) otherwise.
bool DecodeP2PRequestRecord(const uint8_t *data, size_t size, P2PRequestRecord *out);
DnsdBytes EncodeP2PRequestRecord(const P2PRequestRecord &record);

// Commands 128 (address exchange) and 130 (exchange done) built from the request record.
DnsdBytes P2PExchangeRequest(uint16_t command, const P2PRequestRecord &record, const std::string &localAddress);

// The relay's greeting (command 14), and the values a relay reads back from it.
DnsdBytes P2PRelayHello(const P2PRequestRecord &record, uint32_t channel);
struct P2PRelayHelloFields {
  uint32_t value50 = 0;
  uint32_t value54 = 0;
  uint32_t channel = 0;
};
bool DecodeP2PRelayHello(const uint8_t *data, size_t size, P2PRelayHelloFields *out);

// What a P2P viewer's first request asks for: the live parser without the information request
// and with command 11 refused.
inline constexpr int kP2PRequestIncomplete = -1;
inline constexpr int kP2PRequestOther = 0;
inline constexpr int kP2PRequestOpen = 1;
inline constexpr int kP2PRequestLogin = 2;  // credentials still to be checked
inline constexpr int kP2PRequestRefused = -6;
inline constexpr uint8_t kJpnmP2PRefusedCommand = 11;
// Looks for a whole JpnmPacket in data; fills *packet when one is found.
int ClassifyP2PRequest(const uint8_t *data, size_t size, JpnmPacket *packet);
// What a whole packet asks for (open, login, refused or other).
int ClassifyP2PPacket(const JpnmPacket &packet);

// Commands a viewer sends over a relay while it streams (exactly 144 bytes of "JPNM").
inline constexpr uint8_t kRelaySwitchStream = 8;
inline constexpr uint8_t kRelaySkipToKeyFrame = 15;
inline constexpr uint8_t kRelayEnd = 16;
// The command (8, 15 or 16) and, for 8, the stream kind; 0 for anything else.
int ParseRelayCommand(const uint8_t *data, size_t size, uint32_t *kind);

}  // namespace wire
