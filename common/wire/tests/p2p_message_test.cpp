/*
 * Tests the P2P messages. It checks request sizes and header words, and that request records,
 * server descriptions and relay hellos round-trip and are refused at the wrong size or magic. It
 * also checks how viewer JPNM packets are classified, how relay commands are parsed, and how
 * JpnmRequestBuffer assembles a request split across receives.
 */
#include "wire/p2p_message.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/byte_order.h"
#include "wire/jpnm_request_buffer.h"

namespace {

// One expected request: its bytes, total size, header command and the 32-bit values expected at
// given offsets.
struct RequestCase {
  const char *name;
  wire::DnsdBytes bytes;
  size_t size;
  uint16_t command;
  std::vector<std::pair<size_t, uint32_t>> u32s;
};

TEST(P2PMessages, RequestsHaveTheirSizesHeadersAndValues) {
  // Login is 138 bytes, query and report are 70, the UDT poll is 948 and the TCP poll is 296;
  // their commands are 2, 113, 112, 5 and 5.
  const RequestCase cases[] = {
      {"login", wire::P2PLoginRequest("acct", "pw", "hall"), 138, 2, {}},
      {"query", wire::P2PServerQueryRequest(0, 2), 70, 113, {{10, 0}, {14, 2}}},
      {"report", wire::P2PReportIndexRequest(77, 3), 70, 112, {{10, 77}, {14, 3}}},
      {"poll udt", wire::P2PPollUdtRequest(77, "hall"), 948, 5, {{10, 77}, {14, 0}, {18, 1}}},
      {"poll tcp", wire::P2PPollTcpRequest(77), 296, 5, {{10, 77}, {14, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.size);
    EXPECT_EQ(0, std::memcmp(c.bytes.data(), "DNSD", 4));
    // Every request has kind 2 at 4, its command at 6 and 1 at 8.
    EXPECT_EQ(plat::GetLe16(c.bytes.data() + 4), 2);
    EXPECT_EQ(plat::GetLe16(c.bytes.data() + 6), c.command);
    EXPECT_EQ(plat::GetLe16(c.bytes.data() + 8), 1);
    for (auto [offset, value] : c.u32s) EXPECT_EQ(plat::GetLe32(c.bytes.data() + offset), value) << offset;
  }
  const auto login = wire::P2PLoginRequest("acct", "pw", "hall");
  EXPECT_STREQ(reinterpret_cast<const char *>(login.data() + 10), "acct");
  EXPECT_STREQ(reinterpret_cast<const char *>(login.data() + 74), "pw");
  EXPECT_STREQ(reinterpret_cast<const char *>(login.data() + 106), "hall");
  // An over-long account is cut inside its field and never runs into the password.
  const auto longLogin = wire::P2PLoginRequest(std::string(200, 'a'), "pw", "");
  // The account field spans 10 to 73, so a 200-byte account keeps 63 bytes and ends with the zero
  // at 73.
  EXPECT_EQ(longLogin[73], 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(longLogin.data() + 74), "pw");
  const auto poll = wire::P2PPollUdtRequest(1, "hall");
  EXPECT_STREQ(reinterpret_cast<const char *>(poll.data() + 46), "hall");
}

TEST(P2PMessages, RequestRecordRoundTripsAndFeedsTheExchange) {
  wire::P2PRequestRecord r;
  r.status = 1;
  r.type = wire::kP2PTypeRelay;
  r.value50 = 50;
  r.value54 = 54;
  r.value58 = 58;
  r.streamKind = 1;
  r.channel = 3;
  r.viewerAddress = "127.0.0.9";
  r.serverAddress = "127.0.0.1";
  r.tail = 0xBEEF;
  const auto bytes = wire::EncodeP2PRequestRecord(r);
  // A request record is 262 bytes.
  ASSERT_EQ(bytes.size(), 262u);
  wire::P2PRequestRecord back;
  ASSERT_TRUE(wire::DecodeP2PRequestRecord(bytes.data(), bytes.size(), &back));
  // kP2PTypeRelay is stored as 129.
  EXPECT_EQ(back.type, 129u);
  EXPECT_EQ(back.value58, 58u);
  EXPECT_EQ(back.channel, 3u);
  EXPECT_EQ(back.viewerAddress, "127.0.0.9");
  EXPECT_EQ(back.serverAddress, "127.0.0.1");
  EXPECT_EQ(back.tail, 0xBEEF);

  const auto exchange = wire::P2PExchangeRequest(wire::kP2PExchange, r, "127.0.0.5");
  ASSERT_EQ(exchange.size(), 262u);
  // kP2PExchange shows as 128 in the command slot. value54 is copied to 54 and the server address
  // to 230.
  EXPECT_EQ(plat::GetLe16(exchange.data() + 6), 128);
  EXPECT_EQ(plat::GetLe32(exchange.data() + 54), 54u);
  EXPECT_STREQ(reinterpret_cast<const char *>(exchange.data() + 102), "127.0.0.5");
  EXPECT_STREQ(reinterpret_cast<const char *>(exchange.data() + 230), "127.0.0.1");
  const auto done = wire::P2PExchangeRequest(wire::kP2PExchangeDone, r, "127.0.0.5");
  // The done command leaves the server address at 230 empty.
  EXPECT_EQ(done[230], 0);

  const auto hello = wire::P2PRelayHello(r, 3);
  ASSERT_EQ(hello.size(), 296u);
  // The hello is 296 bytes, with kind 0, 0 at 8 and 2 at 10.
  EXPECT_EQ(plat::GetLe16(hello.data() + 4), 0);
  EXPECT_EQ(plat::GetLe16(hello.data() + 8), 0);
  EXPECT_EQ(plat::GetLe16(hello.data() + 10), 2);
  wire::P2PRelayHelloFields fields;
  ASSERT_TRUE(wire::DecodeP2PRelayHello(hello.data(), hello.size(), &fields));
  EXPECT_EQ(fields.value50, 50u);
  EXPECT_EQ(fields.value54, 54u);
  EXPECT_EQ(fields.channel, 3u);
}

TEST(P2PMessages, RepliesOfTheWrongSizeOrMagicAreRefused) {
  wire::P2PRequestRecord r;
  auto record = wire::EncodeP2PRequestRecord(r);
  wire::P2PServerDescription d{"127.0.0.1", 42, 9100, 9200, 0, 2};
  auto description = wire::EncodeP2PServerDescription(d);
  wire::P2PServerDescription back;
  ASSERT_TRUE(wire::DecodeP2PServerDescription(description.data(), description.size(), &back));
  EXPECT_EQ(back.udtPort, 9100u);
  EXPECT_EQ(back.tcpPort, 9200u);
  EXPECT_EQ(back.serverCount, 2u);

  // These are refused: a record one byte short, null data, and a 69-byte description that should
  // be 70.
  EXPECT_FALSE(wire::DecodeP2PRequestRecord(record.data(), 261, &r));
  EXPECT_FALSE(wire::DecodeP2PRequestRecord(nullptr, 262, &r));
  EXPECT_FALSE(wire::DecodeP2PServerDescription(description.data(), 69, &back));
  // Zeroing the low byte makes the status 0, since its high byte at 7 is already zero.
  description[6] = 0;  // status other than 1
  EXPECT_FALSE(wire::DecodeP2PServerDescription(description.data(), description.size(), &back));
  record[0] = 'X';
  EXPECT_FALSE(wire::DecodeP2PRequestRecord(record.data(), record.size(), &r));
  // Address texts without a zero inside their field stay within it.
  wire::DnsdBytes full(262, 'A');
  std::memcpy(full.data(), "DNSD", 4);
  ASSERT_TRUE(wire::DecodeP2PRequestRecord(full.data(), full.size(), &r));
  EXPECT_EQ(r.serverAddress.size(), 32u);
}

TEST(P2PMessages, ViewerRequestsAndRelayCommands) {
  struct Case {
    uint8_t code;
    int classified;
    int relay;
  };
  // Code 11 is refused. The information request, the three relay commands and unknown code 200
  // classify as other, and only relay codes give a relay result.
  const Case cases[] = {
      {wire::kJpnmOpenLive, wire::kP2PRequestOpen, 0},
      {wire::kJpnmLogin, wire::kP2PRequestLogin, 0},
      {11, wire::kP2PRequestRefused, 0},
      {wire::kJpnmGetInfo, wire::kP2PRequestOther, 0},
      {wire::kRelaySwitchStream, wire::kP2PRequestOther, wire::kRelaySwitchStream},
      {wire::kRelaySkipToKeyFrame, wire::kP2PRequestOther, wire::kRelaySkipToKeyFrame},
      {wire::kRelayEnd, wire::kP2PRequestOther, wire::kRelayEnd},
      {200, wire::kP2PRequestOther, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.code));
    // The value 2 is what a stream switch reports as its kind.
    wire::JpnmPacket p{c.code, 1, 2, 0, "u", "p"};
    const auto bytes = wire::EncodeJpnmPacket(p);
    wire::JpnmPacket got;
    EXPECT_EQ(wire::ClassifyP2PRequest(bytes.data(), bytes.size(), &got), c.classified);
    uint32_t kind = 99;
    EXPECT_EQ(wire::ParseRelayCommand(bytes.data(), bytes.size(), &kind), c.relay);
    if (c.relay == wire::kRelaySwitchStream) {
      EXPECT_EQ(kind, 2u);
    }
    // A relay command counts only as a whole packet of its own.
    EXPECT_EQ(wire::ParseRelayCommand(bytes.data(), bytes.size() - 1, &kind), 0);
  }
  // The magic and one byte make no whole packet, so the result is incomplete; null with zero size
  // gives the same.
  const uint8_t partial[] = {'J', 'P', 'N', 'M', 1};
  wire::JpnmPacket got;
  EXPECT_EQ(wire::ClassifyP2PRequest(partial, sizeof partial, &got), wire::kP2PRequestIncomplete);
  EXPECT_EQ(wire::ClassifyP2PRequest(nullptr, 0, &got), wire::kP2PRequestIncomplete);
}

// A connection's request buffer: a request split across receives is found once whole, junk in
// front of it is passed over, and junk alone never grows the buffer beyond a possible start.
TEST(P2PMessages, RequestBufferFindsSplitRequestsAndKeepsOnlyAPossibleStart) {
  // The stream is 700 junk bytes followed by the 144-byte request, 844 bytes in all.
  const wire::JpnmBytes open = wire::EncodeJpnmPacket(wire::MakeOpenLiveRequest(3, 1, "viewer", "pw"));
  std::vector<uint8_t> stream(700, 'x');  // junk, then the request
  stream.insert(stream.end(), open.begin(), open.end());
  // Piece sizes run from one byte to more than the whole stream; 143 and 144 sit on each side of a
  // packet size.
  for (size_t piece : {1u, 143u, 144u, 500u, 1024u}) {
    SCOPED_TRACE(piece);
    wire::JpnmRequestBuffer buffer;
    wire::JpnmPacket packet;
    bool found = false;
    for (size_t at = 0; at < stream.size() && !found; at += piece) {
      found = buffer.Append(stream.data() + at, std::min(piece, stream.size() - at), &packet);
      if (!found) {
        EXPECT_LT(buffer.Fill(), wire::kJpnmPacketSize);
      }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(packet.code, wire::kJpnmOpenLive);
    EXPECT_EQ(packet.channel, 3u);
    EXPECT_EQ(packet.name, "viewer");
    // Finding a packet empties the buffer.
    EXPECT_EQ(buffer.Fill(), 0u);
  }
  // More than the buffer holds in one receive: what does not fit is dropped, never written past.
  wire::JpnmRequestBuffer buffer;
  wire::JpnmPacket packet;
  std::vector<uint8_t> flood(5000, 'J');
  EXPECT_FALSE(buffer.Append(flood.data(), flood.size(), &packet));
  // The 'J' flood never forms the magic, so only the last kJpnmPacketSize - 1 bytes of what fit
  // are kept.
  EXPECT_EQ(buffer.Fill(), wire::kJpnmPacketSize - 1);
}

}  // namespace
