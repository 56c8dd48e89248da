// The device pipeline through the exports on the device simulator, across changes of its running
// state: a capture-mode change committed on board model 53 goes on at the new picture size, and a
// device stopped with StopDsp streams again after StartDsp. Time is the manual clock, moved with
// the device's reader.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "capture_api_fixture.h"
#include "capture_engine.h"
#include "capture_operations.h"
#include "deinterlace_filters.h"
#include "reader_steps.h"

namespace vexohw::test {
namespace {

constexpr uint32_t kGenerousMs = 60000;  // milliseconds of manual time

// The shipped pipeline and de-interlace stage, as the library installs them.
class DeviceRestart : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&pipeline_);
    SetDeinterlaceService(&filters_);
  }
  void TearDown() override {
    DeInitDSPs();
    SetDeinterlaceService(nullptr);
    RegisterStreamReadCallback(nullptr, nullptr);
    CaptureApiTest::TearDown();
  }

  // One device of the board model, every channel opened, pictures switched on and the device
  // started.
  void Start(uint8_t model, int channels) {
    devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(model, static_cast<uint8_t>(channels))));
    ConfigSubChannelSplit(16, 2);
    ASSERT_EQ(1, InitDSPs());
    ASSERT_EQ(channels, GetTotalChannels());
    for (int ch = 0; ch < channels; ++ch) {
      ASSERT_EQ(ch, ChannelOpen(ch));
      GetSystem_Version(ch);
    }
    RegisterStreamReadCallback(&OnPicture, this);
    for (int ch = 0; ch < channels; ++ch) EXPECT_EQ(1, StartDsp(ch));
  }

  // Moves manual time on with the device's reader until done() holds (under the picture lock).
  bool WaitUntil(const std::function<bool()> &done) {
    CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
    if (!engine || engine->Stopped()) return false;  // no threads: nothing will come
    return DriveUntil(clock_.clock(), {engine}, [&] {
      std::lock_guard<std::mutex> hold(mutex_);
      return done();
    }, kGenerousMs);
  }
  // True once `count` further pictures of channel 0 arrived.
  bool MorePictures(int count) {
    size_t target = 0;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      target = sizes_.size() + static_cast<size_t>(count);
    }
    return WaitUntil([&] { return sizes_.size() >= target; });
  }
  std::pair<int, int> LastSize() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sizes_.empty() ? std::pair<int, int>{0, 0} : sizes_.back();
  }

  static void OnPicture(int channel, const uint8_t *, int, int width, int height, void *user) {
    auto *self = static_cast<DeviceRestart *>(user);
    if (channel != 0) return;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->sizes_.emplace_back(width, height);
  }

  CaptureOperations pipeline_;
  DeinterlaceFilters filters_;
  std::mutex mutex_;
  std::vector<std::pair<int, int>> sizes_;  // channel 0's pictures, as the callback saw them
};

// Board model 53 takes the encoder picture format as its capture mode: reduced (0) is 640 x 360,
// full (2) 1280 x 720, in either standard. The change reaches the device, also together with a
// standard change (whose commit applies the settings again while the device streams), and
// pictures go on at the new size.
TEST_F(DeviceRestart, ACaptureModeChangeOnModel53GoesOnAtTheNewSize) {
  Start(53, 1);
  ASSERT_TRUE(MorePictures(2));
  EXPECT_EQ((std::pair<int, int>{640, 360}), LastSize());

  struct Step {
    int format;
    int standard;  // -1: not set
    std::pair<int, int> size;
  };
  for (const Step &step : {Step{2, -1, {1280, 720}}, Step{0, -1, {640, 360}}, Step{2, 0, {1280, 720}}}) {
    SCOPED_TRACE(testing::Message() << "format " << step.format << ", standard " << step.standard);
    EXPECT_EQ(0, SetEncoderPictureFormat(0, step.format));
    if (step.standard >= 0) {
      EXPECT_EQ(0, SetVideoStandard(0, step.standard));
    }
    EXPECT_EQ(1, SetVideoChangeProperty(0));
    int format = -1, standard = -1;
    GetCurrentVideoFormat(0, &format, &standard, nullptr, nullptr);
    EXPECT_EQ(step.format, format);
    EXPECT_EQ(step.standard >= 0 ? step.standard : 2, standard);
    // Pictures taken before the commit may still be on their way; the new size must follow.
    ASSERT_TRUE(WaitUntil([&] { return !sizes_.empty() && sizes_.back() == step.size; }));
    ASSERT_TRUE(MorePictures(3));
    EXPECT_EQ(step.size, LastSize());
  }
}

// A stopped device starts again: StartDsp and ReStartAllDSPs bring back a device that StopDsp shut
// down (threads ended, link closed), and one that StopAllDSPs stopped, and pictures flow again.
TEST_F(DeviceRestart, AStoppedDeviceStreamsAgainAfterAStart) {
  struct Case {
    const char *name;
    std::function<void()> stop;
    std::function<void()> start;
  };
  const int channels = 4;
  const auto stopDsp = [&] {
    for (int ch = 0; ch < channels; ++ch) EXPECT_EQ(1, StopDsp(ch));
  };
  const auto startDsp = [&] {
    for (int ch = 0; ch < channels; ++ch) EXPECT_EQ(1, StartDsp(ch));
  };
  const auto stopAll = [] { EXPECT_EQ(1, StopAllDSPs()); };
  const auto restartAll = [] { EXPECT_EQ(1, ReStartAllDSPs()); };
  const Case cases[] = {
      {"StopDsp, StartDsp", stopDsp, startDsp},
      {"StopDsp, ReStartAllDSPs", stopDsp, restartAll},
      {"StopAllDSPs, ReStartAllDSPs", stopAll, restartAll},
      {"StopAllDSPs, StartDsp", stopAll, startDsp},
  };
  Start(41, channels);
  ASSERT_TRUE(MorePictures(2));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.stop();
    EXPECT_EQ(0, Channels(0).running.load());
    c.start();
    EXPECT_EQ(1, Channels(0).running.load());
    EXPECT_TRUE(devsim::Streaming(devices_[0]));
    ASSERT_TRUE(MorePictures(3));
    EXPECT_EQ((std::pair<int, int>{352, 288}), LastSize());
  }
}

}  // namespace
}  // namespace vexohw::test
