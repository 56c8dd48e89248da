// The preview thread and its three renderers into headless video targets: the renderer choice
// and its fall-backs, GDI's every-second-picture rule, the callback for every picture whether or
// not it is drawn, the queue's limits, DirectDraw's source rectangle and surface bounds, the
// pixels of each path, and InitDSPs/DeInitDSPs with the shipped preview service.
//
// The pictures live in capture buffers outside any device (LooseBuffers stands in for the device
// pipeline's buffer lookup, which the library test drives on the simulator); everything else is
// the library's own code. Flags, the callback slot and the DirectDraw lock are the library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture_buffers.h"
#include "capture_services.h"
#include "devsim/devsim.h"
#include "library_preview.h"
#include "platform/aligned.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/headless_target.h"
#include "preview_thread.h"
#include "vexo_cap_app.h"
#include "vexohw.h"

namespace vexohw::test {
namespace {

using plat::HeadlessVideoTarget;
using plat::PixelFormat;

// Buffers that belong to no device: each is alive for the whole test.
class LooseBuffers : public PreviewBuffers {
 public:
  bool Use(const PreviewQueueEntry &entry, const std::function<void(const uint8_t *, size_t)> &use) override {
    {
      plat::CsLock hold(entry.buffer->Lock());
      if (!entry.buffer->PreviewHolds()) return false;
    }
    use(entry.buffer->SecondArea(), entry.buffer->SecondLength());
    entry.buffer->ReleasePreviewSide();
    return true;
  }
};

// The test pattern: Y rises along the row, U and V change per pair and per row.
uint8_t PatternByte(int x, int y, int b) {
  switch (b) {
    case 0: return static_cast<uint8_t>(16 + (x * 2 + y) % 220);
    case 1: return static_cast<uint8_t>((x * 7 + y * 3) % 256);
    case 2: return static_cast<uint8_t>(16 + (x * 2 + 1 + y) % 220);
    default: return static_cast<uint8_t>((x * 5 + y * 11 + 64) % 256);
  }
}

// The colour the formula gives pixel (x, y) of the pattern, 0x00RRGGBB, written out plainly.
uint32_t ExpectedRgb(int x, int y) {
  const int pair = x / 2;
  const double luma = PatternByte(pair, y, (x % 2) * 2);
  const double u = PatternByte(pair, y, 1) - 128.0, v = PatternByte(pair, y, 3) - 128.0;
  auto limit = [](double c) { return static_cast<uint32_t>(std::clamp(static_cast<int>(c), 0, 255)); };
  return limit(luma + 1.402 * v) << 16 | limit(luma - 0.34414 * u - 0.71414 * v) << 8 | limit(luma + 1.772 * u);
}

struct CallbackLog {
  std::mutex mutex;
  std::vector<int> channels;
  std::vector<int> flags;
  int count() {
    std::lock_guard<std::mutex> hold(mutex);
    return static_cast<int>(channels.size());
  }
};

void OnPreviewed(int channel, const uint8_t *picture, int flag, int width, int height, void *user) {
  auto *log = static_cast<CallbackLog *>(user);
  EXPECT_NE(nullptr, picture);
  EXPECT_GE(width * height, 0);
  std::lock_guard<std::mutex> hold(log->mutex);
  log->channels.push_back(channel);
  log->flags.push_back(flag);
}

// Allocations fail while set (the renderers' buffers only).
std::atomic<bool> g_failAllocations{false};
void *TestAllocate(size_t bytes) { return g_failAllocations ? nullptr : plat::AlignedAlloc(bytes); }

enum class Renderer { kNone, kGdi, kD3dYuy2, kD3dArgb, kDirectDrawYuy2, kDirectDrawRgb };

const char *Name(Renderer r) {
  switch (r) {
    case Renderer::kNone: return "none";
    case Renderer::kGdi: return "GDI";
    case Renderer::kD3dYuy2: return "D3D YUY2";
    case Renderer::kD3dArgb: return "D3D ARGB";
    case Renderer::kDirectDrawYuy2: return "DirectDraw YUY2";
    case Renderer::kDirectDrawRgb: return "DirectDraw RGB";
  }
  return "?";
}

// Tells the renderers apart by what they present: GDI 24-bit rows; DirectDraw leaves the
// picture's edges out of its source rectangle; the device renderer shows the whole surface.
Renderer Classify(const HeadlessVideoTarget::Presentation &p) {
  if (p.format == PixelFormat::kBgr24) return Renderer::kGdi;
  const bool yuy2 = p.format == PixelFormat::kYuy2;
  if (p.source.left == 1) return yuy2 ? Renderer::kDirectDrawYuy2 : Renderer::kDirectDrawRgb;
  return yuy2 ? Renderer::kD3dYuy2 : Renderer::kD3dArgb;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDisplayCard_Mode(0);
    RegisterRAWStreamDirectCallback(&OnPreviewed, &log_);
    for (int i = 0; i < kMaxChannels; ++i) records_[static_cast<size_t>(i)].Reset(i);
    g_failAllocations = false;
  }
  void TearDown() override {
    thread_.reset();
    RegisterRAWStreamDirectCallback(nullptr, nullptr);
    SetDisplayCard_Mode(0);
    g_failAllocations = false;
  }

