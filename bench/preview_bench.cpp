// Preview: the YUY2-to-RGB conversion of the renderers that convert in software, and the CPU
// share of one core that previewing 16 channels at 25 pictures per second costs the preview
// thread (queue, callback, renderer) with each renderer, into video targets that take the
// picture without painting it (painting is the user-interface backend's cost).
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "capture_buffers.h"
#include "channel_table.h"
#include "platform/headless_target.h"
#include "platform/sync.h"
#include "platform/clock.h"
#include "platform/video_target.h"
#include "preview_thread.h"
#include "station/record/capture_api.h"
#include "vexohw.h"

namespace {

// Every picture here is 704 x 576 in YUY2 at two bytes a pixel, so one picture is 704 * 576 * 2 =
// 811008 bytes.
constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kChannels = 16;
// 16 channels at 25 pictures each make 400 pictures for every second of preview that PreviewThread
// simulates.
constexpr int kRate = 25;

// Fills width * height * 2 bytes with a pattern that steps by 7 per byte and adds 3 per row (i /
// (width * 2) is the row index), keeping the low 8 bits; e.g. byte 1408, the first of row 1 at
// width 704, is (9856 + 3) & 0xFF = 131.
std::vector<uint8_t> TestPicture(int width = kWidth, int height = kHeight) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + i / (width * 2) * 3) & 0xFF);
  return p;
}

// The formula as one would write it first: per pixel, straight from the definition.
void PlainConversion(const uint8_t *src, uint8_t *dst) {
  // Each pass reads one four-byte group that covers two pixels, so the count is half the pixel
  // count: 405504 / 2 = 202752 groups.
  for (int i = 0; i < kWidth * kHeight / 2; ++i, src += 4) {
    // Writes 4 bytes per pixel and leaves the fourth untouched, so dst must hold width * height *
    // 4 bytes.
    for (int half = 0; half < 2; ++half, dst += 4) {
      // Luma comes from byte 0 or 2 of the group; bytes 1 and 3, centred on 128, are shared by
      // both pixels.
      const double y = src[half * 2], u = src[1] - 128.0, v = src[3] - 128.0;
      // dst[0], dst[1] and dst[2] take the blue, green and red terms (BGRX order); the int cast
      // truncates toward zero before the clamp, e.g. y = 200, u = 100 gives 377.2, then 377, then
      // 255.
      dst[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(y + 1.772 * u), 0, 255));
      dst[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y - 0.34414 * u - 0.71414 * v), 0, 255));
      dst[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(y + 1.402 * v), 0, 255));
    }
  }
}

// A window that takes every picture and shows nothing.
class NullTarget : public plat::VideoTarget {
 public:
  // Registering in the constructor gives each target a handle that a channel record can point its
  // preview at; the destructor unregisters it.
  NullTarget() : handle_(plat::RegisterWindow(*this)) {}
  ~NullTarget() override { plat::UnregisterWindow(handle_); }
  plat::WindowHandle Handle() const { return handle_; }
  bool IsVisible() override { return true; }
  plat::Size ClientSize() override { return {kWidth, kHeight}; }
  // Reads the public flag, so a benchmark mode can make device creation fail; PreviewThread clears
  // it for its DirectDraw mode.
  bool CreateDevice() override { return devices; }
  // Reports every picture as done without reading it, so no painting cost enters the measurement.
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
  // Passes the entry's buffer area straight to the consumer without copying, and always reports
  // success.
  bool Use(const vexohw::PreviewQueueEntry &entry, const std::function<void(const uint8_t *, size_t)> &use) override {
    use(entry.buffer->SecondArea(), entry.buffer->SecondLength());
    return true;
  }
};

// Its arguments are ignored, so the previewed-picture callback costs only the call itself.
void OnPicture(int, const uint8_t *, int, int, int, void *) {}

