/*
 * Tests the fixed-size binary image of the station configuration. The image is an 8-byte header
 * followed by the global block and one block per channel; the header holds two magic bytes, two
 * zeros, a CRC-8 byte and three zeros. The tests cover the checksum, the offsets of sample fields,
 * the damage CheckConfigImage reports, and how DecodeConfigImage bounds and repairs values read
 * from a file. Seal rebuilds the header after a test edits bytes. SetDefaultConfig and the UTF-8
 * cutting of fixed text fields are tested at the end.
 */
#include "station/core/config_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "station/core/fixed_text.h"
#include "station/core/station_config.h"

namespace station {
namespace {

// The header comes first, so the global field at offset 2144 sits at image byte 2152.
constexpr size_t kPasswordAt = 8 + 2144;  // GlobalConfig::szPassword in the image

std::unique_ptr<StationConfig> NewConfig() { return std::make_unique<StationConfig>(); }

// Without this header rebuild, any edited image would be rejected as BadChecksum. Byte 4 gets the
// CRC over everything after the header.
void Seal(std::vector<uint8_t> &image) {
  image[0] = 'K';
  image[1] = 'Z';
  image[2] = image[3] = 0;
  const uint8_t crc = ConfigCrc8(std::span<const uint8_t>(image).subspan(8));
  image[4] = crc;
  image[5] = image[6] = image[7] = 0;
}

// All zeros give 0, the common check string "123456789" gives 0xF4, and a single 0x01 byte gives
// 0x07.
TEST(ConfigCrc8, IsTheSmbusCrc8) {
  const std::vector<uint8_t> zeros(kConfigImageSize - 8, 0);
  EXPECT_EQ(ConfigCrc8(zeros), 0);
  const std::string check = "123456789";
  EXPECT_EQ(ConfigCrc8(std::span(reinterpret_cast<const uint8_t *>(check.data()), check.size())), 0xF4);
  const uint8_t one[] = {0x01};
  EXPECT_EQ(ConfigCrc8(one), 0x07);
}

// Every byte of a stored image survives a read and a write, except the remembered password.
TEST(ConfigImage, EveryStoredByteRoundTrips) {
  std::mt19937 rng(20240611);
  std::vector<uint8_t> image(kConfigImageSize);
  // Half the bytes zero, so that every text field holds a terminator.
  for (uint8_t &b : image) b = (rng() & 1) ? 0 : static_cast<uint8_t>(rng());
  Seal(image);
  ASSERT_EQ(CheckConfigImage(image), ConfigImageState::Valid);

  auto config = NewConfig();
  ASSERT_TRUE(DecodeConfigImage(image, *config));
  const std::vector<uint8_t> again = EncodeConfigImage(*config);
  ASSERT_EQ(again.size(), kConfigImageSize);
  EXPECT_EQ(CheckConfigImage(again), ConfigImageState::Valid);

  std::vector<uint8_t> expected = image;
  // The 32-byte remembered password always comes back as zeros.
  std::memset(expected.data() + kPasswordAt, 0, 32);
  // The values used as indexes were drawn at random and come back in range (checked by
  // IndexValuesAreBroughtIntoRange); every other byte must be the same.
  auto keep = [&](size_t at, size_t bytes) { std::memcpy(expected.data() + at, again.data() + at, bytes); };
  // Global index fields, 4 bytes each; the 8 skips the header.
  for (size_t at : {12, 16, 3640, 3644, 3660, 4012}) keep(8 + at, 4);
  keep(8 + 4028, 36 * 4);  // anIdentity
  keep(8 + 4172, 36 * 4);  // anChannelOrder
  for (size_t ch = 0; ch < kChannelCount; ++ch)
    for (size_t at : {32, 40, 340, 576, 580, 584, 592, 596, 600, 604, 608}) keep(kChannelConfigOffset + ch * kChannelConfigSize + at, 4);
  // The copied bytes changed the data, so the checksum must be recomputed before the full images
  // are compared.
  Seal(expected);
  size_t differing = 0;
  for (size_t i = 0; i < kConfigImageSize; ++i) differing += expected[i] != again[i];
  EXPECT_EQ(differing, 0u);
}

// Each case sets one field on a default config, encodes it and checks the little-endian bytes at
// that offset. It then decodes and expects an equal config. For example, 1108 is 0x0454, stored as
// 54 04 00 00, and 9600 is 0x2580, stored as 80 25.
TEST(ConfigImage, FieldsSitAtTheirStoredOffsets) {
  struct Case {
    const char *field;
    std::function<void(StationConfig &)> set;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Global offsets are written as 8 plus the offset in the global block. Channel blocks start at
  // 4832 and are 2692 bytes each, and nRecordQuality is the last 4 bytes of a block. Swapping
  // order slots 7 and 35 puts 7 in slot 35 and keeps a permutation.
  const Case cases[] = {
      {"nVersion", [](StationConfig &c) { c.global.nVersion = 1108; }, 8 + 0, {0x54, 0x04, 0, 0}},
      {"DriveTable[1] free", [](StationConfig &c) { c.global.DriveTable[1].qwFreeBytes = 0x0102030405060708; },
       8 + 24 + 64 + 40, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"DriveTable[31] use", [](StationConfig &c) { c.global.DriveTable[31].bUse = 1; }, 8 + 24 + 31 * 64 + 60, {1, 0, 0, 0}},
      {"szUser", [](StationConfig &c) { SetText(c.global.szUser, "op"); }, 8 + 2080, {'o', 'p', 0}},
      {"nLivePort", [](StationConfig &c) { c.global.nLivePort = 9600; }, 8 + 2192, {0x80, 0x25, 0, 0}},
      {"qwMinFree", [](StationConfig &c) { c.global.qwMinFree = 524288000; }, 8 + 2224, {0, 0, 0x40, 0x1F, 0, 0, 0, 0}},
      {"szRemotePassword", [](StationConfig &c) { SetText(c.global.szRemotePassword, "pw"); }, 8 + 2328, {'p', 'w', 0}},
      {"szAdapterIp[15]", [](StationConfig &c) { SetText(c.global.szAdapterIp[15], "10.0.0.9"); }, 8 + 2488 + 15 * 32,
       {'1', '0', '.', '0', '.', '0', '.', '9', 0}},
      {"nSelAdapter", [](StationConfig &c) { c.global.nSelAdapter = -1; }, 8 + 3640, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"szMailPassword", [](StationConfig &c) { SetText(c.global.szMailPassword, "m"); }, 8 + 3816, {'m', 0}},
      {"anChannelOrder[35]", [](StationConfig &c) { std::swap(c.global.anChannelOrder[7], c.global.anChannelOrder[35]); }, 8 + 4172 + 35 * 4, {7, 0, 0, 0}},
      {"nWebPort", [](StationConfig &c) { c.global.nWebPort = 8080; }, 8 + 4816, {0x90, 0x1F, 0, 0}},
      {"channel 0 szName", [](StationConfig &c) { SetText(c.channels[0].szName, "CH01"); }, 4832, {'C', 'H', '0', '1', 0}},
      {"channel 1 search right", [](StationConfig &c) { c.channels[1].anSearchArea[kAreaRight] = -1; },
       4832 + 2692 + 116, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"channel 1 min target bottom", [](StationConfig &c) { c.channels[1].anMinTarget[kAreaBottom] = 20; },
       4832 + 2692 + 184, {20, 0, 0, 0}},
      {"channel 2 dwAlarmWeek[6]", [](StationConfig &c) { c.channels[2].dwAlarmWeek[6] = 0x00800001; },
       4832 + 2 * 2692 + 532 + 24, {1, 0, 0x80, 0}},
      {"channel 3 anCruiseB[255]", [](StationConfig &c) { c.channels[3].anCruiseB[255] = 0x1234; },
       4832 + 3 * 2692 + 1652 + 1020, {0x34, 0x12, 0, 0}},
      {"channel 35 nRecordQuality", [](StationConfig &c) { c.channels[35].nRecordQuality = 12; },
       4832 + 35 * 2692 + 2688, {12, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    auto config = NewConfig();
    SetDefaultConfig(*config, 1033);  // every index value in range, so the image reads back unchanged
    c.set(*config);
    const std::vector<uint8_t> image = EncodeConfigImage(*config);
    const std::vector<uint8_t> got(image.begin() + c.offset, image.begin() + c.offset + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << c.field;
    auto back = NewConfig();
    ASSERT_TRUE(DecodeConfigImage(image, *back)) << c.field;
    EXPECT_TRUE(*back == *config) << c.field;
  }
}

// Encoding writes 32 zero bytes where szPassword would go.
TEST(ConfigImage, TheRememberedPasswordIsNeverStored) {
  auto config = NewConfig();
  SetText(config->global.szPassword, "secret");
  const std::vector<uint8_t> image = EncodeConfigImage(*config);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + kPasswordAt, image.begin() + kPasswordAt + 32), std::vector<uint8_t>(32, 0));

  // An image written by an older station may still hold one: it is not taken over.
  std::vector<uint8_t> old = image;
  // Seven bytes, so the terminator is copied too.
  std::memcpy(old.data() + kPasswordAt, "secret", 7);
  Seal(old);
  auto back = NewConfig();
  ASSERT_TRUE(DecodeConfigImage(old, *back));
  EXPECT_EQ(TextOf(back->global.szPassword), "");
}

TEST(ConfigImage, DamageIsRecognised) {
  const std::vector<uint8_t> good = EncodeConfigImage(*NewConfig());
  // Extra bytes past the image size still count as valid. A nonzero byte anywhere from 5 to 7
  // fails like a wrong CRC.
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    ConfigImageState state;
  } cases[] = {
      {"intact", [](std::vector<uint8_t> &) {}, ConfigImageState::Valid},
      {"empty", [](std::vector<uint8_t> &i) { i.clear(); }, ConfigImageState::Truncated},
      {"one byte short", [](std::vector<uint8_t> &i) { i.pop_back(); }, ConfigImageState::Truncated},
      {"trailing bytes", [](std::vector<uint8_t> &i) { i.push_back(1); }, ConfigImageState::Valid},
      {"second magic byte", [](std::vector<uint8_t> &i) { i[1] = 'z'; }, ConfigImageState::BadMagic},
      {"checksum", [](std::vector<uint8_t> &i) { i[4] ^= 1; }, ConfigImageState::BadChecksum},
      {"checksum high bytes", [](std::vector<uint8_t> &i) { i[7] = 1; }, ConfigImageState::BadChecksum},
      {"last channel byte", [](std::vector<uint8_t> &i) { i.back() ^= 0x40; }, ConfigImageState::BadChecksum},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> image = good;
    c.damage(image);
    EXPECT_EQ(CheckConfigImage(image), c.state) << c.what;
    auto config = NewConfig();
    SetText(config->global.szStationName, "untouched");
    EXPECT_EQ(DecodeConfigImage(image, *config), c.state == ConfigImageState::Valid) << c.what;
    // A failed decode must not leave a partly filled config.
    if (c.state != ConfigImageState::Valid) {
      EXPECT_EQ(TextOf(config->global.szStationName), "untouched") << c.what;
    }
  }
}

// Values read from a file are bounded before anything indexes or prints with them.
TEST(ConfigImage, OutsideValuesAreBoundedWhenRead) {
  std::vector<uint8_t> image = EncodeConfigImage(*NewConfig());
  // szStationName (32 bytes at 2232) filled to the brim with no terminator; "é" straddles the cut.
  std::string name(30, 'a');
  name += "\xC3\xA9";
  std::memcpy(image.data() + 8 + 2232, name.data(), 32);
  image[8 + 12] = 0xFF;  // nDriveCount 255
  image[8 + 3644] = 17;  // nAdapterCount 17
  Seal(image);

  auto config = NewConfig();
  ASSERT_TRUE(DecodeConfigImage(image, *config));
  // The name is cut to 31 bytes to leave room for a terminator. The 2-byte é would straddle that
  // limit, so it is dropped whole, leaving 30 letters.
  EXPECT_EQ(TextOf(config->global.szStationName), std::string(30, 'a'));
  // Counts above the table sizes are lowered to the number of rows.
  EXPECT_EQ(config->global.nDriveCount, kDriveRows);
  EXPECT_EQ(config->global.nAdapterCount, kAdapterRows);

  // 0xFF in the top byte sets the sign bit, so the count is negative whatever the middle bytes
  // hold, and it is raised to 0.
  image[8 + 12] = 0xF0;  // nDriveCount negative
  image[8 + 15] = 0xFF;
  Seal(image);
  ASSERT_TRUE(DecodeConfigImage(image, *config));
  EXPECT_EQ(config->global.nDriveCount, 0);
}

// A bad value is not clamped to the nearest bound but replaced by a fixed per-field value.
// Examples: nSelAdapter 16 becomes -1, nSegmentMinutes 0 or 7 becomes 5 while 60 is kept, and
// nQualityLevel -1 becomes 2. nSelAdapter keeps -5.
TEST(ConfigImage, IndexValuesAreBroughtIntoRange) {
  struct Case {
    const char *field;
    std::function<int32_t &(StationConfig &)> ref;
    int32_t stored, loaded;
  };
  // Builds an accessor for one int32 field of the global block, or of channel 7, so one table of
  // cases covers both.
  auto global = [](int32_t GlobalConfig::*f) { return [f](StationConfig &c) -> int32_t & { return c.global.*f; }; };
  auto channel = [](int32_t ChannelConfig::*f) { return [f](StationConfig &c) -> int32_t & { return c.channels[7].*f; }; };
  const Case cases[] = {
      {"nRecordDrive", global(&GlobalConfig::nRecordDrive), 31, 31},
      {"nRecordDrive", global(&GlobalConfig::nRecordDrive), 32, 0},
      {"nRecordDrive", global(&GlobalConfig::nRecordDrive), -1, 0},
      {"nSelAdapter", global(&GlobalConfig::nSelAdapter), -5, -5},
      {"nSelAdapter", global(&GlobalConfig::nSelAdapter), 15, 15},
      {"nSelAdapter", global(&GlobalConfig::nSelAdapter), 16, -1},
      {"nOutputChannel", global(&GlobalConfig::nOutputChannel), 35, 35},
      {"nOutputChannel", global(&GlobalConfig::nOutputChannel), 36, 0},
      {"nSegmentMinutes", global(&GlobalConfig::nSegmentMinutes), 60, 60},
      {"nSegmentMinutes", global(&GlobalConfig::nSegmentMinutes), 0, 5},
      {"nSegmentMinutes", global(&GlobalConfig::nSegmentMinutes), 7, 5},
      {"nResolution", channel(&ChannelConfig::nResolution), 3, 3},
      {"nResolution", channel(&ChannelConfig::nResolution), 4, 0},
      {"nRecordSize", channel(&ChannelConfig::nRecordSize), 2, 0},
      {"nMotionSensitivity", channel(&ChannelConfig::nMotionSensitivity), 6, 6},
      {"nMotionSensitivity", channel(&ChannelConfig::nMotionSensitivity), 7, 3},
      {"nQualityLevel", channel(&ChannelConfig::nQualityLevel), -1, 2},
      {"nCameraType", channel(&ChannelConfig::nCameraType), 3, 0},
      {"nPtzProtocol", channel(&ChannelConfig::nPtzProtocol), 2, 2},
      {"nPtzProtocol", channel(&ChannelConfig::nPtzProtocol), 3, 0},
      {"nComIndex", channel(&ChannelConfig::nComIndex), -1, 0},
      {"nBaudIndex", channel(&ChannelConfig::nBaudIndex), 7, 7},
      {"nBaudIndex", channel(&ChannelConfig::nBaudIndex), 8, 0},
      {"nDataBitsIndex", channel(&ChannelConfig::nDataBitsIndex), 2, 1},
      {"nParityIndex", channel(&ChannelConfig::nParityIndex), 3, 0},
      {"nStopBitsIndex", channel(&ChannelConfig::nStopBitsIndex), 3, 0},
  };
  for (const Case &c : cases) {
    auto config = NewConfig();
    SetDefaultConfig(*config, 1033);
    c.ref(*config) = c.stored;
    const std::vector<uint8_t> image = EncodeConfigImage(*config);
    auto loaded = NewConfig();
    ASSERT_TRUE(DecodeConfigImage(image, *loaded));
    EXPECT_EQ(c.ref(*loaded), c.loaded) << c.field << " stored as " << c.stored;
  }

  // The channel order must stay a permutation: every slot shows one channel.
  for (int32_t(GlobalConfig::*table)[kChannelCount] : {&GlobalConfig::anChannelOrder, &GlobalConfig::anIdentity}) {
    auto config = NewConfig();
    SetDefaultConfig(*config, 1033);
    std::swap((config->global.*table)[0], (config->global.*table)[35]);  // a swap is a permutation
    auto loaded = NewConfig();
    ASSERT_TRUE(DecodeConfigImage(EncodeConfigImage(*config), *loaded));
    EXPECT_EQ((loaded->global.*table)[0], 35);
    EXPECT_EQ((loaded->global.*table)[35], 0);

    for (int32_t bad : {36, -1, 4}) {  // beyond the channels, negative, a slot twice
      (config->global.*table)[10] = bad;
      ASSERT_TRUE(DecodeConfigImage(EncodeConfigImage(*config), *loaded));
      // Any entry out of range or repeated resets the whole table to 0, 1, ..., 35 rather than
      // patching one slot.
      for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ((loaded->global.*table)[i], i) << bad;
    }
  }
}

// Fields that have a default are overwritten, such as bP2P set back to 1. Others, such as
// nDriveCount, szWebHost and nAudioVolume, keep what the caller set.
TEST(DefaultConfig, SetsTheFactoryValuesAndLeavesTheUnsetFieldsAlone) {
  auto config = NewConfig();
  config->global.nDriveCount = 3;
  SetText(config->global.szWebHost, "host");
  config->channels[4].nAudioVolume = 16;
  config->global.bP2P = 0;
  SetDefaultConfig(*config, 1033);

  const GlobalConfig &g = config->global;
  EXPECT_EQ(g.nVersion, 1108);
  EXPECT_EQ(g.bFirstStart, 1);
  EXPECT_EQ(g.bP2P, 1);
  EXPECT_EQ(TextOf(g.szUser), "admin");
  EXPECT_EQ(g.qwMinFree, 524288000u);
  EXPECT_EQ(g.reserved2360, 1);
  EXPECT_EQ(TextOf(g.szMailSubject), "warning!");
  EXPECT_EQ(g.anChannelOrder[35], 35);
  EXPECT_EQ(g.anDwellSeconds[0], 5);
  EXPECT_EQ(g.nWebPort, 8080);
  EXPECT_EQ(g.nDriveCount, 3);
  EXPECT_EQ(TextOf(g.szWebHost), "host");

  const ChannelConfig &c = config->channels[4];
  // Channel names count from 1 with two digits, so channel index 4 is named CH05.
  EXPECT_EQ(TextOf(c.szName), "CH05");
  EXPECT_EQ(c.nAudioVolume, 16);
  EXPECT_EQ(c.anSearchArea[kAreaRight], -1);
  EXPECT_EQ(c.anMinTarget[kAreaRight], 20);
  EXPECT_EQ(c.nQualityLevel, 2);
  EXPECT_EQ(c.nPtzSpeed, 32);

  // With the second language id the channels get a Chinese prefix, still numbered 01 to 36.
  SetDefaultConfig(*config, 2052);
  EXPECT_EQ(TextOf(config->channels[0].szName), "通道01");
  EXPECT_EQ(TextOf(config->channels[35].szName), "通道36");
}

// Utf8CutLength returns the longest prefix of at most limit bytes that does not split a UTF-8
// character. Example: 28 letters plus a 4-byte character make 32 bytes; keeping 31 would split the
// character, so 28 are kept.
TEST(FixedText, IsCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"CH01", 31, 4},
      {std::string(40, 'x'), 31, 31},
      {std::string(30, 'x') + "\xC3\xA9", 31, 30},             // 2-byte character across the cut
      {std::string(29, 'x') + "\xE9\x80\x9A", 31, 29},         // 3-byte character
      {std::string(30, 'x') + "\xE9\x80\x9A", 31, 30},         // 3-byte character begun at the last place
      {std::string(28, 'x') + "\xE9\x80\x9A", 31, 31},         // fits exactly
      {std::string(28, 'x') + "\xF0\x9F\x93\xB7", 31, 28},     // 4-byte character
      {"\xE9\x80\x9A\xE9\x81\x93", 4, 3},
  };
  for (const Case &c : cases) EXPECT_EQ(Utf8CutLength(c.text, c.limit), c.kept) << c.text;

  // SetText keeps at most size-1 bytes, cut at a character boundary, and zeroes the rest, which
  // the 'z' fill makes visible. Each Chinese character is 3 bytes, so "通道1" is exactly 7. "通道通道"
  // is cut to 6 bytes, and bytes 6 and 7 become 0.
  char field[8];
  std::memset(field, 'z', sizeof field);
  SetText(field, "通道1");  // 7 bytes fit
  EXPECT_EQ(TextOf(field), "通道1");
  SetText(field, "通道通道");
  EXPECT_EQ(TextOf(field), "通道");
  EXPECT_EQ(field[6], 0);
  EXPECT_EQ(field[7], 0);
}

}  // namespace
}  // namespace station
