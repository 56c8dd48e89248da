// The decoder behind the exported API: InitDSPs identifies the boards through DecoderOperations,
// and the settings exports end as register writes on the simulated decoder chips.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capture_api_fixture.h"
#include "decoder_detect.h"
#include "decoder_operations.h"
#include "message_box.h"

namespace vexohw::test {
namespace {

// The decoder's operations on devices without threads.
class ThreadlessDecoder : public DecoderOperations {
 public:
  bool StartDeviceThreads(CVideoHardwareDriver &) override { return true; }
  void StopDeviceThreads(CVideoHardwareDriver &) override {}
};

class DecoderExports : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&decoderOps_);
    previousHook_ = SetMessageBoxHook([this](std::string_view text, std::string_view) { messages_.emplace_back(text); });
  }
  void TearDown() override {
    SetMessageBoxHook(previousHook_);
    CaptureApiTest::TearDown();
  }
  // The decoder writes (chip, page, register, value) on chip since the last clear, page
  // selections left out.
  std::vector<std::vector<int>> DecoderWrites(uint8_t chip) {
    std::vector<std::vector<int>> out;
    for (const auto &w : devsim::RegisterWrites(devices_.at(0)))
      if (w.chip == chip && w.reg != devsim::kPageRegister) out.push_back({w.page, w.reg, w.value});
    return out;
  }

  ThreadlessDecoder decoderOps_;
  MessageBoxHook previousHook_;
  std::vector<std::string> messages_;
};

TEST_F(DecoderExports, SettingsReachThePairedDecoder) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));  // a paired decoder 0x54
  ASSERT_EQ(1, InitDSPs());
  ASSERT_EQ(0, ChannelOpen(0));
  CVideoHardwareDriver &device = Driver(0);
  EXPECT_EQ(84, device.DecoderKind());
  EXPECT_EQ(536, decoderOps_.StateOf(device).packetSize.load());

  devsim::ClearRegisterWrites(devices_[0]);
  SetVideoPara(0, 10, 20, 30, 40);
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 2, 20}, {0, 1, 10}, {0, 3, 30}, {0, 4, 40}}), DecoderWrites(0x2C));
  ASSERT_FALSE(ControllerWrites(0).empty());
  EXPECT_EQ(0, ControllerWrites(0).back().value);  // transfer mode of an even sub-channel

  Set_DeInterlace_Enable(0, 1);
  devsim::ClearRegisterWrites(devices_[0]);
  SetVideoPara(0, 10, 20, 30, 40);
  EXPECT_EQ(3, ControllerWrites(0).back().value);

  devsim::ClearRegisterWrites(devices_[0]);
  SetAudioVolume(0, 40);
  EXPECT_EQ((std::vector<std::vector<int>>{{4, 0x5A, 0xE0}}), DecoderWrites(0x2C));

  devsim::ClearRegisterWrites(devices_[0]);
  SetVideoFrameRate(0, 10);
  EXPECT_EQ(12, decoderOps_.StateOf(device).frameRate[0].load());
  EXPECT_EQ(0x55, devsim::Register(devices_[0], devsim::kControllerChip, 16));
  EXPECT_TRUE(messages_.empty());
}

// ReadReg pages the decoder for its read while the host's other thread sets pictures.
TEST_F(DecoderExports, ReadRegAndPictureWritesNeverMixPages) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(3, 4)));  // a paged decoder 0x77
  ASSERT_EQ(1, InitDSPs());
  ASSERT_EQ(0, ChannelOpen(0));
  devsim::ClearRegisterWrites(devices_[0]);
  constexpr int kRounds = 100;
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) SetVideoPara(0, 120, 120, 120, 120);
    done = true;
  });
  while (!done) {
    int32_t value = 0;
    VexoRegRequest request{0, 0x30, 0x1B, 0, &value};
    EXPECT_EQ(1, ReadReg(0, &request));
    EXPECT_EQ(0xFF, value);  // not streaming: no report can arrive
  }
  other.join();
  int values = 0;
  for (const auto &w : DecoderWrites(0x30)) {
    EXPECT_EQ(0x12, w[0]) << w[1];
    ++values;
  }
  EXPECT_EQ(kRounds * 4, values);
}

TEST_F(DecoderExports, DeviceWithoutDecoderIsDroppedWithTheMessage) {
  devsim::DeviceConfig config = devsim::CaptureDevice(16, 4);
  config.decoders = {{devsim::kPagedDecoderChip, devsim::DecoderFamily::None, 0}};
  devices_.push_back(devsim::AddDevice(config));
  EXPECT_EQ(0, InitDSPs());
  EXPECT_EQ((std::vector<std::string>{kMissingChipText}), messages_);
}

}  // namespace
}  // namespace vexohw::test
