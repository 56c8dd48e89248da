// The virtual camera through the shipped plugin: the station's own stream output writes the slot,
// and the camera is driven by the GStreamer tools (gst-launch-1.0, gst-device-monitor-1.0,
// gst-inspect-1.0) and by the GStreamer API in this process (appsink). The station start is timed
// on the manual clock.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camfilter/lenscast_stream.h"
#include "devsim/devsim.h"
#include "recording_fixture.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shared_memory.h"
#include "station/alarm/stream_output.h"

namespace fs = std::filesystem;

namespace lenscast {
namespace {

// The camera reads the slot the station writes: one layout.
static_assert(kSlotSize == station::kOutputSlotSize);
static_assert(kSlotTrailer == station::kOutputSlotTrailer);
static_assert(kSlotTrailer + kTrailerReady == station::kOutputSlotReady);
static_assert(kSlotTrailer + kTrailerChannel == station::kOutputSlotNumber);
static_assert(kSlotTrailer + kTrailerWidth == station::kOutputSlotWidth);
static_assert(kSlotTrailer + kTrailerHeight == station::kOutputSlotHeight);

constexpr GstClockTime kFrameNs = kAvgTimePerFrame * 100;

std::vector<uint8_t> Picture(int width, int height, int seed) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + i / 1280 + 53 * seed) & 0xff);
  return p;
}

int32_t Field(const uint8_t *view, size_t field) {
  int32_t v;
  std::memcpy(&v, view + kSlotTrailer + field, 4);
  return v;
}

void SetField(uint8_t *view, size_t field, int32_t v) { std::memcpy(view + kSlotTrailer + field, &v, 4); }

// The slot as the camera sees it from outside the station.
int32_t ReadyOf(const std::string &slot) {
  plat::SharedMemory view;
  if (!view.Open(slot)) return -1;
  return Field(view.Data(), kTrailerReady);
}

// Runs a shell command line and returns its exit status and output. The GStreamer tools get the
// sanitizer runtime preloaded, since our plugin is instrumented and they are not.
struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun RunTool(const std::string &command) {
  std::string line = "timeout 60 env ASAN_OPTIONS=detect_leaks=0";
  if (*SANITIZER_PRELOAD) line += std::string(" LD_PRELOAD=") + SANITIZER_PRELOAD;
  line += " " + command + " 2>&1";
  ToolRun run;
  FILE *pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<uint8_t> ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// GStreamer in this process, with the plugin folder of this build and a registry of its own;
// plugins are scanned here rather than in a helper process, which is not instrumented.
class GstEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char folder[] = "/tmp/lenscast-gst-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
    setenv("GST_REGISTRY", (folder_ + "/registry.bin").c_str(), 1);
    setenv("GST_PLUGIN_PATH", LENSCAST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
    GstElementFactory *factory = gst_element_factory_find("lenscast");
    ASSERT_NE(nullptr, factory) << "plugin not found in " << LENSCAST_PLUGIN_DIR;
    gst_object_unref(factory);
  }
  void TearDown() override { fs::remove_all(folder_); }

 private:
  std::string folder_;
};

[[maybe_unused]] const auto *const kGst = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

