/*
 * Tests the per-setting decoder functions (picture, frame rate, volume) and DecoderOperations
 * against simulated boards, mostly with tables whose expected writes include every page selection.
 * Each case calls Prepare or NewDevice/Open first, so the log holds only the call under test. The
 * lock tests run a second thread against the same decoder and require every value write to land on
 * the page its writer selected. That only holds if selecting a page and writing to it happen
 * together without interleaving.
 */
#include <gtest/gtest.h>

#include <thread>

#include "decoder_boards.h"
#include "decoder_detect.h"
#include "decoder_fixture.h"
#include "decoder_operations.h"
#include "decoder_settings.h"

namespace vexohw::test {
namespace {

class DecoderSettings : public DecoderTest {
 protected:
  // Wraps ProgramDecoderPicture; every case expects the controller transfer-mode write as the last
  // entry in the log.
  void Picture(int channel, int b, int c, int s, int h, bool deinterlace = false) {
    ProgramDecoderPicture(*driver_, channel, b, c, s, h, deinterlace);
  }
};

// ---- Picture ------------------------------------------------------------------------------------

struct PictureCase {
  const char *name;
  uint8_t model;
  std::vector<devsim::DecoderChip> decoders;
  int channel;
  int brightness, contrast, saturation, hue;
  std::vector<Landed> decoderWrites;  // page selections included
  Landed transferMode;
};

// Paged decoder: page 0x12, register, page 0x11 for each value.
std::vector<Landed> PagedWrites(std::vector<std::pair<uint8_t, uint8_t>> writes) {
  std::vector<Landed> out;
  int page = 0x10;  // where the identification left the chip
  for (auto [reg, value] : writes) {
    out.push_back({0x30, page, 0xFF, 0x12});
    out.push_back({0x30, 0x12, reg, value});
    out.push_back({0x30, 0x12, 0xFF, 0x11});
    page = 0x11;
  }
  return out;
}

// Each row's transferMode is the controller write expected after the decoder writes, with the
// register and value given per channel as listed.
const PictureCase kPictureCases[] = {
    // Offsets from 100: brightness 100 on channel 5 is 0 (register 0x8D), contrast 128 is
    // 0x60 + 28; saturation 0 is 0x40 - 100; 99 and 100 give the same brightness.
    {"paged, channel 5", 4, {Paged(0x75)}, 5, 100, 128, 0, 200,
     PagedWrites({{0x91, 0x7C}, {0x8D, 0x00}, {0x95, 0xDC}, {0x99, 0x64}}), {0x20, -1, 3, 0x41}},
    {"paged, channel 2, below 100", 3, {Paged(0x77)}, 2, 99, 99, 99, 99,
     PagedWrites({{0x12, 0x60}, {0x0E, 0x00}, {0x16, 0x3F}, {0x1A, 0xFF}}), {0x20, -1, 2, 0}},
    {"paged, channel 11 counts from 8", 3, {Paged(0x77)}, 11, 128, 128, 128, 128,
     PagedWrites({{0x13, 0x7C}, {0x0F, 0x1C}, {0x17, 0x5C}, {0x1B, 0x1C}}), {0x20, -1, 3, 0x41}},
    // Paired decoders: values as given, registers 2, 1, 3, 4 of the channel's page.
    {"paired model 14, channel 1", 14, {Paired(0x54)}, 1, 10, 20, 30, 40,
     {{0x2C, 4, 0xFF, 1}, {0x2C, 1, 2, 20}, {0x2C, 1, 0xFF, 1}, {0x2C, 1, 1, 10}, {0x2C, 1, 0xFF, 1},
      {0x2C, 1, 3, 30}, {0x2C, 1, 0xFF, 1}, {0x2C, 1, 4, 40}},
     {0x20, -1, 2, 1}},
    {"paired model 10, channel 6 on the second chip", 10, {Paired(0x74), Paired(0x74, 0x3C)}, 6, 10, 20, 30, 40,
     {{0x3C, 4, 0xFF, 2}, {0x3C, 2, 2, 20}, {0x3C, 2, 0xFF, 2}, {0x3C, 2, 1, 10}, {0x3C, 2, 0xFF, 2},
      {0x3C, 2, 3, 30}, {0x3C, 2, 0xFF, 2}, {0x3C, 2, 4, 40}},
     {0x20, -1, 3, 0x41}},
    {"paired model 44, channel 5 on page 9", 44, {Paired(0x74)}, 5, 10, 20, 30, 40,
     {{0x2C, 4, 0xFF, 9}, {0x2C, 9, 2, 20}, {0x2C, 9, 0xFF, 9}, {0x2C, 9, 1, 10}, {0x2C, 9, 0xFF, 9},
      {0x2C, 9, 3, 30}, {0x2C, 9, 0xFF, 9}, {0x2C, 9, 4, 40}},
     {0x20, -1, 3, 0x41}},
    {"paired kind 117 on model 20", 20, {Paired(0x75)}, 0, 1, 2, 3, 4,
     {{0x2C, 4, 0xFF, 0}, {0x2C, 0, 2, 2}, {0x2C, 0, 0xFF, 0}, {0x2C, 0, 1, 1}, {0x2C, 0, 0xFF, 0},
      {0x2C, 0, 3, 3}, {0x2C, 0, 0xFF, 0}, {0x2C, 0, 4, 4}},
     {0x20, -1, 2, 0}},
    // Kind 131: page 0, values as given; saturation of channel 6 is register 0xBE.
    {"kind 131, channel 6", 50, {Kind131()}, 6, 10, 20, 30, 40,
     {{0x30, 1, 0xFF, 0}, {0x30, 0, 0x92, 20}, {0x30, 0, 0xFF, 0}, {0x30, 0, 0x8E, 10}, {0x30, 0, 0xFF, 0},
      {0x30, 0, 0xBE, 30}, {0x30, 0, 0xFF, 0}, {0x30, 0, 0xC2, 40}},
     {0x20, -1, 3, 0x41}},
    {"kind 131, channel 9", 50, {Kind131()}, 9, 10, 20, 30, 40,
     {{0x30, 1, 0xFF, 0}, {0x30, 0, 0x11, 20}, {0x30, 0, 0xFF, 0}, {0x30, 0, 0x8C, 10}, {0x30, 0, 0xFF, 0},
      {0x30, 0, 0xBD, 30}, {0x30, 0, 0xFF, 0}, {0x30, 0, 0x41, 40}},
     {0x20, -1, 3, 0x41}},
    // A decoder kind without picture registers: only the transfer mode.
    {"default board without decoder", 2, {}, 3, 10, 20, 30, 40, {}, {0x20, -1, 2, 1}},
};

// Log() is compared in full, so a missing or extra page selection fails the case just as a wrong
// value does.
TEST_F(DecoderSettings, PictureRegistersPerDecoder) {
  for (const PictureCase &c : kPictureCases) {
    SCOPED_TRACE(c.name);
    Prepare(Board(c.model, c.decoders));
    Picture(c.channel, c.brightness, c.contrast, c.saturation, c.hue);
    std::vector<Landed> expected = c.decoderWrites;
    expected.push_back(c.transferMode);
    EXPECT_EQ(expected, Log());
  }
}

TEST_F(DecoderSettings, DeinterlacedChannelUsesTransferMode3) {
  Prepare(Board(14, {Paired(0x54)}));
  Picture(2, 128, 128, 128, 128, true);
  // With deinterlacing on, channel 2's transfer-mode value is 3 instead of the 1 seen for channel
  // 1 on the same board.
  EXPECT_EQ((Landed{0x20, -1, 2, 3}), Log().back());
}

TEST_F(DecoderSettings, EveryChannelAtOnce) {
  // Paged decoder: 16 writes per value, each after its page selection, the pattern repeating
  // after 8; page 0x11 once at the end.
  Prepare(Board(3, {Paged(0x77)}));
  Picture(kAllDecoderChannels, 100, 100, 100, 100);
  const std::vector<Landed> log = Log(kPagedDecoderChip);
  // Four values, each with 16 writes preceded by a page-0x12 selection, plus one closing 0x11
  // selection: 4 × 33 = 132 entries.
  ASSERT_EQ(4u * (16 * 2 + 1), log.size());
  const uint8_t contrastRegs[] = {0x10, 0x11, 0x12, 0x13, 0x90, 0x91, 0x92, 0x93};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(0x12, log[2 * i].value);
    // Contrast comes first, and 100 maps to 0x60 just as 128 maps to 0x60 + 28. Channel i and
    // channel i + 8 share a register because i % 8 repeats.
    EXPECT_EQ((Landed{0x30, 0x12, contrastRegs[i % 8], 0x60}), log[2 * i + 1]);
  }
  // Index 32 is the 0x11 selection that ends the contrast block.
  EXPECT_EQ((Landed{0x30, 0x12, 0xFF, 0x11}), log[32]);

