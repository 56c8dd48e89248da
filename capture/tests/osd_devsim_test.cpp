// On-screen text on the device simulator through the exported API, with the services the shipped
// library installs (device pipeline, de-interlace filters, text surfaces, OSD clock): a channel
// with its OSD on shows the time text at its place in the picture and its own text at the record's
// position, exactly as a text surface of that size draws them; a channel with its OSD off shows
// none. Time is the manual clock, moved with the reader threads.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture_api_fixture.h"
#include "capture_operations.h"
#include "deinterlace_filters.h"
#include "osd_clock.h"
#include "osd_clock_service.h"
#include "osd_layout.h"
#include "osd_surface.h"
#include "osd_surface_service.h"
#include "reader_steps.h"

namespace vexohw::test {
namespace {

constexpr uint32_t kGenerousMs = 60000;  // milliseconds of manual time
constexpr int kChannels = 4;
constexpr int kWidth = 352;  // board model 41: YUY2 fields of 352 x 288
constexpr int kHeight = 288;
constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 2;

using Pixels = std::set<std::pair<int, int>>;  // (column, row) of the stamped white pixels

Pixels StampedPixels(const uint8_t *picture, int x0, int y0, int x1, int y1) {
  Pixels out;
  for (int r = y0; r < y1; ++r)
    for (int c = x0; c < x1; ++c) {
      const uint8_t *p = picture + (static_cast<size_t>(r) * kWidth + c) * 2;
      if (p[0] == 0xFF && p[1] == 0x80) out.insert({c, r});
    }
  return out;
}

// What a text surface of the picture's size stamps for text at (x, y) into a black picture.
Pixels Reference(const char *text, const OsdFontStyle &style, int x, int y) {
  COsd osd;
  EXPECT_EQ(1, osd.ResizeTextSurface(kWidth, kHeight));
  std::vector<uint8_t> picture(kPictureBytes, 0);
  osd.DrawOsdText(text, picture.data(), &OsdFontSet::Process().Typeface(style), x, y);
  return StampedPixels(picture.data(), 0, 0, kWidth, kHeight);
}

class OsdOnDevice : public CaptureApiTest {
 protected:
  void SetUp() override {
    if (const char *tz = std::getenv("TZ")) savedTz_ = tz, hadTz_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
    CaptureApiTest::SetUp();
    SetDeviceOperations(&pipeline_);
    SetDeinterlaceService(&filters_);
    SetOsdTextService(&surfaces_);
    SetOsdClockService(&osdClock_);
  }
  void TearDown() override {
    DeInitDSPs();
    RegisterVideoStatusCallback(nullptr, nullptr);
    SetOsdClockService(nullptr);
    SetOsdTextService(nullptr);
    SetDeinterlaceService(nullptr);
    CaptureApiTest::TearDown();
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Runs after each picture's texts were stamped: keeps the channel's last picture with signal.
  static void OnStatus(int channel, int lost, void *user) {
    auto *self = static_cast<OsdOnDevice *>(user);
    if (channel < 0 || channel >= kChannels || lost != 0) return;
    std::vector<uint8_t> image(kPictureBytes + 4);
    int size = 0;
    if (GetOriginalImage(channel, image.data(), static_cast<int>(image.size()), &size) != 0) return;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->last_[channel].assign(image.begin() + 4, image.end());
    self->timeText_[channel] = self->osdClock_TimeText();
    ++self->pictures_[channel];
  }
  std::string osdClock_TimeText() {
    char text[kOsdTimeTextBytes] = {};
    osdClock_.TimeText(text, sizeof text);
    return text;
  }

  bool EveryChannelHas(int pictures) {
    CaptureEngine *engine = pipeline_.EngineOf(Driver(0));
    if (!engine) return false;
    return DriveUntil(clock_.clock(), {engine}, [&] {
      std::lock_guard<std::mutex> hold(mutex_);
      for (int count : pictures_)
        if (count < pictures) return false;
      return true;
    }, kGenerousMs);
  }

  CaptureOperations pipeline_;
  DeinterlaceFilters filters_;
  OsdSurfaceService surfaces_;
  OsdClockTimerService osdClock_;
  std::mutex mutex_;
  std::array<std::vector<uint8_t>, kChannels> last_;
  std::array<std::string, kChannels> timeText_;
  std::array<int, kChannels> pictures_{};
  std::string savedTz_;
  bool hadTz_ = false;
};

// The time text one second before text ("%Y-%m-%d %H:%M:%S", UTC in these tests).
std::string SecondBefore(const std::string &text) {
  struct tm t {};
  if (strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t) == nullptr) return std::string();
  return CTimer::FormatTimeText(static_cast<int64_t>(timegm(&t)) - 1);
}

TEST_F(OsdOnDevice, ChannelWithItsOsdOnShowsTheTimeAndItsTextAndOthersShowNone) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(41, kChannels)));
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, InitDSPs());
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(ch, ChannelOpen(ch));
  EXPECT_EQ(-1, SetOsd(0, 1));
  const VexoOsdText text = ChannelText("CAM 1", kTextX, kTextY);
  const VexoOsdPosition timePosition{10, 10};  // 352 x 288 has its own place for the time
  EXPECT_EQ(-1, SetOsdDisplayMode(0, 0, 0, 0, &text, &timePosition));
  RegisterVideoStatusCallback(&OnStatus, this);
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(1, StartDsp(ch));
  // The first pictures count as lost until the decoder's first status report; 3 with signal.
  ASSERT_TRUE(EveryChannelHas(3));

  std::array<std::vector<uint8_t>, kChannels> last;
  std::array<std::string, kChannels> times;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    last = last_;
    times = timeText_;
  }
  // Channel 0: the time text of its moment (the clock may have moved on by one second before the
  // status callback read it) where a surface of this size puts it, and its own text at the
  // record's position; nothing else is white.
  ASSERT_EQ(kPictureBytes, last[0].size());
  ASSERT_EQ(19u, times[0].size()) << times[0];
  const Pixels stamped = StampedPixels(last[0].data(), 0, 0, kWidth, kHeight);
  const Pixels channelText = Reference("CAM 1", kTextFont, kTextX, kTextY);
  ASSERT_FALSE(channelText.empty());
  bool matched = false;
  for (const std::string &timeText : {times[0], SecondBefore(times[0])}) {
    Pixels expected = Reference(timeText.c_str(), kTimeFont, kTimeX, kTimeY);
    ASSERT_FALSE(expected.empty());
    expected.insert(channelText.begin(), channelText.end());
    matched = matched || stamped == expected;
  }
  EXPECT_TRUE(matched) << times[0] << ": " << stamped.size() << " white pixels";

  // The other channels: no white anywhere.
  for (int ch = 1; ch < kChannels; ++ch) {
    ASSERT_EQ(kPictureBytes, last[ch].size()) << ch;
    EXPECT_TRUE(StampedPixels(last[ch].data(), 0, 0, kWidth, kHeight).empty()) << ch;
  }
}

}  // namespace
}  // namespace vexohw::test
