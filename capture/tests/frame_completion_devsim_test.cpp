// Frame completion on the device simulator through the exported API: the simulator's test
// pictures reach the captured-picture callback with their channel, size and exact content,
// GetOriginalImage returns the picture just completed, a channel whose signal goes and comes back
// reports it (and has its frame rate lowered and restored on the device), and the buffers keep
// cycling through every path. Time is the manual clock, moved by the reader thread's pauses.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "capture_api_fixture.h"
#include "capture_engine.h"
#include "capture_operations.h"
#include "frame_completion_fixture.h"
#include "osd_surface_service.h"
#include "reader_steps.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

constexpr uint32_t kGenerousMs = 60000;  // milliseconds of manual time
constexpr int kChannels = 4;
constexpr int kWidth = 352;   // board model 41: YUY2 fields of 352 x 288
constexpr int kHeight = 288;
constexpr size_t kPictureBytes = kWidth * kHeight * 2;
constexpr int kMaskGroupOne = 20;  // controller registers 20..23: the frame-drop mask of channel 1

// The pipeline, with a probe in the picture read of GetOriginalImage: whether another thread
// could free the buffers at that moment.
class ProbedPipeline : public CaptureOperations {
 public:
  bool Picture(const CVideoBuffer *buffer, PictureView &view) override {
    if (CaptureEngine *engine = probe.load(); engine && std::this_thread::get_id() == prober) {
      std::thread freer([&] {
        if (!engine->BufferLock().try_lock()) return;
        engine->BufferLock().unlock();
        freeableDuringRead = true;
      });
      freer.join();
    }
    return CaptureOperations::Picture(buffer, view);
  }
  std::atomic<CaptureEngine *> probe{nullptr};
  std::thread::id prober;
  bool freeableDuringRead = false;
};

struct ChannelLog {
  int pictures = 0;
  std::vector<std::vector<uint8_t>> kept;  // the first pictures, as the callback saw them
  std::vector<int> statuses;
  std::vector<uint8_t> original;           // GetOriginalImage, right after the picture's callback
  std::vector<uint8_t> lastPicture;
};

