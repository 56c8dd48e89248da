#include <gtest/gtest.h>

#include <algorithm>

#include "decoder_detect.h"
#include "decoder_fixture.h"
#include "platform/clock.h"

namespace vexohw::test {
namespace {

class DecoderDetect : public DecoderTest {
 protected:
  int Init() { return InitDecoderDevice(*driver_, *state_, &libraryInitialised_); }
  bool Wrote(const Landed &w) const {
    const auto log = Log();
    return std::find(log.begin(), log.end(), w) != log.end();
  }
};

struct DetectCase {
  const char *name;
  uint8_t model;
  std::vector<devsim::DecoderChip> decoders;
  int channels;           // InitDevice's result
  uint8_t finalModel;     // the board model byte afterwards
  int kind;               // the decoder kind afterwards
  int filterMode;
  int libraryInitialised; // -1: left alone
  int packetSize;
  uint8_t zoneChannels = 8;
  bool zone = true;
};

const DetectCase kDetectCases[] = {
    {"model 5, kind 84", 5, {Paired(0x54)}, 4, 5, 84, 0, -1, 488},
    {"model 10, kind 116", 10, {Paired(0x74), Paired(0x74, 0x3C)}, 8, 10, 116, 0, 1, 488},
    {"model 28, kind 117", 28, {Paired(0x75), Paired(0x75, 0x3C)}, 8, 28, 117, 0, 1, 536},
    {"model 11, kind 84", 11, {Paired(0x54)}, 4, 11, 84, 0, -1, 488},
    {"model 14, kind 84 clears the flag", 14, {Paired(0x54)}, 4, 14, 84, 0, 0, 536},
    {"model 20, kind 116 sets the flag", 20, {Paired(0x74)}, 4, 20, 116, 0, 1, 536},
    {"model 41, kind 117, filtered", 41, {Paired(0x75)}, 4, 41, 117, 1, 0, 360},
    {"model 50, kind 131", 50, {Kind131()}, 4, 50, 131, 1, 1, 328},
    {"model 53, kind 131: one channel", 53, {Kind131()}, 1, 53, 131, 0, 1, 488},
    {"model 54, kind 131: no filter", 54, {Kind131()}, 4, 54, 131, 0, 1, 488},
    {"model 50, wrong identifier", 50, {Kind131(0x84)}, 0, 50, 119, 0, -1, 485},
    {"model 44, kind 116", 44, {Paired(0x74)}, 8, 44, 116, 0, 1, 488},
    {"model 45, kind 117", 45, {Paired(0x75)}, 8, 45, 117, 0, 1, 536},
    {"model 46, kind 84", 46, {Paired(0x54)}, 4, 46, 84, 0, 1, 536},
    // 0x74 is not a model-46 decoder: the generic path finds no paged decoder (kind 255) and
    // no kind-84 decoder either.
    {"model 46 refuses 0x74", 46, {Paired(0x74)}, 0, 46, 255, 0, 1, 485},
    {"model 14 with a paged decoder: generic", 14, {Paged(0x77)}, 4, 14, 119, 0, 0, 536, 4},
    {"model 5 without 0x54: generic paged", 5, {Paged(0x77)}, 4, 5, 119, 0, -1, 488, 4},
    {"model 16: generic, zone gives model and channels", 16, {Paged(0x78)}, 4, 16, 120, 0, -1, 485, 4},
    {"model 16: generic kind 84 becomes model 5", 16, {Paired(0x54)}, 4, 5, 84, 0, -1, 488},
    {"zone-less 0x75 becomes model 4, 8 channels", 16, {Paged(0x75)}, 8, 4, 117, 0, -1, 488, 8, false},
    {"zone-less 0x77 becomes model 1, 4 channels", 16, {Paged(0x77)}, 4, 1, 119, 0, -1, 485, 8, false},
    {"zone 0x75 with 8 channels becomes model 4", 16, {Paged(0x75)}, 8, 4, 117, 0, -1, 488, 8},
    {"default model, kind 119", 3, {Paged(0x77)}, 8, 3, 119, 0, -1, 488},
    {"default model takes any identifier", 7, {Paged(0x42)}, 8, 7, 0x42, 0, -1, 485},
    {"default model without decoder", 2, {}, 8, 2, 255, 0, -1, 536},
};

TEST_F(DecoderDetect, BoardModelsAndDecoders) {
  for (const DetectCase &c : kDetectCases) {
    SCOPED_TRACE(c.name);
    devsim::DeviceConfig config = Board(c.model, c.decoders, c.zoneChannels);
    config.infoZone.present = c.zone;
    NewDevice();
    libraryInitialised_ = -1;
    Open(config);

    EXPECT_EQ(c.channels, Init());
    EXPECT_EQ(c.finalModel, driver_->BoardModel());
    EXPECT_EQ(c.kind, driver_->DecoderKind());
    EXPECT_EQ(c.filterMode, state_->filterMode.load());
    EXPECT_EQ(c.libraryInitialised, libraryInitialised_.load());
    EXPECT_EQ(c.packetSize, state_->packetSize.load());
    EXPECT_EQ(c.channels > 0 ? kDecoderInitMarker : 0, state_->initMarker.load());
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(DecoderDetect, FirstSetUpWrites) {
  // Model 26 with kind 117: both chips' outputs on, their clock restarted, then the clock write.
  Open(Board(26, {Paired(0x75), Paired(0x75, 0x3C)}));
  const plat::LocalDateTime now = plat::LocalTime();
  ASSERT_EQ(8, Init());
  const std::vector<Landed> expected = {
      {0x3C, 4, 0x80, 0x31}, {0x2C, 0, 0x80, 0x31},
      {0x3C, 4, 0xD2, 0x85}, {0x3C, 4, 0xD6, 0x37}, {0x3C, 4, 0x80, 0x36},
      {0x2C, 0, 0xD2, 0x85}, {0x2C, 0, 0xD6, 0x37}, {0x2C, 0, 0x80, 0x36},
      {0x3C, 4, 0x80, 0x30}, {0x2C, 0, 0x80, 0x30},
      {0x40, -1, 0, static_cast<uint8_t>(now.hour)}, {0x40, -1, 1, static_cast<uint8_t>(now.minute)},
      {0x40, -1, 2, static_cast<uint8_t>(now.second)}, {0x40, -1, 3, 0x55},
  };
  EXPECT_EQ(expected, Values());
  // The identifier was read from page 4 of the second chip.
  EXPECT_EQ((Landed{0x3C, 0, 0xFF, 4}), Log().front());

  // Model 11 writes the clock before and after identifying its decoder.
  Open(Board(11, {Paired(0x54)}));
  ASSERT_EQ(4, Init());
  int clockMarks = 0;
  for (const Landed &w : Values(0x40)) clockMarks += w.reg == 3 && w.value == 0x55;
  EXPECT_EQ(2, clockMarks);
  EXPECT_TRUE(Wrote({0x2C, 4, 0x80, 0x31}));

  // The kind-131 decoder is identified on page 1 and gets no set-up writes here.
  Open(Board(50, {Kind131()}));
  ASSERT_EQ(4, Init());
  EXPECT_EQ((std::vector<Landed>{{0x30, 0, 0xFF, 1}}), Log());
  EXPECT_EQ(131, state_->identifier.load());
}

TEST_F(DecoderDetect, NoControllerAnswerFailsWithoutMessage) {
  Open(Board(5, {Paired(0x54)}));
  devsim::InjectFault(sim_, devsim::Fault::NoAcknowledge);
  EXPECT_EQ(0, Init());
  EXPECT_EQ(0xFF, driver_->BoardModel());  // what the failed read gave
  EXPECT_EQ(0, state_->initMarker.load());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DecoderDetect, MissingChipMessageOncePerDevice) {
  Open(Board(16, {}));
  EXPECT_EQ(0, Init());
  EXPECT_EQ(0, Init());  // re-initialisation of the same device
  EXPECT_EQ((std::vector<std::string>{"Search Video chip|Don't Find Video Chip"}), messages_);

  // Another device object shows it again.
  NewDevice();
  Open(Board(16, {}));
  EXPECT_EQ(0, Init());
  EXPECT_EQ(2u, messages_.size());
}

TEST_F(DecoderDetect, NoMessageOnceTheDeviceInitialised) {
  Open(Board(16, {Paged(0x77)}, 4));
  ASSERT_EQ(4, Init());
  // The same device loses its decoder (a later re-initialisation finds none).
  Open(Board(16, {}));
  EXPECT_EQ(0, Init());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DecoderDetect, UnknownPairedIdentifierIsNoMissingChip) {
  // A chip answers at 0x2C, just not a kind this library knows: no message, and none later.
  Open(Board(16, {Paired(0x74)}));
  EXPECT_EQ(0, Init());
  Open(Board(16, {}));
  EXPECT_EQ(0, Init());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DecoderDetect, DefaultHookWritesTheDebugLogWithoutBlocking) {
  SetMessageBoxHook(nullptr);
  Open(Board(16, {}));
  EXPECT_EQ(0, Init());  // returns: nobody has to press OK
}

}  // namespace
}  // namespace vexohw::test
