// A channel with its on-screen text on, previewed through the shipped library on the device
// simulator: libvexohw.so loaded by path, a headless video target behind a window handle. The
// window shows the simulator's picture with the time and the channel's text lit exactly where a
// text surface of the picture's size draws them, converted from YUY2 by the renderer (the device
// renderer first, then GDI). The text surface used for the reference is the library's own code,
// linked here statically; the library under test is the loaded one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "devsim/devsim.h"
#include "library_steps.h"
#include "osd_layout.h"
#include "osd_clock.h"
#include "osd_surface.h"
#include "osd_typeface.h"
#include "platform/clock.h"
#include "platform/headless_target.h"
#include "platform/system.h"
#include "vexohw.h"

namespace vexohw::test {
namespace {

constexpr int kChannels = 4;
constexpr int kWidth = 352;  // board model 41: YUY2 pictures of 352 x 288
constexpr int kHeight = 288;
constexpr int64_t kStartEpochMs = 1'700'000'000'000;

#define OSD_PREVIEW_EXPORTS(X)                                                                              \
  X(InitDSPs) X(DeInitDSPs) X(GetTotalChannels) X(ConfigSubChannelSplit) X(ChannelOpen) X(StartDsp)         \
  X(StartVideoPreview) X(StopVideoPreview) X(SetDisplayCard_Mode) X(RegisterVideoStatusCallback) X(SetOsd) \
  X(SetOsdDisplayMode)

struct Library {
  void *handle = nullptr;
#define DECLARE(name) decltype(&::name) name = nullptr;
  OSD_PREVIEW_EXPORTS(DECLARE)
#undef DECLARE
  Library() {
    handle = dlopen(plat::ProgramFile("libvexohw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));
    OSD_PREVIEW_EXPORTS(RESOLVE)
#undef RESOLVE
  }
};

// Until the decoder's first status report every channel counts as lost from its third picture
// (and shows the no-signal picture): settled once channel 0 had three reports in a row with signal.
struct Signal {
  std::mutex mutex;
  int statuses = 0;
  int signalRun = 0;
  bool settled = false;
};

void OnStatus(int channel, int lost, void *user) {
  auto *signal = static_cast<Signal *>(user);
  if (channel != 0) return;
  std::lock_guard<std::mutex> hold(signal->mutex);
  ++signal->statuses;
  signal->signalRun = lost ? 0 : signal->signalRun + 1;
  signal->settled = signal->settled || (signal->statuses >= 3 && signal->signalRun >= 3);
}

std::vector<uint32_t> Converted(const std::vector<uint8_t> &yuy2, int rows) {
  return plat::ToRgb32({yuy2.data(), plat::PixelFormat::kYuy2, kWidth, rows, kWidth * 2});
}

// Whether the window shows one of the simulator's pictures of channel 0 (up to frame `streamed`)
// with the channel text and one of the time texts stamped by a text surface of the picture's size.
bool ShowsPictureWithOsd(devsim::DeviceId sim, uint32_t streamed, const std::vector<std::string> &times,
                         const std::vector<uint32_t> &shown, std::string *which) {
  if (shown.size() != size_t{kWidth} * kHeight) return false;
  COsd osd;
  EXPECT_EQ(1, osd.ResizeTextSurface(kWidth, kHeight));
  const OsdTypeface &timeFont = OsdFontSet::Process().Typeface(kTimeFont);
  const OsdTypeface &textFont = OsdFontSet::Process().Typeface(kTextFont);
  for (uint32_t frame = streamed + 1; frame-- > 0;) {
    const std::vector<uint8_t> field = devsim::TestField(sim, 0, frame);
    if (field.size() != size_t{kWidth} * kHeight * 2) return false;
    // The top row carries no text: a quick look before stamping and converting whole pictures.
    const std::vector<uint32_t> top = Converted(field, 1);
    if (!std::equal(top.begin(), top.end(), shown.begin())) continue;
    for (const std::string &time : times) {
      std::vector<uint8_t> expected = field;
      osd.ClearTextSurface();
      osd.DrawOsdText(time.c_str(), expected.data(), &timeFont, kTimeX, kTimeY);
      osd.DrawOsdText("CAM 1", expected.data(), &textFont, kTextX, kTextY);
      if (Converted(expected, kHeight) == shown) {
        *which = "frame " + std::to_string(frame) + " at " + time;
        return true;
      }
    }
  }
  return false;
}

TEST(OsdPreviewThroughTheLibrary, WindowShowsTheSimulatorPictureWithTheLitTextPixels) {
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  setenv("TZ", "UTC", 1);
  tzset();
  plat::ScopedManualClock clock(0, kStartEpochMs);
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(41, kChannels));
  Library lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();

  plat::HeadlessVideoTarget window({kWidth, kHeight});
  Signal signal;
  lib.ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, lib.InitDSPs());
  ASSERT_EQ(kChannels, lib.GetTotalChannels());
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(ch, lib.ChannelOpen(ch));
  EXPECT_EQ(-1, lib.SetOsd(0, 1));
  const VexoOsdText text = ChannelText("CAM 1", kTextX, kTextY);
  const VexoOsdPosition timePosition{10, 10};  // 352 x 288 has its own place for the time
  EXPECT_EQ(-1, lib.SetOsdDisplayMode(0, 0, 0, 0, &text, &timePosition));
  const VexoRect rect{0, 0, kWidth, kHeight};  // one to one: no scaling between picture and window
  lib.StartVideoPreview(0, window.Handle(), &rect, 0, 0, 0);
  lib.RegisterVideoStatusCallback(&OnStatus, &signal);
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(1, lib.StartDsp(ch));