// Each test has its own folder, registry (the station's PATH and AUTORUN) and slot name.
class LenscastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/lenscast-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    dir_ = folder;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    prefix_ = "LenscastTest" + std::to_string(getpid()) + "_";
    setenv(kSlotNameVariable, Slot().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Slot() const { return prefix_ + "0"; }

  // Writes the station's registry values.
  void SetStation(uint32_t autorun, const std::string &path) {
    ASSERT_EQ(0, plat::RegCreateKey(kStationKey));
    ASSERT_EQ(0, plat::RegSetDword(kStationKey, "AUTORUN", autorun));
    ASSERT_EQ(0, plat::RegSetString(kStationKey, "PATH", path));
  }

  // A copy of the stand-in station under a name no other test uses.
  std::string StandIn(const std::string &name) {
    const fs::path path = dir_ / name;
    fs::copy_file(STATION_STANDIN, path);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  fs::path dir_;
  std::string prefix_;
};

// lenscast ! [caps] ! appsink, pulled by the test.
class Pipeline {
 public:
  explicit Pipeline(const std::string &caps = "") {
    std::string description = "lenscast name=cam ! ";
    if (!caps.empty()) description += caps + " ! ";
    description += "appsink name=out sync=false max-buffers=1";
    GError *error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(nullptr, error) << (error ? error->message : "");
    if (error) g_error_free(error);
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    camera_ = gst_bin_get_by_name(GST_BIN(pipeline_), "cam");
  }
  ~Pipeline() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(camera_);
    gst_object_unref(sink_);
    gst_object_unref(pipeline_);
  }
  bool Play() { return Start() && gst_element_get_state(pipeline_, nullptr, nullptr, 20 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS; }
  // Asks for PLAYING without waiting for the first sample.
  bool Start() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }
  // The next sample, or nullptr when the stream ended or failed (bounded, for a failing test).
  GstSample *Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 20 * GST_SECOND); }
  // The first error on the bus (it may be posted just after the state change failed; waits at
  // most 10 s for it).
  std::string Error() {
    GstBus *bus = gst_element_get_bus(pipeline_);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR);
    std::string text;
    if (message) {
      GError *error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      text = error ? error->message : "error";
      if (error) g_error_free(error);
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
  }
  GstElement *camera() { return camera_; }

 private:
  GstElement *pipeline_ = nullptr;
  GstElement *sink_ = nullptr;
  GstElement *camera_ = nullptr;
};

struct Frame {
  int width = 0, height = 0, fpsN = 0, fpsD = 0;
  std::string format;
  GstClockTime pts = GST_CLOCK_TIME_NONE, duration = GST_CLOCK_TIME_NONE;
  bool delta = true;
  std::vector<uint8_t> bytes;
};

Frame Take(GstSample *sample) {
  Frame frame;
  GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  gst_structure_get_int(s, "width", &frame.width);
  gst_structure_get_int(s, "height", &frame.height);
  gst_structure_get_fraction(s, "framerate", &frame.fpsN, &frame.fpsD);
  if (const char *format = gst_structure_get_string(s, "format")) frame.format = format;
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  frame.pts = GST_BUFFER_PTS(buffer);
  frame.duration = GST_BUFFER_DURATION(buffer);
  frame.delta = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    frame.bytes.assign(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return frame;
}

bool IsBlack(const std::vector<uint8_t> &bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] != 16 || bytes[i + 1] != 128) return false;
  return !bytes.empty();
}