  // Kind 131: one page selection, then all 8 channels.
  Prepare(Board(50, {Kind131()}));
  Picture(kAllDecoderChannels, 1, 2, 3, 4);
  const std::vector<Landed> expectedSaturation = {
      {0x30, 0, 0xFF, 0}, {0x30, 0, 0x3C, 3}, {0x30, 0, 0x3D, 3}, {0x30, 0, 0x3E, 3}, {0x30, 0, 0x3F, 3},
      {0x30, 0, 0xBC, 3}, {0x30, 0, 0xBD, 3}, {0x30, 0, 0xBE, 3}, {0x30, 0, 0xBF, 3}};
  const std::vector<Landed> all = Log(kPagedDecoderChip);
  // Each of the four values is one page-0 selection followed by eight channel writes; indices 18
  // to 26 are the third block, saturation.
  ASSERT_EQ(4u * 9, all.size());
  EXPECT_EQ(expectedSaturation, std::vector<Landed>(all.begin() + 18, all.begin() + 27));
}

// ---- Frame rate ---------------------------------------------------------------------------------

struct RateCase {
  uint8_t model;
  int stored;     // the rate stored before
  int requested;
  // Assembled from the channel's four controller mask registers, byte i coming from register first
  // + i.
  uint32_t mask;
  // Both ProgramDecoderFrameRate's return value and the value left in state_->frameRate.
  int nowStored;
  // Expected number of times the full four-register mask is written.
  int maskWrites;
};

// Model 4 rows show the rounding: requests 0 and 1 store 1 with mask 0xEEEEEEEE, 2 to 15 store 12
// with 0x55555555, 16 and 20 store 20, and 30 stores 25 with mask 0. With 30 already stored, a
// request of 25 keeps 30. Model 50 keeps 0x11111111 at 25, and model 54 writes its mask twice at
// 25.
const RateCase kRateCases[] = {
    {4, 25, 0, 0xEEEEEEEE, 1, 1},   {4, 25, 1, 0xEEEEEEEE, 1, 1},  {4, 25, 2, 0x55555555, 12, 1},
    {4, 25, 10, 0x55555555, 12, 1}, {4, 25, 15, 0x55555555, 12, 1}, {4, 25, 16, 0x22222222, 20, 1},
    {4, 25, 20, 0x22222222, 20, 1}, {4, 25, 30, 0, 25, 1},          {4, 30, 25, 0, 30, 1},
    {4, 12, 30, 0, 25, 1},          {4, 1, 25, 0, 25, 1},           {50, 25, 25, 0x11111111, 25, 1},
    {27, 30, 60, 0x11111111, 30, 1}, {53, 25, 25, 0, 25, 1},        {54, 25, 25, 0, 25, 2},
    {54, 25, 12, 0x55555555, 12, 1},
};

TEST_F(DecoderSettings, FrameRateMasks) {
  for (const RateCase &c : kRateCases) {
    // Channel 1 uses registers 20 to 23 and channel 6 uses 88 to 91, so both mask banks are
    // covered.
    for (int channel : {1, 6}) {
      SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " stored " << c.stored << " requested "
                                      << c.requested << " channel " << channel);
      NewDevice();
      Open(Board(c.model, {}));
      // No identification runs here, so the model is set on the driver directly after Open.
      driver_->SetBoardModel(c.model);
      state_->frameRate[channel] = c.stored;
      const uint8_t first = channel < 4 ? 16 + 4 * channel : 80 + 4 * (channel - 4);
      // Seeding 0xAA means any byte the call leaves unwritten shows up in the assembled mask.
      for (uint8_t i = 0; i < 4; ++i) devsim::SetRegister(sim_, kControllerChip, static_cast<uint8_t>(first + i), 0xAA);
      Clear();

      EXPECT_EQ(c.nowStored, ProgramDecoderFrameRate(*driver_, *state_, channel, c.requested));
      EXPECT_EQ(c.nowStored, state_->frameRate[channel].load());
      uint32_t mask = 0;
      for (uint8_t i = 0; i < 4; ++i) mask |= uint32_t{Reg(kControllerChip, static_cast<uint8_t>(first + i))} << (8 * i);
      EXPECT_EQ(c.mask, mask);
      EXPECT_EQ(4u * c.maskWrites, Values(kControllerChip).size());
    }
  }
}