class FrameCompletionOnDevice : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&pipeline_);
    SetDeinterlaceService(&filter_);
    SetOsdTextService(&surfaces_);  // a lost channel's picture carries the no-signal caption
  }
  void TearDown() override {
    DeInitDSPs();
    RegisterStreamReadCallback(nullptr, nullptr);
    RegisterVideoStatusCallback(nullptr, nullptr);
    SetOsdTextService(nullptr);
    SetDeinterlaceService(nullptr);
    CaptureApiTest::TearDown();
  }

  void Start() {
    devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(41, kChannels)));
    ConfigSubChannelSplit(16, 2);
    ASSERT_EQ(1, InitDSPs());
    ASSERT_EQ(kChannels, GetTotalChannels());
    for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(ch, ChannelOpen(ch));
    RegisterStreamReadCallback(&OnPicture, this);
    RegisterVideoStatusCallback(&OnStatus, this);
    for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(1, StartDsp(ch));
    Settle();
  }
  // Until the decoder's first status report every channel counts as lost from its third picture
  // on: wait for the report and for every channel to show its signal, then start the logs afresh.
  void Settle() {
    CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
    ASSERT_NE(nullptr, engine);
    ASSERT_TRUE(WaitUntil([&] {
      if (engine->DecoderStatus() == -1) return false;
      for (const auto &log : logs_)
        if (log.statuses.empty() || log.statuses.back() != 0) return false;
      return true;
    }));
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto &log : logs_) log = ChannelLog{};
    devsim::ClearRegisterWrites(devices_[0]);
  }

  // Moves manual time on with the device's reader until done() holds (under the log lock).
  bool WaitUntil(const std::function<bool()> &done) {
    CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
    if (!engine) return false;
    return DriveUntil(clock_.clock(), {engine}, [&] {
      std::lock_guard<std::mutex> hold(mutex_);
      return done();
    }, kGenerousMs);
  }
  bool EveryChannelHas(int pictures) {
    return WaitUntil([&] {
      for (const auto &log : logs_)
        if (log.pictures < pictures) return false;
      return true;
    });
  }

  static void OnPicture(int channel, const uint8_t *picture, int, int width, int height, void *user) {
    auto *self = static_cast<FrameCompletionOnDevice *>(user);
    {
      std::lock_guard<std::mutex> hold(self->mutex_);
      EXPECT_TRUE(channel >= 0 && channel < kChannels) << channel;
      EXPECT_EQ(kWidth, width);
      EXPECT_EQ(kHeight, height);
      if (channel >= 0 && channel < kChannels && width == kWidth && height == kHeight) {
        ChannelLog &log = self->logs_[channel];
        ++log.pictures;
        log.lastPicture.assign(picture, picture + kPictureBytes);
        if (log.kept.size() < 2) log.kept.push_back(log.lastPicture);
      }
    }
  }
  // Runs after the picture's record was made the channel's last one: GetOriginalImage must
  // return exactly what the picture callback saw.
  static void OnStatus(int channel, int lost, void *user) {
    auto *self = static_cast<FrameCompletionOnDevice *>(user);
    std::vector<uint8_t> image(kPictureBytes + 4);
    int size = 0;
    const int got = GetOriginalImage(channel, image.data(), static_cast<int>(image.size()), &size);
    {
      std::lock_guard<std::mutex> hold(self->mutex_);
      if (channel < 0 || channel >= kChannels) return;
      ChannelLog &log = self->logs_[channel];
      log.statuses.push_back(lost);
      if (got == 0 && log.original.empty() && !log.lastPicture.empty()) {
        EXPECT_EQ(static_cast<int>(image.size()), size);
        log.original.assign(image.begin() + 4, image.end());
        EXPECT_EQ(log.lastPicture, log.original);
        EXPECT_EQ(kWidth, image[0] | image[1] << 8);
        EXPECT_EQ(kHeight, image[2] | image[3] << 8);
      }
    }
  }

  // The frame of the channel's test picture that equals picture; -1 when none does. The white
  // block of frame f starts at column 8 f mod 304 of the middle row.
  int FrameOf(int channel, const std::vector<uint8_t> &picture) {
    const uint8_t *middle = picture.data() + static_cast<size_t>(kHeight / 2) * kWidth * 2;
    int x = 0;
    while (x < kWidth && middle[2 * x] != 235) ++x;
    if (x == kWidth || x % 8 != 0) return -1;
    for (int frame = x / 8; frame < 4000; frame += 38)
      if (devsim::TestField(devices_[0], channel, static_cast<uint32_t>(frame)) == picture) return frame;
    return -1;
  }

  ProbedPipeline pipeline_;
  CopyingFilter filter_;
  OsdSurfaceService surfaces_;
  std::mutex mutex_;
  std::array<ChannelLog, kChannels> logs_;
};

TEST_F(FrameCompletionOnDevice, TestPicturesReachTheCallbackWithTheirChannelSizeAndContent) {
  Start();
  ASSERT_TRUE(EveryChannelHas(3));
  std::array<ChannelLog, kChannels> logs;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    logs = logs_;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    SCOPED_TRACE(ch);
    ASSERT_EQ(2u, logs[ch].kept.size());
    // Each picture is exactly a frame the simulator streamed for that channel; the block moved.
    const int first = FrameOf(ch, logs[ch].kept[0]);
    const int second = FrameOf(ch, logs[ch].kept[1]);
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_NE(logs[ch].kept[0], logs[ch].kept[1]);
    // GetOriginalImage gave the picture of its callback.
    EXPECT_FALSE(logs[ch].original.empty());
    for (int lost : logs[ch].statuses) EXPECT_EQ(0, lost);
  }

  // The buffers are freed with the device's stop, and the last picture goes with them.
  for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(1, StopDsp(ch));
  std::vector<uint8_t> image(kPictureBytes + 4);
  int size = 0;
  EXPECT_EQ(-1, GetOriginalImage(0, image.data(), static_cast<int>(image.size()), &size));
}

TEST_F(FrameCompletionOnDevice, GetOriginalImageReadsUnderTheBufferLockAndOnlyFromTheLiveSet) {
  Start();
  ASSERT_TRUE(EveryChannelHas(2));
  CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
  ASSERT_NE(nullptr, engine);
  // Quiet the device threads (no new pass starts, the one under way ends), so only the export
  // can hold the buffer lock.
  TheApp().ChannelsOf(&Driver(0))->running = 0;
  { std::unique_lock drain(engine->BufferLock()); }
  std::vector<uint8_t> image(kPictureBytes + 4);
  int size = 0;
  pipeline_.prober = std::this_thread::get_id();
  pipeline_.probe = engine;
  EXPECT_EQ(0, GetOriginalImage(0, image.data(), static_cast<int>(image.size()), &size));
  pipeline_.probe = nullptr;
  EXPECT_FALSE(pipeline_.freeableDuringRead);  // a free would have had to wait for the copy

  // Between the free of the buffers and the clearing of the records, the last picture names a
  // freed buffer: the export finds no picture instead of reading freed memory.
  engine->FreeBuffers();
  ASSERT_NE(nullptr, Record(0).lastRawFrame.load());
  EXPECT_EQ(-1, GetOriginalImage(0, image.data(), static_cast<int>(image.size()), &size));
}