// Starts the pipeline while a picture nobody took waits in the slot (ready 1), and returns once the
// camera's first sample has handed it back unread and waits on the manual clock for the
// station's next one (bounded for a failing test).
bool StartPastTheWaitingPicture(Pipeline &pipeline, plat::ManualClock &clock, const std::string &slot) {
  if (!pipeline.Start()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((clock.WaitingThreads() == 0 || ReadyOf(slot) != 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return clock.WaitingThreads() == 1 && ReadyOf(slot) == 0;
}

// What a station does while its output runs: offers its picture again and again (the stream output
// writes it whenever the slot is free), here until stopped.
class StationFeeder {
 public:
  StationFeeder(station::StreamOutput &output, const std::vector<uint8_t> &picture, int width, int height)
      : thread_([&output, &picture, width, height, this] {
          while (!stop_) {
            output.DispatchOutputFrame(0, picture.data(), width, height);
            std::this_thread::yield();
          }
        }) {}
  ~StationFeeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The station's picture arrives at its size, 15 a second on the stream time, each picture taken
// once: the slot is handed back (ready 0) and the next picture the station writes follows.
// The first is the one the station writes once the camera opened, not the one that waited.
TEST_F(LenscastTest, DeliversTheStationsPicturesAndHandsTheSlotBack) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
  station::StreamOutput output(prefix_);
  const auto waited = Picture(704, 576, 9), first = Picture(704, 576, 1), second = Picture(704, 576, 2);
  output.DispatchOutputFrame(0, waited.data(), 704, 576);
  ASSERT_EQ(1, ReadyOf(Slot()));

  Pipeline pipeline;
  ASSERT_TRUE(StartPastTheWaitingPicture(pipeline, clock.clock(), Slot())) << pipeline.Error();
  output.DispatchOutputFrame(0, first.data(), 704, 576);
  clock->Advance(kBusyPollMs);
  GstSample *sample = pipeline.Pull();
  ASSERT_NE(nullptr, sample) << pipeline.Error();
  Frame frame = Take(sample);
  EXPECT_EQ("YUY2", frame.format);
  EXPECT_EQ(704, frame.width);
  EXPECT_EQ(576, frame.height);
  EXPECT_EQ(15, frame.fpsN);
  EXPECT_EQ(1, frame.fpsD);
  EXPECT_EQ(0u, frame.pts);
  EXPECT_EQ(kFrameNs, frame.duration);
  EXPECT_FALSE(frame.delta);
  EXPECT_TRUE(frame.bytes == first);
  EXPECT_EQ(0, ReadyOf(Slot()));

  // While ready is 0 the slot's bytes are the station's to write: what is there (here, a picture
  // half written) is never taken, the camera repeats its last picture.
  {
    plat::SharedMemory slot;
    ASSERT_TRUE(slot.Open(Slot()));
    std::memset(slot.Data(), 0x77, first.size() / 2);
  }
  for (int n = 1; n <= 4; ++n) {
    sample = pipeline.Pull();
    ASSERT_NE(nullptr, sample);
    frame = Take(sample);
    EXPECT_EQ(n * kFrameNs, frame.pts);
    EXPECT_TRUE(frame.bytes == first) << "frame " << n;
  }
  // The station's next picture follows.
  output.DispatchOutputFrame(0, second.data(), 704, 576);
  ASSERT_EQ(1, ReadyOf(Slot()));
  bool seenSecond = false;
  for (int n = 5; n < 12 && !seenSecond; ++n) {
    sample = pipeline.Pull();
    ASSERT_NE(nullptr, sample);
    frame = Take(sample);
    EXPECT_EQ(n * kFrameNs, frame.pts);
    EXPECT_FALSE(frame.delta);
    seenSecond = frame.bytes == second;
    if (!seenSecond) {
      EXPECT_TRUE(frame.bytes == first) << "frame " << n;
    }
  }
  EXPECT_TRUE(seenSecond);
  EXPECT_EQ(0, ReadyOf(Slot()));
}

// A full 1920 x 1080 picture fills the whole slot: the station stops its copy at the trailer, so
// the camera's last 16 bytes are the trailer's.
TEST_F(LenscastTest, FullHdPictureFillsTheWholeSlot) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
  station::StreamOutput output(prefix_);
  const auto picture = Picture(1920, 1080, 3);
  output.DispatchOutputFrame(0, Picture(1920, 1080, 8).data(), 1920, 1080);
  Pipeline pipeline;
  ASSERT_TRUE(StartPastTheWaitingPicture(pipeline, clock.clock(), Slot())) << pipeline.Error();
  output.DispatchOutputFrame(0, picture.data(), 1920, 1080);
  clock->Advance(kBusyPollMs);
  GstSample *sample = pipeline.Pull();
  ASSERT_NE(nullptr, sample) << pipeline.Error();
  const Frame frame = Take(sample);
  ASSERT_EQ(kSlotSize, frame.bytes.size());
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + kSlotTrailer, frame.bytes.begin()));
  EXPECT_EQ(1, Field(frame.bytes.data(), kTrailerReady));  // copied before it was handed back
  EXPECT_EQ(1920, Field(frame.bytes.data(), kTrailerWidth));
  EXPECT_EQ(1080, Field(frame.bytes.data(), kTrailerHeight));
}

// A program that opens the camera gets the station's current picture first, never the one that
// waited in the slot since nobody took it; without a next picture within kFirstPictureWaitMs the
// first sample is black, and the station's next picture follows.
TEST_F(LenscastTest, FirstSampleIsNeverAPictureNobodyTook) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
  station::StreamOutput output(prefix_);
  const auto waited = Picture(352, 288, 5), current = Picture(352, 288, 6);
  output.DispatchOutputFrame(0, waited.data(), 352, 288);
  Pipeline pipeline;
  ASSERT_TRUE(StartPastTheWaitingPicture(pipeline, clock.clock(), Slot())) << pipeline.Error();
  clock->Advance(kFirstPictureWaitMs);
  GstSample *sample = pipeline.Pull();
  ASSERT_NE(nullptr, sample) << pipeline.Error();
  EXPECT_TRUE(IsBlack(Take(sample).bytes));

  output.DispatchOutputFrame(0, current.data(), 352, 288);
  bool seenCurrent = false;
  for (int n = 1; n < 8 && !seenCurrent; ++n) {
    sample = pipeline.Pull();
    ASSERT_NE(nullptr, sample);
    const Frame frame = Take(sample);
    EXPECT_FALSE(frame.bytes == waited) << "frame " << n;
    seenCurrent = frame.bytes == current;
  }
  EXPECT_TRUE(seenCurrent);
}

