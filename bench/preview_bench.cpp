// Preview: the YUY2-to-RGB conversion of the renderers that convert in software, and the CPU
// share of one core that previewing 16 channels at 25 pictures per second costs the preview
// thread (queue, callback, renderer) with each renderer, into video targets that take the
// picture without painting it (painting is the user-interface backend's cost).
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "bench.h"
#include "capture_buffers.h"
#include "channel_table.h"
#include "platform/sync.h"
#include "platform/video_target.h"
#include "preview_thread.h"
#include "vexohw.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kChannels = 16;
constexpr int kRate = 25;

std::vector<uint8_t> TestPicture() {
  std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + i / 1408 * 3) & 0xFF);
  return p;
}

// The formula as one would write it first: per pixel, straight from the definition.
void PlainConversion(const uint8_t *src, uint8_t *dst) {
  for (int i = 0; i < kWidth * kHeight / 2; ++i, src += 4) {
    for (int half = 0; half < 2; ++half, dst += 4) {
      const double y = src[half * 2], u = src[1] - 128.0, v = src[3] - 128.0;
      dst[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(y + 1.772 * u), 0, 255));
      dst[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y - 0.34414 * u - 0.71414 * v), 0, 255));
      dst[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(y + 1.402 * v), 0, 255));
    }
  }
}

// A window that takes every picture and shows nothing.
class NullTarget : public plat::VideoTarget {
 public:
  NullTarget() : handle_(plat::RegisterWindow(*this)) {}
  ~NullTarget() override { plat::UnregisterWindow(handle_); }
  plat::WindowHandle Handle() const { return handle_; }
  bool IsVisible() override { return true; }
  plat::Size ClientSize() override { return {kWidth, kHeight}; }
  bool CreateDevice() override { return devices; }
  plat::PresentResult Present(const plat::Picture &, const plat::Rect &, const plat::Rect &) override {
    return plat::PresentResult::kDone;
  }
  bool devices = true;

 private:
  plat::WindowHandle handle_;
};

// Capture buffers of no device, lent as they are.
class BenchBuffers : public vexohw::PreviewBuffers {
 public:
  bool Use(const vexohw::PreviewQueueEntry &entry, const std::function<void(const uint8_t *, size_t)> &use) override {
    use(entry.buffer->SecondArea(), entry.buffer->UsableLength());
    return true;
  }
};

void OnPicture(int, const uint8_t *, int, int, int, void *) {}

}  // namespace

VEXO_BENCH_LINE(PreviewConversion, 50) {
  const int pictures = options.quick ? 50 : 400;
  bench::Table &t = report.Add("YUY2 to RGB conversion of a 704 x 576 picture (truncating formula, one thread)",
                               {"conversion", "pictures/s", "ms per picture"});
  const std::vector<uint8_t> picture = TestPicture();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  auto row = [&](const char *name, auto convert) {
    const double start = bench::ThreadCpuSeconds();
    for (int i = 0; i < pictures; ++i) convert();
    const double cpu = bench::ThreadCpuSeconds() - start;
    t.Row({name, bench::Fixed(pictures / cpu, 0), bench::Fixed(cpu * 1000 / pictures, 3)});
  };
  row("plat::ConvertYuy2 to 32-bit BGRX", [&] {
    plat::ConvertYuy2(picture.data(), kWidth * 2, kWidth, kHeight, out.data(), kWidth * 4, plat::PixelFormat::kBgrx32);
  });
  row("plat::ConvertYuy2 to 24-bit BGR", [&] {
    plat::ConvertYuy2(picture.data(), kWidth * 2, kWidth, kHeight, out.data(), kWidth * 3, plat::PixelFormat::kBgr24);
  });
  row("plain per-pixel formula to 32-bit BGRX", [&] { PlainConversion(picture.data(), out.data()); });
}

VEXO_BENCH_LINE(PreviewThread, 51) {
  const int seconds = options.quick ? 2 : 10;
  bench::Table &t = report.Add("Preview of 16 channels at 25 pictures/s (704 x 576): the preview thread's CPU, " +
                                   std::to_string(seconds) + " s of pictures",
                               {"renderer", "CPU ms per second of preview", "share of one core"});
  struct Mode {
    const char *name;
    int displayMode;
    bool devices;
  };
  for (const Mode &mode : {Mode{"device renderer, YUY2 surfaces", 0, true}, Mode{"device renderer, ARGB surfaces", 1, true},
                           Mode{"DirectDraw, YUY2 surface", 0, false}, Mode{"GDI (every second picture)", 3, true}}) {
    std::atomic<int> gdi{mode.displayMode == 3 ? 1 : 0}, colourMode{mode.displayMode == 1 ? 1 : 0};
    plat::CriticalSection lock;
    vexohw::DirectDrawPreview directDraw(lock, colourMode);
    directDraw.SetUp();
    vexohw::CallbackSlot<RawFrameCallback> callback;
    callback.Set(&OnPicture, nullptr);
    BenchBuffers buffers;
    vexohw::PreviewEnvironment env;
    env.gdiPreview = &gdi;
    env.surfaceColourMode = &colourMode;
    env.previewedPictures = &callback;
    env.directDraw = &directDraw;
    env.buffers = &buffers;
    vexohw::CPreviewThread thread(env);
    std::vector<std::unique_ptr<NullTarget>> windows;
    std::vector<std::unique_ptr<vexohw::ChannelRecord>> records;
    const std::vector<uint8_t> picture = TestPicture();
    vexohw::CVideoBuffer buffer(0, 0);
    std::copy(picture.begin(), picture.end(), buffer.SecondArea());
    for (int c = 0; c < kChannels; ++c) {
      windows.push_back(std::make_unique<NullTarget>());
      windows.back()->devices = mode.devices;
      records.push_back(std::make_unique<vexohw::ChannelRecord>());
      records.back()->Reset(c);
      records.back()->SetPreviewTarget(windows.back()->Handle(), VexoRect{-1, 0, kWidth, kHeight});
    }
    vexohw::PictureDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.buffer = &buffer;
    // Set up every window state first, then measure.
    for (int c = 0; c < kChannels; ++c) {
      thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
      thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
    }
    thread.DrainPreviewQueue();
    const double start = bench::ThreadCpuSeconds();
    for (int second = 0; second < seconds; ++second)
      for (int picture = 0; picture < kRate; ++picture) {
        for (int c = 0; c < kChannels; ++c) thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
        thread.DrainPreviewQueue();
      }
    const double perSecond = (bench::ThreadCpuSeconds() - start) / seconds;
    t.Row({mode.name, bench::Fixed(perSecond * 1000, 1), bench::Fixed(perSecond * 100, 1) + "%"});
  }
  t.Note("pictures go through the queue, the previewed-picture callback (empty) and the renderer into a window that "
         "takes them without painting; capture and the user-interface painting are not included");
}
