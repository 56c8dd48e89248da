// JpnmPacket: every request and reply of the live protocol between the station and its viewers,
// 144 bytes, integers little-endian, texts zero-terminated and zero-padded.
//
//   offset size  request (viewer to station)          reply (station to viewer)
//   0      4     "JPNM"                               "JPNM"
//   4      1     command                              status (6 success, 3 refused)
//   5      1     request flag (viewers send 1)        0
//   8      4     u32 stream selector (open) or kind   u32 stream type (5: frames follow)
//                (switch)
//   12     4     u32 channel                          u32 channel (open) or channel count (login)
//   16     64    user name                            station name (login)
//   80     64    password                             station address text (login)
//
// Plain values; encoding and decoding copy them field by field. Thread-safe (no state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wire {

inline constexpr size_t kJpnmPacketSize = 144;
inline constexpr size_t kJpnmTextSize = 64;

// Commands.
inline constexpr uint8_t kJpnmOpenLive = 1;
inline constexpr uint8_t kJpnmLogin = 5;
inline constexpr uint8_t kJpnmSwitchStream = 8;
inline constexpr uint8_t kJpnmGetInfo = 9;
// Reply statuses.
inline constexpr uint8_t kJpnmStatusClosed = 2;
inline constexpr uint8_t kJpnmStatusFail = 3;
inline constexpr uint8_t kJpnmStatusOk = 6;
inline constexpr uint8_t kJpnmStatusOkHeader = 7;
// Stream type of every reply of the station.
inline constexpr uint32_t kJpnmStreamFrames = 5;

// Stream kinds, as the switch request carries them.
inline constexpr int kStreamMain = 0;
inline constexpr int kStreamCifSub = 1;
inline constexpr int kStreamQcif = 2;

struct JpnmPacket {
  uint8_t code = 0;         // command (request) or status (reply)
  uint8_t requestFlag = 0;  // 1 in requests
  uint32_t value = 0;       // offset 8: stream selector, stream kind or stream type
  uint32_t channel = 0;     // offset 12: channel or channel count
  std::string name;         // offset 16: user name or station name (at most 63 bytes are sent)
  std::string text;         // offset 80: password or station address text
};

using JpnmBytes = std::array<uint8_t, kJpnmPacketSize>;

JpnmBytes EncodeJpnmPacket(const JpnmPacket &packet);
// Reads the packet at data; false (out untouched) when fewer than 144 bytes are given or the
// magic is not "JPNM".
bool DecodeJpnmPacket(const uint8_t *data, size_t size, JpnmPacket *out);
// Offset of the first "JPNM" from which a whole packet follows, or size when there is none.
size_t FindJpnmPacket(const uint8_t *data, size_t size);

// The stream kind an open request's selector asks for: 1 the main stream, 2 the QCIF stream,
// every other value the CIF sub stream.
int StreamKindFromSelector(uint32_t selector);

// Requests as a viewer sends them (request flag 1).
JpnmPacket MakeOpenLiveRequest(uint32_t channel, uint32_t selector, const std::string &user, const std::string &password);
JpnmPacket MakeLoginRequest(const std::string &user, const std::string &password);
JpnmPacket MakeSwitchStreamRequest(uint32_t kind);
JpnmPacket MakeInfoRequest();

}  // namespace wire