TEST_F(DecoderSettings, FrameRateOutsideTheDeviceChangesNothing) {
  Prepare(Board(4, {Paged(0x75)}));
  // Channels 8 and -1 both return 0 without any register write on this board.
  EXPECT_EQ(0, ProgramDecoderFrameRate(*driver_, *state_, 8, 12));
  EXPECT_EQ(0, ProgramDecoderFrameRate(*driver_, *state_, -1, 12));
  EXPECT_TRUE(Log().empty());
}

// ---- Audio volume -------------------------------------------------------------------------------

struct VolumeCase {
  const char *name;
  uint8_t model;
  std::vector<devsim::DecoderChip> decoders;
  int channel;
  int volume;
  // The exact log including page selections; empty means the call must write nothing at all.
  std::vector<Landed> writes;
};

// The written value is 0xE0 plus the volume: 10 gives 0xEA, 3 gives 0xE3, 31 gives 0xFF, while 32
// and 40 give 0xE0. For channel 2 on model 10 the selection lands on page 0, where the first chip
// was left.
const VolumeCase kVolumeCases[] = {
    {"model 14, volume 10", 14, {Paired(0x54)}, 0, 10, {{0x2C, 4, 0xFF, 4}, {0x2C, 4, 0x5A, 0xEA}}},
    {"volume 32 writes what 0 writes", 14, {Paired(0x54)}, 3, 32, {{0x2C, 4, 0xFF, 4}, {0x2C, 4, 0x5A, 0xE0}}},
    {"volume 40 is taken as 32", 20, {Paired(0x74)}, 1, 40, {{0x2C, 4, 0xFF, 4}, {0x2C, 4, 0x5A, 0xE0}}},
    {"model 10, channel 5 on the second chip", 10, {Paired(0x74), Paired(0x74, 0x3C)}, 5, 3,
     {{0x3C, 4, 0xFF, 4}, {0x3C, 4, 0x5A, 0xE3}}},
    {"model 10, channel 2 on the first chip", 10, {Paired(0x74), Paired(0x74, 0x3C)}, 2, 3,
     {{0x2C, 0, 0xFF, 4}, {0x2C, 4, 0x5A, 0xE3}}},
    {"model 45, channel 7", 45, {Paired(0x75)}, 7, 31, {{0x2C, 4, 0xFF, 4}, {0x2C, 4, 0x5A, 0xFF}}},
    {"paged decoder has no volume", 4, {Paged(0x75)}, 0, 10, {}},
    {"kind 131 has no volume", 50, {Kind131()}, 0, 10, {}},
    {"kind 117 on model 17 has no volume", 17, {Paired(0x75)}, 0, 10, {}},
    {"channel beyond the device", 14, {Paired(0x54)}, 8, 10, {}},
};

