// Frame completion driven by hand: a device without link, its engine's buffers filled and marked
// ready by the test as the USB reader would, and CompleteFrame called as the completion thread
// calls it. Covers the take order and wrap limit, the release protocol on every path, the
// video-loss test, the converted sizes, the no-signal picture, the texts and the recorder divisor.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "deinterlace_filter.h"
#include "deinterlace_filters.h"
#include "device_enumerator.h"
#include "frame_completion.h"
#include "frame_completion_fixture.h"
#include "osd_layout.h"
#include "osd_surface.h"
#include "osd_surface_service.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

constexpr uint8_t kBoardModel = 14;  // paired decoder (kind 84), 352 x 288 at the reduced size
constexpr int kHandleBase = 10;      // channel handle = 10 + sub-channel

// The device operations with the decoder programming recorded (the device has no link).
class ProgrammingLog : public CaptureOperations {
 public:
  struct Call {
    int sub, value;
  };
  void ProgramPicture(CVideoHardwareDriver &, int sub, int brightness, int, int, int hue) override {
    pictures.push_back({sub, brightness * 1000 + hue});
  }
  void ProgramFrameRate(CVideoHardwareDriver &device, int sub, int fps) override {
    rates.push_back({sub, fps});
    CaptureOperations::ProgramFrameRate(device, sub, fps);
  }
  std::vector<Call> pictures, rates;
};

struct Picture {
  int channel, pixelFormat, width, height;
  uint8_t first;
};

class FrameCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.SetBoardModel(kBoardModel);
    device_.SetDecoderKind(84);
    device_.SetChannelCount(kMaxSubChannels);  // every sub-channel gets its buffers
    for (int sub = 0; sub < kMaxSubChannels; ++sub) {
      records_[sub].Reset(sub);
      records_[sub].handle = kHandleBase + sub;
      channels_.records[sub] = &records_[sub];
    }
    SetDeinterlaceService(&filter_);
    SetOsdTextService(&osd_);
    SetPictureService(&noSignal_);
    SetOsdClockService(&clock_);
    SetPreviewService(&preview_);
    TheApp().libraryInitialised = 1;
    TheApp().capturedPictures.Set(&OnPicture, this);
    TheApp().videoStatus.Set(&OnStatus, this);
    NewEngine();
    SetDecoderStatus(0);
  }
  void TearDown() override {
    TheApp().capturedPictures.Set(nullptr, nullptr);
    TheApp().videoStatus.Set(nullptr, nullptr);
    TheApp().libraryInitialised = 0;
    TheApp().captureActive = 0;
    SetDeinterlaceService(nullptr);
    SetOsdTextService(nullptr);
    SetPictureService(nullptr);
    SetOsdClockService(nullptr);
    SetPreviewService(nullptr);
    engine_.reset();
    DropFrameCompletion(device_);
  }

  // A fresh engine and completion state, as after the device's construction.
  void NewEngine() {
    engine_.reset();
    DropFrameCompletion(device_);
    engine_ = std::make_unique<CaptureEngine>(device_, ops_, &channels_, table_);
    engine_->AllocateBuffers();
  }
  // The decoder status as a register report in the stream would set it.
  void SetDecoderStatus(uint8_t bits) {
    std::vector<uint8_t> packet(536, 0);
    packet[0] = 0xFF;
    packet[4] = 9;  // no channel: only the report counts
    packet[5] = kPairedDecoderChip;
    packet[6] = 0x20;
    packet[7] = bits;
    StreamSetup setup;
    setup.packetSize = 536;
    setup.headerSize = 8;
    setup.boardModel = kBoardModel;
    setup.decoderKind = 84;
    NullSink sink;
    engine_->Reader().ParsePackets(packet.data(), packet.size(), setup, sink);
  }

  CVideoBuffer &Buffer(int ch, int slot) { return *(*engine_->Set(BufferRole::kCapture))[ch][slot]; }
  // The reader's part: the raw picture (filled with `fill`), then the ready marker.
  void MarkReady(int ch, int slot, uint8_t fill) {
    CVideoBuffer &buffer = Buffer(ch, slot);
    std::memset(buffer.Data(), fill, static_cast<size_t>(buffer.Width()) * buffer.Height() * 2);
    buffer.SetReadyMarker(1);
  }
  void Complete(int ch) {
    std::shared_lock hold(engine_->BufferLock());
    ops_.CompleteFrame(*engine_, ch);
  }
  // One picture of the channel through completion; its video-status report.
  int CompleteOne(int ch) {
    MarkReady(ch, FrameCompletionOf(device_)->TakeIndex(ch), 0x20);
    statuses_.clear();
    Complete(ch);
    EXPECT_EQ(1u, statuses_.size());
    return statuses_.empty() ? -1 : statuses_.back();
  }
  bool AllFree(int ch) {
    for (int slot = 0; slot < kBuffersPerChannel; ++slot)
      if (Buffer(ch, slot).ReadyMarker() != 0 || Buffer(ch, slot).inUse != 0) return false;
    return true;
  }

  static void OnPicture(int channel, const uint8_t *picture, int pixelFormat, int width, int height, void *user) {
    static_cast<FrameCompletionTest *>(user)->pictures_.push_back({channel, pixelFormat, width, height, picture[0]});
  }
  static void OnStatus(int channel, int lost, void *user) {
    auto *self = static_cast<FrameCompletionTest *>(user);
    EXPECT_EQ(self->expectedStatusChannel_, channel);
    self->statuses_.push_back(lost);
  }

  struct NullSink : StreamSink {
    bool StreamStarted() override { return true; }
    void StartStream() override {}
    void PeriodicRefresh() override {}
    int RefreshCounter() override { return 0; }
    void SetRefreshCounter(int) override {}
    void RegisterReport(uint8_t, uint8_t, uint8_t) override {}
    void PictureReady(int) override {}
    void AudioReady() override {}
    int ExpectedPicturesPerSecond() override { return 100; }
  };

  plat::ScopedManualClock clock{};  // the register writes of a device without link pause
  CVideoHardwareDriver device_{nullptr, 0};
  DeviceTable table_;
  DeviceChannels channels_;
  std::array<ChannelRecord, kMaxSubChannels> records_;
  ProgrammingLog ops_;
  std::unique_ptr<CaptureEngine> engine_;
  CopyingFilter filter_;
  RecordingOsd osd_;
  OneVersionPicture noSignal_;
  FixedClock clock_;
  HoldingPreview preview_;
  std::vector<Picture> pictures_;
  std::vector<int> statuses_;
  int expectedStatusChannel_ = kHandleBase;
};

TEST_F(FrameCompletionTest, TakesReadyBuffersInRingOrderOneRoundPerCallAndFreesThem) {
  expectedStatusChannel_ = kHandleBase + 3;
  MarkReady(3, 0, 1);
  MarkReady(3, 1, 2);
  Complete(3);
  EXPECT_EQ(2, FrameCompletionOf(device_)->TakeIndex(3));
  for (int slot = 0; slot < kBuffersPerChannel; ++slot) MarkReady(3, slot, static_cast<uint8_t>(slot + 1));
  Complete(3);
  // From the take index round to the buffer before it; each picture as the filter wrote it.
  ASSERT_EQ(7u, pictures_.size());
  const std::vector<uint8_t> order = {1, 2, 3, 4, 5, 1, 2};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], pictures_[i].first) << i;
    EXPECT_EQ(kHandleBase + 3, pictures_[i].channel);
    EXPECT_EQ(7, pictures_[i].pixelFormat);
    EXPECT_EQ(352, pictures_[i].width);
    EXPECT_EQ(288, pictures_[i].height);
  }
  EXPECT_EQ(7u, statuses_.size());
  EXPECT_EQ(2, FrameCompletionOf(device_)->TakeIndex(3));
  // Preview off and capture off: both sides released at once.
  EXPECT_TRUE(AllFree(3));
  EXPECT_EQ(&Buffer(3, 1), records_[3].lastRawFrame.load());
}

