// Synchronized playback through the shipped playback library: record files of three channels
// written by the station's own writer from the shipped capture library's frames on the device
// simulator, indexed in the station's database, loaded into the day time bar and played in step
// from the cursor's time of day on the manual clock. The main window is a recording stand-in with
// headless video targets; positions are read back through the library's exports.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/headless_target.h"
#include "platform/system.h"
#include "platform/ui/messages.h"
#include "recplayer/sync/sync_playback.h"
#include "recplayer/widgets/time_bar.h"
#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "vexohw.h"
#include "sync_records.h"
#include "widgets_fixture.h"

namespace recplayer::sync {
namespace {

using test::At;
using test::Clock;
using test::WriteRecord;

// The folder of the test program, where the build puts the playback library (read before any
// fixture moves the program folder).
const std::string kBuiltLibrary = plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll"));

// The main window as the synchronized playback sees it: headless panes, the test's time bar and
// buckets, and a record of what the playback asked it to show.
class WindowStandIn : public SyncWindow {
 public:
  WindowStandIn(CPlayerToolBar &bar, DayBuckets &buckets, plat::WindowHandle messages)
      : bar_(bar), buckets_(buckets), messages_(messages) {}

  plat::WindowHandle PaneTarget(int pane) override {
    auto &target = panes_[pane];
    if (!target) target = std::make_unique<plat::HeadlessVideoTarget>(plat::Size{176, 144});
    return target->Handle();
  }
  plat::WindowHandle MessageWindow() override { return messages_; }
  CPlayerToolBar *TimeBar() override { return &bar_; }
  DayBuckets *Buckets() override { return &buckets_; }
  int CurrentPane() override { return current; }
  int ListMode() override { return listMode; }
  bool SoundOn() override { return false; }
  PlayDecodeCallback DecodeCallback(intptr_t &user) override {
    user = 0;
    return nullptr;
  }
  bool ChooseRecordFile(std::string &path) override {
    path = chosen;
    return !chosen.empty();
  }
  bool PaneHasVideo(int pane, bool has) override { return hasVideo[pane] = has, true; }
  bool ShowPlaying(bool on) override { return playing = on, true; }
  bool LayoutPanes(int count) override { return paneCount = count, true; }
  bool SoundOnPane(int) override { return true; }
  bool EnableFileControls() override { return fileControls = true; }
  bool EnablePlayButton() override { return true; }
  bool SetSliderPercent(int percent) override { return slider = percent, true; }
  bool UpdateStatusCaptions(int) override { return true; }
  bool UpdateSpeedCaption(int) override { return ++speedCaptions, true; }
  bool DrawSelectionFrame() override { return true; }
  bool ShowImproperArgument() override { return ++improperArguments, true; }

  plat::HeadlessVideoTarget *Pane(int pane) { return panes_[pane].get(); }

  int current = 0, listMode = 1, paneCount = 0, slider = -2, speedCaptions = 0, improperArguments = 0;
  bool playing = false, fileControls = false;
  std::string chosen;
  std::map<int, bool> hasVideo;

