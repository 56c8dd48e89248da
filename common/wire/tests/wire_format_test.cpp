/*
 * Tests the byte layouts of JPNM packets, stream chunks, DNSD requests and replies, station info,
 * remote user lists and fixed text fields. Each test encodes known values and reads them back at
 * fixed offsets. It then changes the size, magic or terminators to show that decoding refuses the
 * bytes or stays inside field bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "wire/dnsd_message.h"
#include "wire/fixed_text.h"
#include "wire/jpnm_packet.h"
#include "wire/stream_chunk.h"

namespace {

TEST(JpnmPacketTest, FieldsSitAtTheirOffsetsAndTextsStayInsideTheirFields) {
  wire::JpnmPacket p = wire::MakeOpenLiveRequest(7, 2, "admin", "secret");
  wire::JpnmBytes b = wire::EncodeJpnmPacket(p);
  EXPECT_EQ(0, std::memcmp(b.data(), "JPNM", 4));
  // For an open request the code and the request flag are both 1. Below, selector 2 and channel 7
  // appear as the low bytes at 8 and 12.
  EXPECT_EQ(1, b[4]);
  EXPECT_EQ(1, b[5]);
  EXPECT_EQ(2, b[8]);
  EXPECT_EQ(7, b[12]);
  EXPECT_STREQ("admin", reinterpret_cast<const char *>(b.data() + 16));
  EXPECT_STREQ("secret", reinterpret_cast<const char *>(b.data() + 80));

  // A 100-byte name keeps 63 bytes and its terminator; a field without a terminator from a peer
  // is read to its end and not beyond.
  p.name = std::string(100, 'n');
  b = wire::EncodeJpnmPacket(p);
  // 16 + 63 is the last byte of the 64-byte name field.
  EXPECT_EQ(0, b[16 + 63]);
  wire::JpnmPacket back;
  ASSERT_TRUE(wire::DecodeJpnmPacket(b.data(), b.size(), &back));
  EXPECT_EQ(std::string(63, 'n'), back.name);
  // 128 bytes of 'x' fill both text fields from 16 to 143 with no terminator.
  std::memset(b.data() + 16, 'x', 128);
  ASSERT_TRUE(wire::DecodeJpnmPacket(b.data(), b.size(), &back));
  EXPECT_EQ(std::string(64, 'x'), back.name);
  EXPECT_EQ(std::string(64, 'x'), back.text);

  // 143 bytes is one short of a packet.
  EXPECT_FALSE(wire::DecodeJpnmPacket(b.data(), 143, &back));
  b[0] = 'j';
  EXPECT_FALSE(wire::DecodeJpnmPacket(b.data(), b.size(), &back));
}

TEST(JpnmPacketTest, SearchFindsTheFirstMagicFollowedByAWholePacket) {
  wire::JpnmBytes packet = wire::EncodeJpnmPacket(wire::MakeLoginRequest("u", "p"));
  struct Case {
    size_t junkBefore;
    size_t cutAfter;  // bytes dropped from the end
    size_t expected;  // offset, or the buffer size for none
  };
  // {0,1} leaves 143 bytes and {3,10} leaves 137. Both are less than a packet, so the expected
  // result is the buffer size.
  for (Case c : {Case{0, 0, 0}, Case{5, 0, 5}, Case{0, 1, 143}, Case{200, 0, 200}, Case{3, 10, 137}}) {
    std::vector<uint8_t> buffer(c.junkBefore, 'J');
    buffer.insert(buffer.end(), packet.begin(), packet.end() - c.cutAfter);
    EXPECT_EQ(c.expected, wire::FindJpnmPacket(buffer.data(), buffer.size())) << c.junkBefore << "/" << c.cutAfter;
  }
}

TEST(JpnmPacketTest, OpenSelectorsMapToStreamKinds) {
  struct Case {
    uint32_t selector;
    int kind;
  };
  for (Case c : {Case{0, wire::kStreamCifSub}, Case{1, wire::kStreamMain}, Case{2, wire::kStreamQcif},
                 Case{3, wire::kStreamCifSub}, Case{0xFFFFFFFF, wire::kStreamCifSub}})
    EXPECT_EQ(c.kind, wire::StreamKindFromSelector(c.selector)) << c.selector;
}

TEST(StreamChunkTest, FramesSplitIntoPiecesOfAtMost1200Bytes) {
  struct Case {
    size_t frame;
    std::vector<size_t> pieces;
  };
  for (const Case &c : {Case{1, {1}}, Case{1200, {1200}}, Case{1201, {1200, 1}}, Case{2400, {1200, 1200}},
                        Case{2401, {1200, 1200, 1}}}) {
    std::vector<uint8_t> frame(c.frame);
    // Each byte gets a value from its position, wrapping at 256, so joining the payloads checks
    // both order and content.
    std::iota(frame.begin(), frame.end(), 0);
    EXPECT_EQ(c.pieces.size(), wire::StreamChunkCount(c.frame));
    std::vector<uint8_t> joined;
    size_t offset = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      uint8_t out[wire::kStationChunkSize];
      bool last = false;
      size_t n = wire::BuildStreamChunk(frame.data(), frame.size(), offset, out, &last);
      // Each chunk is the 12-byte header plus its payload.
      ASSERT_EQ(12 + c.pieces[i], n) << c.frame << " piece " << i;
      wire::StreamChunkHeader h;
      ASSERT_TRUE(wire::DecodeStreamChunkHeader(out, n, &h));
      EXPECT_EQ(c.pieces[i], h.payloadLength);
      EXPECT_EQ(i == 0, h.first);
      EXPECT_EQ(i + 1 == c.pieces.size(), h.last);
      EXPECT_EQ(h.last, last);
      joined.insert(joined.end(), out + 12, out + n);
      offset += c.pieces[i];
    }
    // At the end of the frame the function returns before using out or last, so null pointers are
    // allowed.
    EXPECT_EQ(0u, wire::BuildStreamChunk(frame.data(), frame.size(), offset, nullptr, nullptr));
    EXPECT_EQ(frame, joined);
  }

  uint8_t header[12];
  // Refusal below comes first from the 11-byte size and then from byte 5 no longer being 1.
  wire::EncodeStreamChunkHeader({1400, true, true}, header);
  wire::StreamChunkHeader h;
  EXPECT_FALSE(wire::DecodeStreamChunkHeader(header, 11, &h));
  header[5] = 2;
  EXPECT_FALSE(wire::DecodeStreamChunkHeader(header, 12, &h));
}

TEST(DnsdMessageTest, RequestsHaveTheirSizesHeadersAndFieldOffsets) {
  struct Case {
    wire::DnsdBytes bytes;
    size_t size;
    uint16_t kind;
    uint16_t command;
    size_t textAt;  // a text field that must hold "acct" (0: none)
  };
  // Login and name registration are kind 1 and 138 bytes with the account at 10. The others are
  // kind 2 and 178 bytes, with any account text at 18.
  const Case cases[] = {
      {wire::DnsdLoginRequest("acct", "pw", "name"), 138, 1, 2, 10},
      {wire::DnsdRegisterNameRequest("acct", "pw", "new"), 138, 1, 6, 10},
      {wire::DnsdRegisterAccountRequest("acct", "pw", "a@b"), 178, 2, 4, 18},
      {wire::DnsdStationRequest(wire::kDnsdListStationUsers, 11, 22), 178, 2, 8, 0},
      {wire::DnsdStationRequest(wire::kDnsdQueryRights, 11, 22), 178, 2, 9, 0},
      {wire::DnsdRegisterUserRequest(11, 22, "acct", "pw", "a@b"), 178, 2, 32, 18},
      {wire::DnsdStationRequest(wire::kDnsdListAllUsers, 11, 22), 178, 2, 33, 0},
      {wire::DnsdUserRequest(wire::kDnsdAddUser, 11, 22), 178, 2, 35, 0},
      {wire::DnsdUserRequest(wire::kDnsdRemoveUser, 11, 22), 178, 2, 36, 0},
      {wire::DnsdChangeAdminPasswordRequest("acct", "old", "new"), 178, 2, 38, 18},
      {wire::DnsdChangeUserPasswordRequest(11, "acct", "new"), 178, 2, 39, 18},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(c.size, c.bytes.size());
    EXPECT_EQ(c.kind, wire::DnsdKind(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(c.command, wire::DnsdCommand(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(1, c.bytes[8]);
    if (c.textAt) {
      EXPECT_STREQ("acct", reinterpret_cast<const char *>(c.bytes.data() + c.textAt));
    }
  }
  // The texts of the login sit at 10, 74 and 106; a 40-byte password keeps 31 bytes.
  wire::DnsdBytes login = wire::DnsdLoginRequest("acct", std::string(40, 'p'), "name");
  EXPECT_EQ(std::string(31, 'p'), wire::GetText(login.data() + 74, 32));
  EXPECT_STREQ("name", reinterpret_cast<const char *>(login.data() + 106));
  // Key and id at 10 and 14; the user password request leaves the password field empty.
  EXPECT_EQ(11, cases[3].bytes[10]);
  EXPECT_EQ(22, cases[3].bytes[14]);
  // cases[10] has an empty field at 82 and the new password at 114.
  EXPECT_EQ(0, cases[10].bytes[82]);
  EXPECT_STREQ("new", reinterpret_cast<const char *>(cases[10].bytes.data() + 114));
}

TEST(DnsdMessageTest, RepliesAreExactly48BytesWithTheMagic) {
  auto bytes = wire::EncodeDnsdReply({1, 0x11223344, 0x55667788, "id-42"});
  wire::DnsdReply reply;
  ASSERT_TRUE(wire::DecodeDnsdReply(bytes.data(), bytes.size(), &reply));
  EXPECT_EQ(1, reply.status);
  EXPECT_EQ(0x11223344u, reply.first);
  EXPECT_EQ(0x55667788u, reply.second);
  EXPECT_EQ("id-42", reply.text);
  // One byte more is refused, just like one byte less.
  std::vector<uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  EXPECT_FALSE(wire::DecodeDnsdReply(longer.data(), longer.size(), &reply));
  EXPECT_FALSE(wire::DecodeDnsdReply(bytes.data(), 47, &reply));
  // A text without terminator is read to the end of its field only.
  std::memset(bytes.data() + 16, 't', 32);
  ASSERT_TRUE(wire::DecodeDnsdReply(bytes.data(), bytes.size(), &reply));
  EXPECT_EQ(std::string(32, 't'), reply.text);
}

TEST(DnsdMessageTest, StationInfoRoundTripsWithNamesAndMarks) {
  wire::StationInfo info;
  info.kind = 1;
  info.command = 5;
  info.one = 1;
  info.stationId = 99;
  info.state = 3;
  info.livePort = 9600;
  info.infoPort = 9601;
  info.playbackPort = 9602;
  info.port4 = 9604;
  info.port5 = 9603;
  info.skinByte = 2;
  info.channelCount = 4;
  info.stationName = std::string(40, 's');  // longer than the field: 31 bytes kept
  info.address142 = "192.0.2.7";
  info.channelNames = {"one", std::string(20, 'c'), "three", "four"};
  info.channelMarks = 4;
  auto bytes = wire::EncodeStationInfo(info);
  EXPECT_EQ(0x80, bytes[22]);  // 9600 = 0x2580
  EXPECT_EQ(0x25, bytes[23]);
  EXPECT_EQ('1', bytes[818 + 3]);
  EXPECT_EQ(0, bytes[818 + 4]);
  // Channel names take 17-byte fields from 206. The second name's 20 bytes keep 16, followed by a
  // zero at 206 + 17 + 16.
  EXPECT_EQ(0, bytes[206 + 17 + 16]);

  wire::StationInfo back;
  ASSERT_TRUE(wire::DecodeStationInfo(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(99u, back.stationId);
  EXPECT_EQ(3u, back.state);
  EXPECT_EQ(9603u, back.port5);
  EXPECT_EQ(2, back.skinByte);
  EXPECT_EQ(4, back.channelCount);
  EXPECT_EQ(std::string(31, 's'), back.stationName);
  EXPECT_EQ("192.0.2.7", back.address142);
  // address78 was never set, so it decodes empty.
  EXPECT_EQ("", back.address78);
  EXPECT_EQ(std::string(16, 'c'), back.channelNames[1]);
  // Index 4 is past the four names given and decodes empty.
  EXPECT_EQ("", back.channelNames[4]);
  EXPECT_EQ(4, back.channelMarks);
  // 947 bytes is one short of the station info.
  EXPECT_FALSE(wire::DecodeStationInfo(bytes.data(), 947, &back));
}

// Builds a raw remote user record: the DNSD magic, the number little-endian at 10 and the name in
// a 132-byte field at 14. Every other byte stays zero.
std::vector<uint8_t> UserRecordBytes(uint32_t number, const std::string &name) {
  wire::RemoteUserRecord r;
  auto &b = r.Bytes();
  std::memcpy(b.data(), "DNSD", 4);
  b[10] = static_cast<uint8_t>(number);
  b[11] = static_cast<uint8_t>(number >> 8);
  b[12] = static_cast<uint8_t>(number >> 16);
  b[13] = static_cast<uint8_t>(number >> 24);
  wire::PutText(b.data() + 14, 132, name);
  return std::vector<uint8_t>(b.begin(), b.end());
}

TEST(DnsdMessageTest, UserListsEndAtTheEndMarkerAMissingMagicOrTheLastWholeRecord) {
  std::vector<uint8_t> list;
  for (uint32_t n : {5u, 6u, 7u}) {
    auto r = UserRecordBytes(n, "user" + std::to_string(n));
    list.insert(list.end(), r.begin(), r.end());
  }
  // Number 0xFFFFFFFF marks the end of a list, and the record after it must not be returned.
  auto end = UserRecordBytes(0xFFFFFFFF, "");
  auto afterEnd = UserRecordBytes(8, "never");

  struct Case {
    std::vector<uint8_t> bytes;
    size_t records;
  };
  std::vector<uint8_t> withEnd = list;
  withEnd.insert(withEnd.end(), end.begin(), end.end());
  withEnd.insert(withEnd.end(), afterEnd.begin(), afterEnd.end());
  std::vector<uint8_t> cut(list.begin(), list.end() - 1);  // the third record is one byte short
  std::vector<uint8_t> badMagic = list;
  // Byte 154 starts the second record's magic, so parsing stops after one record.
  badMagic[154] = 'X';
  for (const Case &c : {Case{withEnd, 3}, Case{list, 3}, Case{cut, 2}, Case{badMagic, 1}, Case{{}, 0}}) {
    auto records = wire::ParseRemoteUserList(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.records, records.size());
  }
  auto records = wire::ParseRemoteUserList(list.data(), list.size());
  EXPECT_EQ(6u, records[1].Number());
  EXPECT_EQ("user6", records[1].Name());

  // A name that fills its field to the masks is read no further than the field.
  auto full = UserRecordBytes(1, "");
  std::memset(full.data() + 14, 'z', 132);
  full[146] = 0xFF;
  // The name reads all 132 bytes with no terminator and stops at the 0xFF at 146.
  EXPECT_EQ(std::string(132, 'z'), wire::ParseRemoteUserList(full.data(), full.size())[0].Name());
}

TEST(DnsdMessageTest, ChannelMasksDenyByBitAndKeepTheBytesAfterThem) {
  auto bytes = UserRecordBytes(5, "user");
  bytes[152] = 0xAB;
  bytes[153] = 0xCD;
  wire::RemoteUserRecord r(bytes.data());
  // Channel 1 sets bit 1 of Mask0, stored at 150. Channel 33 sets a bit elsewhere, leaving 151
  // zero and the bytes at 152 and 153 intact.
  r.SetChannelDenied(1, true);
  r.SetChannelDenied(33, true);
  EXPECT_EQ(2u, r.Mask0());
  EXPECT_EQ(2, r.Bytes()[150]);
  EXPECT_EQ(0, r.Bytes()[151]);
  EXPECT_EQ(0xAB, r.Bytes()[152]);
  EXPECT_EQ(0xCD, r.Bytes()[153]);
  EXPECT_TRUE(r.ChannelDenied(33));
  EXPECT_FALSE(r.ChannelDenied(32));
  r.SetChannelDenied(1, false);
  EXPECT_EQ(0u, r.Mask0());
  // Turns the record into a set-rights request: kind 1, command 37, station id 77 at 10 and 5 at
  // 14.
  r.WriteSetRightsHeader(77, 5);
  EXPECT_EQ(1, wire::DnsdKind(r.Bytes().data(), 154));
  EXPECT_EQ(37, wire::DnsdCommand(r.Bytes().data(), 154));
  EXPECT_EQ(77u, r.Number());  // the station id takes the place of the user number
  EXPECT_EQ(5, r.Bytes()[14]);
}

TEST(FixedTextTest, CutsAtCharacterBoundaries) {
  uint8_t field[5];
  // The field holds four bytes and a terminator. Cutting at 4 would split the 3-byte character
  // starting at 2, so only "ab" is kept.
  wire::PutText(field, sizeof field, "ab\xE4\xB8\xAD");  // "ab" and a 3-byte character
  EXPECT_EQ("ab", wire::GetText(field, sizeof field));
  // Four ASCII bytes fit exactly.
  wire::PutText(field, sizeof field, "abcd");
  EXPECT_EQ("abcd", wire::GetText(field, sizeof field));
}

}  // namespace
