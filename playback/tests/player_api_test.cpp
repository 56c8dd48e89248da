// libvexoplayer.so as a host sees it: loaded by path at run time on a manual clock, every export
// found by name and nothing else exported, ports 0..127 addressed and 128 and -1 refused, the
// results of every export on empty ports, the stages not built yet failing with one log line, the
// audio output made by the first open, and the port timer living from load to Play_RealeseDDraw.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "platform/video_target.h"
#include "vexoplayer.h"

namespace {

#define PLAYER_EXPORTS(X)                                                                                       \
  X(Play_InitDDraw) X(Play_RealeseDDraw) X(Play_OpenFile) X(Play_CloseFile) X(Play_Play) X(Play_Stop)           \
  X(Play_Pause) X(Play_Fast) X(Play_Slow) X(Play_OneByOne) X(Play_SetPlayPos) X(Play_GetPlayPos)                \
  X(Play_SetFileEndMsg) X(Play_SetVolume) X(Play_StopSound) X(Play_PlaySound) X(Play_OpenStream)                \
  X(Play_InputData) X(Play_CloseStream) X(Play_GetCaps) X(Play_GetFileTime) X(Play_SetPlayedTime)               \
  X(Play_GetPlayedTime) X(Play_GetPlayedFrames) X(Play_CaptureImage) X(Play_GetFileTotalFrames)                 \
  X(Play_GetCurrentFrameRate) X(Play_SetCurrentFrameNum) X(Play_OneByOneBack) X(Play_SetStreamOpenMode)         \
  X(Play_GetStreamOpenMode) X(Play_GetPictureSize) X(Play_GetVolume) X(Play_SetPicQuality) X(Play_BackFast)     \
  X(Play_GetLastError) X(Play_SetBackFastEndMsg) X(Play_SetPlayPosEx) X(Play_SetDecCallBack)                    \
  X(Play_SetDisplayCallBack) X(Play_SetFileRefCallBack) X(Play_RefreshPlay) X(Play_GetSdkVersion)               \
  X(Play_GetFileTimeEx) X(Play_SetSearchIndex) X(Play_Set_Speed) X(SetDisplayCard_Mode)

std::string LibraryPath() { return plat::ProgramFile("libvexoplayer.so"); }

// The library loaded by path, as the client and the record player load it.
struct PlayerLibrary {
  void *handle = nullptr;
  int missing = 0;
#define DECLARE(name) decltype(&::name) name = nullptr;
  PLAYER_EXPORTS(DECLARE)
#undef DECLARE
  PlayerLibrary() {
    handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define RESOLVE(n)                                                 \
  n = reinterpret_cast<decltype(&::n)>(dlsym(handle, #n)); \
  if (!n) ++missing;
    PLAYER_EXPORTS(RESOLVE)
#undef RESOLVE
  }
  ~PlayerLibrary() {
    if (handle) dlclose(handle);
  }
};

class PlayerApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(clock_->PendingTimers(), 0u);
    lib_ = std::make_unique<PlayerLibrary>();
    ASSERT_NE(lib_->handle, nullptr) << dlerror();
    ASSERT_EQ(lib_->missing, 0);
  }
  void TearDown() override {
    if (lib_ && lib_->handle) lib_->Play_RealeseDDraw();
    lib_.reset();
  }
  PlayerLibrary &lib() { return *lib_; }

