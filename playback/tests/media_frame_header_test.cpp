// Frame header recognition (both forms) and the choice of reader by extension.
#include <gtest/gtest.h>

#include "frame_header.h"
#include "media_fixtures.h"
#include "record_file_kind.h"

namespace vexoplay {
namespace {

using test::Bytes;

// A 100-byte payload under each header form: the length counts the header as well, so 128 for the
// 28-byte form and 124 for the 24-byte legacy form, and PayloadBytes takes the header back off.
TEST(MediaFrameHeader, BothFormsAreReadFieldByField) {
  const Bytes payload(100, 0x5A);
  FrameHeader h;
  ASSERT_TRUE(ParseFrameHeader(test::Frame400(payload, kFrameTypeP, 77, 123456, 704, 576, 0x1FF), h));
  EXPECT_EQ(kFrameMagic, h.magic);
  EXPECT_EQ(128u, h.length);
  EXPECT_EQ(kFrameHeaderBytes, h.HeaderBytes());
  EXPECT_EQ(100u, h.PayloadBytes());
  EXPECT_EQ(kFrameTypeP, h.frameType);
  EXPECT_EQ(77u, h.frameSeq);
  EXPECT_EQ(123456u, h.timestamp);
  EXPECT_EQ(704, h.width);
  EXPECT_EQ(576, h.height);
  EXPECT_EQ(0x1FF, h.aux);

  // For audio frames the width field carries the format: 0x0801 reads back as one channel of 8-bit
  // samples, and the height holds the 8000 rate.
  ASSERT_TRUE(ParseFrameHeader(test::Frame393(payload, kFrameTypeAudio, 9, 5000, 0x0801, 8000, kAudioCodecAdpcm), h));
  EXPECT_EQ(kLegacyFrameMagic, h.magic);
  EXPECT_EQ(124u, h.length);
  EXPECT_EQ(kLegacyFrameHeaderBytes, h.HeaderBytes());
  EXPECT_EQ(100u, h.PayloadBytes());
  EXPECT_EQ(kFrameTypeAudio, h.frameType);
  EXPECT_EQ(9u, h.frameSeq);
  EXPECT_EQ(5000u, h.timestamp);
  EXPECT_EQ(1, h.AudioChannels());
  EXPECT_EQ(8, h.AudioBits());
  EXPECT_EQ(8000, h.height);
  EXPECT_EQ(kAudioCodecAdpcm, h.aux);
}

TEST(MediaFrameHeader, RecognitionTable) {
  const Bytes good400 = test::Frame400(Bytes(10), kFrameTypeI, 1, 2, 352, 288, 7);
  const Bytes good393 = test::Frame393(Bytes(10), kFrameTypeI, 1, 2, 352, 288, 7);
  auto with = [](Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
  };
  // The check byte of magic 400 is byte 4 + byte 24; the same bytes under magic 393 are checked
  // against byte 20 instead.
  Bytes checkedAgainst20 = good400;
  // The rewrite stays a valid legacy header: bytes 4-5 still give the length 38, which is above
  // 24, and byte 6 is recomputed as the legacy check.
  checkedAgainst20[0] = static_cast<uint8_t>(kLegacyFrameMagic & 0xFF);
  checkedAgainst20[1] = static_cast<uint8_t>(kLegacyFrameMagic >> 8);
  checkedAgainst20[6] = static_cast<uint8_t>(checkedAgainst20[4] + checkedAgainst20[20]);
  // Its check byte is recomputed as 20 plus aux 7, so only the length rule can refuse this header.
  Bytes shortLength = good400;  // length 20: below the header itself
  plat::PutLe32(shortLength.data() + 4, 20);
  shortLength[8] = static_cast<uint8_t>(20 + 7);
  struct Case {
    const char *what;
    Bytes bytes;
    bool header;
  };
  // The cut cases are one byte short of each header form's size, so the full header must be
  // present before any field is read.
  const Case cases[] = {
      {"magic 400, check matches", good400, true},
      {"magic 393, check matches", good393, true},
      {"magic 400, check byte off by one", with(good400, 8, static_cast<uint8_t>(good400[8] + 1)), false},
      {"magic 400, aux changed under the check", with(good400, 24, 8), false},
      {"magic 393, check byte off by one", with(good393, 6, static_cast<uint8_t>(good393[6] + 1)), false},
      {"magic 400 bytes relabelled 393, checked at byte 20", checkedAgainst20, true},
      {"magic 401", with(good400, 0, 0x91), false},
      {"magic 400 cut to 27 bytes", Bytes(good400.begin(), good400.begin() + 27), false},
      {"magic 393 cut to 23 bytes", Bytes(good393.begin(), good393.begin() + 23), false},
      {"three bytes", Bytes{0x90, 1, 0}, false},
      {"length below the header", shortLength, false},
  };
  // Every case is parsed into the same kind of fresh header.
  for (const Case &c : cases) {
    FrameHeader h;
    // A sentinel sequence number: a refused parse must not write even part of the header into h.
    h.frameSeq = 999;
    EXPECT_EQ(c.header, ParseFrameHeader(c.bytes, h)) << c.what;
    if (!c.header) {
      EXPECT_EQ(999u, h.frameSeq) << c.what << ": left untouched";
    }
  }
}

TEST(MediaRecordFileKind, ExtensionTable) {
  struct Case {
    const char *path;
    RecordFileKind kind;
  };
  // Only a lowercase ".mp4" ending marks a raw stream, while ".avi" is matched in any case. The
  // extension must end the path, and an extension on a directory name does not count.
  const Case cases[] = {
      {"/rec/ch01.mp4", RecordFileKind::kRawStream},
      {"/rec/ch01.MP4", RecordFileKind::kUnknown},
      {"/rec/ch01.Mp4", RecordFileKind::kUnknown},
      {"/rec/2026-12-13/0-120000.avi", RecordFileKind::kAvi},
      {"/rec/0-120000.AVI", RecordFileKind::kAvi},
      {"/rec/ch01.mp4.part", RecordFileKind::kUnknown},
      {"/rec.mp4/ch01", RecordFileKind::kUnknown},
      {"/rec/ch01", RecordFileKind::kUnknown},
      {"ch01.avi", RecordFileKind::kAvi},
      {"", RecordFileKind::kUnknown},
  };
  for (const Case &c : cases) EXPECT_EQ(c.kind, KindOfRecordFile(c.path)) << c.path;
}

}  // namespace
}  // namespace vexoplay