TEST_F(DecoderSettings, AudioVolume) {
  for (const VolumeCase &c : kVolumeCases) {
    SCOPED_TRACE(c.name);
    Prepare(Board(c.model, c.decoders));
    ProgramDecoderVolume(*driver_, c.channel, c.volume);
    EXPECT_EQ(c.writes, Log());
  }
}

// ---- The decoder lock ---------------------------------------------------------------------------

// Two writers page the same decoder at once; every value must land on the page its writer chose.
TEST_F(DecoderSettings, PagedWritersNeverLandOnAnotherPage) {
  Prepare(Board(3, {Paged(0x77)}));
  constexpr int kRounds = 200;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) Picture(1, 120, 120, 120, 120);
  });
  for (int i = 0; i < kRounds; ++i) Picture(6, 80, 80, 80, 80);
  other.join();
  int values = 0;
  for (const Landed &w : Values(kPagedDecoderChip)) {
    EXPECT_EQ(0x12, w.page) << w;
    ++values;
  }
  // Two writers × 200 rounds × four values; a lost or duplicated write changes the count.
  EXPECT_EQ(2 * kRounds * 4, values);
}

// A re-initialisation (the reader thread after a lost link) identifies the decoder by its pages
// while the host's thread sets pictures.
TEST_F(DecoderSettings, DetectionAndPictureWritesNeverMixPages) {
  Prepare(Board(3, {Paged(0x77)}));
  constexpr int kRounds = 100;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) Picture(1, 120, 120, 120, 120);
  });
  for (int i = 0; i < kRounds; ++i) {
    // Re-identification must keep returning 8 and kind 119 while the other thread is paging the
    // same chip.
    EXPECT_EQ(8, InitDecoderDevice(*driver_, *state_, nullptr));
    EXPECT_EQ(kDecoderKind119, driver_->DecoderKind());
  }
  other.join();
  for (const Landed &w : Values(kPagedDecoderChip)) EXPECT_EQ(0x12, w.page) << w;
}

