// Motion analysis through the shipped capture library on the simulator, paced by the manual
// clock: the moving block of one channel raises a motion alarm (alarm recording and the alarm
// worker's wake-up), a still camera beside it raises none; the search area is set from the first
// picture and saved; the motion-tracking command and the binding rules of the tracking view.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/headless_target.h"
#include "recording_fixture.h"
#include "station/alarm/motion_alarm_entry.h"
#include "station/alarm/motion_analysis.h"
#include "station/alarm/motion_view.h"
#include "station/core/config_file.h"
#include "zomtrel/zomtrel.h"

namespace station::test {
namespace {

// Stands in for the alarm worker, which is built elsewhere: every channel has its alarm event,
// and the wake-ups are counted.
class AlarmWakeupLog final : public AlarmWakeups {
 public:
  bool HasAlarmEvent(int) override { return true; }
  void SetAlarmEvent(int channel) override {
    std::lock_guard<std::mutex> hold(mutex_);
    ++count_[static_cast<size_t>(channel)];
  }
  void SetMotionAlarmMark(int) override {}
  void ClearMotionAlarmMark(int) override {}
  int Count(int channel) {
    std::lock_guard<std::mutex> hold(mutex_);
    return count_[static_cast<size_t>(channel)];
  }

 private:
  std::mutex mutex_;
  std::array<int, kChannelCount> count_{};
};

// The station's motion side on four simulated channels; channel 1 is a still camera.
class MotionOnTheSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kCaptureReady, station_.StartCapture({devsim::CaptureDevice(41, 4)}));
    const auto devices = devsim::AttachedDevices();
    ASSERT_EQ(1u, devices.size());
    devsim::StreamSettings settings = devsim::GetStreamSettings(devices[0]);
    settings.still[1] = true;
    devsim::SetStreamSettings(devices[0], settings);
    for (int c : {0, 1}) {
      station_.Channel(c).bMotionAlarm = 1;
      station_.Channel(c).bAlarmRecord = 1;
    }
    motion_ = std::make_unique<MotionAnalysis>(MotionAnalysisPeers{station_.Config(), station_.Api(), station_.Channels(),
                                                                   station_.MainThread(), &events_});
    ASSERT_EQ(-1, station_.Api().RegisterStreamReadCallback(&MotionAnalysis::OnMotionRawFrame, motion_.get()));
  }
  void TearDown() override {
    station_.Api().RegisterStreamReadCallback(nullptr, nullptr);
    motion_.reset();
  }

  // Moves manual time on by ms, running the main thread's tasks as they come.
  void Run(int ms) {
    station_.Drive(
        [&] {
          station_.MainThread().Drain();
          return false;
        },
        ms);
  }

  RecordingStation station_{LocalMs(2024, 3, 5, 10, 0, 0)};
  AlarmWakeupLog alarms_;
  MotionAlarmEntry entry_{MotionAlarmPeers{station_.Config(), station_.Rec(), alarms_}};
  MainThreadMotionEvents events_{station_.MainThread(), entry_};
  std::unique_ptr<MotionAnalysis> motion_;
};

TEST_F(MotionOnTheSimulator, TheMovingBlockRaisesAnAlarmAndTheStillCameraNone) {
  ASSERT_EQ(-1, station_.Channel(0).anSearchArea[kAreaRight]);
  motion_->SelectMotionChannel(VexoRect{}, 0, nullptr);
  motion_->SelectMotionChannel(VexoRect{}, 1, nullptr);
  ASSERT_EQ(1, motion_->Worker(0).analysisOn.load());
  ASSERT_EQ(1, motion_->Worker(1).analysisOn.load());

  ASSERT_TRUE(station_.Drive([&] { station_.MainThread().Drain();
    return alarms_.Count(0) > 0; }, 20000));
  Run(4000);  // about a hundred pictures of each channel more
  EXPECT_EQ(0, alarms_.Count(1)) << "the still camera";
  EXPECT_EQ(0, alarms_.Count(2)) << "analysis is off";
  EXPECT_EQ(1, station_.Rec().AlarmRecordState(0));
  EXPECT_EQ(0, station_.Rec().AlarmRecordState(1));
  EXPECT_EQ(1, station_.Channel(0).bRecordOn) << "the alarm started recording";

  // The first pictures set each channel's search area to the whole picture, saved in the file.
  StationConfig saved{};
  ASSERT_NE(ConfigSource::Defaults, LoadStationConfig(saved));
  for (int c : {0, 1, 2}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(352, station_.Channel(c).anSearchArea[kAreaRight]);
    EXPECT_EQ(288, station_.Channel(c).anSearchArea[kAreaBottom]);
    EXPECT_EQ(352, saved.channels[static_cast<size_t>(c)].anSearchArea[kAreaRight]);
    int left = -9, right = 0, top = -9, bottom = 0;
    GetcvSearchArea(c, &left, &right, &top, &bottom);
    EXPECT_EQ((std::vector<int>{0, 352, 0, 288}), (std::vector<int>{left, right, top, bottom}));
  }

  // A second run of motion raises no second recording start: the flag is already set, the alarm
  // worker is woken again for each new run of positive verdicts.
  const int wakeups = alarms_.Count(0);
  StopMotionWorker(motion_->Worker(0));
  EXPECT_EQ(0, motion_->Worker(0).started.load());
  motion_->SetAnalysisOn(0, false);
  motion_->SelectMotionChannel(VexoRect{}, 0, nullptr);  // a new worker, its edge quiet again
  ASSERT_TRUE(station_.Drive([&] { station_.MainThread().Drain();
    return alarms_.Count(0) > wakeups; }, 20000));
  EXPECT_EQ(1, station_.Rec().AlarmRecordState(0));
}