TEST_F(FrameCompletionTest, APictureStaysInUseUntilThePreviewReleasesIt) {
  preview_.hold = true;
  MarkReady(0, 0, 9);
  Complete(0);
  ASSERT_EQ(1u, preview_.held.size());
  EXPECT_EQ(1, Buffer(0, 0).inUse.load());
  EXPECT_EQ(1, Buffer(0, 0).ReadyMarker());
  Complete(0);  // a buffer in use is never taken again
  EXPECT_EQ(1u, pictures_.size());
  preview_.ReleaseAll();
  EXPECT_TRUE(AllFree(0));
  // A channel whose preview is off is not pushed.
  records_[0].previewOn = 0;
  MarkReady(0, 1, 9);
  Complete(0);
  EXPECT_TRUE(preview_.held.empty());
  EXPECT_TRUE(AllFree(0));
}

// A snapshot copies the channel's last picture while completion runs. When the ring comes back
// to the buffer that still holds the last picture (the pictures in between went nowhere), that
// buffer stops being the last picture before the new one is converted into it: a snapshot then
// finds no picture, never a half-converted one.
TEST_F(FrameCompletionTest, ABufferBeingConvertedIsNeverTheLastPicture) {
  struct WatchingFilter : CopyingFilter {
    int FilterPicture(CVideoHardwareDriver &device, int sub, const FilterJob &job) override {
      lastWhileConverting.push_back(record->lastRawFrame.load());
      return CopyingFilter::FilterPicture(device, sub, job);
    }
    ChannelRecord *record = nullptr;
    std::vector<CVideoBuffer *> lastWhileConverting;
  } watching;
  const int ch = 2;
  watching.record = &records_[ch];
  SetDeinterlaceService(&watching);
  expectedStatusChannel_ = kHandleBase + ch;

  MarkReady(ch, 0, 0x31);
  Complete(ch);
  ASSERT_EQ(&Buffer(ch, 0), records_[ch].lastRawFrame.load());
  // Slot 0 is taken again while it is the last picture (slots 1 to 4 stay empty).
  MarkReady(ch, 0, 0x32);
  Complete(ch);
  ASSERT_EQ(2u, watching.lastWhileConverting.size());
  EXPECT_EQ(nullptr, watching.lastWhileConverting[1]);
  EXPECT_EQ(&Buffer(ch, 0), records_[ch].lastRawFrame.load());  // the new picture is the last again
  EXPECT_EQ(0x32, Buffer(ch, 0).SecondArea()[0]);
  // Another buffer being converted leaves the last picture alone.
  MarkReady(ch, 1, 0x33);
  Complete(ch);
  ASSERT_EQ(3u, watching.lastWhileConverting.size());
  EXPECT_EQ(&Buffer(ch, 0), watching.lastWhileConverting[2]);
  SetDeinterlaceService(&filter_);
}