// The CPU seconds a thread of this process has run, found by its name (-1 without such a thread):
// the scheduler's nanoseconds, else user + system clock ticks.
double NamedThreadCpuSeconds(const std::string &name) {
  // Each entry under /proc/self/task is one thread of this process.
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  double seconds = -1;
  while (dirent *entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    // getline drops the newline that comm ends with, so the name compares bare; entries without a
    // readable comm are skipped.
    if (!std::getline(std::ifstream(task + "/comm"), comm) || comm != name) continue;
    unsigned long long ns = 0;
    // schedstat starts with the thread's run time in nanoseconds, e.g. 2500000000 becomes 2.5 s.
    if (std::ifstream(task + "/schedstat") >> ns) {
      seconds = static_cast<double>(ns) / 1e9;
    } else {
      std::string stat;
      std::getline(std::ifstream(task + "/stat"), stat);
      // The thread name in stat sits in parentheses and may contain spaces, so fields are counted
      // from the last ')'; end + 2 skips the ')' and the space after it.
      const size_t end = stat.rfind(')');
      // Without a ')' the search stops and the result stays -1.
      if (end == std::string::npos) break;
      std::istringstream fields(stat.substr(end + 2));  // from field 3 (state) on
      std::string skip;
      // Skips fields 3 to 13, so the next two reads are field 14 (user ticks) and field 15 (system
      // ticks).
      for (int i = 3; i < 14; ++i) fields >> skip;
      unsigned long long user = 0, system = 0;
      fields >> user >> system;
      // Ticks become seconds through the tick rate, e.g. 250 ticks at 100 per second is 2.5 s.
      seconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // The first thread with the name ends the search, whichever file gave its time.
    break;
  }
  closedir(tasks);
  return seconds;
}

}  // namespace

// Each conversion is timed on this thread's CPU clock, so time spent waiting elsewhere is not
// counted.
VEXO_BENCH_LINE(PreviewConversion, 50) {
  const int pictures = options.quick ? 50 : 400;
  bench::Table &t = report.Add("YUY2 to RGB conversion of a 704 x 576 picture (truncating formula, one thread)",
                               {"conversion", "pictures/s", "ms per picture"});
  t.Note("anchor: a plain per-pixel conversion of the same picture with the same formula");
  const std::vector<uint8_t> picture = TestPicture();
  // Sized for the largest output, a full-size picture at 4 bytes a pixel; every row below writes
  // into it.
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  // Runs convert `pictures` times and derives the rate and the milliseconds per picture from CPU
  // seconds, e.g. 400 pictures in 0.8 s give 500 pictures/s and 2.000 ms.
  auto row = [&](const char *name, auto convert) {
    const double start = bench::ThreadCpuSeconds();
    for (int i = 0; i < pictures; ++i) convert();
    const double cpu = bench::ThreadCpuSeconds() - start;
    t.Row({name, bench::Fixed(pictures / cpu, 0), bench::Fixed(cpu * 1000 / pictures, 3)});
  };
  row("plat::ConvertYuy2 to 32-bit BGRX", [&] {
    // Strides are in bytes: 2 per YUY2 pixel in, 4 per BGRX pixel out (704 * 4 = 2816).
    plat::ConvertYuy2(picture.data(), kWidth * 2, kWidth, kHeight, out.data(), kWidth * 4, plat::PixelFormat::kBgrx32);
  });
  row("plat::ConvertYuy2 to 24-bit BGR", [&] {
    // Same buffer, packed at 3 bytes a pixel: 2112 bytes a row.
    plat::ConvertYuy2(picture.data(), kWidth * 2, kWidth, kHeight, out.data(), kWidth * 3, plat::PixelFormat::kBgr24);
  });
  row("plain per-pixel formula to 32-bit BGRX", [&] { PlainConversion(picture.data(), out.data()); });
  // What a station view of 16 (4 x 4 in 1024 x 768) converts: the picture scaled to its size.
  const plat::Picture whole{picture.data(), plat::PixelFormat::kYuy2, kWidth, kHeight, kWidth * 2};
  // The source rectangle covers the whole picture; the output row stride is 253 * 4 = 1012 bytes.
  row("plat::ScaleToBgrx32 to a 253 x 187 view", [&] {
    plat::ScaleToBgrx32(whole, {0, 0, kWidth, kHeight}, out.data(), 253 * 4, 253, 187);
  });
  row("plat::ScaleToBgrx32 to a 352 x 288 view", [&] {
    plat::ScaleToBgrx32(whole, {0, 0, kWidth, kHeight}, out.data(), 352 * 4, 352, 288);
  });
  // The station's channels preview at CIF: a 352 x 288 picture into a view of 16.
  const std::vector<uint8_t> cif = TestPicture(352, 288);
  // A smaller source into the same view size, so the cost can be set against the full-size row
  // above.
  row("plat::ScaleToBgrx32 of a 352 x 288 picture to a 253 x 187 view", [&] {
    plat::ScaleToBgrx32({cif.data(), plat::PixelFormat::kYuy2, 352, 288, 352 * 2}, {0, 0, 352, 288}, out.data(),
                        253 * 4, 253, 187);
  });
}