 private:
  CPlayerToolBar &bar_;
  DayBuckets &buckets_;
  plat::WindowHandle messages_;
  std::map<int, std::unique_ptr<plat::HeadlessVideoTarget>> panes_;
};

// The day 2026-12-13: channel 1 records from 10:00:00 (6 s) and 10:00:08 (4 s), channel 2 from
// 10:00:02 (8 s), channel 3 nothing. All three rows are checked. (A record holds whole groups of
// 2.04 s, so the store measures the lengths as 6, 4 and 8 s and the files hold 6.12, 4.08 and
// 8.16 s.)
class SyncPlaybackTest : public test::WidgetsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kBuiltLibrary)) << kBuiltLibrary;
    std::filesystem::create_symlink(kBuiltLibrary, plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll")));
    ASSERT_TRUE(lib_.Load());
    Record(0, At(2026, 12, 13, 10, 0, 0), 6);
    next_ = Record(0, At(2026, 12, 13, 10, 0, 8), 4);
    Record(1, At(2026, 12, 13, 10, 0, 2), 8);
    bar_.resize(900, 200);
    bar_.LayoutTimeBar();
    bar_.StartTimeBarQuery(test::Day(2026, 12, 13));
    bar_.WaitTimeBarQuery();
    bar_.RefreshHourCounts();
    for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 1;
    window_stand_in_ = std::make_unique<WindowStandIn>(bar_, buckets_, plat::ui::HandleOf(&window_));
    sync_ = std::make_unique<SyncPlayback>(lib_, *window_stand_in_);
    sync_->SetSyncEnabled(true);
  }
  void TearDown() override {
    sync_.reset();
    lib_.Unload();
  }

  // A record file of channel at start, `seconds` long, and its row in the station's table.
  std::string Record(int channel, const plat::LocalDateTime &start, int seconds) {
    const std::string path = StationRow(channel, start, seconds);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteRecord(path, seconds);
    return path;
  }

  void Run(uint32_t ms) { test::RunPlayers(clock_.clock(), ms); }
  bool IndexPanes(std::initializer_list<int> ports) { return test::IndexPanes(clock_.clock(), log_, ports); }

  // Play at a cursor time inside the records of both channels: the first tick opens them (paused
  // while the library indexes them), the second positions them at the cursor then and starts them.
  // (The second between the ticks is left out: the panes wait paused.)
  void StartAt(const OleDateTime &cursor) {
    bar_.m_cursorTime = cursor;
    sync_->PlayAll();
    sync_->SecondTick();
    ASSERT_TRUE(IndexPanes({0, 1})) << log_.Text();
    sync_->SecondTick();
    ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    ASSERT_EQ(bar_.Row(1).state, kRowPlaying);
    Run(100);  // the seeks decode from their key frames, one entry per tick
  }
  int64_t Played(int pane) { return lib_.Play_GetPlayedTime(pane); }

  plat::DebugCapture log_;  // before the library: it logs from its load on
  plat::ScopedManualClock clock_;
  PlaybackLibrary lib_;
  CPlayerToolBar bar_{store_, buckets_};
  std::unique_ptr<WindowStandIn> window_stand_in_;
  std::unique_ptr<SyncPlayback> sync_;
  std::string next_;  // channel 1's second record
};


// The cursor 10:00:03 lies 3 s into channel 1's first record and 1 s into channel 2's; channel 3
// has nothing. The first tick opens both and holds them while their index is built; the next
// positions each at its share of the file's frames for the cursor then (10:00:04: 4 of 6 s and 2 of
// 8 s) and starts them together. Then both advance with the clock, and the cursor a second a tick.
TEST_F(SyncPlaybackTest, StartsEachChannelAtTheCursorFrameAndKeepsThemInStep) {
  bar_.m_cursorTime = Clock(10, 0, 3);
  sync_->Play();
  EXPECT_TRUE(window_stand_in_->playing);
  EXPECT_EQ(window_stand_in_->paneCount, 4);  // records on channels 1 and 2
  EXPECT_EQ(bar_.m_nPlayState, kPlayByTime);
  EXPECT_EQ(lib_.Play_GetFileTime(0), 0u);  // nothing opens before the tick

  sync_->SecondTick();
  EXPECT_EQ(bar_.Row(0).state, kRowOpened);
  EXPECT_EQ(bar_.Row(1).state, kRowOpened);
  EXPECT_EQ(bar_.Row(2).state, kRowPending);  // no record at the cursor: nothing opened
  EXPECT_EQ(bar_.Row(3).state, kRowIdle);     // not checked
  EXPECT_TRUE(window_stand_in_->hasVideo[0]);
  EXPECT_FALSE(window_stand_in_->hasVideo[2]);
  EXPECT_EQ(lib_.Play_GetFileTime(2), 0u);
  ASSERT_TRUE(IndexPanes({0, 1})) << log_.Text();
  Run(200);
  EXPECT_EQ(lib_.Play_GetPlayedFrames(0), 0u);  // held at the start until positioned
  EXPECT_EQ(lib_.Play_GetPlayedFrames(1), 0u);

  sync_->SecondTick();
  ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
  ASSERT_EQ(bar_.Row(1).state, kRowPlaying);
  EXPECT_EQ(OleFormatDbTime(bar_.m_cursorTime), "1899-12-30 10:00:05");
  const uint32_t frames0 = lib_.Play_GetFileTotalFrames(0), frames1 = lib_.Play_GetFileTotalFrames(1);
  ASSERT_GT(frames0, 150u) << log_.Text();  // at least the 150 pictures
  // The seeks decode from their key frames, one entry per tick, then the panes play on: within the
  // 150 ms both are at most 150 ms (about 8 entries) past their frame.
  Run(150);
  EXPECT_NEAR(lib_.Play_GetPlayedFrames(0), frames0 * 4 / 6 + 4, 5);
  EXPECT_NEAR(lib_.Play_GetPlayedFrames(1), frames1 * 2 / 8 + 4, 5);
  EXPECT_NEAR(Played(0), lib_.Play_GetFileTime(0) * 4 / 6 + 75, 120);
  EXPECT_NEAR(Played(1), lib_.Play_GetFileTime(1) * 2 / 8 + 75, 120);

  const int64_t start0 = Played(0), start1 = Played(1);
  Run(1000);
  sync_->SecondTick();
  EXPECT_NEAR(Played(0) - start0, 1000, 60);
  EXPECT_NEAR(Played(1) - start1, 1000, 60);
  EXPECT_EQ(OleFormatDbTime(bar_.m_cursorTime), "1899-12-30 10:00:06");
  EXPECT_EQ(bar_.Row(2).state, kRowPending);
  EXPECT_FALSE(window_stand_in_->hasVideo[2]);
}