TEST_F(FrameCompletionTest, DroppedPicturesAreReleasedWithoutCallbacks) {
  struct Case {
    const char *what;
    int width, height;
    bool osd, failSurface, deinterlace, lost;
    bool noRecord = false;
    // The texts are stamped after the captured-picture callback: it has seen the picture.
    bool capturedCallback = false;
    int filterResult = 0;  // what the de-interlace filter returns
  };
  const Case cases[] = {
      {"no channel record", 352, 288, false, false, false, false, true},
      {"text on a picture of size 0", 0, 0, true, false, false, false, false, true},
      {"text on a picture wider than 1920", 2000, 50, true, false, false, false, false, true},
      {"text surface cannot be made", 352, 288, true, true, false, false, false, true},
      {"de-interlaced frame does not fit the buffer", 1280, 720, false, false, true, false},
      {"no signal, no picture and no caption surface", 352, 288, false, true, false, true},
      // The filter wrote nothing: the second area holds no picture of this field.
      {"filter history not full", 352, 288, false, false, false, false, false, false, -1},
      {"field repeats the parity", 352, 288, false, false, true, false, false, false, -2},
  };
  const int ch = 5;
  expectedStatusChannel_ = kHandleBase + ch;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    channels_.records[ch] = c.noRecord ? nullptr : &records_[ch];
    records_[ch].osdOn = c.osd ? 1 : 0;
    osd_.failResize = c.failSurface;
    channels_.deinterlace[ch] = c.deinterlace ? 1 : 0;
    filter_.result = c.filterResult;
    SetDecoderStatus(c.lost ? 0xFF : 0);
    // A lost signal is believed from the third picture: the first two are completed normally.
    for (int warmUp = 0; c.lost && warmUp < 2; ++warmUp) {
      Buffer(ch, FrameCompletionOf(device_)->TakeIndex(ch)).SetReadyMarker(1);
      Complete(ch);
    }
    pictures_.clear();
    statuses_.clear();
    CVideoBuffer &buffer = Buffer(ch, FrameCompletionOf(device_)->TakeIndex(ch));
    buffer.SetPictureSize(c.width, c.height);
    buffer.SetReadyMarker(1);
    records_[ch].lastRawFrame = nullptr;
    Complete(ch);
    EXPECT_EQ(c.capturedCallback ? 1u : 0u, pictures_.size());
    EXPECT_TRUE(statuses_.empty());
    EXPECT_EQ(nullptr, records_[ch].lastRawFrame.load());
    EXPECT_TRUE(AllFree(ch));
    buffer.SetPictureSize(352, 288);
  }
}

// The text surfaces and the de-interlace filter not installed: the default surfaces refuse every
// size, so a picture that would carry texts or the no-signal caption goes no further than the
// callback that came before the stamping (never on with nothing drawn); the default filter
// leaves a lost de-interlaced frame to the no-signal picture. Each lack is logged once.
TEST_F(FrameCompletionTest, WithoutTextSurfacesOrFilterTheLackIsLoggedOnceAndNothingUnstampedGoesOn) {
  SetOsdTextService(nullptr);
  plat::DebugCapture log;
  const int ch = 2;
  expectedStatusChannel_ = kHandleBase + ch;
  auto completeNext = [&] {
    pictures_.clear();
    statuses_.clear();
    MarkReady(ch, FrameCompletionOf(device_)->TakeIndex(ch), 0x20);
    Complete(ch);
  };
  // With signal and texts on.
  records_[ch].osdOn = 1;
  for (int n = 0; n < 3; ++n) {
    completeNext();
    EXPECT_EQ(1u, pictures_.size());  // the callback comes before the texts
    EXPECT_TRUE(statuses_.empty());
    EXPECT_EQ(nullptr, records_[ch].lastRawFrame.load());
    EXPECT_TRUE(AllFree(ch));
  }
  // Lost, without a no-signal picture: dropped before any callback.
  records_[ch].osdOn = 0;
  SetDecoderStatus(0xFF);
  for (int warmUp = 0; warmUp < 2; ++warmUp) completeNext();  // believed from the third picture
  for (int n = 0; n < 2; ++n) {
    completeNext();
    EXPECT_TRUE(pictures_.empty());
    EXPECT_TRUE(statuses_.empty());
    EXPECT_TRUE(AllFree(ch));
  }
  EXPECT_EQ(1u, log.Count("OsdTextService::ResizeSurface is missing")) << log.Text();

  // Lost and de-interlaced under the default filter: nothing blacks the frame, the no-signal
  // picture of its size covers it.
  SetDeinterlaceService(nullptr);
  channels_.deinterlace[ch] = 1;
  noSignal_.width = 352;
  noSignal_.height = 576;
  for (int n = 0; n < 2; ++n) {
    completeNext();
    ASSERT_EQ(1u, pictures_.size());
    EXPECT_EQ(576, pictures_[0].height);
    EXPECT_EQ(0x55, pictures_[0].first);
    EXPECT_EQ(std::vector<int>{1}, statuses_);
  }
  EXPECT_EQ(1u, log.Count("DeinterlaceService::FillNoSignal is missing")) << log.Text();
}

