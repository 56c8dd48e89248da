// The device threads on the simulator: start and clean stop through the exported API (twice,
// under the sanitizers), the hand-offs from the USB reader to the completion and event threads and
// from the API to the encoder threads, the supervisor's reaction to missing pictures, its timer,
// and the recovery of a dropped link.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <shared_mutex>
#include <vector>

#include "capture_api_fixture.h"
#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "reader_steps.h"

namespace vexohw::test {
namespace {

// Stage operations that record what reached the device threads and give the buffers back.
class RecordingStages : public CaptureOperations {
 public:
  void CompleteFrame(CaptureEngine &engine, int channel) override {
    if (BufferSet *set = engine.Set(BufferRole::kCapture))
      for (auto &buffer : (*set)[static_cast<size_t>(channel)])
        if (buffer && buffer->ReadyMarker() == 1) {
          ++frames[static_cast<size_t>(engine.Device().DeviceIndex() * 8 + channel)];
          buffer->SetReadyMarker(0);
        }
  }
  void DispatchAudio(CaptureEngine &engine) override {
    for (int i = 0; i < kAudioBuffers; ++i)
      if (CAudioBuffer *buffer = engine.Audio(i); buffer && buffer->ReadyMarker() == 1) {
        ++audioBlocks;
        buffer->SetReadyMarker(0);
      }
  }
  void EncodeMainStream(CaptureEngine &, int channel) override { Encoded(0, channel); }
  void EncodeSubStream(CaptureEngine &, int channel) override { Encoded(1, channel); }
  void EncodeQcifStream(CaptureEngine &, int channel) override { Encoded(2, channel); }
  int ChannelFrameRate(CVideoHardwareDriver &device, int channel) override {
    passes.Set();  // every supervisor pass that weighs the channels asks
    return CaptureOperations::ChannelFrameRate(device, channel);
  }

  std::array<std::atomic<int>, 16> frames{};  // device index x 8 + sub-channel
  std::atomic<int> audioBlocks{0};
  std::array<std::array<std::atomic<int>, 8>, 3> encodes{};
  plat::Event passes;

 private:
  void Encoded(int kind, int channel) {
    ++encodes[static_cast<size_t>(kind)][static_cast<size_t>(channel)];
  }
};

class CaptureThreads : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&stages_);
  }
  // Moves time on with the readers of the first `devices` devices until done() holds.
  bool WaitUntil(int devices, const std::function<bool()> &done) {
    std::vector<CaptureEngine *> engines;
    for (int d = 0; d < devices; ++d) engines.push_back(stages_.EngineOf(Driver(d)));
    return DriveUntil(clock_.clock(), engines, done);
  }
  // Every sub-channel of the first `devices` devices (4 channels each) delivered `pictures`.
  bool AllChannelsDeliver(int devices, int pictures) {
    return WaitUntil(devices, [&] {
      for (int d = 0; d < devices; ++d)
        for (int ch = 0; ch < 4; ++ch)
          if (stages_.frames[static_cast<size_t>(d * 8 + ch)] < pictures) return false;
      return true;
    });
  }
  void StartAll(int channels) {
    for (int ch = 0; ch < channels; ++ch) {
      ASSERT_EQ(ch, ChannelOpen(ch));
      EXPECT_EQ(1, StartDsp(ch));
      EXPECT_EQ(0, StartDMA(ch));
      EXPECT_EQ(-1, StartVideoCapture(ch));
    }
  }

  RecordingStages stages_;
};