// Each command acts on the current pane (0) and then on every other active pane, so the panes of
// a run stay together; the slider's seek moves only the current pane. The commands follow one
// another in one run; each row gives what the panes played in the time after it.
TEST_F(SyncPlaybackTest, CommandsActOnTheCurrentAndEveryActivePane) {
  StartAt(Clock(10, 0, 3));
  const int64_t half0 = lib_.Play_GetFileTime(0) / 2;
  struct Case {
    const char *name;
    std::function<void()> command;
    uint32_t ms;
    int64_t min0, max0, min1, max1;  // played milliseconds of panes 0 and 1 meanwhile
    int speed, paused;               // the step and pause flag both panes keep
  } cases[] = {
      {"pause", [&] { sync_->Command(kCmdPause); }, 200, 0, 0, 0, 0, 0, 1},
      {"pause again", [&] { sync_->Command(kMenuPause); }, 300, 260, 340, 260, 340, 0, 0},
      {"fast X2", [&] { sync_->Command(kMenuFast2); }, 300, 500, 660, 500, 660, 2, 0},
      {"slow X4", [&] { sync_->Command(kMenuSlow4); }, 400, 150, 250, 150, 250, -2, 0},
      {"frame step", [&] { sync_->Command(kCmdFrameStep); }, 200, 1, 100, 1, 100, 0, 0},
      // Pane 0 to half of its frames and playing from there; pane 1 stays after its frame step.
      {"seek 50%", [&] { sync_->SeekPercent(50); }, 300, 0, 400, 0, 0, 0, 0},
      // Every 500 ms both step back 20 entries (about 370 ms), decoding from their key frame.
      {"back X2", [&] { sync_->Command(kMenuBack2); }, 1000, -3000, -300, -3000, -300, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before0 = std::string(c.name) == "seek 50%" ? half0 : Played(0), before1 = Played(1);
    c.command();
    Run(c.ms);
    EXPECT_GE(Played(0) - before0, c.min0);
    EXPECT_LE(Played(0) - before0, c.max0);
    EXPECT_GE(Played(1) - before1, c.min1);
    EXPECT_LE(Played(1) - before1, c.max1);
    for (int pane : {0, 1}) {
      EXPECT_EQ(sync_->SpeedStep(pane), c.speed) << pane;
      EXPECT_EQ(sync_->PausedFlag(pane), c.paused) << pane;
    }
  }
  EXPECT_EQ(sync_->ReverseOn(1), 1);
  EXPECT_EQ(sync_->BackStep(1), 20);
  // Selecting a pane ends the reverse steps of it and of every active pane.
  window_stand_in_->current = 1;
  sync_->PaneSelected(1);
  EXPECT_EQ(sync_->ReverseOn(0), 0);
  EXPECT_EQ(sync_->ReverseOn(1), 0);

  // Close in the file list closes only the current pane; the run goes on in the other.
  window_stand_in_->listMode = 0;
  sync_->Command(kCmdClose);
  EXPECT_EQ(lib_.Play_GetFileTime(1), 0u);
  EXPECT_GT(lib_.Play_GetFileTime(0), 0u);
  EXPECT_EQ(bar_.Row(0).state, kRowPlaying);
  EXPECT_EQ(bar_.m_nPlayState, kPlayByTime);
  EXPECT_FALSE(window_stand_in_->playing);
}

// The speed steps add up within -64..64, and the speed caption reads them.
TEST_F(SyncPlaybackTest, SpeedStepsAndTheirCaption) {
  struct Case {
    std::vector<int> commands;
    int step;
    std::string caption;
  } cases[] = {
      {{}, 0, "Play speed:Normal Play"},
      {{kMenuFast1, kMenuSlow4}, -3, "Play speed:3X Slow Play"},
      {{kCmdFast, kCmdFast}, 2, "Play speed:2X Quick Play"},
      {{kMenuFast64, kMenuFast4, kCmdFast, kCmdFast}, 64, "Play speed:64X Quick Play"},
      {{kMenuSlow64, kMenuSlow64}, -64, "Play speed:64X Slow Play"},
      {{kMenuFast4, kCmdPause}, 0, "Play speed:Normal Play"},
      {{kMenuBack1}, 0, "Play speed:1X Back"},
      {{kMenuBack4}, 0, "Play speed:4X Back"},
      {{kMenuBack120}, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    sync_->PaneSelected(0);  // ends a reverse step of the case before
    for (int command : c.commands) ASSERT_TRUE(sync_->Command(command));
    EXPECT_EQ(sync_->SpeedStep(0), c.step);
    EXPECT_EQ(sync_->SpeedText(0), c.caption);
  }
  EXPECT_FALSE(sync_->Command(1062));
}

// Channel 1's first record ends at 10:00:06 and its next starts at 10:00:08. The library's end
// message leaves the channel pending while channel 2 plays on and the cursor moves a second per
// tick; at 10:00:08 the next record opens at its start. After the day's last record the run ends
// and every pane closes on the following tick. (Both panes play at step 8 and the ticks come every
// 125 ms, so the run keeps its pace in an eighth of the time.)
TEST_F(SyncPlaybackTest, TheEndOfAFileMovesOnToTheNextRecordOfTheDay) {
  StartAt(Clock(10, 0, 4));
  sync_->Command(kMenuFast4);
  sync_->Command(kMenuFast4);
  std::vector<std::string> cursors;
  auto tick = [&] {
    if (bar_.Row(0).state == kRowPlaying || bar_.Row(1).state == kRowPlaying) Run(125);
    for (const plat::ui::Message &m : Drain())
      if (m.msg == WM_PLAYER_FILE_END) sync_->FileEnd(static_cast<int>(m.wParam));
    cursors.push_back(OleFormatDbTime(bar_.m_cursorTime).substr(11));
    sync_->SecondTick();
  };
  while (bar_.Row(0).state != kRowPending && cursors.size() < 8) tick();
  ASSERT_EQ(bar_.Row(0).state, kRowPending) << testing::PrintToString(cursors);
  EXPECT_EQ(bar_.Row(1).state, kRowPlaying);
  while (bar_.Row(0).state != kRowPlaying && cursors.size() < 20) tick();
  ASSERT_EQ(bar_.Row(0).state, kRowPlaying) << testing::PrintToString(cursors);
  // Second by second up to the next record's start, where it opened at its first frame.
  EXPECT_EQ(cursors, (std::vector<std::string>{"10:00:06", "10:00:07", "10:00:08"}));
  EXPECT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 4 s record's frames
  EXPECT_LT(Played(0), 200);
  EXPECT_EQ(sync_->SpeedStep(0), 8);
  // On to the ends of both records: the slider's seek of each pane as the current one.
  sync_->SeekPercent(90);
  window_stand_in_->current = 1;
  sync_->SeekPercent(90);

  while (bar_.m_nPlayState == kPlayByTime && cursors.size() < 60) tick();
  EXPECT_EQ(bar_.m_nPlayState, kPlayDayFinished);
  EXPECT_EQ(cursors.back(), "23:00:00");
  EXPECT_TRUE(window_stand_in_->playing);
  sync_->SecondTick();
  EXPECT_EQ(bar_.m_nPlayState, kPlayStopped);
  EXPECT_FALSE(window_stand_in_->playing);
  for (int pane : {0, 1, 2}) {
    EXPECT_EQ(bar_.Row(pane).state, kRowIdle);
    EXPECT_FALSE(window_stand_in_->hasVideo[pane]);
    EXPECT_EQ(lib_.Play_GetFileTime(pane), 0u);
    EXPECT_EQ(sync_->SpeedStep(pane), 0);
  }
}

// A list entry starts the run at its start time with its channel checked; an entry that is not in
// the loaded day is refused with the error box.
TEST_F(SyncPlaybackTest, PlayingAListEntry) {
  sync_->SetSyncEnabled(false);
  for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 0;
  EXPECT_FALSE(sync_->PlayEntry(RecordRef{0, 10, 2}));
  EXPECT_FALSE(sync_->PlayEntry(RecordRef{0, 24, 0}));
  EXPECT_EQ(window_stand_in_->improperArguments, 2);
  EXPECT_FALSE(window_stand_in_->playing);

  ASSERT_TRUE(sync_->PlayEntry(RecordRef{0, 10, 1}));
  EXPECT_TRUE(sync_->SyncEnabled());
  EXPECT_EQ(bar_.Row(0).selected, 1);
  EXPECT_EQ(bar_.Row(0).state, kRowPending);
  EXPECT_EQ(bar_.Row(1).state, kRowIdle);
  EXPECT_EQ(OleFormatDbTime(bar_.m_cursorTime), "1899-12-30 10:00:08");
  sync_->SecondTick();
  EXPECT_EQ(bar_.Row(0).state, kRowPlaying);  // at its start: no index needed
  EXPECT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 4 s record's frames

  // File play opens the chosen file in the current pane and leaves the time bar alone.
  window_stand_in_->current = 5;
  window_stand_in_->chosen = next_;
  ASSERT_TRUE(sync_->Command(kCmdFilePlay));
  EXPECT_TRUE(window_stand_in_->fileControls);
  EXPECT_TRUE(window_stand_in_->hasVideo[5]);
  EXPECT_NEAR(lib_.Play_GetFileTime(5), 4000, 100);
  EXPECT_EQ(bar_.Row(5).state, kRowIdle);
}

// Play lays the panes out for the highest channel with records of the day, whichever are checked;
// with no channel checked it opens nothing and only shows the run as playing.
TEST_F(SyncPlaybackTest, PlayLaysOutThePanesForTheHighestRecordedChannel) {
  for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 0;
  for (const auto &[channel, panes] : std::vector<std::pair<int, int>>{{3, 4}, {8, 9}, {11, 16}, {16, 36}}) {
    bar_.Row(channel).hourCounts[12] = 1;
    sync_->Play();
    EXPECT_EQ(window_stand_in_->paneCount, panes) << channel;
    bar_.Row(channel).hourCounts[12] = 0;
  }
  EXPECT_TRUE(window_stand_in_->playing);
  sync_->SecondTick();
  for (int channel = 0; channel < kChannelCount; ++channel) EXPECT_EQ(bar_.Row(channel).state, kRowIdle) << channel;
  EXPECT_EQ(lib_.Play_GetFileTime(0), 0u);
}

// Without a main window or a playback library every call fails with a log line.
TEST(SyncStandIns, FailWithALogLine) {
  plat::DebugCapture log;
  PlaybackLibrary lib;
  EXPECT_FALSE(lib.Load("/nonexistent/libvexoplayer.so"));
  EXPECT_EQ(lib.Play_OpenFile(0, "/x.avi"), 0);
  EXPECT_EQ(lib.Play_GetFileTime(0), 0u);
  plat::ScopedManualClock clock;
  SyncPlayback sync(lib, MissingSyncWindow());
  sync.SetSyncEnabled(true);
  sync.Play();
  sync.SecondTick();
  EXPECT_FALSE(sync.PlayEntry(RecordRef{0, 0, 0}));
  EXPECT_FALSE(sync.PlayFile("/x.avi"));
  EXPECT_TRUE(log.Contains("cannot be loaded")) << log.Text();
  EXPECT_TRUE(log.Contains("export Play_OpenFile is missing")) << log.Text();
  EXPECT_TRUE(log.Contains("the main window is missing (TimeBar)")) << log.Text();
  EXPECT_TRUE(log.Contains("the main window is missing (CurrentPane)")) << log.Text();
}

}  // namespace
}  // namespace recplayer::sync
