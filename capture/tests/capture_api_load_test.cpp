// libvexohw.so as a host sees it: loaded at run time, every export of the public header found by
// name, nothing else exported, and the library instance's load (bridge library found or not)
// seen through the exports. Each scenario loads the library in a child process of its own, so
// every load is a first load.
#include <dlfcn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "vexohw.h"

namespace {

#define VEXO_EXPORTS(X)                                                                                            \
  X(InitDSPs) X(DeInitDSPs) X(GetTotalChannels) X(GetTotalDSPs) X(ConfigSubChannelSplit) X(ChannelOpen)            \
  X(ChannelClose) X(StartDsp) X(StopDsp) X(StartVideoCapture) X(StopVideoCapture) X(StopAllDSPs) X(ReStartAllDSPs) \
  X(StartDMA) X(StopDMA) X(ReStartDsp) X(RegisterStreamDirectReadCallback) X(RegisterSubStreamDirectReadCallback)  \
  X(RegisterSubQCIFStreamDirectReadCallback) X(RegisterStreamReadCallback) X(RegisterRAWStreamDirectCallback)      \
  X(RegisterVideoStatusCallback) X(RegisterLogRecordCallback) X(Set_Main_Enable) X(Set_Sub_Enable)                 \
  X(Set_Sub_QCIF_Enable) X(Set_Sys_PowerDown) X(Test) X(StartVideoPreview) X(StopVideoPreview) X(SetPreview)       \
  X(UpdateVideoPreview) X(SetPreviewOverlayMode) X(SetOverlayColorKey) X(SetDisplayCard_Mode)                      \
  X(SetDefaultDisplayPicture) X(SetVideoPara) X(SetVideoStandard) X(SetVideoChangeProperty)                        \
  X(SetEncoderPictureFormat) X(SetVideoFrameRate) X(SetIBPMode) X(SetDefaultQuant) X(SetBitrateControlMode)        \
  X(SetupBitrateControl) X(SetRecoderFrameRate) X(SetVideoRecQA) X(Set_Video_Quality_Level)                        \
  X(Set_DeInterlace_Enable) X(Set_FullSizeRecoder_Enable) X(CaptureIFrame) X(SetStreamType) X(GetStreamType)       \
  X(GetCurrentVideoFormat) X(Change_Video_OVSW) X(SetVideoSharp) X(SetOsd) X(SetOsdDisplayMode) X(SetOsdColor)     \
  X(SetupMask) X(StopMask) X(StartMotionDetection) X(StopMotionDetection) X(AdjustMotionDetectPrecision)            \
  X(SetAudioPreview) X(SetAudioVolume) X(GetAudioSampleRate) X(ChangeAudioSampleRate) X(GetOriginalImage) X(GetDroppedPictures)          \
  X(LoadYUVFromBmpFile) X(SaveYUVToBmpFile) X(ReadStreamData) X(GetSystem_Version) X(GetHardWare_Version)          \
  X(GetBoardInfo) X(GetBoardInfoEx) X(GetSystemBoardInfo) X(Get_DSP_TotalChnnel) X(GetInit_Video_Status)           \
  X(SetInit_Video_Status) X(ReInit_Video_Derive) X(ReOpen_USB_Device) X(GetSysDeviceID) X(ReadReg) X(WriteReg)     \
  X(WriteZone) X(ReadZone) X(SYS_EE_UA_SIZE) X(SYS_EE_UA_READ) X(SYS_EE_UA_WRITE) X(StartVideoOutput) X(GpioInit)  \
  X(GpioSetData) X(GpioGetData) X(SetDefaultDisplayLanguage) X(UpdateVideoPreviewEx) X(GetVideoPreviewModeInfo)    \
  X(SetVideoPreviewIndex) X(ConfigVideoEncode) X(SetPreviewOsdMode) X(LowLevelVideoPreview)                        \
  X(AddVideoPreviewModeInfo) X(ConfigDvrLevel) X(ForceVideoFormat) X(ConfigAutoAdjust) X(GBI2CWrite)               \
  X(SetImageStream) X(AdjustForLargeChannles) X(GetVideoPara) X(SetLogo) X(StopLogo) X(SetLogoDisplayMode)         \
  X(SetupMotionDetection) X(MotionAnalyzer) X(RegisterDrawFun) X(RegisterMessageNotifyHandle)                 \
  X(RegisterMessageBoxCallback)

// The library loaded by path from the program folder, as the station's loader would.
struct VexoLibrary {
  void *handle = nullptr;
#define VEXO_DECLARE(name) decltype(&::name) name = nullptr;
  VEXO_EXPORTS(VEXO_DECLARE)
#undef VEXO_DECLARE
  int missing = 0;