// gst-launch-1.0 writes the station's pictures to a file at the slot's size, while the station
// offers them; a pipeline that asks for another size is not negotiated.
TEST_F(LenscastTest, GstLaunchRecordsTheStationsPicture) {
  station::StreamOutput output(prefix_);
  const auto picture = Picture(640, 480, 4);
  output.DispatchOutputFrame(0, Picture(640, 480, 7).data(), 640, 480);  // nobody takes it
  const fs::path file = dir_ / "camera.yuv";
  const std::string caps = "video/x-raw,format=YUY2,width=640,height=480,framerate=15/1";
  ToolRun run;
  {
    StationFeeder feeder(output, picture, 640, 480);
    run = RunTool("gst-launch-1.0 -q lenscast num-buffers=3 ! " + caps + " ! filesink location=" + file.string());
  }
  ASSERT_EQ(0, run.status) << run.output;
  const auto bytes = ReadFile(file);
  ASSERT_EQ(3 * picture.size(), bytes.size());
  for (size_t f = 0; f < 3; ++f)
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), bytes.begin() + f * picture.size())) << "frame " << f;

  run = RunTool("gst-launch-1.0 -q lenscast num-buffers=1 ! video/x-raw,width=352,height=288 ! fakesink");
  EXPECT_NE(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("not-negotiated")) << run.output;
}

// A trailer whose size does not describe a picture that fits the slot is refused: the camera keeps
// its default size, never copies, and leaves the slot's ready value alone. So is a mapping shorter
// than the station's layout.
TEST_F(LenscastTest, RefusesASlotThatLiesAboutItsPicture) {
  struct Case {
    int32_t width, height;
  };
  const Case cases[] = {{4000, 4000}, {1920, 1082}, {1921, 1080}, {353, 288},
                        {-704, 576},  {704, -576},  {65536, 65536}, {INT_MAX, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    plat::SharedMemory slot;
    ASSERT_TRUE(slot.CreateOrOpen(Slot(), kSlotSize));
    std::memset(slot.Data(), 0x5a, kSlotTrailer);
    SetField(slot.Data(), kTrailerReady, 1);
    SetField(slot.Data(), kTrailerWidth, c.width);
    SetField(slot.Data(), kTrailerHeight, c.height);
    plat::DebugCapture log;
    CLenscastStream pin;
    EXPECT_TRUE(pin.slotOpen());
    EXPECT_EQ(kDefaultWidth, pin.width());
    EXPECT_EQ(kDefaultHeight, pin.height());
    EXPECT_EQ(MediaType::Yuy2(kDefaultWidth, kDefaultHeight), pin.mediaType());
    EXPECT_TRUE(log.Contains("[NivoST Stream]-refused picture size"));
    std::vector<uint8_t> buffer(pin.mediaType().imageSize);
    SampleTimes times;
    EXPECT_EQ(FillResult::NotCopied, pin.FillBuffer(buffer.data(), buffer.size(), times));
    EXPECT_EQ(1, Field(slot.Data(), kTrailerReady));
  }

  // Through the element: the default size, black pictures.
  {
    plat::SharedMemory slot;
    ASSERT_TRUE(slot.CreateOrOpen(Slot(), kSlotSize));
    std::memset(slot.Data(), 0x5a, kSlotTrailer);
    SetField(slot.Data(), kTrailerReady, 1);
    SetField(slot.Data(), kTrailerWidth, 4000);
    SetField(slot.Data(), kTrailerHeight, 4000);
    Pipeline pipeline;
    ASSERT_TRUE(pipeline.Play()) << pipeline.Error();
    GstSample *sample = pipeline.Pull();
    ASSERT_NE(nullptr, sample) << pipeline.Error();
    const Frame frame = Take(sample);
    EXPECT_EQ(kDefaultWidth, frame.width);
    EXPECT_EQ(kDefaultHeight, frame.height);
    EXPECT_TRUE(IsBlack(frame.bytes));
    EXPECT_EQ(1, Field(slot.Data(), kTrailerReady));
  }

  // A mapping of the slot's name that is too short for the trailer is not opened.
  plat::SharedMemory shortSlot;
  ASSERT_TRUE(shortSlot.CreateOrOpen(Slot(), 4096));
  plat::DebugCapture log;
  CLenscastStream pin;
  EXPECT_FALSE(pin.slotOpen());
  EXPECT_EQ(kDefaultWidth, pin.width());
  EXPECT_TRUE(log.Contains("refused"));
}

// A slot whose trailer still says 0 x 0 when the camera opens: no media type, so no caps and the
// pipeline is not negotiated; the camera works again once reopened after the station's first picture.
TEST_F(LenscastTest, SlotWithoutPictureYetGivesNoMediaType) {
  station::StreamOutput output(prefix_);
  ASSERT_TRUE(output.OpenOutputSlot(output.Writer(0), 0));
  {
    CLenscastStream pin;
    MediaType type;
    EXPECT_FALSE(pin.mediaType().valid);
    EXPECT_FALSE(pin.GetMediaType(type));
  }
  {
    Pipeline pipeline;
    EXPECT_FALSE(pipeline.Play());
    EXPECT_FALSE(pipeline.Error().empty());
  }
  // Once the station wrote a picture the camera opens; its first sample is the station's next one.
  plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
  const auto picture = Picture(352, 288, 5);
  output.DispatchOutputFrame(0, Picture(352, 288, 4).data(), 352, 288);
  Pipeline pipeline;
  ASSERT_TRUE(StartPastTheWaitingPicture(pipeline, clock.clock(), Slot())) << pipeline.Error();
  output.DispatchOutputFrame(0, picture.data(), 352, 288);
  clock->Advance(kBusyPollMs);
  GstSample *sample = pipeline.Pull();
  ASSERT_NE(nullptr, sample);
  EXPECT_TRUE(Take(sample).bytes == picture);
}

// Count of running processes whose name is name.
int Running(const std::string &name) {
  int count = 0;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string line, state;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z') ++count;
  }
  return count;
}