// With the shipped filter: the first four pictures fill its history and go nowhere (neither
// the callback, the preview nor the main stream), the fifth arrives converted from the device's
// 12-bit lines, never as what the buffer held before.
TEST_F(FrameCompletionTest, PicturesTheShippedFilterDidNotWriteGoNowhere) {
  DeinterlaceFilters shipped;
  SetDeinterlaceService(&shipped);
  preview_.hold = true;
  records_[1].previewOn = 1;
  records_[1].captureOn = 1;
  expectedStatusChannel_ = kHandleBase + 1;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    CVideoBuffer &buffer = Buffer(1, FrameCompletionOf(device_)->TakeIndex(1));
    std::memset(buffer.SecondArea(), 0xEE, buffer.SecondLength());  // what an earlier picture left
    MarkReady(1, FrameCompletionOf(device_)->TakeIndex(1), static_cast<uint8_t>(0x40 + i));
    pictures_.clear();
    statuses_.clear();
    Complete(1);
    if (i < 4) {
      EXPECT_TRUE(pictures_.empty());
      EXPECT_TRUE(statuses_.empty());
      EXPECT_TRUE(preview_.held.empty());
      EXPECT_EQ(nullptr, records_[1].lastRawFrame.load());
      EXPECT_TRUE(AllFree(1));
      continue;
    }
    ASSERT_EQ(1u, pictures_.size());
    EXPECT_EQ(0x43, pictures_[0].first);  // the luma of the fourth field: the output lags a field
    EXPECT_EQ(1u, preview_.held.size());
    EXPECT_EQ(&buffer, records_[1].lastRawFrame.load());
  }
  preview_.ReleaseAll();
  SetDeinterlaceService(&filter_);
  shipped.ReleaseFilters(device_);
}

TEST_F(FrameCompletionTest, DecoderBitIsBelievedOnTheThirdPictureAndTheRateComesBack) {
  expectedStatusChannel_ = kHandleBase + 1;
  channels_.colour[1][0] = 10;
  channels_.colour[1][3] = 40;
  device_.Decoder().frameRate[1] = 25;

  // One picture with the bit is not believed.
  SetDecoderStatus(0x02);
  EXPECT_EQ(0, CompleteOne(1));
  SetDecoderStatus(0);
  EXPECT_EQ(0, CompleteOne(1));
  // The first test wrote the colours once.
  ASSERT_EQ(1u, ops_.pictures.size());
  EXPECT_EQ(1, ops_.pictures[0].sub);
  EXPECT_EQ(10040, ops_.pictures[0].value);

  SetDecoderStatus(0x02);
  EXPECT_EQ(0, CompleteOne(1));
  EXPECT_EQ(0, CompleteOne(1));
  EXPECT_EQ(1, CompleteOne(1));  // seen on two earlier pictures
  EXPECT_EQ(1, records_[1].videoLost.load());
  EXPECT_EQ(1, device_.Decoder().frameRate[1].load());
  EXPECT_EQ(1, CompleteOne(1));  // every picture reports the loss; the rate was saved once
  EXPECT_TRUE(ops_.rates.empty());

  SetDecoderStatus(0);
  EXPECT_EQ(0, CompleteOne(1));
  ASSERT_EQ(1u, ops_.rates.size());
  EXPECT_EQ(1, ops_.rates[0].sub);
  EXPECT_EQ(25, ops_.rates[0].value);
  EXPECT_EQ(25, device_.Decoder().frameRate[1].load());
  EXPECT_EQ(2u, ops_.pictures.size());  // colours again
  EXPECT_EQ(0, CompleteOne(1));
  EXPECT_EQ(1u, ops_.rates.size());
  EXPECT_EQ(2u, ops_.pictures.size());
  EXPECT_TRUE(AllFree(1));
}

