/*
 * Tests the JPRD encoders and decoders. It checks the field offsets of requests, replies and
 * record entries, and that over-long or unterminated texts stay inside their fields. It also
 * checks that a search needs a whole request after the magic, and which fourteen-digit time texts
 * parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "wire/jprd_packet.h"

namespace {

TEST(JprdPacketTest, RequestFieldsSitAtTheirOffsetsAndTextsStayInsideTheirFields) {
  // kJprdPlay is written as 7 at offset 8, as checked below.
  wire::JprdRequest request{3, wire::kJprdPlay, 10, "/rec/DVR_Record/a.avi", "20240102000000"};
  wire::JprdRequestBytes b = wire::EncodeJprdRequest(request);
  EXPECT_EQ(0, std::memcmp(b.data(), "JPRD", 4));
  EXPECT_EQ(3u, plat::GetLe32(b.data() + 4));
  EXPECT_EQ(7u, plat::GetLe32(b.data() + 8));
  EXPECT_EQ(10u, plat::GetLe32(b.data() + 12));
  // The bytes between the start frame and the first text must stay zero.
  for (size_t i = 16; i < 80; ++i) EXPECT_EQ(0, b[i]);
  EXPECT_STREQ("/rec/DVR_Record/a.avi", reinterpret_cast<const char *>(b.data() + 80));
  EXPECT_STREQ("20240102000000", reinterpret_cast<const char *>(b.data() + 208));

  // A peer's path without a terminator is read to the end of its field and not into the next.
  std::memset(b.data() + 80, 'p', 128);
  wire::JprdRequest back;
  // The 128-byte path field from 80 to 207 now holds no terminator.
  ASSERT_TRUE(wire::DecodeJprdRequest(b.data(), b.size(), &back));
  EXPECT_EQ(std::string(128, 'p'), back.text);
  EXPECT_EQ("20240102000000", back.endText);
  // 335 bytes is one short of a whole request.
  EXPECT_FALSE(wire::DecodeJprdRequest(b.data(), 335, &back));
  b[3] = 'X';
  EXPECT_FALSE(wire::DecodeJprdRequest(b.data(), b.size(), &back));
}

TEST(JprdPacketTest, SearchFindsTheFirstMagicFollowedByAWholeRequest) {
  const wire::JprdRequestBytes request = wire::EncodeJprdRequest({0, wire::kJprdSearch, 0, "a", "b"});
  struct Case {
    size_t junkBefore;
    size_t cutAfter;  // bytes of the request dropped from its end
    bool found;
  } cases[] = {{0, 0, true}, {5, 0, true}, {0, 1, false}, {400, 0, true}, {3, 336, false}};
  // {0,1} keeps the magic but leaves the request one byte short. {400,0} shows that 'J' filler
  // alone is no magic. {3,336} removes the whole request and leaves three junk bytes.
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes(c.junkBefore, 'J');
    bytes.insert(bytes.end(), request.begin(), request.end() - static_cast<long>(c.cutAfter));
    const size_t at = wire::FindJprdRequest(bytes.data(), bytes.size());
    if (c.found)
      EXPECT_EQ(c.junkBefore, at) << c.junkBefore;
    else
      EXPECT_EQ(bytes.size(), at) << c.junkBefore << "/" << c.cutAfter;
  }
}

TEST(JprdPacketTest, ReplyAndRecordEntryHaveTheirSizesAndOffsets) {
  const wire::JprdReplyBytes reply = wire::EncodeJprdReply({3, 2500, 7});
  EXPECT_EQ(0, std::memcmp(reply.data(), "JPRD", 4));
  EXPECT_EQ(3u, plat::GetLe32(reply.data() + 4));
  EXPECT_EQ(2500u, plat::GetLe32(reply.data() + 8));
  EXPECT_EQ(7u, plat::GetLe32(reply.data() + 12));

  // A path longer than the field keeps 127 bytes and its terminator.
  const std::string longPath(200, 'x');
  const wire::JprdEntryBytes entry = wire::EncodeJprdRecordEntry({2, longPath, "20240102083000"});
  EXPECT_EQ(0, std::memcmp(entry.data(), "JRDL", 4));
  EXPECT_EQ(2u, plat::GetLe32(entry.data() + 4));
  // 8 + 127 is the last byte of the path field, just before the time at 136.
  EXPECT_EQ(0, entry[8 + 127]);
  EXPECT_STREQ("20240102083000", reinterpret_cast<const char *>(entry.data() + 136));
  wire::JprdRecordEntry back;
  ASSERT_TRUE(wire::DecodeJprdRecordEntry(entry.data(), entry.size(), &back));
  EXPECT_EQ(std::string(127, 'x'), back.path);
  // 155 bytes is one short of a record entry.
  EXPECT_FALSE(wire::DecodeJprdRecordEntry(entry.data(), 155, &back));
}

TEST(JprdPacketTest, TimeTextsNeedFourteenDigitsOfAValidTime) {
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {{"20240102083000", true},  {"20241231235959", true}, {"2024010208300", false},
               {"2024010208300x", false}, {"20241301000000", false}, {"20240100000000", false},
               {"20240102240000", false}, {"20240102006000", false}, {"", false},
               {"20240102083000junk", true}};
  // The failing cases are 13 digits, a non-digit, month 13, day 0, hour 24, minute 60 and empty
  // text. Trailing junk after fourteen valid digits still parses.
  for (const Case &c : cases) EXPECT_EQ(c.valid, wire::ParseJprdTime(c.text).has_value()) << c.text;
  const auto t = wire::ParseJprdTime("20240102083005");
  ASSERT_TRUE(t);
  EXPECT_EQ(2024, t->year);
  EXPECT_EQ(1, t->month);
  EXPECT_EQ(2, t->day);
  EXPECT_EQ(8, t->hour);
  EXPECT_EQ(30, t->minute);
  EXPECT_EQ(5, t->second);
  // Formatting the parsed time gives back the same text.
  EXPECT_EQ("20240102083005", wire::FormatJprdTime(*t));
}

}  // namespace
