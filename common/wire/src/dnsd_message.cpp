/*
 * Builds the central server's requests as byte vectors, and reads and writes its fixed-size
 * replies, station information and user records. Every request starts from DnsdHeader, which
 * zero-fills the buffer and writes the magic, kind, command and the 1 at offset 8. The private
 * helpers then place texts at fixed offsets through PutText, and some public builders write
 * numbers at offsets 10 and 14 afterwards. Decoders check exact size and magic before reading
 * anything. RemoteUserRecord keeps its 154 bytes as they came and reads or patches single fields
 * in place.
 */
#include "wire/dnsd_message.h"

#include <cstring>

#include "platform/byte_order.h"
#include "wire/fixed_text.h"

namespace wire {
namespace {

constexpr char kDnsdMagic[4] = {'D', 'N', 'S', 'D'};

DnsdBytes Header(size_t size, uint16_t kind, uint16_t command) { return DnsdHeader(size, kind, command); }

// Account, password and a third text at 10/74/106 (the short requests of kind 1).
DnsdBytes AccountRequest(uint16_t command, const std::string &account, const std::string &password,
                         const std::string &name) {
  // Kind 1 requests are 138 bytes, and the last text ends exactly there (106 + 32 = 138). Bytes 8
  // to 9 hold the header's 1 and nothing is written after it until offset 10.
  DnsdBytes bytes = Header(kDnsdShortRequestSize, 1, command);
  PutText(bytes.data() + 10, 64, account);
  PutText(bytes.data() + 74, 32, password);
  PutText(bytes.data() + 106, 32, name);
  return bytes;
}

// Account, password and a third text at 18/82/114 (the long requests of kind 2).
DnsdBytes LongTextsRequest(uint16_t command, const std::string &account, const std::string &password,
                           const std::string &third) {
  // Kind 2 requests are 178 bytes (114 + 64 = 178). Offsets 10 to 17 stay zero so callers can put
  // two u32 values there without touching the texts.
  DnsdBytes bytes = Header(kDnsdLongRequestSize, 2, command);
  PutText(bytes.data() + 18, 64, account);
  PutText(bytes.data() + 82, 32, password);
  PutText(bytes.data() + 114, 64, third);
  return bytes;
}

}  // namespace

DnsdBytes DnsdHeader(size_t size, uint16_t kind, uint16_t command) {
  // Zero-filling first keeps every byte not written later at 0. size must be at least
  // kDnsdHeaderSize (10) for the three writes below.
  DnsdBytes bytes(size, 0);
  std::memcpy(bytes.data(), kDnsdMagic, 4);
  plat::PutLe16(bytes.data() + 4, kind);
  plat::PutLe16(bytes.data() + 6, command);
  plat::PutLe16(bytes.data() + 8, 1);
  return bytes;
}

// Null and length are tested before memcmp, so a null or shorter-than-4 buffer just reads as no
// magic.
bool HasDnsdMagic(const uint8_t *data, size_t size) { return data && size >= 4 && std::memcmp(data, kDnsdMagic, 4) == 0; }

// The extra size >= 8 is needed because the magic check only proves 4 bytes, while kind sits at 4
// and command at 6.
uint16_t DnsdKind(const uint8_t *data, size_t size) {
  return size >= 8 && HasDnsdMagic(data, size) ? plat::GetLe16(data + 4) : 0;
}

uint16_t DnsdCommand(const uint8_t *data, size_t size) {
  return size >= 8 && HasDnsdMagic(data, size) ? plat::GetLe16(data + 6) : 0;
}

DnsdBytes DnsdLoginRequest(const std::string &account, const std::string &password, const std::string &stationName) {
  return AccountRequest(kDnsdLogin, account, password, stationName);
}

DnsdBytes DnsdRegisterNameRequest(const std::string &account, const std::string &password, const std::string &newName) {
  return AccountRequest(kDnsdRegisterName, account, password, newName);
}

DnsdBytes DnsdRegisterAccountRequest(const std::string &account, const std::string &password, const std::string &email) {
  return LongTextsRequest(kDnsdRegisterAccount, account, password, email);
}

DnsdBytes DnsdStationRequest(uint16_t command, uint32_t stationKey, uint32_t stationId) {
  DnsdBytes bytes = Header(kDnsdLongRequestSize, 2, command);
  plat::PutLe32(bytes.data() + 10, stationKey);
  plat::PutLe32(bytes.data() + 14, stationId);
  return bytes;
}

DnsdBytes DnsdRegisterUserRequest(uint32_t stationKey, uint32_t stationId, const std::string &account,
                                  const std::string &password, const std::string &email) {
  DnsdBytes bytes = LongTextsRequest(kDnsdRegisterUser, account, password, email);
  plat::PutLe32(bytes.data() + 10, stationKey);
  plat::PutLe32(bytes.data() + 14, stationId);
  return bytes;
}

DnsdBytes DnsdUserRequest(uint16_t command, uint32_t userNumber, uint32_t stationId) {
  // Same layout as a station request, with the user number in the station key's place at offset
  // 10.
  return DnsdStationRequest(command, userNumber, stationId);
}

DnsdBytes DnsdChangeAdminPasswordRequest(const std::string &account, const std::string &oldPassword,
                                         const std::string &newPassword) {
  return LongTextsRequest(kDnsdChangeAdminPassword, account, oldPassword, newPassword);
}

DnsdBytes DnsdChangeUserPasswordRequest(uint32_t userNumber, const std::string &account, const std::string &newPassword) {
  // The empty password leaves 82 to 113 all zeros. Only offset 10 gets a number, so 14 to 17 stay
  // 0.
  DnsdBytes bytes = LongTextsRequest(kDnsdChangeUserPassword, account, {}, newPassword);
  plat::PutLe32(bytes.data() + 10, userNumber);
  return bytes;
}

bool DecodeDnsdReply(const uint8_t *data, size_t size, DnsdReply *out) {
  // The size must be exactly 48, so a 49-byte buffer is refused even with the right magic. The
  // kind at 4 is never read.
  if (size != kDnsdReplySize || !HasDnsdMagic(data, size)) return false;
  out->status = plat::GetLe16(data + 6);
  out->first = plat::GetLe32(data + 8);
  out->second = plat::GetLe32(data + 12);
  out->text = GetText(data + 16, 32);
  return true;
}

std::array<uint8_t, kDnsdReplySize> EncodeDnsdReply(const DnsdReply &reply) {
  std::array<uint8_t, kDnsdReplySize> out{};
  std::memcpy(out.data(), kDnsdMagic, 4);
  plat::PutLe16(out.data() + 6, reply.status);
  plat::PutLe32(out.data() + 8, reply.first);
  plat::PutLe32(out.data() + 12, reply.second);
  PutText(out.data() + 16, 32, reply.text);
  return out;
}

std::array<uint8_t, kStationInfoSize> EncodeStationInfo(const StationInfo &info) {
  // Value-initialized, so the kind at 4 and every gap stay 0.
  std::array<uint8_t, kStationInfoSize> out{};
  uint8_t *p = out.data();
  std::memcpy(p, kDnsdMagic, 4);
  plat::PutLe16(p + 4, info.kind);
  plat::PutLe16(p + 6, info.command);
  plat::PutLe16(p + 8, info.one);
  plat::PutLe32(p + 14, info.stationId);
  plat::PutLe32(p + 18, info.state);
  plat::PutLe32(p + 22, info.livePort);
  plat::PutLe32(p + 26, info.infoPort);
  plat::PutLe32(p + 30, info.playbackPort);
  plat::PutLe32(p + 34, info.port4);
  plat::PutLe32(p + 38, info.port5);
  p[42] = info.skinByte;
  p[45] = info.channelCount;
  PutText(p + 46, 32, info.stationName);
  PutText(p + 78, 32, info.address78);
  PutText(p + 142, 32, info.address142);
  // Names past the 36th are dropped and each is cut to 16 bytes. The last slot is 206 + 17 × 35 =
  // 801 to 817, which ends just where the marks begin at 818.
  for (size_t i = 0; i < info.channelNames.size() && i < kStationInfoChannels; ++i)
    PutText(p + 206 + kChannelNameSize * i, kChannelNameSize, info.channelNames[i]);
  // Writes '1' into bytes 818 to 853 at most. A zero or negative channelMarks writes nothing.
  for (int i = 0; i < info.channelMarks && i < kStationInfoChannels; ++i) p[818 + i] = '1';
  return out;
}

bool DecodeStationInfo(const uint8_t *data, size_t size, StationInfo *out) {
  if (size != kStationInfoSize || !HasDnsdMagic(data, size)) return false;
  // Decoding into a fresh local makes channelNames start empty instead of appending to whatever
  // *out already held.
  StationInfo info;
  info.kind = plat::GetLe16(data + 4);
  info.command = plat::GetLe16(data + 6);
  info.one = plat::GetLe16(data + 8);
  info.stationId = plat::GetLe32(data + 14);
  info.state = plat::GetLe32(data + 18);
  info.livePort = plat::GetLe32(data + 22);
  info.infoPort = plat::GetLe32(data + 26);
  info.playbackPort = plat::GetLe32(data + 30);
  info.port4 = plat::GetLe32(data + 34);
  info.port5 = plat::GetLe32(data + 38);
  info.skinByte = data[42];
  info.channelCount = data[45];
  info.stationName = GetText(data + 46, 32);
  info.address78 = GetText(data + 78, 32);
  info.address142 = GetText(data + 142, 32);
  // All 36 slots are read regardless of channelCount. The marks count then stops at the first byte
  // that is not '1', so "11" followed by 0 gives 2.
  for (size_t i = 0; i < kStationInfoChannels; ++i)
    info.channelNames.push_back(GetText(data + 206 + kChannelNameSize * i, kChannelNameSize));
  while (info.channelMarks < kStationInfoChannels && data[818 + info.channelMarks] == '1') ++info.channelMarks;
  *out = std::move(info);
  return true;
}

uint32_t RemoteUserRecord::Number() const { return plat::GetLe32(bytes_.data() + 10); }

// The name field is 132 bytes (14 to 145). Reading stops at the first zero or at 146, where the
// mask begins.
std::string RemoteUserRecord::Name() const { return GetText(bytes_.data() + 14, 146 - 14); }

uint32_t RemoteUserRecord::Mask0() const { return plat::GetLe32(bytes_.data() + 146); }

// Returns the whole u32, including the two upper bytes that ChannelDenied ignores.
uint32_t RemoteUserRecord::Mask1() const { return plat::GetLe32(bytes_.data() + 150); }

bool RemoteUserRecord::ChannelDenied(int channel) const {
  // Channels outside 0 to 35 count as denied. For example, channel 33 reads bit 1 of the u16 at
  // 150.
  if (channel < 0 || channel >= kStationInfoChannels) return true;
  if (channel < 32) return (Mask0() >> channel) & 1u;
  return (plat::GetLe16(bytes_.data() + 150) >> (channel - 32)) & 1u;
}

void RemoteUserRecord::SetChannelDenied(int channel, bool denied) {
  // Channels out of range are ignored, and the record is left unchanged.
  if (channel < 0 || channel >= kStationInfoChannels) return;
  if (channel < 32) {
    uint32_t mask = Mask0();
    mask = denied ? (mask | (1u << channel)) : (mask & ~(1u << channel));
    plat::PutLe32(bytes_.data() + 146, mask);
  } else {
    // Only the low two bytes hold channels 32..35; the two after them are passed on as they came.
    uint16_t mask = plat::GetLe16(bytes_.data() + 150);
    const uint16_t bit = static_cast<uint16_t>(1u << (channel - 32));
    mask = denied ? static_cast<uint16_t>(mask | bit) : static_cast<uint16_t>(mask & ~bit);
    plat::PutLe16(bytes_.data() + 150, mask);
  }
}

// Overwrites bytes 0 to 17, so the user number replaces the first four bytes of the name at 14.
// The masks at 146 to 153 are untouched and go out with the request.
void RemoteUserRecord::WriteSetRightsHeader(uint32_t stationId, uint32_t userNumber) {
  uint8_t *p = bytes_.data();
  std::memcpy(p, kDnsdMagic, 4);
  plat::PutLe16(p + 4, 1);
  plat::PutLe16(p + 6, kDnsdSetRights);
  plat::PutLe16(p + 8, 1);
  plat::PutLe32(p + 10, stationId);
  plat::PutLe32(p + 14, userNumber);
}

std::vector<RemoteUserRecord> ParseRemoteUserList(const uint8_t *data, size_t size) {
  std::vector<RemoteUserRecord> records;
  // A trailing partial record is ignored, and null data gives an empty list.
  for (size_t at = 0; data && at + kRemoteUserRecordSize <= size; at += kRemoteUserRecordSize) {
    if (!HasDnsdMagic(data + at, kRemoteUserRecordSize)) break;
    RemoteUserRecord record(data + at);
    // The 0xFFFFFFFF terminator ends the list and is not included. A record without the magic also
    // ends it, as checked just above.
    if (record.Number() == 0xFFFFFFFFu) break;
    records.push_back(record);
  }
  return records;
}

}  // namespace wire