// The queue is filled and drained from this thread, and the time taken is this thread's CPU clock.
VEXO_BENCH_LINE(PreviewThread, 51) {
  const int seconds = options.quick ? 2 : 10;
  bench::Table &t = report.Add("Preview of 16 channels at 25 pictures/s (704 x 576): the preview thread's CPU, " +
                                   std::to_string(seconds) + " s of pictures",
                               {"renderer", "CPU ms per second of preview", "share of one core"});
  t.Note("anchor: the renderers against each other on the same 16 channels");
  struct Mode {
    const char *name;
    int displayMode;
    bool devices;
  };
  // displayMode drives the flags below: 3 turns the GDI flag on and 1 sets the surface colour
  // mode; devices false makes every NullTarget refuse CreateDevice.
  for (const Mode &mode : {Mode{"device renderer, YUY2 surfaces", 0, true}, Mode{"device renderer, ARGB surfaces", 1, true},
                           Mode{"DirectDraw, YUY2 surface", 0, false}, Mode{"GDI (every second picture)", 3, true}}) {
    // The preview thread reads these through the pointers in env, so they are declared before the
    // thread object.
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
    // Every pointer in env refers to an object declared earlier in this loop body, so each of them
    // outlives the thread object.
    vexohw::CPreviewThread thread(env);
    std::vector<std::unique_ptr<NullTarget>> windows;
    std::vector<std::unique_ptr<vexohw::ChannelRecord>> records;
    const std::vector<uint8_t> picture = TestPicture();
    // One buffer holding the test picture serves all 16 channels; BenchBuffers lends its area to
    // the renderer.
    vexohw::CVideoBuffer buffer(0, 0);
    std::copy(picture.begin(), picture.end(), buffer.SecondArea());
    for (int c = 0; c < kChannels; ++c) {
      windows.push_back(std::make_unique<NullTarget>());
      windows.back()->devices = mode.devices;
      records.push_back(std::make_unique<vexohw::ChannelRecord>());
      records.back()->Reset(c);
      // Each channel record previews into its own NullTarget.
      records.back()->SetPreviewTarget(windows.back()->Handle(), VexoRect{-1, 0, kWidth, kHeight});
    }
    vexohw::PictureDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.buffer = &buffer;
    // Set up every window state first, then measure.
    for (int c = 0; c < kChannels; ++c) {
      // Two pushes per channel before the first drain set up each window's state, so the timed
      // loop sees steady work only.
      thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
      thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
    }
    thread.DrainPreviewQueue();
    const double start = bench::ThreadCpuSeconds();
    for (int second = 0; second < seconds; ++second)
      for (int picture = 0; picture < kRate; ++picture) {
        // One round pushes one picture per channel and then drains; 25 rounds make one second of
        // preview, 400 pictures.
        for (int c = 0; c < kChannels; ++c) thread.PushPreviewFrame(description, *records[static_cast<size_t>(c)]);
        thread.DrainPreviewQueue();
      }
    // CPU seconds per second of preview, e.g. 0.12 s gives 120.0 ms and 12.0% of one core.
    const double perSecond = (bench::ThreadCpuSeconds() - start) / seconds;
    t.Row({mode.name, bench::Fixed(perSecond * 1000, 1), bench::Fixed(perSecond * 100, 1) + "%"});
  }
  t.Note("pictures go through the queue, the previewed-picture callback (empty) and the renderer into a window that "
         "takes them without painting; capture and the user-interface painting are not included");
}