// Running(name) once it reaches count, or as it stands after a generous bound: a spawned program
// takes its name late in its exec, after posix_spawn has already returned to the one who started it.
int RunningOnceThere(const std::string &name, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int running = Running(name);
  while (running < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    running = Running(name);
  }
  return running;
}

void EndStandIn(const std::string &name) {
  while (pid_t pid = plat::FindProcessByName(name)) kill(pid, SIGTERM);
}

// Opening the camera with no slot starts the station only when AUTORUN is 1, PATH names an
// executable file by its full path and no program of that name is running; then it looks for the slot for 21 s of the
// process clock and works on without a picture.
TEST_F(LenscastTest, StartsTheStationOnlyWhenAllowed) {
  struct Case {
    const char *what;
    bool key;
    uint32_t autorun;
    // Bare: PATH is the program's name alone, the camera's working folder holding the program.
    enum { StandIn, PlainFile, Missing, TooLong, AlreadyRunning, Bare, BareRunning } path;
    bool started;
    uint32_t waitedMs;
  };
  const Case cases[] = {
      {"allowed", true, 1, Case::StandIn, true, 21000},
      {"autorun 0", true, 0, Case::StandIn, false, 0},
      {"autorun 2", true, 2, Case::StandIn, false, 0},
      {"no key", false, 1, Case::StandIn, false, 0},
      {"not executable", true, 1, Case::PlainFile, false, 0},
      {"missing program", true, 1, Case::Missing, false, 0},
      {"path over 128 bytes", true, 1, Case::TooLong, false, 0},
      {"already running", true, 1, Case::AlreadyRunning, false, 0},
      {"relative path", true, 1, Case::Bare, false, 0},
      {"name without folder, running", true, 1, Case::BareRunning, false, 0},
  };
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "lcs" + std::to_string(getpid() % 100000) + "r" + std::to_string(row++);
    std::string path = StandIn(name);
    if (c.path == Case::PlainFile) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    if (c.path == Case::Missing) fs::remove(path);
    if (c.path == Case::TooLong) {
      const fs::path deep = dir_ / std::string(120, 'd');
      fs::create_directories(deep);
      fs::rename(path, deep / name);
      path = (deep / name).string();
    }
    const bool running = c.path == Case::AlreadyRunning || c.path == Case::BareRunning;
    if (running) {
      ASSERT_GT(plat::StartProgram(path), 0);
      ASSERT_EQ(1, RunningOnceThere(name, 1));  // as the camera will look for it
    }
    fs::remove_all(dir_ / "vexo");
    const bool bare = c.path == Case::Bare || c.path == Case::BareRunning;
    if (c.key) SetStation(c.autorun, bare ? name : path);
    const fs::path workingFolder = fs::current_path();
    if (bare) fs::current_path(dir_);

    plat::ScopedManualClock clock;
    const uint64_t before = clock->NowMs();
    GstElement *camera = gst_element_factory_make("lenscast", nullptr);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(GST_STATE_CHANGE_SUCCESS, gst_element_set_state(camera, GST_STATE_READY));
    fs::current_path(workingFolder);
    EXPECT_EQ(c.waitedMs, clock->NowMs() - before);
    const int runs = c.started || running ? 1 : 0;
    EXPECT_EQ(runs, RunningOnceThere(name, runs));
    // Without a slot the camera offers the default size.
    GstPad *pad = gst_element_get_static_pad(camera, "src");
    GstCaps *caps = gst_pad_query_caps(pad, nullptr);
    GstCaps *expected = gst_caps_from_string("video/x-raw,format=YUY2,width=352,height=288,framerate=15/1,"
                                             "pixel-aspect-ratio=1/1");
    EXPECT_TRUE(gst_caps_is_equal(caps, expected)) << gst_caps_to_string(caps);
    gst_caps_unref(expected);
    gst_caps_unref(caps);
    gst_object_unref(pad);
    gst_element_set_state(camera, GST_STATE_NULL);
    gst_object_unref(camera);
    EndStandIn(name);
  }
}