TEST_F(FrameCompletionOnDevice, LostSignalIsReportedFromItsThirdPictureAndItsReturnOnce) {
  Start();
  ASSERT_TRUE(EveryChannelHas(2));
  const devsim::DeviceId sim = devices_[0];
  devsim::StreamSettings settings = devsim::GetStreamSettings(sim);
  settings.signal[1] = false;
  devsim::SetStreamSettings(sim, settings);
  auto lostNow = [&] { return !logs_[1].statuses.empty() && logs_[1].statuses.back() == 1; };
  ASSERT_TRUE(WaitUntil(lostNow));
  EXPECT_EQ(1, Record(1).videoLost.load());
  EXPECT_EQ(1, Driver(0).Decoder().frameRate[1].load());

  settings.signal[1] = true;
  devsim::SetStreamSettings(sim, settings);
  ASSERT_TRUE(WaitUntil([&] { return logs_[1].statuses.back() == 0; }));
  const size_t returned = [&] {
    std::lock_guard<std::mutex> hold(mutex_);
    return logs_[1].statuses.size();
  }();
  ASSERT_TRUE(WaitUntil([&] { return logs_[1].statuses.size() >= returned + 3; }));
  EXPECT_EQ(0, Record(1).videoLost.load());
  EXPECT_EQ(25, Driver(0).Decoder().frameRate[1].load());

  std::lock_guard<std::mutex> hold(mutex_);
  // One loss and one return: 0 ... 0 1 ... 1 0 ... 0 on channel 1, the others never lost.
  int edges = 0;
  const std::vector<int> &statuses = logs_[1].statuses;
  for (size_t i = 1; i < statuses.size(); ++i) edges += statuses[i] != statuses[i - 1];
  EXPECT_EQ(2, edges);
  EXPECT_EQ(0, statuses.front());
  EXPECT_EQ(0, statuses.back());
  for (int ch : {0, 2, 3})
    for (int lost : logs_[ch].statuses) EXPECT_EQ(0, lost) << ch;
  // The device dropped channel 1 to the loss rate once and took its own rate back.
  std::vector<std::vector<int>> masks;
  std::vector<int> mask;
  for (const auto &w : devsim::RegisterWrites(sim)) {
    if (w.chip != devsim::kControllerChip || w.reg < kMaskGroupOne || w.reg > kMaskGroupOne + 3) continue;
    mask.push_back(w.value);
    if (mask.size() == 4) masks.push_back(std::exchange(mask, {}));
  }
  const std::vector<std::vector<int>> expected = {{0xEE, 0xEE, 0xEE, 0xEE}, {0, 0, 0, 0}};
  EXPECT_EQ(expected, masks);
}

TEST_F(FrameCompletionOnDevice, BuffersKeepCyclingThroughCaptureAndPreviewPaths) {
  Start();
  for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(-1, StartVideoCapture(ch));
  ASSERT_TRUE(EveryChannelHas(12));  // more than twice round the five buffers of each channel
  for (int ch = 0; ch < kChannels; ++ch) {
    EXPECT_EQ(-1, StopVideoCapture(ch));
    EXPECT_EQ(1, SetPreview(ch, 0));
  }
  const int before = [&] {
    std::lock_guard<std::mutex> hold(mutex_);
    return logs_[0].pictures;
  }();
  ASSERT_TRUE(EveryChannelHas(before + 12));
  CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
  ASSERT_NE(nullptr, engine);
  // No buffer is held by anyone but the reader and completion now; none was lost on the way.
  std::shared_lock hold(engine->BufferLock());
  int inUse = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    for (auto &buffer : (*engine->Set(BufferRole::kCapture))[ch]) inUse += buffer->inUse.load();
  EXPECT_LE(inUse, 1);  // at most the one picture completion works on at this moment
}

}  // namespace
}  // namespace vexohw::test