  // The library's DirectDraw set-up, then the thread object (not started unless asked).
  void MakeThread(bool start = false) {
    directDraw_ = std::make_unique<DirectDrawPreview>(TheApp().surfaceLock, TheApp().surfaceColourMode,
                                                      PreviewMemory{TestAllocate, plat::AlignedFree});
    if (!directDraw_->SetUp()) TheApp().gdiPreview = 1;
    PreviewEnvironment env;
    env.gdiPreview = &TheApp().gdiPreview;
    env.surfaceColourMode = &TheApp().surfaceColourMode;
    env.previewedPictures = &TheApp().previewedPictures;
    env.directDraw = directDraw_.get();
    env.buffers = &buffers_;
    env.memory = PreviewMemory{TestAllocate, plat::AlignedFree};
    thread_ = std::make_unique<CPreviewThread>(env);
    if (start) {
      ASSERT_EQ(1, thread_->StartPreviewThread());
    }
  }

  ChannelRecord &Previewed(int channel, HeadlessVideoTarget &target, VexoRect rect = {-1, 0, 352, 288}) {
    ChannelRecord &record = records_[static_cast<size_t>(channel)];
    record.SetPreviewTarget(target.Handle(), rect);
    return record;
  }

  // A taken capture buffer holding the test pattern at width x height.
  CVideoBuffer *Picture(int width, int height) {
    auto buffer = std::make_unique<CVideoBuffer>(0, 0);
    uint8_t *out = buffer->SecondArea();
    EXPECT_LE(static_cast<size_t>(width) * height * 2, buffer->SecondLength());
    for (int y = 0; y < height; ++y)
      for (int pair = 0; pair < width / 2; ++pair)
        for (int b = 0; b < 4; ++b) *out++ = PatternByte(pair, y, b);
    buffer->SetReadyMarker(1);
    EXPECT_TRUE(buffer->TryTake());
    buffers_held_.push_back(std::move(buffer));
    return buffers_held_.back().get();
  }

  bool Push(ChannelRecord &record, CVideoBuffer *buffer, int width = 352, int height = 288) {
    PictureDescription picture;
    picture.channel = record.index % kMaxSubChannels;
    picture.width = width;
    picture.height = height;
    picture.buffer = buffer;
    return thread_->PushPreviewFrame(picture, record);
  }
  // One picture through the renderers, on this thread.
  void Show(ChannelRecord &record, int width = 352, int height = 288) {
    ASSERT_TRUE(Push(record, Picture(width, height), width, height));
    thread_->DrainPreviewQueue();
  }