TEST_F(FrameCompletionTest, HostChosenRateOfOneIsKeptAndUnknownStatusMeansNoSignal) {
  device_.Decoder().frameRate[0] = 1;
  EXPECT_EQ(0, CompleteOne(0));
  EXPECT_EQ(1, device_.Decoder().frameRate[0].load());
  EXPECT_TRUE(ops_.rates.empty());

  // Before the first status report every channel counts as lost from its third picture on.
  NewEngine();
  device_.Decoder().frameRate[0] = 25;
  EXPECT_EQ(0, CompleteOne(0));
  EXPECT_EQ(0, CompleteOne(0));
  EXPECT_EQ(1, CompleteOne(0));

  // A decoder that reports no signal bits counts as no signal at once.
  device_.SetDecoderKind(0x55);
  EXPECT_EQ(1, CompleteOne(0));
}

TEST_F(FrameCompletionTest, ConvertedSizesReachTheCallbackAndGetOriginalImage) {
  struct Case {
    int deinterlace, fullSize;
    int width, height;       // the callback's
    int viewW, viewH;        // what GetOriginalImage is given (it doubles de-interlaced, unscaled)
  };
  const Case cases[] = {
      {0, 0, 352, 288, 352, 288},
      {1, 0, 352, 576, 352, 288},
      {0, 1, 960, 576, 960, 576},
      {1, 1, 960, 576, 960, 576},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.deinterlace << c.fullSize);
    channels_.deinterlace[2] = c.deinterlace;
    channels_.fullSize[2] = c.fullSize;
    pictures_.clear();
    filter_.jobs.clear();
    expectedStatusChannel_ = kHandleBase + 2;
    CompleteOne(2);
    ASSERT_EQ(1u, pictures_.size());
    EXPECT_EQ(c.width, pictures_[0].width);
    EXPECT_EQ(c.height, pictures_[0].height);
    ASSERT_EQ(1u, filter_.jobs.size());
    EXPECT_EQ(576, filter_.jobs[0].job.height);  // the filter works on whole frames
    EXPECT_EQ(c.deinterlace, filter_.jobs[0].job.deinterlace);
    EXPECT_EQ(c.fullSize, filter_.jobs[0].job.fullSize);
    PictureView view;
    ASSERT_TRUE(ops_.Picture(records_[2].lastRawFrame, view));
    EXPECT_EQ(c.viewW, view.width);
    EXPECT_EQ(c.viewH, view.height);
    EXPECT_GE(view.bytes, static_cast<size_t>(c.width) * c.height * 2);
  }
}

TEST_F(FrameCompletionTest, LostChannelShowsTheNoSignalPictureOrCaption) {
  SetDecoderStatus(0x01);
  CompleteOne(0);
  CompleteOne(0);
  // A version for the size is copied over the picture.
  noSignal_.width = 352;
  noSignal_.height = 288;
  pictures_.clear();
  EXPECT_EQ(1, CompleteOne(0));
  ASSERT_EQ(1u, pictures_.size());
  EXPECT_EQ(0x55, pictures_[0].first);
  EXPECT_TRUE(osd_.draws.empty());
  // Without one the caption is drawn on a surface of the picture's size.
  noSignal_.width = 0;
  EXPECT_EQ(1, CompleteOne(0));
  ASSERT_EQ(1u, osd_.draws.size());
  EXPECT_EQ("No Signal", osd_.draws[0].text);
  EXPECT_EQ(352, osd_.width);
  EXPECT_EQ(288, osd_.height);
  // De-interlaced and lost: a black frame of twice the lines; no filter pass.
  channels_.deinterlace[0] = 1;
  filter_.jobs.clear();
  pictures_.clear();
  EXPECT_EQ(1, CompleteOne(0));
  ASSERT_EQ(1u, filter_.blackFills.size());
  EXPECT_EQ(576, filter_.blackFills[0].height);
  EXPECT_TRUE(filter_.jobs.empty());
  EXPECT_EQ(576, pictures_[0].height);
  EXPECT_TRUE(AllFree(0));
}

