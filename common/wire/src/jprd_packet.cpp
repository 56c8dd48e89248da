/*
 * Encodes and decodes JPRD playback messages: a request, a reply and a JRDL record entry. The
 * request holds channel, command and start frame at 4, 8 and 12, plus two kJprdTextSize texts at
 * 80 and 208. The reply reuses the request magic and holds status and two values at 4, 8 and 12.
 * The record entry holds a channel, a path and a start time. FormatJprdTime and ParseJprdTime
 * convert a plat::LocalDateTime to and from the fourteen-digit text used in those fields. Every
 * decoder refuses null data, a short buffer or a wrong magic before reading anything.
 */
#include "wire/jprd_packet.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "wire/fixed_text.h"

namespace wire {
namespace {

constexpr char kRequestMagic[4] = {'J', 'P', 'R', 'D'};
constexpr char kEntryMagic[4] = {'J', 'R', 'D', 'L'};

// Sums the decimal digits in [at, at + count) without checking them. ParseJprdTime calls it only
// after confirming all fourteen characters are digits.
int Digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

JprdRequestBytes EncodeJprdRequest(const JprdRequest &request) {
  // Bytes 16 to 79 are never written and stay zero.
  JprdRequestBytes out{};
  std::memcpy(out.data(), kRequestMagic, 4);
  plat::PutLe32(out.data() + 4, request.channel);
  plat::PutLe32(out.data() + 8, request.command);
  plat::PutLe32(out.data() + 12, request.startFrame);
  PutText(out.data() + 80, kJprdTextSize, request.text);
  PutText(out.data() + 208, kJprdTextSize, request.endText);
  return out;
}

bool DecodeJprdRequest(const uint8_t *data, size_t size, JprdRequest *out) {
  if (!data || size < kJprdRequestSize || std::memcmp(data, kRequestMagic, 4) != 0) return false;
  out->channel = plat::GetLe32(data + 4);
  out->command = plat::GetLe32(data + 8);
  out->startFrame = plat::GetLe32(data + 12);
  out->text = GetText(data + 80, kJprdTextSize);
  out->endText = GetText(data + 208, kJprdTextSize);
  return true;
}

size_t FindJprdRequest(const uint8_t *data, size_t size) {
  if (!data || size < kJprdRequestSize) return size;
  for (size_t at = 0; at + kJprdRequestSize <= size; ++at)
    if (std::memcmp(data + at, kRequestMagic, 4) == 0) return at;
  return size;
}

JprdReplyBytes EncodeJprdReply(const JprdReply &reply) {
  JprdReplyBytes out{};
  // A reply carries the same JPRD magic as a request, so only the expected size tells them apart.
  std::memcpy(out.data(), kRequestMagic, 4);
  plat::PutLe32(out.data() + 4, reply.status);
  plat::PutLe32(out.data() + 8, reply.first);
  plat::PutLe32(out.data() + 12, reply.second);
  return out;
}

bool DecodeJprdReply(const uint8_t *data, size_t size, JprdReply *out) {
  if (!data || size < kJprdReplySize || std::memcmp(data, kRequestMagic, 4) != 0) return false;
  out->status = plat::GetLe32(data + 4);
  out->first = plat::GetLe32(data + 8);
  out->second = plat::GetLe32(data + 12);
  return true;
}

JprdEntryBytes EncodeJprdRecordEntry(const JprdRecordEntry &entry) {
  JprdEntryBytes out{};
  std::memcpy(out.data(), kEntryMagic, 4);
  plat::PutLe32(out.data() + 4, entry.channel);
  // The path field runs from 8 to 135, just before the time at 136. A 200-byte path keeps 127
  // bytes and a zero at 135.
  PutText(out.data() + 8, kJprdTextSize, entry.path);
  PutText(out.data() + 136, kJprdEntryTimeSize, entry.startTime);
  return out;
}

bool DecodeJprdRecordEntry(const uint8_t *data, size_t size, JprdRecordEntry *out) {
  if (!data || size < kJprdRecordEntrySize || std::memcmp(data, kEntryMagic, 4) != 0) return false;
  out->channel = plat::GetLe32(data + 4);
  out->path = GetText(data + 8, kJprdTextSize);
  out->startTime = GetText(data + 136, kJprdEntryTimeSize);
  return true;
}

std::string FormatJprdTime(const plat::LocalDateTime &t) {
  char text[32];
  // Each value is reduced modulo its field width, keeping the text to fourteen digits inside the
  // 32-byte buffer. For example, 2024-01-02 08:30:05 gives "20240102083005".
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::optional<plat::LocalDateTime> ParseJprdTime(std::string_view text) {
  // Only the first fourteen characters are read, so trailing text as in "20240102083000junk" is
  // accepted.
  if (text.size() < 14) return std::nullopt;
  for (size_t i = 0; i < 14; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  plat::LocalDateTime t;
  t.year = Digits(text, 0, 4);
  t.month = Digits(text, 4, 2);
  t.day = Digits(text, 6, 2);
  t.hour = Digits(text, 8, 2);
  t.minute = Digits(text, 10, 2);
  t.second = Digits(text, 12, 2);
  // Day is checked only against 31, not against the month's length; hour, minute and second are
  // checked against 23, 59 and 59.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

}  // namespace wire