  VexoLibrary() {
    handle = dlopen(plat::ProgramFile("libvexohw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define VEXO_RESOLVE(name)                                                 \
  name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));        \
  if (!name) {                                                             \
    ++missing;                                                             \
    ADD_FAILURE() << "not exported: " #name;                               \
  }
    VEXO_EXPORTS(VEXO_RESOLVE)
#undef VEXO_RESOLVE
  }
};

// Runs body in a child process with the given bridge library; the child leaves through a normal
// exit (static destruction, the library's unload and the sanitizers' exit checks all run) and
// exits 0 when every expectation held.
template <typename Body>
void InChild(const char *bridge, Body body) {
  EXPECT_EXIT(
      {
        setenv("VEXO_USBFLIB", bridge, 1);
        {
          plat::ScopedManualClock clock;
          body();
        }
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

struct HostRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs the host program exit_host from the program folder with a scenario and the simulator as
// its bridge library.
HostRun RunExitHost(const std::string &scenario) {
  HostRun run;
  const std::string command =
      "VEXO_USBFLIB=libdevsim.so '" + plat::ProgramFile("capture_exit_host") + "' " + scenario + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) run.output.append(chunk, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(CaptureLibraryLoad, ExportsEveryNameOfTheHeaderAndNothingOfItsInside) {
  InChild("libdevsim.so", [] {
    VexoLibrary lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    EXPECT_EQ(0, lib.missing);
    EXPECT_EQ(nullptr, dlsym(lib.handle, "_ZN6vexohw6TheAppEv"));
    EXPECT_EQ(VEXO_INVALID_HANDLE, lib.Test(-1));
  });
}

TEST(CaptureLibraryLoad, TheLoadedLibraryFindsTheSimulatedDevices) {
  InChild("libdevsim.so", [] {
    // The shipped library identifies boards by their decoders: a 4-channel paired board and an
    // 8-channel paged one.
    devsim::AddDevice(devsim::CaptureDevice(14, 4));
    devsim::AddDevice(devsim::CaptureDevice(4, 8));
    VexoLibrary lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    lib.ConfigSubChannelSplit(16, 2);
    EXPECT_EQ(2, lib.InitDSPs());
    EXPECT_EQ(12, lib.GetTotalChannels());
    EXPECT_EQ(5, lib.ChannelOpen(5));
    EXPECT_EQ(1, lib.DeInitDSPs());
    EXPECT_EQ(0, dlclose(lib.handle));
  });
}

TEST(CaptureLibraryLoad, WithoutItsBridgeLibraryTheLibraryRunsWithoutDevices) {
  InChild("libnot_there.so", [] {
    devsim::AddDevice(devsim::CaptureDevice(4, 4));
    VexoLibrary lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    EXPECT_EQ(0, lib.InitDSPs());
    EXPECT_EQ(0, lib.GetTotalChannels());
    EXPECT_EQ(-1, lib.ChannelOpen(0));
    EXPECT_EQ(1, lib.DeInitDSPs());
  });
}

struct ShownMessage {
  std::string text;
  std::string caption;
  std::thread::id thread;
};

void RecordMessage(const char *text, const char *caption, void *user) {
  static_cast<std::vector<ShownMessage> *>(user)->push_back({text, caption, std::this_thread::get_id()});
}

// The library's two messages for its user reach the host's callback, on the host's own thread:
// the bridge library's, raised while the library loaded, when the host registers; a device
// without a video decoder's inside InitDSPs.
TEST(CaptureLibraryLoad, TheLibrarysMessagesReachTheHostsCallback) {
  InChild("libnot_there.so", [] {
    VexoLibrary lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    std::vector<ShownMessage> shown;
    EXPECT_EQ(0, lib.RegisterMessageBoxCallback(&RecordMessage, &shown));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("usbflib.dll is no find!", shown[0].text);
    EXPECT_EQ("", shown[0].caption);
    EXPECT_EQ(std::this_thread::get_id(), shown[0].thread);
    // Delivered once: a later registration receives nothing more.
    std::vector<ShownMessage> later;
    lib.RegisterMessageBoxCallback(&RecordMessage, &later);
    EXPECT_TRUE(later.empty());
    lib.RegisterMessageBoxCallback(nullptr, nullptr);
  });
  InChild("libdevsim.so", [] {
    devsim::DeviceConfig config = devsim::CaptureDevice(16, 4);
    config.decoders = {{devsim::kPagedDecoderChip, devsim::DecoderFamily::None, 0}};
    devsim::AddDevice(config);
    VexoLibrary lib;
    ASSERT_NE(nullptr, lib.handle) << dlerror();
    std::vector<ShownMessage> shown;
    lib.RegisterMessageBoxCallback(&RecordMessage, &shown);
    EXPECT_TRUE(shown.empty());  // the bridge library loaded: nothing to tell
    lib.InitDSPs();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("Don't Find Video Chip", shown[0].text);
    EXPECT_EQ("Search Video chip", shown[0].caption);
    EXPECT_EQ(std::this_thread::get_id(), shown[0].thread);
    lib.DeInitDSPs();
    lib.RegisterMessageBoxCallback(nullptr, nullptr);
  });
}

// Whether a file of this path is mapped into the process.
bool Mapped(const std::string &path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

std::atomic<int> g_pictures{0};
std::atomic<int> g_frames{0};
void CountPicture(int, const uint8_t *, int, int, int, void *) { ++g_pictures; }
void CountFrame(int, const uint8_t *, int, int, void *) { ++g_frames; }

// A host may unload the library with dlclose and load it again. The unload unmaps the library and
// frees everything it made (the leak check at the child's exit finds nothing), also when the host
// unloads it with every channel streaming; the next load starts afresh and finds the device again.
TEST(CaptureLibraryLoad, AnUnloadedLibraryLoadsAgainAndFindsItsDeviceAgain) {
  InChild("libdevsim.so", [] {
    plat::ScopedManualClock clock;
    constexpr int kChannels = 4;
    devsim::AddDevice(devsim::CaptureDevice(41, kChannels));
    const std::string path = plat::ProgramFile("libvexohw.so");
    for (const bool streaming : {false, true, false}) {
      SCOPED_TRACE(streaming ? "dlclose while streaming" : "DeInitDSPs, then dlclose");
      VexoLibrary lib;
      ASSERT_NE(nullptr, lib.handle) << dlerror();
      EXPECT_EQ(0, lib.GetTotalDSPs());
      lib.ConfigSubChannelSplit(16, 2);
      ASSERT_EQ(1, lib.InitDSPs());
      EXPECT_EQ(kChannels, lib.GetTotalChannels());
      for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(ch, lib.ChannelOpen(ch));
      if (streaming) {
        // Pictures with on-screen text encoded into the main stream: the pipeline's per-device
        // state, the fonts and the encoders are all made.
        g_pictures = 0;
        g_frames = 0;
        lib.RegisterStreamReadCallback(&CountPicture, nullptr);
        lib.RegisterStreamDirectReadCallback(&CountFrame, nullptr);
        const VexoOsdText text{10, 10, {'C', 'A', 'M'}};
        const VexoOsdPosition timePosition{10, 40};
        for (int ch = 0; ch < kChannels; ++ch) {
          lib.SetOsd(ch, 1);
          lib.SetOsdDisplayMode(ch, 0, 0, 0, &text, &timePosition);
          lib.Set_Main_Enable(ch, 0);
          lib.StartDsp(ch);
          lib.StartVideoCapture(ch);
        }
        for (int ms = 0; ms < 600000 && (g_pictures.load() < 1 || g_frames.load() < 25); ms += 10) {
          // Every thread the last step woke rests again before time moves on.
          ASSERT_TRUE(clock->AwaitIdle(std::chrono::seconds(20)));
          clock->Advance(10);
        }
        EXPECT_GE(g_pictures.load(), 1);
        EXPECT_GE(g_frames.load(), 25);
      } else {
        EXPECT_EQ(1, lib.DeInitDSPs());
      }
      EXPECT_EQ(0, dlclose(lib.handle));
      EXPECT_FALSE(Mapped(path)) << "dlclose kept the library: its unload did not run";
    }
  });
}

// A host that returns from main, with the library merely loaded or with a device still
// streaming (no StopDsp, no DeInitDSPs): the library's unload stops the device threads before
// anything they use is destroyed, and the process ends cleanly.
TEST(CaptureLibraryLoad, AHostThatReturnsFromMainExitsCleanly) {
  for (const char *scenario : {"loaded", "streaming"}) {
    SCOPED_TRACE(scenario);
    const HostRun run = RunExitHost(scenario);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Sanitizer")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("runtime error")) << run.output;
  }
}

}  // namespace