// What a channel without signal shows on a 352 x 288 picture at the given time: the caption and
// the time, as text surfaces of that size draw them onto black.
std::vector<uint8_t> NoSignalReference(const std::string &time) {
  COsd osd;
  EXPECT_EQ(1, osd.ResizeTextSurface(352, 288));
  std::vector<uint8_t> picture(static_cast<size_t>(352) * 288 * 2);
  FillBlackPicture(picture.data(), 352, 288);
  osd.DrawNoSignalText("No Signal", picture.data());
  osd.ClearTextSurface();
  osd.DrawTimeText(time.c_str(), picture.data(), &OsdFontSet::Process().Typeface(kTimeFont), kTimeX, kTimeY);
  return picture;
}

// Without a no-signal picture each picture of a lost channel is built afresh: the caption on
// black, then only this picture's time, whatever its buffer held before (memory no picture wrote,
// a converted picture, the picture of an earlier second). The texts only light pixels, so a
// picture drawn over the buffer's last one would keep the digits of every earlier second.
TEST_F(FrameCompletionTest, EachNoSignalPictureHoldsOnlyItsOwnTimeOnBlack) {
  OsdSurfaceService surfaces;
  SetOsdTextService(&surfaces);
  for (int slot = 0; slot < kBuffersPerChannel; ++slot)
    std::memset(Buffer(0, slot).SecondArea(), 0x33, Buffer(0, slot).SecondLength());
  records_[0].osdOn = 1;
  records_[0].SetTimePosition(5, 6);  // the time goes where the time table puts it
  SetDecoderStatus(0x01);
  CompleteOne(0);  // converted into slots 0 and 1 (the loss is believed from the third picture)
  CompleteOne(0);
  // Seconds apart, each second's pictures going round every buffer of the channel.
  for (const char *time : {"2024-01-02 03:04:05", "2024-01-02 03:04:06", "2024-01-02 03:04:17"}) {
    clock_.time = time;
    const std::vector<uint8_t> expected = NoSignalReference(time);
    for (int n = 0; n < kBuffersPerChannel; ++n) {
      const int slot = FrameCompletionOf(device_)->TakeIndex(0);
      EXPECT_EQ(1, CompleteOne(0));
      const uint8_t *shown = Buffer(0, slot).SecondArea();
      size_t differing = 0;
      for (size_t i = 0; i < expected.size(); ++i) differing += shown[i] != expected[i];
      EXPECT_EQ(0u, differing) << time << ", slot " << slot;
    }
  }
  EXPECT_TRUE(AllFree(0));
  SetOsdTextService(&osd_);
  DropOsdSurfaces(device_);
}