  std::array<ChannelRecord, kMaxChannels> records_;
  LooseBuffers buffers_;
  std::vector<std::unique_ptr<CVideoBuffer>> buffers_held_;
  std::unique_ptr<DirectDrawPreview> directDraw_;
  std::unique_ptr<CPreviewThread> thread_;
  CallbackLog log_;
  plat::ScopedManualClock clock_;
};

// ---- Renderer choice -----------------------------------------------------------------------------

struct Step {
  int displayMode;   // passed to SetDisplayCard_Mode before the picture; -1: none
  bool move;         // the channel's rectangle changes before the picture
  bool devicesWork;  // whether the windows can have drawing devices from this picture on
  Renderer channel0, channel1;
};

struct ChoiceCase {
  const char *name;
  plat::DisplayFacts display;
  std::vector<Step> steps;
};

const ChoiceCase kChoiceCases[] = {
    {"device renderer with YUY2 surfaces by default", {}, {{-1, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2}}},
    {"mode 3 sends every channel to GDI, mode 0 brings them back",
     {},
     {{-1, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2},
      {3, false, true, Renderer::kGdi, Renderer::kGdi},
      {0, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2}}},
    {"mode 1 gives RGB surfaces to states set up from then on; mode 5 keeps the colour mode",
     {},
     {{-1, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2},
      {1, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2},
      {-1, true, true, Renderer::kD3dArgb, Renderer::kD3dYuy2},
      {3, false, true, Renderer::kGdi, Renderer::kGdi},
      {5, true, true, Renderer::kD3dArgb, Renderer::kD3dYuy2}}},
    {"a window without device moves its channel to DirectDraw for good",
     {},
     {{-1, false, false, Renderer::kNone, Renderer::kNone},  // the failed set-up drops the picture
      {-1, false, false, Renderer::kDirectDrawYuy2, Renderer::kDirectDrawYuy2},
      {-1, true, true, Renderer::kDirectDrawYuy2, Renderer::kDirectDrawYuy2},
      {3, false, true, Renderer::kGdi, Renderer::kGdi},
      {0, false, true, Renderer::kDirectDrawYuy2, Renderer::kDirectDrawYuy2}}},
    {"without YUY2 surfaces the device renderer and DirectDraw use RGB",
     {32, false},
     {{-1, false, true, Renderer::kD3dArgb, Renderer::kD3dArgb},
      {-1, false, false, Renderer::kD3dArgb, Renderer::kD3dArgb}}},
    {"an 8-bit screen leaves no DirectDraw: GDI for all until mode 0",
     {8, true},
     {{-1, false, true, Renderer::kGdi, Renderer::kGdi},
      {0, false, true, Renderer::kD3dYuy2, Renderer::kD3dYuy2},
      {-1, true, false, Renderer::kNone, Renderer::kD3dYuy2}}},
};

TEST_F(PreviewTest, RendererChoiceAndFallBacks) {
  for (const ChoiceCase &c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    plat::ScopedDisplayFacts display(c.display);
    SetDisplayCard_Mode(0);
    TheApp().gdiPreview = 0;
    MakeThread();
    HeadlessVideoTarget window0({640, 480}), window1({640, 480});
    ChannelRecord &ch0 = Previewed(0, window0);
    ChannelRecord &ch1 = Previewed(1, window1);
    int step = 0;
    for (const Step &s : c.steps) {
      SCOPED_TRACE(step++);
      if (s.displayMode >= 0) SetDisplayCard_Mode(s.displayMode);
      if (s.move) ch0.SetPreviewTarget(window0.Handle(), VexoRect{-1, 0, 320, 240 + step});
      window0.SetDeviceFailure(!s.devicesWork);
      window1.SetDeviceFailure(!s.devicesWork);
      const int before0 = window0.Presentations(), before1 = window1.Presentations();
      Show(ch0);
      Show(ch1);
      for (auto [window, before, want] : {std::tuple{&window0, before0, s.channel0}, {&window1, before1, s.channel1}}) {
        const Renderer got = window->Presentations() > before ? Classify(window->Last()) : Renderer::kNone;
        EXPECT_EQ(Name(want), std::string(Name(got)));
      }
    }
    thread_.reset();
  }
}

TEST_F(PreviewTest, DeviceRendererRecreatesItsDeviceForANewRectangleAndTargetsFromLeftZero) {
  MakeThread();
  HeadlessVideoTarget window({640, 480});
  ChannelRecord &ch = Previewed(0, window, VexoRect{-1, 0, 320, 240});
  Show(ch);
  Show(ch);
  EXPECT_EQ(1, window.DeviceCreations());
  EXPECT_EQ((plat::Rect{0, 0, 320, 240}), window.Last().target);  // host's left edge 0, stored -1
  ch.SetPreviewTarget(window.Handle(), VexoRect{9, 0, 330, 240});
  Show(ch);
  EXPECT_EQ(2, window.DeviceCreations());
  EXPECT_EQ((plat::Rect{9, 0, 330, 240}), window.Last().target);

  // No YUY2 surfaces: the device is made twice (once per surface format tried), the surface is ARGB.
  plat::ScopedDisplayFacts noYuy2({32, false});
  HeadlessVideoTarget other({640, 480});
  Show(Previewed(2, other));
  EXPECT_EQ(2, other.DeviceCreations());
  EXPECT_EQ(PixelFormat::kBgrx32, other.Last().format);
}

// ---- What is drawn and what is called back ------------------------------------------------------

TEST_F(PreviewTest, GdiDrawsEverySecondPictureCountingThoseOfAHiddenWindow) {
  SetDisplayCard_Mode(3);
  MakeThread();
  HeadlessVideoTarget window({352, 288});
  ChannelRecord &ch = Previewed(0, window, VexoRect{-1, 0, 199, 100});
  std::vector<int> drawn;
  for (int picture = 1; picture <= 6; ++picture) {
    const int before = window.Presentations();
    Show(ch);
    if (window.Presentations() > before) drawn.push_back(picture);
  }
  EXPECT_EQ((std::vector<int>{1, 3, 5}), drawn);
  // Stretched to the stored rectangle's size at (0, 0).
  EXPECT_EQ((plat::Rect{0, 0, 200, 100}), window.Last().target);
  EXPECT_EQ((plat::Rect{0, 0, 352, 288}), window.Last().source);
  const GdiBitmapHeaders &headers = thread_->GdiWindow(0).Headers();
  EXPECT_EQ(352, headers.width);
  EXPECT_EQ(-288, headers.height);
  EXPECT_EQ(3u * 288 * 352, headers.imageSize);

  // The counter moves before the window checks: a hidden 7th picture uses up the drawn turn.
  window.SetVisible(false);
  Show(ch);  // 7: would be drawn, but hidden
  window.SetVisible(true);
  const int before = window.Presentations();
  Show(ch);  // 8: skipped
  EXPECT_EQ(before, window.Presentations());
  Show(ch);  // 9: drawn
  EXPECT_EQ(before + 1, window.Presentations());
  EXPECT_EQ(9, log_.count());
}

TEST_F(PreviewTest, EveryPictureIsCalledBackAndReleasedWhetherOrNotItIsDrawn) {
  MakeThread();
  HeadlessVideoTarget window({352, 288});
  struct NoDraw {
    const char *why;
    VexoWindowHandle handle;
    VexoRect rect;
    bool hidden;
    int width;
  };
  const NoDraw cases[] = {
      {"hidden window", window.Handle(), {-1, 0, 352, 288}, true, 352},
      {"after StopVideoPreview", nullptr, {0, 0, 0, 0}, false, 352},
      {"rectangle 1 pixel wide", window.Handle(), {0, 0, 1, 288}, false, 352},
      {"handle of no window", reinterpret_cast<VexoWindowHandle>(0x5000), {-1, 0, 352, 288}, false, 352},
      {"picture without bytes", window.Handle(), {-1, 0, 352, 288}, false, 0},
  };
  for (const NoDraw &c : cases) {
    SCOPED_TRACE(c.why);
    ChannelRecord &ch = records_[3];
    ch.SetPreviewTarget(c.handle, c.rect);
    window.SetVisible(!c.hidden);
    const int calls = log_.count();
    CVideoBuffer *buffer = Picture(352, 288);
    ASSERT_TRUE(Push(ch, buffer, c.width, 288));
    thread_->DrainPreviewQueue();
    EXPECT_EQ(calls + 1, log_.count());
    EXPECT_EQ(0, window.PresentCalls());
    EXPECT_EQ(1, buffer->previewReleased);
  }
  std::lock_guard<std::mutex> hold(log_.mutex);
  for (int channel : log_.channels) EXPECT_EQ(3, channel);
  for (int flag : log_.flags) EXPECT_EQ(0, flag);  // the DirectDraw surface exists
}

TEST_F(PreviewTest, EmptyQueueAndEntriesWithoutBufferCallNothingBack) {
  MakeThread();
  HeadlessVideoTarget window({352, 288});
  ChannelRecord &ch = Previewed(0, window);
  thread_->DrainPreviewQueue();
  EXPECT_EQ(1, thread_->IsPreviewQueueEmpty());
  EXPECT_EQ(PreviewQueueEntry{}.buffer, thread_->PopPreviewFrame().buffer);  // the empty entry
  ASSERT_TRUE(Push(ch, nullptr));
  ASSERT_TRUE(Push(ch, Picture(352, 288)));
  thread_->DrainPreviewQueue();  // the entry without buffer sends the thread back to waiting
  EXPECT_EQ(0, log_.count());
  EXPECT_EQ(1, thread_->QueuedCount());
  thread_->DrainPreviewQueue();
  EXPECT_EQ(1, log_.count());
  EXPECT_EQ(1, window.Presentations());
}

TEST_F(PreviewTest, AFullQueueTakesNothingMoreAndTheLibraryReleasesThatPicture) {
  MakeThread();
  HeadlessVideoTarget window;
  ChannelRecord &ch = Previewed(0, window);
  CVideoBuffer *buffer = Picture(352, 288);
  for (int i = 0; i < kPreviewQueueCapacity; ++i) ASSERT_TRUE(Push(ch, buffer)) << i;
  CVideoBuffer *dropped = Picture(352, 288);
  EXPECT_FALSE(Push(ch, dropped));
  EXPECT_EQ(kPreviewQueueCapacity, thread_->QueuedCount());
  EXPECT_EQ(0, dropped->previewReleased);  // the queue leaves it to the caller

  // The shipped service says the same to frame completion, which then releases the preview side.
  LibraryPreview preview;
  PictureDescription picture;
  picture.buffer = dropped;
  picture.width = 352;
  picture.height = 288;
  EXPECT_FALSE(preview.PushPicture(picture, ch));  // no thread: not taken either
}

TEST_F(PreviewTest, ThePreviewThreadDrawsQueuedPicturesInOrderAndStops) {
  MakeThread(/*start=*/true);
  HeadlessVideoTarget window0({352, 288}), window1({352, 288});
  ChannelRecord &ch0 = Previewed(0, window0);
  ChannelRecord &ch100 = Previewed(100, window1);  // beyond the station's 36 channels
  std::vector<CVideoBuffer *> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(Picture(352, 288));
    ASSERT_TRUE(Push(i % 2 ? ch100 : ch0, pictures.back()));
  }
  ASSERT_TRUE(window0.WaitForPresentations(2));
  ASSERT_TRUE(window1.WaitForPresentations(1));
  thread_->StopPreviewThread();
  EXPECT_FALSE(thread_->Running());
  for (CVideoBuffer *buffer : pictures) EXPECT_EQ(1, buffer->previewReleased);
  std::lock_guard<std::mutex> hold(log_.mutex);
  EXPECT_EQ((std::vector<int>{0, 100, 0}), log_.channels);
  EXPECT_EQ(D3DPreviewWindow::kYuy2Surface, thread_->D3DWindow(100).SurfaceMode());
}