TEST_F(CaptureThreads, RunDeliverAndStopCleanlyTwice) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  ConfigSubChannelSplit(16, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (auto &count : stages_.frames) count = 0;
    for (auto &kind : stages_.encodes)
      for (auto &count : kind) count = 0;
    stages_.audioBlocks = 0;
    ASSERT_EQ(1, InitDSPs());
    CaptureEngine *engine = stages_.EngineOf(Driver(0));
    ASSERT_NE(nullptr, engine);
    EXPECT_NE(0u, engine->TimerId());
    StartAll(4);
    EXPECT_EQ(1, engine->streamConfigured.load());

    // Completed pictures of every channel reach the completion thread, audio the event thread.
    ASSERT_TRUE(AllChannelsDeliver(1, 3));
    ASSERT_TRUE(WaitUntil(1, [&] { return stages_.audioBlocks >= 2; }));
    EXPECT_TRUE(Driver(0).StreamStarted());
    // A work event wakes exactly its encoder thread.
    engine->SignalWork(StreamKind::kSub, 2);
    engine->SignalWork(StreamKind::kQcif, 7);
    ASSERT_TRUE(WaitUntil(1, [&] { return stages_.encodes[1][2] == 1 && stages_.encodes[2][7] == 1; }));
    EXPECT_EQ(0, stages_.encodes[0][2].load());

    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(-1, StopVideoCapture(ch));
    const size_t timersBefore = clock_->PendingTimers();
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(1, StopDsp(ch));
    // The stop returned after the timer and every thread ended; the link is closed.
    EXPECT_TRUE(engine->Stopped());
    EXPECT_EQ(0u, engine->TimerId());
    EXPECT_EQ(timersBefore - 1, clock_->PendingTimers());
    EXPECT_FALSE(devsim::State(devices_[0]).open);
    EXPECT_EQ(nullptr, engine->Set(BufferRole::kCapture));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(-1, ChannelClose(ch));
    const CVideoHardwareDriver *device = &Driver(0);
    EXPECT_EQ(1, DeInitDSPs());
    EXPECT_EQ(nullptr, stages_.EngineOf(*device));
  }
}

// De-interlaced channels are weighed twice by the supervisor, since the device then sends both
// fields of every frame: the simulator's channels meet that, so no second is bad once they run and
// the supervisor never counts towards re-initialising the device.
TEST_F(CaptureThreads, DeinterlacedChannelsDeliverTheSecondsTheSupervisorExpects) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, InitDSPs());
  CaptureEngine *engine = stages_.EngineOf(Driver(0));
  ASSERT_NE(nullptr, engine);
  StartAll(4);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(0, Set_DeInterlace_Enable(ch, 1));
  ASSERT_TRUE(AllChannelsDeliver(1, 3));
  ASSERT_TRUE(WaitUntil(1, [&] { return Driver(0).SupervisorArmed(); }));  // the reader's first refresh
  // Passes of the supervisor, each once every channel was weighed.
  auto passes = [&](int count) {
    int seen = 0;
    return WaitUntil(1, [&] {
      if (stages_.passes.Wait(0)) ++seen;
      return seen >= count;
    });
  };
  ASSERT_TRUE(passes(2));  // the second the channels started in is behind
  const int counted = engine->RecoveryCount();
  ASSERT_TRUE(passes(3));
  ASSERT_NE(nullptr, engine->Channels());
  EXPECT_EQ(200, engine->Channels()->expectedPicturesPerSecond.load());  // 4 channels x 25 x 2
  EXPECT_EQ(0, engine->BadSeconds());
  EXPECT_EQ(counted, engine->RecoveryCount());
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(1, StopDsp(ch));
  EXPECT_EQ(1, DeInitDSPs());
}

