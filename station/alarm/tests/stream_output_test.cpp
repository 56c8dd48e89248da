#include "station/alarm/stream_output.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/shared_memory.h"

extern char **environ;

namespace station {
namespace {

std::vector<uint8_t> Pattern(int width, int height, int k) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i + 31 * k);
  return p;
}

int32_t Field(const uint8_t *view, size_t offset) {
  int32_t v;
  std::memcpy(&v, view + offset, 4);
  return v;
}

std::string TestPrefix() { return "VexoStreamTest" + std::to_string(getpid()) + "_"; }

// The slot as another process sees it: opened by name, the trailer at its fixed offsets.
TEST(StreamOutputTest, SlotLayoutSizesAndHandshake) {
  StreamOutput output(TestPrefix());
  struct Case {
    int width, height;
    bool written;
  } cases[] = {{352, 288, true}, {704, 576, true}, {1920, 1080, true}, {1920, 1088, false}, {0, 288, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto picture = Pattern(c.width ? c.width : 1, c.height, 1);
    ASSERT_EQ(output.WriteOutputSlot(output.Writer(3), 3, picture.data(), c.width, c.height), c.written);
    plat::SharedMemory reader;
    ASSERT_TRUE(reader.Open(output.SlotName(3)));
    ASSERT_EQ(reader.Size(), kOutputSlotSize);
    const uint8_t *view = reader.Data();
    if (!c.written) {
      EXPECT_EQ(Field(view, kOutputSlotReady), 0);
      continue;
    }
    EXPECT_EQ(Field(view, kOutputSlotReady), 1);
    EXPECT_EQ(Field(view, kOutputSlotNumber), 3);
    EXPECT_EQ(Field(view, kOutputSlotWidth), c.width);
    EXPECT_EQ(Field(view, kOutputSlotHeight), c.height);
    const size_t copied = std::min(picture.size(), kOutputSlotTrailer);
    EXPECT_EQ(std::memcmp(view, picture.data(), copied), 0);
    // A full slot drops the next picture until the reader hands it back.
    auto next = Pattern(c.width, c.height, 2);
    EXPECT_FALSE(output.WriteOutputSlot(output.Writer(3), 3, next.data(), c.width, c.height));
    EXPECT_EQ(view[0], picture[0]);
    OutputSlotReady(reader.Data()).store(0);
  }
}

TEST(StreamOutputTest, DispatchFeedsOutputSlotAndOwnSlots) {
  StreamOutput output(TestPrefix());
  auto picture = Pattern(352, 288, 0);
  output.outputChannel = 2;
  output.DispatchOutputFrame(1, picture.data(), 352, 288);  // neither the output channel nor output all
  EXPECT_FALSE(plat::SharedMemory::Exists(output.SlotName(0)));
  EXPECT_FALSE(plat::SharedMemory::Exists(output.SlotName(1)));
  EXPECT_EQ(OnOutputRawFrame(2, picture.data(), 0, 352, 288, &output), 0);
  EXPECT_TRUE(output.Writer(0).opened);
  EXPECT_FALSE(output.Writer(2).opened);
  output.outputAll = true;
  output.DispatchOutputFrame(0, picture.data(), 352, 288);  // channel 0 has no slot of its own
  output.DispatchOutputFrame(5, picture.data(), 352, 288);
  EXPECT_FALSE(output.Writer(0).mapping.Data() == nullptr);
  EXPECT_EQ(Field(output.Writer(5).mapping.Data(), kOutputSlotNumber), 5);
  EXPECT_EQ(OnOutputRawFrame(5, picture.data(), 0, 352, 288, nullptr), 0);
}

// The reader is a separate process that knows the slot only by its name. It holds each picture
// until the test releases it, so every picture written meanwhile meets a full slot, whichever
// process the machine runs first: the reader then finds the held picture whole.
TEST(StreamOutputTest, HandshakeWithReaderProcess) {
  StreamOutput output(TestPrefix());
  const std::string name = output.SlotName(0);
  int out[2], release[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, release), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, release[1], 0);
  const struct {
    int width, height;
  } sizes[] = {{352, 288}, {704, 576}, {1920, 1080}, {720, 480}, {352, 288}, {1920, 1080}};
  const int count = static_cast<int>(std::size(sizes));
  std::string countText = std::to_string(count);
  char *args[] = {const_cast<char *>(STREAM_SLOT_READER), const_cast<char *>(name.c_str()), countText.data(), nullptr};
  // The slot exists before the reader looks for it.
  auto first = Pattern(sizes[0].width, sizes[0].height, 0);
  ASSERT_TRUE(output.WriteOutputSlot(output.Writer(0), 0, first.data(), sizes[0].width, sizes[0].height));
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, STREAM_SLOT_READER, &actions, nullptr, args, environ), 0);
  close(out[1]);
  close(release[1]);
  // The reader checks the picture it holds and hands the slot back (a closed socket, should the
  // reader have ended, gives an error rather than a signal).
  auto releaseHeldPicture = [&] { return send(release[0], "r", 1, MSG_NOSIGNAL) == 1; };
  int drops = 0;
  for (int k = 1; k < count; ++k) {
    SCOPED_TRACE("picture " + std::to_string(k));
    auto picture = Pattern(sizes[k].width, sizes[k].height, k);
    auto write = [&] {
      return output.WriteOutputSlot(output.Writer(0), 0, picture.data(), sizes[k].width, sizes[k].height);
    };
    // Until the reader hands the slot back every picture is dropped, never half written.
    EXPECT_FALSE(write());
    ++drops;
    if (!releaseHeldPicture()) break;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool written = false;
    while (!(written = write()) && std::chrono::steady_clock::now() < limit) ++drops;
    if (!written) {
      ADD_FAILURE() << "the reader never handed the slot back";
      break;
    }
  }
  releaseHeldPicture();
  close(release[0]);
  std::string lines;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) lines.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lines;
  for (int k = 0; k < count; ++k) {
    const std::string line = "picture " + std::to_string(k) + " slot 0 " + std::to_string(sizes[k].width) + "x" +
                             std::to_string(sizes[k].height) + " bad 0\n";
    EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
  }
  EXPECT_GE(drops, count - 1);
}

}  // namespace
}  // namespace station