  plat::DebugCapture log_;  // before the library loads: its set-up logs too
  plat::ScopedManualClock clock_;
  plat::ScopedAudioRecording speaker_;  // the library's audio output plays here
  std::unique_ptr<PlayerLibrary> lib_;
};

TEST_F(PlayerApiTest, ExportsTheCApiAndNothingElse) {
  std::set<std::string> expected;
#define NAME(n) expected.insert(#n);
  PLAYER_EXPORTS(NAME)
#undef NAME
  EXPECT_EQ(expected.size(), 47u);
  FILE *nm = popen(("nm -D --defined-only " + LibraryPath() + " 2>&1").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (fgets(line, sizeof line, nm)) {
    char type = 0;
    char name[400] = {0};
    unsigned long long address = 0;
    if (sscanf(line, "%llx %c %399s", &address, &type, name) == 3) exported.insert(name);
  }
  pclose(nm);
  EXPECT_EQ(exported, expected);
  // Two names, one function.
  EXPECT_EQ(reinterpret_cast<void *>(lib().Play_SetPicQuality), reinterpret_cast<void *>(lib().Play_CaptureImage));
}

// The port timer runs from load to release, but its 1 ms clock timer only while a port holds a
// player: an idle library has none, the first open starts it, the tick after the last close ends
// it, and the next open starts it again.
TEST_F(PlayerApiTest, PortTimerTicksOnlyWhileAPortHoldsAPlayerUntilRelease) {
  EXPECT_EQ(clock_->PendingTimers(), 0u);  // loaded, no port open: nothing ticks
  clock_->Advance(50);
  lib().Play_SetStreamOpenMode(5, PLAY_STREAM_REALTIME);
  ASSERT_EQ(lib().Play_OpenStream(5, 0, 0, 102400), 1);
  EXPECT_EQ(clock_->PendingTimers(), 1u);  // the 1 ms port timer
  clock_->Advance(50);
  EXPECT_EQ(clock_->PendingTimers(), 1u);
  EXPECT_EQ(lib().Play_CloseFile(5), 1);
  clock_->Advance(1);                      // the tick that finds every port empty ends it
  EXPECT_EQ(clock_->PendingTimers(), 0u);
  clock_->Advance(50);
  ASSERT_EQ(lib().Play_OpenStream(5, 0, 0, 102400), 1);
  EXPECT_EQ(clock_->PendingTimers(), 1u);  // started again
  EXPECT_EQ(lib().Play_RealeseDDraw(), 1);
  EXPECT_EQ(clock_->PendingTimers(), 0u);
  EXPECT_EQ(lib().Play_RealeseDDraw(), 1);  // a second shutdown does nothing
  // After the shutdown nothing opens.
  lib().Play_SetStreamOpenMode(0, PLAY_STREAM_REALTIME);
  EXPECT_EQ(lib().Play_OpenStream(0, 0, 0, 102400), 0);
  EXPECT_EQ(lib().Play_OpenFile(0, "/nonexistent.avi"), 0);
  EXPECT_EQ(clock_->PendingTimers(), 0u);
}

TEST_F(PlayerApiTest, EveryPortFrom0To127KeepsItsOwnFields) {
  for (int port = 0; port < PLAY_PORT_COUNT; ++port) EXPECT_EQ(lib().Play_GetStreamOpenMode(port), PLAY_STREAM_NONE);
  for (int port = 0; port < PLAY_PORT_COUNT; ++port) {
    EXPECT_EQ(lib().Play_SetStreamOpenMode(port, port % 2 ? PLAY_STREAM_PACED : PLAY_STREAM_REALTIME), 1);
    EXPECT_EQ(lib().Play_SetFileEndMsg(port, nullptr, 1230), 1);
  }
  for (int port = 0; port < PLAY_PORT_COUNT; ++port)
    EXPECT_EQ(lib().Play_GetStreamOpenMode(port), port % 2 ? PLAY_STREAM_PACED : PLAY_STREAM_REALTIME) << port;
  EXPECT_EQ(lib().Play_SetStreamOpenMode(5, 77), 1);  // the mode is not checked
  EXPECT_EQ(lib().Play_GetStreamOpenMode(5), 77);
}

TEST_F(PlayerApiTest, PortsOutsideTheTableAreRefused) {
  int width = 7, height = 9;
  const uint8_t byte = 0;
  for (int port : {-1, 128, 129, 100000}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(lib().Play_SetStreamOpenMode(port, PLAY_STREAM_PACED), 0);
    EXPECT_EQ(lib().Play_GetStreamOpenMode(port), 0);
    EXPECT_EQ(lib().Play_SetFileEndMsg(port, nullptr, 1230), 0);
    EXPECT_EQ(lib().Play_OpenFile(port, "/nonexistent.avi"), 0);
    EXPECT_EQ(lib().Play_OpenStream(port, 0, 0, 102400), 0);
    EXPECT_EQ(lib().Play_CloseFile(port), 0);
    EXPECT_EQ(lib().Play_CloseStream(port), 0);
    EXPECT_EQ(lib().Play_Play(port, nullptr), 0);
    EXPECT_EQ(lib().Play_Stop(port), 0);
    EXPECT_EQ(lib().Play_Pause(port, 1), 0);
    EXPECT_EQ(lib().Play_PlaySound(port), 0);
    EXPECT_EQ(lib().Play_InputData(port, &byte, 1), 0);
    EXPECT_EQ(lib().Play_GetPictureSize(port, &width, &height), 0);
    EXPECT_EQ(lib().Play_Set_Speed(port, 3), 0);
    EXPECT_EQ(lib().Play_SetSearchIndex(port), 0);
  }
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 9);
}

TEST_F(PlayerApiTest, EveryExportOnAnEmptyPort) {
  PlayerLibrary &l = lib();
  int width = 7, height = 9;
  const uint8_t data[4] = {1, 2, 3, 4};
  const int port = 35;
  struct Case {
    const char *name;
    long long result;
    long long expected;
  } cases[] = {
      {"Play_InitDDraw", l.Play_InitDDraw(0), 1},
      {"Play_CloseFile", l.Play_CloseFile(port), 1},
      {"Play_Play", l.Play_Play(port, nullptr), 1},
      {"Play_Stop", l.Play_Stop(port), 1},
      {"Play_Pause", l.Play_Pause(port, 0), 1},
      {"Play_Fast", l.Play_Fast(port), 0},
      {"Play_Slow", l.Play_Slow(port), 0},
      {"Play_OneByOne", l.Play_OneByOne(port), 0},
      {"Play_SetPlayPos", l.Play_SetPlayPos(port, 1000), 0},
      {"Play_GetPlayPos", l.Play_GetPlayPos(port), 0},
      {"Play_SetFileEndMsg", l.Play_SetFileEndMsg(port, nullptr, 1230), 1},
      {"Play_SetVolume", l.Play_SetVolume(port, 0xFFFF), 1},
      {"Play_StopSound", l.Play_StopSound(), 1},
      {"Play_PlaySound", l.Play_PlaySound(port), 1},
      {"Play_OpenStream (mode 1)", l.Play_OpenStream(port, 0, 0, 102400), 1},
      {"Play_InputData", l.Play_InputData(port, data, sizeof data), 0},
      {"Play_CloseStream", l.Play_CloseStream(port), 1},
      {"Play_GetCaps", l.Play_GetCaps(), 1},
      {"Play_GetFileTime", l.Play_GetFileTime(port), 0},
      {"Play_SetPlayedTime", l.Play_SetPlayedTime(port, 0), 0},
      {"Play_GetPlayedTime", l.Play_GetPlayedTime(port), 0},
      {"Play_GetPlayedFrames", l.Play_GetPlayedFrames(port), 0},
      {"Play_CaptureImage", l.Play_CaptureImage(port, "/tmp/never-written.bmp"), 1},
      {"Play_GetFileTotalFrames", l.Play_GetFileTotalFrames(port), 0},
      {"Play_GetCurrentFrameRate", l.Play_GetCurrentFrameRate(port), 0},
      {"Play_SetCurrentFrameNum", l.Play_SetCurrentFrameNum(port, 10), 0},
      {"Play_OneByOneBack", l.Play_OneByOneBack(port, 1), 0},
      {"Play_GetPictureSize", l.Play_GetPictureSize(port, &width, &height), 0},
      {"Play_GetVolume", l.Play_GetVolume(port), 0},
      {"Play_SetPicQuality", l.Play_SetPicQuality(port, nullptr), 1},
      {"Play_BackFast", l.Play_BackFast(port, 0, 0), 1},
      {"Play_GetLastError", l.Play_GetLastError(port), 0},
      {"Play_SetBackFastEndMsg", l.Play_SetBackFastEndMsg(port, nullptr, 1230), 0},
      {"Play_SetPlayPosEx", l.Play_SetPlayPosEx(port, 0.5f), 0},
      {"Play_SetDecCallBack", l.Play_SetDecCallBack(port, nullptr), 1},
      {"Play_SetDisplayCallBack", l.Play_SetDisplayCallBack(port, nullptr), 1},
      {"Play_SetFileRefCallBack", l.Play_SetFileRefCallBack(port, nullptr, 0x1234), 1},
      {"Play_RefreshPlay", l.Play_RefreshPlay(port), 0},
      {"Play_GetSdkVersion", l.Play_GetSdkVersion(), 49},
      {"Play_SetSearchIndex", l.Play_SetSearchIndex(port), 0},
      {"Play_Set_Speed", l.Play_Set_Speed(port, 4), 0},
      {"SetDisplayCard_Mode(0)", l.SetDisplayCard_Mode(0), 0},
      {"SetDisplayCard_Mode(2)", l.SetDisplayCard_Mode(2), 0},
      {"SetDisplayCard_Mode(1)", l.SetDisplayCard_Mode(1), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(width, 7);  // nothing written
  EXPECT_EQ(height, 9);
  EXPECT_EQ(l.Play_GetStreamOpenMode(port), PLAY_STREAM_NONE);  // the stream open left mode 1 alone
}

// The stages built on the player base are not here yet: their calls fail and say so, once each.
TEST_F(PlayerApiTest, FailedOpensAreFailuresThatMakeTheAudioOutputAndLeaveThePortsEmpty) {
  PlayerLibrary &l = lib();
  EXPECT_EQ(l.Play_GetVolume(0), 0u);  // no audio output before the first open
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.Play_OpenFile(0, "/nonexistent/record.avi"), 0);
    EXPECT_EQ(l.Play_GetFileTimeEx("/nonexistent/record.avi"), 0u);
  }
  // A file that cannot be opened is a plain failure, not a missing stage.
  EXPECT_EQ(log_.Count("[QUARN-Player:"), 0u) << log_.Text();
  // The first open made the audio output; its volume is the device's.
  EXPECT_EQ(l.Play_GetVolume(0), plat::kFullVolume);
  EXPECT_EQ(l.Play_SetVolume(0, 0x1000), 1);
  EXPECT_EQ(l.Play_GetVolume(0), plat::kFullVolume);
  // The failed opens left the ports empty.
  for (int port : {0, 1, 2}) EXPECT_EQ(l.Play_RefreshPlay(port), 0);
  EXPECT_EQ(l.Play_InputData(1, reinterpret_cast<const uint8_t *>("abcd"), 4), 0);
}

// Load and unload without the host's Play_RealeseDDraw: a screen the shared surface cannot be
// made for is said at load (the library draws with GDI), and unloading shuts the library down
// (no timer left; under ASan the surface and audio output must not leak).
TEST(PlayerLibraryLoad, SetUpAtLoadSaysWhyTheSharedSurfaceFailedAndUnloadShutsDown) {
  struct Case {
    int colourDepth;
    bool surfaceFails;
  } cases[] = {{32, false}, {8, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colourDepth);
    plat::DebugCapture log;
    plat::ScopedManualClock clock;
    plat::ScopedDisplayFacts facts({c.colourDepth, true});
    plat::ScopedAudioRecording speaker;
    {
      PlayerLibrary lib;
      ASSERT_NE(lib.handle, nullptr) << dlerror();
      EXPECT_EQ(log.Count("Color depth  error \n"), c.surfaceFails ? 1u : 0u) << log.Text();
      EXPECT_EQ(log.Count("InitOffScreenSurface  ==FAILD \n"), c.surfaceFails ? 1u : 0u) << log.Text();
      EXPECT_EQ(clock->PendingTimers(), 0u);  // no port open: the port timer is idle
      EXPECT_EQ(lib.Play_OpenFile(0, "/nonexistent/record.avi"), 0);  // makes the audio output
      EXPECT_EQ(lib.Play_GetVolume(0), plat::kFullVolume);
    }
    EXPECT_EQ(clock->PendingTimers(), 0u);
  }
}

}  // namespace