TEST_F(MotionOnTheSimulator, AMotionAlarmInAScheduledAlarmHourIsIgnored) {
  const plat::LocalDateTime now = plat::LocalTime();
  station_.Channel(0).dwAlarmWeek[now.dayOfWeek] = 1u << now.hour;
  motion_->SelectMotionChannel(VexoRect{}, 0, nullptr);
  Run(3000);
  EXPECT_EQ(0, alarms_.Count(0));
  EXPECT_EQ(0, station_.Rec().AlarmRecordState(0));
  EXPECT_EQ(0, station_.Channel(0).bRecordOn);
}

TEST_F(MotionOnTheSimulator, TrackingPictureReplacesThePreviewAndSelectingAnotherChannelUnbindsIt) {
  plat::HeadlessVideoTarget view(plat::Size{352, 288});
  const VexoRect client{0, 0, 352, 288};
  station_.Channels().current.store(0);
  motion_->SelectMotionChannel(VexoRect{}, 0, nullptr);

  motion_->ToggleMotionTracking(view.Handle(), client);
  EXPECT_TRUE(motion_->MotionTrackingShown(0));
  ASSERT_TRUE(station_.Drive([&] { return view.Presentations() >= 3; }, 5000));
  // The tracking picture: the search area (the whole picture) outlined in green.
  const auto tracking = view.Last();
  const uint32_t corner = tracking.Pixel(0, 0);
  EXPECT_GT((corner >> 8) & 0xFF, ((corner >> 16) & 0xFF) + 40u);

  // Another channel's selection unbinds every view; the flag stays.
  motion_->SelectMotionChannel(client, 1, nullptr);
  EXPECT_TRUE(motion_->MotionTrackingShown(0));
  Run(200);
  const int unbound = view.Presentations();
  Run(1000);
  EXPECT_EQ(unbound, view.Presentations());

  // The second toggle gives the view back to the capture preview.
  motion_->ToggleMotionTracking(view.Handle(), client);
  EXPECT_FALSE(motion_->MotionTrackingShown(0));
  EXPECT_TRUE(station_.Drive([&] { return view.Presentations() > unbound + 3; }, 5000));
}

TEST_F(MotionOnTheSimulator, ADraggedRectangleBecomesTheSavedSearchAreaAndMinimumTarget) {
  station_.Channels().current.store(2);
  motion_->SelectMotionChannel(VexoRect{}, 2, nullptr);
  ASSERT_TRUE(station_.Drive([&] { station_.MainThread().Drain();
    return station_.Channel(2).anSearchArea[kAreaRight] == 352; }, 5000));

  MotionViewModel view(station_.Channels());
  std::vector<std::array<int, 4>> posted;
  view.SetOwner([&](const std::array<int, 4> &points) { posted.push_back(points); });
  // The view on the page is the picture's size at half scale, at (20, 30) of the page.
  const VexoRect viewInPage{20, 30, 196, 174};
  view.OnLeftButtonDown(150, 100);
  view.OnLeftButtonUp(50, 25);  // up and to the left
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ((std::array<int, 4>{150, 50, 100, 25}), posted[0]);
  EXPECT_EQ(1, motion_->OnMotionRect(viewInPage, posted[0].data()));
  EXPECT_EQ((std::vector<int>{100, 50, 300, 200}),
            (std::vector<int>{station_.Channel(2).anSearchArea[kAreaLeft], station_.Channel(2).anSearchArea[kAreaTop],
                              station_.Channel(2).anSearchArea[kAreaRight], station_.Channel(2).anSearchArea[kAreaBottom]}));

  // The menu's second item: the next drag sets the minimum target; a drag leaving the view to
  // negative coordinates is clipped at 0.
  EXPECT_EQ(kCommandSearchArea, view.Menu().checkedCommand);
  EXPECT_TRUE(view.OnCommand(kCommandMinTargetArea));
  EXPECT_EQ((MotionViewModel::MenuState{kCommandMinTargetArea, kStringMinTargetArea}).textStringId, view.Menu().textStringId);
  view.OnLeftButtonDown(-15, -4);
  view.OnLeftButtonUp(11, 9);
  EXPECT_EQ(1, motion_->OnMotionRect(viewInPage, posted.back().data()));
  const ChannelConfig &cfg = station_.Channel(2);
  EXPECT_EQ((std::vector<int>{0, 0, 22, 18}), (std::vector<int>{cfg.anMinTarget[kAreaLeft], cfg.anMinTarget[kAreaTop],
                                                                  cfg.anMinTarget[kAreaRight], cfg.anMinTarget[kAreaBottom]}));
  EXPECT_EQ(300, cfg.anSearchArea[kAreaRight]) << "unchanged";
  StationConfig saved{};
  LoadStationConfig(saved);
  EXPECT_EQ(22, saved.channels[2].anMinTarget[kAreaRight]);
  EXPECT_FALSE(view.OnCommand(1234));
}

}  // namespace
}  // namespace station::test
