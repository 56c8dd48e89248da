#include "simulator_frames.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/system.h"
#include "recording_fixture.h"

namespace station::test {
namespace {

struct Captured {
  std::mutex mutex;
  std::vector<Frame> frames;  // channel 0's main stream, video and audio in delivery order
  int keys = 0;
  int audio = 0;
  bool Enough() {
    std::lock_guard<std::mutex> hold(mutex);
    return keys >= 2 && audio >= 8;
  }
};

// Channel 0's signal as the library reports it: the pictures before the decoder's first status
// report carry the no-signal caption on black, so the frames are taken only once it has signal.
void OnVideoStatus(int channel, int videoLost, void *user) {
  if (channel == 0 && videoLost == 0) static_cast<std::atomic<bool> *>(user)->store(true);
}

void OnFrame(int channel, const uint8_t *frame, int length, int type, void *user) {
  auto *captured = static_cast<Captured *>(user);
  std::lock_guard<std::mutex> hold(captured->mutex);
  if (channel != 0 || captured->keys >= 2) return;
  if (type == FRAME_TYPE_I) ++captured->keys;
  if (captured->keys == 0) return;  // from the first key frame on
  if (type == FRAME_TYPE_AUDIO) ++captured->audio;
  captured->frames.push_back({type, std::vector<uint8_t>(frame, frame + length)});
}

}  // namespace

const std::vector<Frame> &SimulatorFrames() {
  static std::vector<Frame> *frames = [] {
    const CaptureApi &api = Library();
    auto *captured = new Captured;
    // Not in the station's table of exports: resolved from the library already loaded (a test
    // may have moved the program folder since).
    Dl_info loaded{};
    const bool found = dladdr(reinterpret_cast<void *>(api.InitDSPs), &loaded) != 0 && loaded.dli_fname;
    const auto registerStatus = reinterpret_cast<decltype(&::RegisterVideoStatusCallback)>(
        found ? plat::LibrarySymbol(plat::LoadLibraryFile(loaded.dli_fname), "RegisterVideoStatusCallback") : nullptr);
    EXPECT_NE(registerStatus, nullptr);
    std::atomic<bool> signal{false};
    {
      plat::ScopedManualClock clock(kTestTickStart);
      devsim::Reset();
      devsim::AddDevice(devsim::CaptureDevice(41, 1));
      api.ConfigSubChannelSplit(16, 2);
      if (registerStatus) registerStatus(&OnVideoStatus, &signal);
      EXPECT_EQ(1, api.InitDSPs());
      api.ChannelOpen(0);
      api.GetSystem_Version(0);
      api.Set_Main_Enable(0, 0);
      api.StartDsp(0);
      // Recording starts once the signal is known, so every picture taken has it and the group
      // is the same from run to run.
      EXPECT_TRUE(DriveUntil(clock.clock(), [&] { return signal.load(); }));
      api.RegisterStreamDirectReadCallback(&OnFrame, captured);
      api.StartVideoCapture(0);
      EXPECT_TRUE(DriveUntil(clock.clock(), [&] { return captured->Enough(); }));
      api.RegisterStreamDirectReadCallback(nullptr, nullptr);
      if (registerStatus) registerStatus(nullptr, nullptr);
      api.StopVideoCapture(0);
      api.StopDsp(0);
      api.ChannelClose(0);
      api.DeInitDSPs();
      devsim::Reset();
    }
    auto *frames = new std::vector<Frame>(std::move(captured->frames));
    delete captured;
    return frames;
  }();
  return *frames;
}

}  // namespace station::test
