// A channel previewed through the shipped library on the device simulator, as a host does it:
// libvexohw.so loaded by path, a headless video target registered behind a window handle and
// passed to StartVideoPreview. The simulator's pictures reach the previewed-picture callback and
// the window, first through the device renderer and, after SetDisplayCard_Mode(3), through GDI.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "devsim/devsim.h"
#include "library_steps.h"
#include "platform/clock.h"
#include "platform/headless_target.h"
#include "platform/system.h"
#include "vexohw.h"

namespace {

constexpr int kChannels = 4;
constexpr int kWidth = 352;  // board model 41: YUY2 pictures of 352 x 288
constexpr int kHeight = 288;
constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 2;
constexpr int kKeptPictures = 40;

#define PREVIEW_EXPORTS(X)                                                                                      \
  X(InitDSPs) X(DeInitDSPs) X(GetTotalChannels) X(ConfigSubChannelSplit) X(ChannelOpen) X(StartDsp)             \
  X(StartVideoPreview) X(StopVideoPreview) X(SetDisplayCard_Mode) X(RegisterRAWStreamDirectCallback)      \
  X(RegisterVideoStatusCallback)

struct Library {
  void *handle = nullptr;
#define DECLARE(name) decltype(&::name) name = nullptr;
  PREVIEW_EXPORTS(DECLARE)
#undef DECLARE
  Library() {
    handle = dlopen(plat::ProgramFile("libvexohw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));
    PREVIEW_EXPORTS(RESOLVE)
#undef RESOLVE
  }
};

struct Previewed {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> pictures;  // channel 0, as the callback saw them
  int otherChannels = 0;
  int flag = -1;
  // Until the decoder's first status report every channel counts as lost from its third picture
  // (and shows the no-signal picture): channel 0's pictures are kept once three pictures in a row
  // had a signal, which can only happen after that report.
  int statuses = 0;
  int signalRun = 0;
  bool settled = false;
};

void OnStatus(int channel, int lost, void *user) {
  auto *seen = static_cast<Previewed *>(user);
  if (channel != 0) return;
  std::lock_guard<std::mutex> hold(seen->mutex);
  ++seen->statuses;
  seen->signalRun = lost ? 0 : seen->signalRun + 1;
  if (!seen->settled && seen->statuses >= 3 && seen->signalRun >= 3) {
    seen->settled = true;
    seen->pictures.clear();
  }
}

void OnPreviewed(int channel, const uint8_t *picture, int flag, int width, int height, void *user) {
  auto *seen = static_cast<Previewed *>(user);
  std::lock_guard<std::mutex> hold(seen->mutex);
  seen->flag = flag;
  if (channel != 0) {
    ++seen->otherChannels;
    return;
  }
  EXPECT_EQ(kWidth, width);
  EXPECT_EQ(kHeight, height);
  if (seen->settled && width == kWidth && height == kHeight && seen->pictures.size() < kKeptPictures)
    seen->pictures.emplace_back(picture, picture + kPictureBytes);
}

TEST(PreviewThroughTheLibrary, SimulatorPicturesReachTheCallbackAndTheWindow) {
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  plat::ScopedManualClock clock;
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(41, kChannels));
  Library lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();

  plat::HeadlessVideoTarget window({704, 576});
  Previewed seen;
  lib.ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, lib.InitDSPs());
  ASSERT_EQ(kChannels, lib.GetTotalChannels());
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(ch, lib.ChannelOpen(ch));
  const VexoRect rect{0, 0, 704, 576};
  lib.StartVideoPreview(0, window.Handle(), &rect, 0, 0, 0);
  lib.RegisterRAWStreamDirectCallback(&OnPreviewed, &seen);
  lib.RegisterVideoStatusCallback(&OnStatus, &seen);
  for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(1, lib.StartDsp(ch));

  vexohw::test::LibraryClockSteps steps(clock.clock());
  auto driveUntil = [&](int presentations) {
    return steps.Until([&] {
      std::lock_guard<std::mutex> hold(seen.mutex);
      return seen.settled && window.Presentations() >= presentations;
    });
  };
  ASSERT_TRUE(driveUntil(0));
  ASSERT_TRUE(driveUntil(window.Presentations() + 3));
  const plat::HeadlessVideoTarget::Presentation byDevice = window.Last();
  EXPECT_EQ(plat::PixelFormat::kYuy2, byDevice.format);
  EXPECT_EQ((plat::Rect{0, 0, kWidth, kHeight}), byDevice.source);
  EXPECT_EQ((plat::Rect{0, 0, 704, 576}), byDevice.target);

  lib.SetDisplayCard_Mode(3);
  const int before = window.Presentations();
  ASSERT_TRUE(driveUntil(before + 2));
  // Every previewed picture is one the simulator streamed for channel 0, in order (checked while
  // the device still streams with the settings the pictures were made with).
  std::vector<std::vector<uint8_t>> early;
  {
    std::lock_guard<std::mutex> hold(seen.mutex);
    early = seen.pictures;
  }
  ASSERT_GE(early.size(), 3u);
  const uint32_t streamed = devsim::StreamStats(sim).pictures[0];
  auto frameOf = [&](const std::vector<uint8_t> &picture) {
    for (uint32_t frame = 0; frame <= streamed; ++frame)
      if (devsim::TestField(sim, 0, frame) == picture) return static_cast<int>(frame);
    return -1;
  };
  int previous = -1;
  for (const auto &picture : early) {
    const int frame = frameOf(picture);
    EXPECT_GT(frame, previous) << "pictures the simulator dropped: " << devsim::StreamStats(sim).droppedPictures;
    previous = frame;
  }

  lib.StopVideoPreview(0);
  EXPECT_EQ(1, lib.DeInitDSPs());  // the preview thread has ended: nothing changes from here on
  lib.RegisterRAWStreamDirectCallback(nullptr, nullptr);
  lib.RegisterVideoStatusCallback(nullptr, nullptr);
  lib.SetDisplayCard_Mode(0);

  const plat::HeadlessVideoTarget::Presentation byGdi = window.Last();
  EXPECT_EQ(plat::PixelFormat::kBgr24, byGdi.format);
  EXPECT_EQ((plat::Rect{0, 0, 705, 576}), byGdi.target);  // the stored rectangle's size

  std::lock_guard<std::mutex> hold(seen.mutex);
  EXPECT_EQ(0, seen.flag);              // the DirectDraw surface was made at InitDSPs
  EXPECT_GT(seen.otherChannels, 0);     // preview is on for every channel: called back, not drawn
  // What the window shows last is one of the previewed pictures, converted.
  bool shownWasPreviewed = false;
  for (const auto &picture : seen.pictures)
    shownWasPreviewed = shownWasPreviewed ||
                        plat::ToRgb32({picture.data(), plat::PixelFormat::kYuy2, kWidth, kHeight, kWidth * 2}) == byGdi.rgb;
  EXPECT_TRUE(shownWasPreviewed);
  devsim::Reset();
}

}  // namespace
