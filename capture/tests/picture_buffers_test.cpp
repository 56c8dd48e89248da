// Picture buffers sized by role and board model: the lengths each role gets and the buffers a
// device allocates (none for channels beyond its count). The reader's refusal of lines beyond a
// buffer is in stream_reader_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "picture_buffer_lengths.h"
#include "platform/clock.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

constexpr size_t kRecord = kPictureRecordBytes;

TEST(PictureBufferLengths, EachRoleGetsWhatItsLargestPictureNeeds) {
  // Converted pictures: a field de-interlaced to twice its lines, and full size (960 wide, or
  // 1280 x 720 beyond 960 wide). The raw field: the larger of its payloads and width x height x 2.
  struct Case {
    uint8_t model;
    const char *what;
    size_t raw, converted, quarter;
  };
  const Case cases[] = {
      // 352 x 288 fields of 288 payloads of 528 bytes (12-bit); full size 960 x 576.
      {2, "352 x 288, 12-bit", 352 * 288 * 2, 960 * 576 * 2, 480 * 288 * 2},
      {45, "352 x 288, 12-bit, 8 channels", 352 * 288 * 2, 960 * 576 * 2, 480 * 288 * 2},
      // YUY2 fields: 576 payloads of 352 bytes.
      {41, "352 x 288, YUY2", 352 * 288 * 2, 960 * 576 * 2, 480 * 288 * 2},
      {5, "480 x 288", 480 * 288 * 2, 960 * 576 * 2, 480 * 288 * 2},
      // 320 x 240 whatever the standard: full size 960 x 480.
      {3, "320 x 240", 320 * 240 * 2, 960 * 480 * 2, 480 * 240 * 2},
      // 640 x 360: de-interlaced 640 x 720, full size 1280 x 720; 722 payloads of 480 bytes on
      // model 54 stay below 640 x 360 x 2.
      {54, "640 x 360", 640 * 360 * 2, 1280 * 720 * 2, 640 * 360 * 2},
      // The model whose capture mode changes: 1280 x 720 at full capture size (a de-interlaced
      // 1280 x 1440 frame fits no buffer and is refused on every model).
      {53, "640 x 360 and 1280 x 720", 1280 * 720 * 2, 1280 * 720 * 2, 640 * 360 * 2},
      // Every other model: 320 x 40, whose packet count is the previous packet's (288 at a read's
      // start) of 480 bytes.
      {4, "320 x 40", 288 * 480, 960 * 160 * 2, 480 * 80 * 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("model ") + std::to_string(c.model) + ": " + c.what);
    EXPECT_EQ((PictureBufferLengths{c.raw + kRecord, c.converted}), PictureBufferLengthsFor(BufferRole::kCapture, c.model));
    EXPECT_EQ((PictureBufferLengths{kRecord, c.converted}), PictureBufferLengthsFor(BufferRole::kMainCopy, c.model));
    EXPECT_EQ((PictureBufferLengths{c.converted + kRecord, 0}), PictureBufferLengthsFor(BufferRole::kSubCopy, c.model));
    EXPECT_EQ((PictureBufferLengths{c.quarter + kRecord, 0}), PictureBufferLengthsFor(BufferRole::kQcifCopy, c.model));
    for (int role = 0; role < kBufferRoles; ++role) {
      const PictureBufferLengths l = PictureBufferLengthsFor(static_cast<BufferRole>(role), c.model);
      EXPECT_LE(l.data, kVideoBufferBytes);
      EXPECT_LE(l.second, kVideoBufferBytes);
    }
  }
}

// A device's engine without threads or link: its buffers as StartDsp allocates them.
class DeviceBuffers : public ::testing::Test {
 protected:
  void Allocate(uint8_t model, int channels) {
    engine_.reset();
    device_ = std::make_unique<CVideoHardwareDriver>(nullptr, 0);
    device_->SetBoardModel(model);
    device_->SetChannelCount(channels);
    engine_ = std::make_unique<CaptureEngine>(*device_, ops_, &channels_, table_);
    engine_->AllocateBuffers();
  }
  void TearDown() override { engine_.reset(); }
  CVideoBuffer *Buffer(BufferRole role, int channel, int slot) {
    BufferSet *set = engine_->Set(role);
    return set ? (*set)[static_cast<size_t>(channel)][static_cast<size_t>(slot)].get() : nullptr;
  }

  plat::ScopedManualClock clock_;
  CaptureOperations ops_;
  DeviceTable table_;
  DeviceChannels channels_;
  std::unique_ptr<CVideoHardwareDriver> device_;
  std::unique_ptr<CaptureEngine> engine_;
};

TEST_F(DeviceBuffers, ChannelsOfTheDeviceGetBuffersOfTheirRoleTheOthersNone) {
  Allocate(41, 4);
  for (int role = 0; role < kBufferRoles; ++role) {
    SCOPED_TRACE(role);
    const PictureBufferLengths want = PictureBufferLengthsFor(static_cast<BufferRole>(role), 41);
    for (int ch = 0; ch < kBufferChannels; ++ch)
      for (int slot = 0; slot < kBuffersPerChannel; ++slot) {
        const CVideoBuffer *buffer = Buffer(static_cast<BufferRole>(role), ch, slot);
        if (ch >= 4) {
          EXPECT_EQ(nullptr, buffer) << "channel " << ch;
          continue;
        }
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(want.data, buffer->RequestedLength());
        EXPECT_EQ(want.data + kBufferSlack, buffer->UsableLength());
        EXPECT_EQ(want.second == 0 ? 0 : want.second + kBufferSlack, buffer->SecondLength());
        EXPECT_EQ(want.second != 0, buffer->SecondArea() != nullptr);
        // The record sits at the end of the data area's own length.
        EXPECT_EQ(buffer->Data() + want.data - kRecord, buffer->PictureRecord());
        EXPECT_EQ(0, buffer->ReadyMarker());
      }
  }
  // The capture sizes reach the buffers that exist, and the channels without buffers are skipped.
  engine_->ApplyCaptureSizes();
  EXPECT_EQ(352, Buffer(BufferRole::kCapture, 3, 4)->Width());
  EXPECT_EQ(288, Buffer(BufferRole::kCapture, 3, 4)->Height());
  EXPECT_EQ(0, engine_->CompletedPictures(5));
}

TEST_F(DeviceBuffers, AChannelGainedSinceTheAllocationGetsItsBuffersAtTheNextOne) {
  Allocate(2, 4);
  CVideoBuffer *kept = Buffer(BufferRole::kSubCopy, 0, 0);
  EXPECT_EQ(nullptr, Buffer(BufferRole::kSubCopy, 7, 0));
  device_->SetChannelCount(8);
  engine_->AllocateBuffers();
  EXPECT_EQ(kept, Buffer(BufferRole::kSubCopy, 0, 0));
  ASSERT_NE(nullptr, Buffer(BufferRole::kSubCopy, 7, 0));
  EXPECT_EQ(PictureBufferLengthsFor(BufferRole::kSubCopy, 2).data, Buffer(BufferRole::kSubCopy, 7, 0)->RequestedLength());
}

}  // namespace
}  // namespace vexohw::test