// ---- DirectDraw ----------------------------------------------------------------------------------

TEST_F(PreviewTest, DirectDrawBlitsTheInnerPictureOntoTheWholeClientArea) {
  MakeThread();
  HeadlessVideoTarget window({640, 480});
  window.SetDeviceFailure(true);  // the channel goes to DirectDraw
  ChannelRecord &ch = Previewed(0, window);
  Show(ch);
  Show(ch);
  const HeadlessVideoTarget::Presentation shown = window.Last();
  EXPECT_EQ(Renderer::kDirectDrawYuy2, Classify(shown));
  EXPECT_EQ((plat::Rect{1, 1, 349, 287}), shown.source);
  EXPECT_EQ((plat::Rect{0, 0, 640, 480}), shown.target);
  EXPECT_EQ(ExpectedRgb(5, 7), shown.Pixel(5, 7));

  // The display stays busy for two tries: the same picture is blitted until it is taken.
  window.ScriptResults({plat::PresentResult::kStillDrawing, plat::PresentResult::kStillDrawing});
  const int calls = window.PresentCalls();
  Show(ch);
  EXPECT_EQ(calls + 3, window.PresentCalls());
}

TEST_F(PreviewTest, PicturesLargerThanTheDirectDrawSurfaceAreCutToIt) {
  MakeThread();
  HeadlessVideoTarget window({640, 480});
  window.SetDeviceFailure(true);
  ChannelRecord &ch = Previewed(0, window, VexoRect{-1, 0, 1280, 1440});
  Show(ch);
  // The largest pictures a capture buffer holds: taller than the surface by half and by double.
  Show(ch, 1280, 1080);
  HeadlessVideoTarget::Presentation shown = window.Last();
  EXPECT_EQ(1280, shown.width);
  EXPECT_EQ(720, shown.height);
  EXPECT_EQ((plat::Rect{1, 1, 1277, 720}), shown.source);
  EXPECT_EQ(ExpectedRgb(1279, 719), shown.Pixel(1279, 719));
  Show(ch, 960, 1440);
  shown = window.Last();
  EXPECT_EQ(960, shown.width);
  EXPECT_EQ(720, shown.height);
  EXPECT_EQ(ExpectedRgb(900, 700), shown.Pixel(900, 700));
}