TEST_F(CaptureThreads, SettingsKeepTheBufferThePreviewHolds) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  ASSERT_EQ(1, InitDSPs());
  CaptureEngine *engine = stages_.EngineOf(Driver(0));
  ASSERT_NE(nullptr, engine);
  engine->AllocateBuffers();  // capture is not running: the device threads leave the buffers alone
  CVideoBuffer *held = nullptr;
  CVideoBuffer *done = nullptr;
  {
    std::shared_lock hold(engine->BufferLock());
    held = (*engine->Set(BufferRole::kCapture))[0][0].get();
    done = (*engine->Set(BufferRole::kCapture))[0][1].get();
  }
  // As completion leaves them: one picture handed to the preview (encoder side released), one
  // whose preview side is done while completion still works on it.
  for (CVideoBuffer *buffer : {held, done}) {
    buffer->SetReadyMarker(1);
    ASSERT_TRUE(buffer->TryTake());
  }
  held->ReleaseEncoderSide();
  done->ReleasePreviewSide();

  // Re-arming the stream frees every picture for the reader but the one under the preview.
  engine->ResetStreamForSettings();
  EXPECT_EQ(1, held->ReadyMarker());
  EXPECT_EQ(0, done->ReadyMarker());
  // The reader starts again in the first buffer freed, not in the one the preview draws.
  EXPECT_EQ(1, engine->Reader().Line(0).currentBuffer);

  Channels(0).settingsPending = 1;
  stages_.CommitPendingSettings(Driver(0));
  EXPECT_EQ(0, Channels(0).settingsPending.load());
  EXPECT_EQ(0, done->inUse.load());
  // The reader fills the held buffer again: completion cannot take it while the preview draws.
  EXPECT_EQ(1, held->inUse.load());
  held->SetReadyMarker(1);
  EXPECT_FALSE(held->TryTake());
  held->ReleasePreviewSide();
  EXPECT_EQ(0, held->inUse.load());
  EXPECT_EQ(0, held->ReadyMarker());
}

TEST_F(CaptureThreads, DeInitStopsRunningThreadsWithoutStopDsp) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(2, InitDSPs());
  StartAll(8);
  ASSERT_TRUE(AllChannelsDeliver(2, 1));
  // StopAllDSPs frees the buffers under the threads' feet: they wait for it and go on without.
  EXPECT_EQ(1, StopAllDSPs());
  EXPECT_EQ(nullptr, stages_.EngineOf(Driver(1))->Set(BufferRole::kCapture));
  EXPECT_EQ(1, ReStartAllDSPs());
  for (auto &count : stages_.frames) count = 0;
  ASSERT_TRUE(AllChannelsDeliver(2, 1));
  EXPECT_EQ(1, DeInitDSPs());
  EXPECT_FALSE(devsim::State(devices_[0]).open);
  EXPECT_FALSE(devsim::State(devices_[1]).open);
}

TEST_F(CaptureThreads, DroppedLinkIsReopenedAndTheDeviceStreamsAgain) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(14, 4)));
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, InitDSPs());
  StartAll(4);
  ASSERT_TRUE(AllChannelsDeliver(1, 2));

  devsim::ClearCallLog();
  devsim::DropLink(devices_[0]);  // the handle fails from now on, even after the cable is back
  devsim::RestoreLink(devices_[0]);
  for (auto &count : stages_.frames) count = 0;
  ASSERT_TRUE(AllChannelsDeliver(1, 2));
  EXPECT_TRUE(Driver(0).LinkUp());
  EXPECT_EQ(1, Driver(0).DeviceState());
  EXPECT_EQ(1, TheApp().libraryInitialised.load());
  size_t opens = 0, failedStatus = 0;
  for (const auto &call : devsim::CallLog()) {
    opens += call.function == "FT_Open" && call.status == FT_OK;
    failedStatus += call.function == "FT_GetStatus" && call.status != FT_OK;
  }
  EXPECT_EQ(1u, opens);
  EXPECT_GE(failedStatus, 1u);
  EXPECT_TRUE(devsim::Streaming(devices_[0]));
}

