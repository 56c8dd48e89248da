/*
 * Builds and parses the DNSD-framed messages of the P2P exchange. Login, server query, index
 * report and poll requests are made through DnsdHeader with kP2PKind. Server descriptions, request
 * records and relay hellos are decoded only when their length matches exactly and the DNSD magic
 * is present. A decoded P2PRequestRecord then supplies its values and server address to
 * P2PExchangeRequest and P2PRelayHello. JPNM packets from a viewer are located and classified as
 * open, login, refused or other, while relay commands count only as a lone whole packet.
 */
#include "wire/p2p_message.h"

#include <cstring>

#include "platform/byte_order.h"
#include "wire/fixed_text.h"

namespace wire {
namespace {

bool IsReply(const uint8_t *data, size_t size, size_t expected) {
  // A reply must be exactly the expected size, not merely at least that size. One byte more or
  // less fails, as does null data.
  return data && size == expected && HasDnsdMagic(data, size);
}

void PutRecordValues(uint8_t *bytes, const P2PRequestRecord &record) {
  // The three record values sit at 50, 54 and 58 both in the encoded record and in the exchange
  // request built from it.
  plat::PutLe32(bytes + 50, record.value50);
  plat::PutLe32(bytes + 54, record.value54);
  plat::PutLe32(bytes + 58, record.value58);
}

}  // namespace

DnsdBytes P2PLoginRequest(const std::string &account, const std::string &password, const std::string &stationName) {
  DnsdBytes bytes = DnsdHeader(kP2PLoginSize, kP2PKind, kP2PLogin);
  // The account field is 64 bytes at 10, and the password and station name fields are 32 bytes
  // each at 74 and 106. The last field ends at 138, the login size.
  PutText(bytes.data() + 10, 64, account);
  PutText(bytes.data() + 74, 32, password);
  PutText(bytes.data() + 106, 32, stationName);
  return bytes;
}

DnsdBytes P2PServerQueryRequest(uint32_t serviceValue, uint32_t serverIndex) {
  DnsdBytes bytes = DnsdHeader(kP2PServerMessageSize, kP2PKind, kP2PServerQuery);
  plat::PutLe32(bytes.data() + 10, serviceValue);
  plat::PutLe32(bytes.data() + 14, serverIndex);
  return bytes;
}

DnsdBytes P2PReportIndexRequest(uint32_t loginId, uint32_t serverIndex) {
  DnsdBytes bytes = DnsdHeader(kP2PServerMessageSize, kP2PKind, kP2PReportIndex);
  plat::PutLe32(bytes.data() + 10, loginId);
  plat::PutLe32(bytes.data() + 14, serverIndex);
  return bytes;
}

DnsdBytes P2PPollUdtRequest(uint32_t loginId, const std::string &stationName) {
  DnsdBytes bytes = DnsdHeader(kP2PPollUdtSize, kP2PKind, kP2PPoll);
  plat::PutLe32(bytes.data() + 10, loginId);
  // The word at 18 is set to 1 while the one at 14 stays zero; the station name follows at 46.
  plat::PutLe32(bytes.data() + 18, 1);
  PutText(bytes.data() + 46, 32, stationName);
  return bytes;
}

DnsdBytes P2PPollTcpRequest(uint32_t loginId) {
  DnsdBytes bytes = DnsdHeader(kP2PPollTcpSize, kP2PKind, kP2PPoll);
  plat::PutLe32(bytes.data() + 10, loginId);
  return bytes;
}

bool DecodeP2PServerDescription(const uint8_t *data, size_t size, P2PServerDescription *out) {
  // Besides the exact size and magic, the 16-bit status in the command slot at 6 must be 1.
  if (!IsReply(data, size, kP2PServerMessageSize) || plat::GetLe16(data + 6) != 1) return false;
  P2PServerDescription d;
  d.host = GetText(data + 10, kP2PAddressTextSize);
  d.value42 = plat::GetLe32(data + 42);
  d.udtPort = plat::GetLe32(data + 46);
  d.tcpPort = plat::GetLe32(data + 50);
  d.value54 = plat::GetLe32(data + 54);
  d.serverCount = plat::GetLe32(data + 58);
  *out = d;
  return true;
}

DnsdBytes EncodeP2PServerDescription(const P2PServerDescription &d) {
  // Zero kind and command, followed by status 1 in the slot at 6, produce what
  // DecodeP2PServerDescription accepts.
  DnsdBytes bytes = DnsdHeader(kP2PServerMessageSize, 0, 0);
  plat::PutLe16(bytes.data() + 6, 1);
  PutText(bytes.data() + 10, kP2PAddressTextSize, d.host);
  plat::PutLe32(bytes.data() + 42, d.value42);
  plat::PutLe32(bytes.data() + 46, d.udtPort);
  plat::PutLe32(bytes.data() + 50, d.tcpPort);
  plat::PutLe32(bytes.data() + 54, d.value54);
  plat::PutLe32(bytes.data() + 58, d.serverCount);
  return bytes;
}

bool DecodeP2PRequestRecord(const uint8_t *data, size_t size, P2PRequestRecord *out) {
  if (!IsReply(data, size, kP2PRecordSize)) return false;
  P2PRequestRecord r;
  // Replies use the command slot at 6 as a 16-bit status.
  r.status = plat::GetLe16(data + 6);
  r.type = plat::GetLe32(data + 10);
  r.value50 = plat::GetLe32(data + 50);
  r.value54 = plat::GetLe32(data + 54);
  r.value58 = plat::GetLe32(data + 58);
  r.streamKind = plat::GetLe32(data + 62);
  r.channel = plat::GetLe32(data + 66);
  r.localAddress = GetText(data + 102, kP2PAddressTextSize);
  r.viewerAddress = GetText(data + 134, kP2PAddressTextSize);
  r.serverAddress = GetText(data + 198, kP2PAddressTextSize);
  r.tail = plat::GetLe16(data + 260);
  *out = r;
  return true;
}

DnsdBytes EncodeP2PRequestRecord(const P2PRequestRecord &r) {
  DnsdBytes bytes = DnsdHeader(kP2PRecordSize, 0, 0);
  // Clears the word at 8, which is 1 in request headers.
  plat::PutLe16(bytes.data() + 8, 0);
  plat::PutLe16(bytes.data() + 6, r.status);
  plat::PutLe32(bytes.data() + 10, r.type);
  PutRecordValues(bytes.data(), r);
  plat::PutLe32(bytes.data() + 62, r.streamKind);
  plat::PutLe32(bytes.data() + 66, r.channel);
  PutText(bytes.data() + 102, kP2PAddressTextSize, r.localAddress);
  PutText(bytes.data() + 134, kP2PAddressTextSize, r.viewerAddress);
  PutText(bytes.data() + 198, kP2PAddressTextSize, r.serverAddress);
  plat::PutLe16(bytes.data() + 260, r.tail);
  return bytes;
}

DnsdBytes P2PExchangeRequest(uint16_t command, const P2PRequestRecord &record, const std::string &localAddress) {
  DnsdBytes bytes = DnsdHeader(kP2PRecordSize, kP2PKind, command);
  PutRecordValues(bytes.data(), record);
  PutText(bytes.data() + 102, kP2PAddressTextSize, localAddress);
  // Only kP2PExchange carries the server address at 230. Any other command, such as
  // kP2PExchangeDone, leaves that field zero.
  if (command == kP2PExchange) PutText(bytes.data() + 230, kP2PAddressTextSize, record.serverAddress);
  return bytes;
}

DnsdBytes P2PRelayHello(const P2PRequestRecord &record, uint32_t channel) {
  // Uses kind 0 rather than kP2PKind, then sets the words at 8 and 10 to 0 and 2.
  DnsdBytes bytes = DnsdHeader(kP2PRelayHelloSize, 0, kP2PRelayHello);
  plat::PutLe16(bytes.data() + 8, 0);
  plat::PutLe16(bytes.data() + 10, 2);
  // The record's value50 and value54 move to offsets 52 and 56 here and value58 is not sent; the
  // channel goes at 72.
  plat::PutLe32(bytes.data() + 52, record.value50);
  plat::PutLe32(bytes.data() + 56, record.value54);
  plat::PutLe32(bytes.data() + 72, channel);
  return bytes;
}

bool DecodeP2PRelayHello(const uint8_t *data, size_t size, P2PRelayHelloFields *out) {
  // The command slot at 6 must hold kP2PRelayHello, which P2PRelayHello writes, so a hello it
  // builds decodes back.
  if (!IsReply(data, size, kP2PRelayHelloSize) || plat::GetLe16(data + 6) != kP2PRelayHello) return false;
  out->value50 = plat::GetLe32(data + 52);
  out->value54 = plat::GetLe32(data + 56);
  out->channel = plat::GetLe32(data + 72);
  return true;
}

int ClassifyP2PRequest(const uint8_t *data, size_t size, JpnmPacket *packet) {
  // Searches past leading junk for the first magic with a whole packet behind it. If none is found
  // the result is kP2PRequestIncomplete and packet is not filled.
  const size_t at = FindJpnmPacket(data, size);
  if (at >= size || !DecodeJpnmPacket(data + at, size - at, packet)) return kP2PRequestIncomplete;
  return ClassifyP2PPacket(*packet);
}

int ClassifyP2PPacket(const JpnmPacket &packet) {
  // Relay command codes and unknown codes also reach the default branch.
  switch (packet.code) {
    case kJpnmOpenLive:
      return kP2PRequestOpen;
    case kJpnmLogin:
      return kP2PRequestLogin;
    case kJpnmP2PRefusedCommand:
      return kP2PRequestRefused;
    default:
      return kP2PRequestOther;  // the information request too: not served over P2P
  }
}

int ParseRelayCommand(const uint8_t *data, size_t size, uint32_t *kind) {
  JpnmPacket packet;
  // No search is done here. The bytes must be exactly one packet, so leading junk or one missing
  // byte gives 0.
  if (size != kJpnmPacketSize || !DecodeJpnmPacket(data, size, &packet)) return 0;
  switch (packet.code) {
    case kRelaySwitchStream:
      // kind may be null, and it is written only for a stream switch, taking the packet's value
      // field.
      if (kind) *kind = packet.value;
      return kRelaySwitchStream;
    case kRelaySkipToKeyFrame:
    case kRelayEnd:
      return packet.code;
    default:
      return 0;
  }
}

}  // namespace wire