namespace station {
namespace {

struct CycleFixture {
  explicit CycleFixture(int opened) {
    channels.count = opened;
    for (int c = 0; c < kChannelCount; ++c) channels.handles[static_cast<size_t>(c)] = c < opened ? 100 + c : -1;
    config.global.bAutoCycle = 1;
  }
  StreamCyclePeers Peers() {
    return StreamCyclePeers{config, channels, [this](int handle, int on) {
                              audio.push_back({handle, on});
                              return 0;
                            }};
  }
  StationConfig config{};
  CaptureChannels channels;
  std::vector<std::pair<int, int>> audio;
};

// The output channel second by second on the cycle timer, driven by the manual clock.
TEST(StreamOutputCycleTest, DwellSecondsOnTheCycleTimer) {
  struct Case {
    const char *name;
    std::vector<int> dwell;
    int start;
    std::vector<int> outputBySecond;  // after seconds 1, 2, ...
  } cases[] = {
      {"5, 0, 5: channel 1 skipped, each stays 6 s", {5, 0, 5}, 0, {0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0}},
      {"all 0: channel 0 from the first tick on", {0, 0, 0}, 2, {0, 0, 0}},
      {"1, 1, 1", {1, 1, 1}, 0, {0, 1, 1, 2, 2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plat::ScopedManualClock clock;
    CycleFixture f(static_cast<int>(c.dwell.size()));
    for (size_t i = 0; i < c.dwell.size(); ++i) f.config.global.anDwellSeconds[i] = c.dwell[i];
    StreamOutput output(TestPrefix());
    output.outputChannel = c.start;
    output.StartCycleTimer(f.Peers());
    std::vector<int> seen;
    for (size_t s = 0; s < c.outputBySecond.size(); ++s) {
      clock->Advance(1000);
      seen.push_back(output.outputChannel);
    }
    EXPECT_EQ(c.outputBySecond, seen);
  }
}

TEST(StreamOutputCycleTest, HotkeysAndCommand) {
  StreamOutput output(TestPrefix());
  output.OnOutputHotkey(2025, 16);
  EXPECT_EQ(15, output.outputChannel);
  output.OnOutputHotkey(2024, 16);
  EXPECT_EQ(0, output.outputChannel);
  output.SendChannelToOutput(7);
  EXPECT_EQ(7, output.outputChannel);
  output.OnOutputHotkey(2026, 16);
  output.OnOutputHotkey(2027, 16);
  EXPECT_TRUE(output.cyclingPaused);
  EXPECT_TRUE(output.audioHeld);
  // Paused: the cycle leaves the output channel alone.
  CycleFixture f(16);
  for (int tick = 0; tick < 20; ++tick) output.AutoCycleTick(f.Peers());
  EXPECT_EQ(7, output.outputChannel);
}

TEST(StreamOutputCycleTest, SoundFollowsTheOutputChannel) {
  CycleFixture f(3);
  f.config.global.bAutoCycle = 0;
  f.config.global.anHotkeyOptions[3] = 1;
  f.config.channels[0].nStreamType = 1;
  StreamOutput output(TestPrefix());
  output.AutoCycleTick(f.Peers());
  output.AutoCycleTick(f.Peers());  // already on: not switched again
  EXPECT_EQ((std::vector<std::pair<int, int>>{{100, 1}}), f.audio);
  output.SendChannelToOutput(1);  // no sound: channel 0's keeps playing
  output.AutoCycleTick(f.Peers());
  EXPECT_EQ(1u, f.audio.size());
  f.config.global.anHotkeyOptions[3] = 0;  // option off: the sound switched on goes off once
  output.AutoCycleTick(f.Peers());
  output.AutoCycleTick(f.Peers());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{100, 1}, {100, 0}}), f.audio);
}

}  // namespace
}  // namespace station

namespace station {
namespace {

std::string FileText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The camera reads the values as files under the user's configuration folder.
TEST(VirtualCameraRegistryTest, PathAndAutorunAsTheCameraReadsThem) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("vexo-reg-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  const char *previous = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = previous ? previous : "";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  const std::filesystem::path key = home / "vexo/registry/Software/NivoST";
  GlobalConfig config{};
  for (int autoCycle : {1, 0}) {
    config.bAutoCycle = autoCycle;
    EXPECT_EQ(0, WriteVirtualCameraRegistry(config));
    EXPECT_EQ(std::to_string(autoCycle), FileText(key / "AUTORUN.dword"));
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), FileText(key / "PATH.sz"));
    EXPECT_EQ(static_cast<uint32_t>(autoCycle), plat::RegGetDword(kVirtualCameraKey, "AUTORUN"));
  }
  // Key and value names never leave the registry's folder.
  for (const char *bad : {"..\\x", "Software\\..\\..", "", "a\\\\b", "a/b"}) EXPECT_NE(0, plat::RegCreateKey(bad)) << bad;
  EXPECT_NE(0, plat::RegSetString(kVirtualCameraKey, "../PATH", "x"));
  EXPECT_FALSE(std::filesystem::exists(home / "vexo/registry/x"));
  if (previous) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace station