// The supervisor on a device with its link open and no threads: each pass is driven by hand.
class Supervisor : public DevsimTest {
 protected:
  void Open(uint8_t model, int channelCount) {
    sim_ = devsim::AddDevice(devsim::CaptureDevice(model, static_cast<uint8_t>(channelCount)));
    std::vector<CDeviceListEntry> list;
    ASSERT_EQ(1, EnumerateDevices(&Bridge(), table_, list));
    driver_ = std::make_unique<CVideoHardwareDriver>(&Bridge(), 0);
    ASSERT_EQ(1, driver_->OpenLink(table_, list[0].description));
    driver_->SetBoardModel(model);
    driver_->SetChannelCount(channelCount);
    engine_ = std::make_unique<CaptureEngine>(*driver_, stages_, &channels_, table_);
    driver_->PeriodicRefresh();  // arms the supervisor
    devsim::ClearRegisterWrites(sim_);
  }
  void TearDown() override {
    engine_.reset();
    driver_.reset();
    DevsimTest::TearDown();
  }
  // One second with the given pictures per channel, then the pass.
  void Second(std::vector<int> pictures) {
    for (size_t ch = 0; ch < pictures.size(); ++ch)
      for (int n = 0; n < pictures[ch]; ++n) engine_->CountPicture(static_cast<int>(ch));
    EXPECT_TRUE(engine_->SupervisorPass());
  }
  void Seconds(int count, std::vector<int> pictures) {
    for (int i = 0; i < count; ++i) Second(pictures);
  }
  // Controller writes since the last clear, as (register, value).
  std::vector<std::pair<int, int>> Writes() {
    std::vector<std::pair<int, int>> out;
    for (const auto &w : devsim::RegisterWrites(sim_))
      if (w.chip == kControllerChip) out.emplace_back(w.reg, w.value);
    devsim::ClearRegisterWrites(sim_);
    return out;
  }

  DeviceTable table_;
  devsim::DeviceId sim_ = devsim::kNoDevice;
  std::unique_ptr<CVideoHardwareDriver> driver_;
  DeviceChannels channels_;
  RecordingStages stages_;
  std::unique_ptr<CaptureEngine> engine_;
};

TEST_F(Supervisor, MarginDecidesGoodAndBadSeconds) {
  Open(4, 8);
  Second(std::vector<int>(8, 25));
  EXPECT_EQ(200, channels_.expectedPicturesPerSecond.load());
  EXPECT_EQ(0, engine_->BadSeconds());
  // 15 short of 200 is still good (margin 185); 16 short is bad.
  Second({25, 25, 25, 25, 25, 25, 20, 15});
  EXPECT_EQ(0, engine_->BadSeconds());
  EXPECT_EQ(0, engine_->RecoveryState());
  Second({25, 25, 25, 25, 25, 25, 20, 14});
  EXPECT_EQ(1, engine_->BadSeconds());
  EXPECT_EQ(1, engine_->RecoveryState());
  // A channel with at most one picture makes the second bad whatever the total.
  Second({60, 60, 60, 60, 1, 25, 25, 25});
  EXPECT_EQ(2, engine_->BadSeconds());
  // Good seconds reset the bad-second count but not the recovery state.
  Second(std::vector<int>(8, 25));
  EXPECT_EQ(0, engine_->BadSeconds());
  EXPECT_EQ(1, engine_->RecoveryState());
  EXPECT_TRUE(Writes().empty());  // no register was touched
  // The counters were zeroed by every pass.
  EXPECT_EQ(0, engine_->CompletedPictures(0));
}

TEST_F(Supervisor, DeinterlacedAndLostChannelsWeighDifferently) {
  Open(4, 4);
  channels_.deinterlace[0] = 1;
  stages_.StateOf(*driver_).frameRate[1] = 1;  // no signal: counts 3
  Second({50, 3, 25, 25});
  EXPECT_EQ(50 + 3 + 25 + 25, channels_.expectedPicturesPerSecond.load());
  EXPECT_EQ(0, engine_->BadSeconds());
}