TEST_F(PreviewTest, DirectDrawWithRgbSurfacesLogsTheSecondTryOnceWithValueOne) {
  plat::DebugCapture debug;
  SetDisplayCard_Mode(1);
  MakeThread();
  EXPECT_EQ(1, debug.Count("[2]CreateSurface  Fail  =1  Errors= 0 \n"));
  EXPECT_EQ(DirectDrawPreview::kRgbSurface, directDraw_->SurfaceMode());
  EXPECT_EQ(0, directDraw_->PixelFormatFlag());
  EXPECT_EQ(0, directDraw_->SetUp());  // once only
  EXPECT_TRUE(debug.Contains("g_IniDirectDraw !=NULL \n"));
}

// ---- Pixels --------------------------------------------------------------------------------------

TEST_F(PreviewTest, EveryConvertingPathShowsTheFormulasColours) {
  struct Path {
    const char *name;
    int displayMode;
    bool devices;
    Renderer renderer;
  };
  const Path paths[] = {
      {"GDI, 24-bit", 3, true, Renderer::kGdi},
      {"device renderer, ARGB surface", 1, true, Renderer::kD3dArgb},
      {"DirectDraw, RGB surface", 1, false, Renderer::kDirectDrawRgb},
  };
  for (const Path &path : paths) {
    SCOPED_TRACE(path.name);
    SetDisplayCard_Mode(path.displayMode);
    MakeThread();
    HeadlessVideoTarget window({352, 288});
    window.SetDeviceFailure(!path.devices);
    ChannelRecord &ch = Previewed(0, window);
    if (!path.devices) Show(ch);  // the failed device set-up drops the first picture
    Show(ch);
    ASSERT_EQ(1, window.Presentations());
    const HeadlessVideoTarget::Presentation shown = window.Last();
    EXPECT_EQ(Name(path.renderer), std::string(Name(Classify(shown))));
    int wrong = 0;
    for (int y = 0; y < 288; ++y)
      for (int x = 0; x < 352; ++x) wrong += shown.Pixel(x, y) != ExpectedRgb(x, y);
    EXPECT_EQ(0, wrong);
    thread_.reset();
  }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(PreviewTest, GdiWithoutMemoryForItsBufferSkipsThePictureAndTriesAgainNextTime) {
  SetDisplayCard_Mode(3);
  MakeThread();
  HeadlessVideoTarget window({352, 288});
  ChannelRecord &ch = Previewed(0, window);
  plat::DebugCapture debug;
  g_failAllocations = true;
  Show(ch);  // drawn turn, no memory
  EXPECT_TRUE(debug.Contains("GDI preview: no memory for a 352x288 picture"));
  EXPECT_EQ(0, window.Presentations());
  EXPECT_EQ(1, log_.count());
  g_failAllocations = false;
  Show(ch);  // skipped turn
  Show(ch);
  EXPECT_EQ(1, window.Presentations());
}

// ---- InitDSPs and DeInitDSPs with the shipped preview service ----------------------------------

class PreviewServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    devsim::Reset();
    SetPreviewService(&preview_);
    TheApp().Load();
  }
  void TearDown() override {
    DeInitDSPs();
    TheApp().Unload();
    SetPreviewService(nullptr);
  }
  plat::ScopedManualClock clock_;
  LibraryPreview preview_;
};

