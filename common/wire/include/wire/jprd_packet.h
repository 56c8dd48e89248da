// The playback protocol: a viewer's JprdRequest (336 bytes), the station's JprdReply (16 bytes)
// and, after a search reply, one JprdRecordEntry (156 bytes) per record found. Integers
// little-endian, texts zero-terminated and zero-padded.
//
//   JprdRequest                      JprdReply              JprdRecordEntry
//   0    4   "JPRD"                  0   4  "JPRD"          0    4   "JRDL"
//   4    4   u32 channel (search)    4   4  u32 status      4    4   u32 channel
//   8    4   u32 command             8   4  u32 first       8    128 record file path
//   12   4   u32 start frame (play)  12  4  u32 second      136  20  start time, 14 digits
//   16   64  not used
//   80   128 record path (download, play) or start time text (search)
//   208  128 end time text (search)
//
// A time text is "%Y%m%d%H%M%S". Plain values; encoding and decoding copy them field by field.
// Thread-safe (no state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace wire {

inline constexpr size_t kJprdRequestSize = 336;
inline constexpr size_t kJprdReplySize = 16;
inline constexpr size_t kJprdRecordEntrySize = 156;
inline constexpr size_t kJprdTextSize = 128;
inline constexpr size_t kJprdEntryTimeSize = 20;

// Commands.
inline constexpr uint32_t kJprdDownload = 1;
inline constexpr uint32_t kJprdSearch = 5;
inline constexpr uint32_t kJprdPlay = 7;
// Reply statuses.
inline constexpr uint32_t kJprdStatusFound = 0;
inline constexpr uint32_t kJprdStatusOpened = 3;
inline constexpr uint32_t kJprdStatusNotOpened = 4;
inline constexpr uint32_t kJprdStatusNone = 6;

struct JprdRequest {
  uint32_t channel = 0;
  uint32_t command = 0;
  uint32_t startFrame = 0;
  std::string text;     // offset 80: record path, or the search's start time text
  std::string endText;  // offset 208: the search's end time text
};

struct JprdReply {
  uint32_t status = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

struct JprdRecordEntry {
  uint32_t channel = 0;
  std::string path;       // at most 127 bytes are sent
  std::string startTime;  // 14-digit time text
};

using JprdRequestBytes = std::array<uint8_t, kJprdRequestSize>;
using JprdReplyBytes = std::array<uint8_t, kJprdReplySize>;
using JprdEntryBytes = std::array<uint8_t, kJprdRecordEntrySize>;

JprdRequestBytes EncodeJprdRequest(const JprdRequest &request);
// False (out untouched) when fewer than 336 bytes are given or the magic is not "JPRD".
bool DecodeJprdRequest(const uint8_t *data, size_t size, JprdRequest *out);
// Offset of the first "JPRD" from which a whole request follows, or size when there is none.
size_t FindJprdRequest(const uint8_t *data, size_t size);

JprdReplyBytes EncodeJprdReply(const JprdReply &reply);
bool DecodeJprdReply(const uint8_t *data, size_t size, JprdReply *out);

JprdEntryBytes EncodeJprdRecordEntry(const JprdRecordEntry &entry);
bool DecodeJprdRecordEntry(const uint8_t *data, size_t size, JprdRecordEntry *out);

// "%Y%m%d%H%M%S" of t.
std::string FormatJprdTime(const plat::LocalDateTime &t);
// Reads a time text: exactly 14 digits first (anything may follow), month 1..12, day 1..31,
// hour 0..23, minute and second 0..59. Empty for anything else.
std::optional<plat::LocalDateTime> ParseJprdTime(std::string_view text);

}  // namespace wire