TEST_F(Supervisor, MissingPicturesRotateTheTransferMode) {
  Open(4, 8);
  const std::vector<int> starved(8, 0);
  Seconds(5, starved);
  EXPECT_TRUE(Writes().empty());
  Second(starved);  // the 6th bad second
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0x00}}), Writes());
  Seconds(6, starved);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0x01}}), Writes());
  EXPECT_EQ(2, engine_->RotationIndex());
  EXPECT_EQ(1, engine_->RecoveryState());
  EXPECT_EQ(11, engine_->RecoveryCount());
  // After more than 20 counted bad seconds the passes only wait for the reader's re-initialisation.
  Seconds(30, starved);
  EXPECT_EQ(21, engine_->RecoveryCount());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0x04}}), Writes());
  // The reader has re-initialised (state 2): counting again, back to 0 after more than 20.
  engine_->SetRecovery(2, 0);
  Seconds(22, starved);
  EXPECT_EQ(0, engine_->RecoveryState());
}

TEST_F(Supervisor, Kind131BoardsRotateFrameDropMasks) {
  Open(27, 4);
  const std::vector<int> starved(4, 0);
  Seconds(21, starved);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(0, engine_->BadSeconds());  // these boards never rotate the transfer mode
  Second(starved);  // the 22nd: masks of rotation 0 at 25 pictures per second
  std::vector<std::pair<int, int>> expected;
  for (int reg = 16; reg < 32; ++reg) expected.emplace_back(reg, 0x11);
  EXPECT_EQ(expected, Writes());
  EXPECT_EQ(1, engine_->RotationIndex());
  EXPECT_EQ(0, engine_->RecoveryCount());
}

// Link recovery on a device whose link was lost, driven by hand (no threads).
using LinkRecovery = Supervisor;

TEST_F(LinkRecovery, TheDeviceRunsAgainOnlyOnceItReinitialised) {
  Open(4, 8);
  driver_->MarkLinkLost();  // the status query failed: link down, device idle
  devsim::ClearCallLog();
  // Reopened, but the controller does not answer: the link goes down again, the device stays idle.
  devsim::InjectFault(sim_, devsim::Fault::NoAcknowledge);
  EXPECT_FALSE(engine_->RecoverLink());
  EXPECT_FALSE(driver_->LinkUp());
  EXPECT_EQ(0, driver_->DeviceState());
  EXPECT_EQ(1u, Calls("FT_Open").size());

  devsim::ClearFaults(sim_);
  driver_->StartStream(1);
  TheApp().libraryInitialised = 0;
  EXPECT_TRUE(engine_->RecoverLink());
  EXPECT_TRUE(driver_->LinkUp());
  EXPECT_EQ(1, driver_->DeviceState());
  EXPECT_EQ(8, driver_->ChannelCount());
  EXPECT_FALSE(driver_->StreamStarted());  // the first packet parsed starts the stream again
  EXPECT_EQ(1, TheApp().libraryInitialised.load());

  // A device that is being stopped stays stopping.
  driver_->MarkStopping();
  driver_->MarkLinkLost();
  EXPECT_TRUE(engine_->RecoverLink());
  EXPECT_EQ(2, driver_->DeviceState());
}

TEST_F(Supervisor, TimerTicksThePassesExceptOnModel53AndStopWaitsForIt) {
  for (uint8_t model : {uint8_t{4}, uint8_t{53}}) {
    SCOPED_TRACE(int{model});
    devsim::Reset();
    Open(model, 4);
    stages_.passes.Wait(0);  // forget the passes of the previous round's device
    engine_->CountPicture(0);
    ASSERT_TRUE(engine_->StartDeviceThreads());
    if (model != 53) {
      EXPECT_TRUE(DriveUntil(clock_.clock(), {engine_.get()}, [&] { return stages_.passes.Wait(0); }));
    } else {
      clock_->Advance(3 * kSupervisorPeriodMs);
      EXPECT_FALSE(stages_.passes.Wait(0));
    }
    const size_t timers = clock_->PendingTimers();
    engine_->Stop();
    EXPECT_EQ(timers - 1, clock_->PendingTimers());
    EXPECT_EQ(0u, engine_->TimerId());
    EXPECT_EQ(2, driver_->DeviceState());
    EXPECT_FALSE(driver_->LinkUp());
    engine_.reset();
    driver_.reset();
  }
}

}  // namespace
}  // namespace vexohw::test
