#include "simulator_frames.h"

#include <mutex>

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
    {
      plat::ScopedManualClock clock(kTestTickStart);
      devsim::Reset();
      devsim::AddDevice(devsim::CaptureDevice(41, 1));
      api.ConfigSubChannelSplit(16, 2);
      api.RegisterStreamDirectReadCallback(&OnFrame, captured);
      EXPECT_EQ(1, api.InitDSPs());
      api.ChannelOpen(0);
      api.GetSystem_Version(0);
      api.Set_Main_Enable(0, 0);
      api.StartDsp(0);
      api.StartVideoCapture(0);
      EXPECT_TRUE(DriveUntil(clock.clock(), [&] { return captured->Enough(); }));
      api.RegisterStreamDirectReadCallback(nullptr, nullptr);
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