// The station the camera started creates its slot while the camera waits: the camera takes it at
// the next look, a second after the start, with the station's picture size.
TEST_F(LenscastTest, WaitsForTheSlotOfTheStationItStarted) {
  const std::string name = "lcw" + std::to_string(getpid() % 100000);
  SetStation(1, StandIn(name));
  plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
  GstElement *camera = gst_element_factory_make("lenscast", nullptr);
  ASSERT_NE(nullptr, camera);
  GstStateChangeReturn opened = GST_STATE_CHANGE_FAILURE;
  std::thread opener([&] { opened = gst_element_set_state(camera, GST_STATE_READY); });
  // The camera waits on the clock after starting the station (bounded for a failing test).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (clock->WaitingThreads() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(1u, clock->WaitingThreads());
  EXPECT_EQ(1, RunningOnceThere(name, 1));
  // The station writes its first picture.
  station::StreamOutput output(prefix_);
  const auto picture = Picture(720, 576, 6);
  output.DispatchOutputFrame(0, picture.data(), 720, 576);
  clock->Advance(1000);
  opener.join();
  EXPECT_EQ(GST_STATE_CHANGE_SUCCESS, opened);
  EXPECT_EQ(0u, clock->WaitingThreads());
  GstPad *pad = gst_element_get_static_pad(camera, "src");
  GstCaps *caps = gst_pad_query_caps(pad, nullptr);
  int width = 0, height = 0;
  ASSERT_FALSE(gst_caps_is_empty(caps));
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width);
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height);
  EXPECT_EQ(720, width);
  EXPECT_EQ(576, height);
  gst_caps_unref(caps);
  gst_object_unref(pad);
  gst_element_set_state(camera, GST_STATE_NULL);
  gst_object_unref(camera);
  EndStandIn(name);
}

// The device monitor lists the camera as a video source with the station's picture size.
TEST_F(LenscastTest, DeviceMonitorListsTheCamera) {
  station::StreamOutput output(prefix_);
  const auto picture = Picture(704, 576, 7);
  output.DispatchOutputFrame(0, picture.data(), 704, 576);
  const ToolRun run = RunTool("gst-device-monitor-1.0 Video/Source");
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("name  : NivoST01")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("class : Video/Source")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("width=704, height=576")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("lenscast")) << run.output;
}