TEST_F(PreviewServiceTest, InitDSPsSetsUpSurfacesAndStartsTheThreadDeInitDSPsUndoesBoth) {
  plat::DebugCapture debug;
  EXPECT_EQ(1, preview_.PixelFormatFlag());
  EXPECT_EQ(0, InitDSPs());  // no device: the preview is set up all the same
  EXPECT_TRUE(preview_.DirectDraw().Initialised());
  EXPECT_EQ(0, preview_.PixelFormatFlag());
  EXPECT_EQ(0, TheApp().gdiPreview.load());
  EXPECT_FALSE(debug.Contains("Vexo_IniDirectDraw:Fail"));
  EXPECT_EQ(1, DeInitDSPs());
  EXPECT_FALSE(preview_.DirectDraw().Initialised());
  EXPECT_EQ(0, preview_.PixelFormatFlag());  // stays 0 once a surface was made
}

TEST_F(PreviewServiceTest, AnEightBitScreenFailsTheSetUpAndSendsAllPreviewToGdi) {
  plat::ScopedDisplayFacts eightBit({8, true});
  plat::DebugCapture debug;
  EXPECT_EQ(0, InitDSPs());
  EXPECT_TRUE(debug.Contains("Color depth  error \n"));
  EXPECT_TRUE(debug.Contains("InitOffScreenSurface  ==FAILD \n"));
  EXPECT_TRUE(debug.Contains("Vexo_IniDirectDraw:Fail"));
  EXPECT_EQ(1, TheApp().gdiPreview.load());
  EXPECT_EQ(1, preview_.PixelFormatFlag());
  EXPECT_FALSE(preview_.DirectDraw().Initialised());
}

}  // namespace
}  // namespace vexohw::test