TEST_F(FrameCompletionTest, TextsAreDrawnWhereTheRecordAndTheTimeTableSay) {
  struct Case {
    const char *what;
    int16_t textX, textY, timeX, timeY;
    int deinterlace;
    bool clock;
    std::vector<std::string> drawn;  // text@x,y
  };
  const Case cases[] = {
      {"time by the table, no text", -1, -1, 5, 6, 0, true, {"2024-01-02 03:04:05@180,255"}},
      {"text, no time position", 20, 30, -1, -1, 0, true, {"CAM@20,30"}},
      {"no time display", 20, 30, 5, 6, 0, false, {"CAM@20,30"}},
      {"de-interlaced: HD marker", 20, 30, 5, 6, 1, true,
       {"2024-01-02 03:04:05@180,540", "CAM@20,30", "HD@20,546"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    records_[0].osdOn = 1;
    records_[0].SetOsdText("CAM", c.textX, c.textY);
    records_[0].SetTimePosition(c.timeX, c.timeY);
    channels_.deinterlace[0] = c.deinterlace;
    clock_.on = c.clock;
    osd_.draws.clear();
    const int clears = osd_.clears;
    CompleteOne(0);
    std::vector<std::string> drawn;
    for (const auto &d : osd_.draws) drawn.push_back(d.text + "@" + std::to_string(d.x) + "," + std::to_string(d.y));
    EXPECT_EQ(c.drawn, drawn);
    EXPECT_EQ(clears + 1, osd_.clears);
  }
  // The surface is made again only when the picture size changes.
  EXPECT_EQ(2, osd_.resizes);
}

TEST_F(FrameCompletionTest, RecorderDivisorPicksThePicturesOfTheMainStream) {
  TheApp().captureActive = 1;
  const struct {
    int channel, divisor, captureOn, queued;
  } cases[] = {{4, 1, 1, 4}, {5, 2, 1, 2}, {6, 1, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.channel);
    expectedStatusChannel_ = kHandleBase + c.channel;
    channels_.recordDivisor[c.channel] = c.divisor;
    records_[c.channel].captureOn = c.captureOn;
    for (int i = 0; i < 4; ++i) CompleteOne(c.channel);
    FrameQueue &queue = engine_->Queue(StreamKind::kMain, c.channel);
    plat::CsLock hold(queue.Lock());
    EXPECT_EQ(c.queued, queue.Count());
    EXPECT_TRUE(AllFree(c.channel));
  }
}

TEST_F(FrameCompletionTest, NothingIsTakenBeforeTheLibraryIsInitialised) {
  TheApp().libraryInitialised = 0;
  MarkReady(0, 0, 1);
  Complete(0);
  EXPECT_TRUE(pictures_.empty());
  EXPECT_EQ(1, Buffer(0, 0).ReadyMarker());
  EXPECT_EQ(0, Buffer(0, 0).inUse.load());
}

TEST(TimeTextPosition, TableAndRecordFallback) {
  const struct {
    int w, h, x, y;
  } cases[] = {{320, 100, 160, 215}, {352, 240, 180, 210}, {352, 100, 180, 7},  {480, 288, 300, 260},
               {480, 100, 3, 7},     {640, 360, 460, 330}, {704, 480, 520, 445}, {960, 100, 750, 7},
               {1280, 1, 1110, 690}, {800, 600, 3, 7}};
  for (const auto &c : cases) {
    int x = 0, y = 0;
    TimeTextPosition(c.w, c.h, 3, 7, x, y);
    EXPECT_EQ(c.x, x) << c.w << "x" << c.h;
    EXPECT_EQ(c.y, y) << c.w << "x" << c.h;
  }
}

// Boards without decoder status: 0x1010 words at the sample points of a 320 x 240 raw picture.
TEST(RawPictureShowsNoSignal, CountsMarkerWordsAtTheSamplePoints) {
  const int w = 320, h = 240;
  const size_t line = w * 3 / 2;
  std::vector<uint8_t> raw(line * h, 0x80);
  EXPECT_FALSE(RawPictureShowsNoSignal(raw.data(), raw.size(), w, h));
  // 58 sample points; the picture is lost once more than 240 / 5 - 5 = 43 of them hold 0x1010.
  std::vector<size_t> points;
  for (int step = 0; step < (h / 2 - 6) / 4 + 1; ++step) {
    points.push_back(10 * line + 60 + 8 * line * step);
    points.push_back(10 * line + 120 + 8 * line * step);
  }
  ASSERT_EQ(58u, points.size());
  for (size_t i = 0; i < 43; ++i) raw[points[i]] = raw[points[i] + 1] = 0x10;
  EXPECT_FALSE(RawPictureShowsNoSignal(raw.data(), raw.size(), w, h));
  raw[points[43]] = raw[points[43] + 1] = 0x10;
  EXPECT_TRUE(RawPictureShowsNoSignal(raw.data(), raw.size(), w, h));
  // Points beyond the raw bytes are not read.
  EXPECT_FALSE(RawPictureShowsNoSignal(raw.data(), points[20], w, h));
  std::vector<uint8_t> all(line * h, 0x10);
  EXPECT_TRUE(RawPictureShowsNoSignal(all.data(), all.size(), w, h));
}

}  // namespace
}  // namespace vexohw::test