TEST_F(DecoderSettings, PairedPictureAndVolumeNeverMixPages) {
  Prepare(Board(14, {Paired(0x54)}));
  constexpr int kRounds = 200;
  std::thread other([&] {
    // Volumes 0 to 32 cycle; volume writes must land on page 4 and channel 2's picture writes on
    // page 2.
    for (int i = 0; i < kRounds; ++i) ProgramDecoderVolume(*driver_, 0, i % 33);
  });
  for (int i = 0; i < kRounds; ++i) Picture(2, 1, 2, 3, 4);
  other.join();
  for (const Landed &w : Values(kPairedDecoderChip)) EXPECT_EQ(w.reg == 0x5A ? 4 : 2, w.page) << w;
}

// ---- Device operations ----------------------------------------------------------------------------

TEST_F(DecoderSettings, OperationsKeepStatePerDevice) {
  Prepare(Board(4, {Paged(0x75)}));
  // A separate DecoderOperations keeps its own per-driver state, independent of the fixture's
  // state_.
  DecoderOperations ops;
  EXPECT_EQ(8, ops.InitDevice(*driver_));
  // 488 is this board's packet size after InitDevice; the model-14 board in the exports test gives
  // 536.
  EXPECT_EQ(488, ops.StateOf(*driver_).packetSize.load());

  // A request of 10 is stored as 12, matching the model-4 rate rows.
  ops.ProgramFrameRate(*driver_, 3, 10);
  EXPECT_EQ(12, ops.StateOf(*driver_).frameRate[3].load());
  // The stored rate is what the programme re-applies.
  Clear();
  EXPECT_EQ(8, ops.RunProgramme(*driver_, 2));
  // Register 28 is channel 3's first mask register (16 + 4 × 3), holding the mask for the stored
  // rate of 12.
  EXPECT_EQ(0x55, Reg(kControllerChip, 28));

  // A device object built afterwards starts from the defaults.
  CVideoHardwareDriver fresh(nullptr, 0);
  EXPECT_EQ(kDefaultFrameRate, ops.StateOf(fresh).frameRate[3].load());
  EXPECT_FALSE(ops.StateOf(fresh).missingChipReported.load());
}

}  // namespace
}  // namespace vexohw::test