// The shipped library at real time on the simulator's 16 channels (two devices of 8), each
// channel previewed into a headless video target: the preview thread's own CPU, and the process's
// CPU with the preview off and on, both in the same run.
VEXO_BENCH_LINE(PreviewOnSimulator, 52) {
  const int seconds = options.quick ? 2 : 5;
  const int warmup = options.quick ? 1 : 2;
  bench::Table &t = report.Add(
      "Preview of the simulator's 16 channels at real time through the shipped library, into headless video "
      "targets; " + std::to_string(seconds) + " s measured after " + std::to_string(warmup) + " s",
      {"renderer", "pictures presented/s", "picture", "preview thread CPU (share of one core)",
       "process CPU preview off", "process CPU preview on", "on minus off"});
  t.Note("anchor: the same capture on the simulator with the preview off, in the same run");
  // Both variables are set before the library is loaded.
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  setenv("VEXO_DEVSIM", "2x8", 1);
  // Static, so a library loaded by an earlier benchmark line is reused: Complete() skips a second
  // load.
  static station::CaptureApi api;
  std::string error;
  if (!api.Complete() && !station::LoadCaptureApi(api, options.programFolder + "/libvexohw.so", error)) {
    t.Note("the capture library could not be loaded: " + error);
    return;
  }
  struct Renderer {
    const char *name;
    int displayMode;
  };
  for (const Renderer &renderer : {Renderer{"device renderer, YUY2 surfaces", 0}, Renderer{"GDI", 3}}) {
    api.SetDisplayCard_Mode(renderer.displayMode);
    api.ConfigSubChannelSplit(16, 2);
    // A renderer without the devices or the full channel count gets a note and is skipped, after
    // DeInitDSPs.
    if (api.InitDSPs() <= 0 || api.GetTotalChannels() != kChannels) {  // InitDSPs: the device count
      t.Note(std::string(renderer.name) + ": the simulator did not give 16 channels");
      api.DeInitDSPs();
      continue;
    }
    for (int c = 0; c < kChannels; ++c) api.ChannelOpen(c);
    for (int c = 0; c < kChannels; ++c) api.StartDsp(c);
    // Warm-up time lets capture settle before the preview-off window.
    plat::Sleep(static_cast<uint32_t>(warmup) * 1000);
    // Capture alone.
    double cpu = bench::ProcessCpuSeconds(), wall = bench::WallSeconds();
    plat::Sleep(static_cast<uint32_t>(seconds) * 1000);
    // Process CPU seconds per wall second, a share of one core that can exceed 100%, e.g. 1.5 s
    // over 5 s is 30%.
    const double off = (bench::ProcessCpuSeconds() - cpu) / (bench::WallSeconds() - wall);
    // Capture with every channel previewed.
    std::vector<std::unique_ptr<plat::HeadlessVideoTarget>> windows;
    const VexoRect rect{0, 0, kWidth, kHeight};
    for (int c = 0; c < kChannels; ++c) {
      windows.push_back(std::make_unique<plat::HeadlessVideoTarget>(plat::Size{kWidth, kHeight}));
      api.StartVideoPreview(c, windows.back()->Handle(), &rect, 0, 0, 0);
    }
    // A second of preview before the window lets every target start presenting.
    plat::Sleep(1000);
    auto presented = [&] {
      int n = 0;
      for (const auto &w : windows) n += w->Presentations();
      return n;
    };
    const int presentedBefore = presented();
    // The preview thread is found by name; a -1 from either read makes the row say there is no
    // preview thread instead of giving a share.
    const double threadBefore = NamedThreadCpuSeconds("VexoPreview");
    cpu = bench::ProcessCpuSeconds();
    wall = bench::WallSeconds();
    plat::Sleep(static_cast<uint32_t>(seconds) * 1000);
    const double elapsed = bench::WallSeconds() - wall;
    const double on = (bench::ProcessCpuSeconds() - cpu) / elapsed;
    const double threadAfter = NamedThreadCpuSeconds("VexoPreview");
    // Presentations across all 16 targets per wall second of the window.
    const double pictures = (presented() - presentedBefore) / elapsed;
    // The first target's last presentation supplies the picture size column.
    const plat::HeadlessVideoTarget::Presentation last = windows.front()->Last();
    for (int c = 0; c < kChannels; ++c) api.StopVideoPreview(c);
    api.DeInitDSPs();
    auto percent = [](double share) { return bench::Fixed(share * 100, 1) + "%"; };
    t.Row({renderer.name, bench::Fixed(pictures, 0),
           std::to_string(last.width) + " x " + std::to_string(last.height),
           threadBefore < 0 || threadAfter < 0 ? "no preview thread" : percent((threadAfter - threadBefore) / elapsed),
           percent(off), percent(on), percent(on - off)});
  }
  // Resets to mode 0 after the loop, the mode of the first renderer.
  api.SetDisplayCard_Mode(0);
  t.Note("the preview thread's CPU includes the headless target's conversion of every presented picture to RGB "
         "(it stands in for a window's painting); GDI draws every second picture by design");
}