  LibraryClockSteps steps(clock.clock());
  auto driveUntil = [&](int presentations) {
    return steps.Until([&] {
      std::lock_guard<std::mutex> hold(signal.mutex);
      return signal.settled && window.Presentations() >= presentations;
    });
  };
  // Every second the drive may have shown, and the one before the start.
  auto timeTexts = [&] {
    std::vector<std::string> out;
    const int64_t first = kStartEpochMs / 1000 - 1;
    const int64_t last = (kStartEpochMs + static_cast<int64_t>(clock->NowMs())) / 1000 + 1;
    for (int64_t second = first; second <= last; ++second) out.push_back(CTimer::FormatTimeText(second));
    return out;
  };

  struct Renderer {
    const char *name;
    int displayMode;
    plat::PixelFormat presented;
  };
  for (const Renderer &renderer : {Renderer{"device", 0, plat::PixelFormat::kYuy2},
                                   Renderer{"GDI", 3, plat::PixelFormat::kBgr24}}) {
    SCOPED_TRACE(renderer.name);
    lib.SetDisplayCard_Mode(renderer.displayMode);
    ASSERT_TRUE(driveUntil(0));
    ASSERT_TRUE(driveUntil(window.Presentations() + 3));
    const plat::HeadlessVideoTarget::Presentation shown = window.Last();
    EXPECT_EQ(renderer.presented, shown.format);
    EXPECT_EQ((plat::Rect{0, 0, kWidth, kHeight}), shown.source);
    std::string which;
    EXPECT_TRUE(ShowsPictureWithOsd(sim, devsim::StreamStats(sim).pictures[0], timeTexts(), shown.rgb, &which))
        << "no simulator picture with the OSD stamped equals the window's picture";
    EXPECT_FALSE(which.empty());
  }

  lib.StopVideoPreview(0);
  EXPECT_EQ(1, lib.DeInitDSPs());
  lib.RegisterVideoStatusCallback(nullptr, nullptr);
  lib.SetDisplayCard_Mode(0);
  devsim::Reset();
}

}  // namespace
}  // namespace vexohw::test