// "lenscast register" makes the camera known to every GStreamer program of the user (no plugin
// path set); "lenscast unregister" takes it away again.
TEST_F(LenscastTest, RegisterAndUnregisterForTheUser) {
  const std::string env = "env -u GST_PLUGIN_PATH XDG_DATA_HOME=" + (dir_ / "data").string() +
                          " GST_REGISTRY=" + (dir_ / "user-registry.bin").string() + " ";
  ToolRun run = RunTool(env + LENSCAST_COMMAND + " register");
  ASSERT_EQ(0, run.status) << run.output;
  const fs::path link = dir_ / "data" / "gstreamer-1.0" / "plugins" / "libgstlenscast.so";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::path(LENSCAST_PLUGIN_DIR) / "libgstlenscast.so", fs::read_symlink(link));
  run = RunTool(env + "gst-inspect-1.0 lenscast");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("Castora Video Capture")) << run.output;

  run = RunTool(env + LENSCAST_COMMAND + " unregister");
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  run = RunTool(env + "gst-inspect-1.0 lenscast");
  EXPECT_NE(0, run.status) << run.output;
}



// The capture library's raw pictures fed to the station's stream output, keeping a copy of every
// picture that went into the slot (the slot was free before and full after), in order.
struct SlotFeed {
  station::StreamOutput &output;
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> written;
  int width = 0, height = 0;
};

void FeedSlot(int channel, const uint8_t *picture, int pixelFormat, int width, int height, void *user) {
  auto &feed = *static_cast<SlotFeed *>(user);
  station::StreamOutputSlotWriter &writer = feed.output.Writer(0);
  const bool free = !writer.picture || station::OutputSlotReady(writer.picture).load() == 0;
  station::OnOutputRawFrame(channel, picture, pixelFormat, width, height, &feed.output);
  if (channel == 0 && free && writer.picture && station::OutputSlotReady(writer.picture).load() == 1) {
    std::lock_guard hold(feed.mutex);
    feed.written.emplace_back(picture, picture + static_cast<size_t>(width) * height * 2);
    feed.width = width;
    feed.height = height;
  }
}

// A picture of the simulator's camera, captured by the shipped capture library and written by the
// station's stream output, comes out of gst-launch-1.0 byte for byte: the one written after the
// camera opened, not the one that waited for it.
TEST_F(LenscastTest, CarriesTheSimulatorsCapturedPicture) {
  station::test::RecordingStation station{station::test::LocalMs(2024, 3, 5, 10, 0, 0)};
  station::StreamOutput output(prefix_);
  SlotFeed feed{output, {}, {}};
  ASSERT_EQ(station::kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 1)}));
  ASSERT_EQ(-1, station.Api().RegisterStreamReadCallback(&FeedSlot, &feed));
  ASSERT_TRUE(station.Drive([&] {
    std::lock_guard hold(feed.mutex);
    return !feed.written.empty();
  }, 20000));
  std::string caps;
  {
    std::lock_guard hold(feed.mutex);
    ASSERT_EQ(1u, feed.written.size());
    ASSERT_EQ(1, ReadyOf(Slot()));
    const std::vector<uint8_t> &waited = feed.written.front();
    const auto [darkest, brightest] = std::minmax_element(waited.begin(), waited.end());
    ASSERT_LT(*darkest + 64, *brightest) << "a picture with content";
    caps = "video/x-raw,width=" + std::to_string(feed.width) + ",height=" + std::to_string(feed.height);
  }

  // The station goes on capturing while the program reads the camera.
  const fs::path file = dir_ / "captured.yuv";
  std::atomic<bool> done{false};
  ToolRun run;
  std::thread reader([&] {
    run = RunTool("gst-launch-1.0 -q lenscast num-buffers=1 ! " + caps + " ! filesink location=" + file.string());
    done = true;
  });
  const bool ended = station.Drive([&] { return done.load(); }, 600000);
  reader.join();
  station.Api().RegisterStreamReadCallback(nullptr, nullptr);
  ASSERT_TRUE(ended);
  ASSERT_EQ(0, run.status) << run.output;
  std::lock_guard hold(feed.mutex);
  ASSERT_GE(feed.written.size(), 2u);
  const auto bytes = ReadFile(file);
  // written[1] went into the slot only once the camera had handed the waiting one back.
  EXPECT_TRUE(bytes == feed.written[1]) << "the station's next picture";
}

}  // namespace
}  // namespace lenscast
