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
  std::string Record(int channel, const plat::LocalDateTime &start, int seconds, int headerRate = 0,
                     uint32_t sparseGroups = 0, uint32_t pictureMs = 0) {
    const std::string path = StationRow(channel, start, seconds);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteRecord(path, seconds, headerRate, sparseGroups, pictureMs);
    return path;
  }
  // Loads the day (by default the fixture's) again after records were added.
  void Reload(const OleDateTime &day = test::Day(2026, 12, 13)) {
    bar_.SetLoadedDay(OleFromParts(1999, 12, 31, 0, 0, 0));
    bar_.StartTimeBarQuery(day);
    bar_.WaitTimeBarQuery();
    bar_.RefreshHourCounts();
  }

  // The library's end messages reach the playback as the window hands them on.
  void HandFileEnds() {
    for (const plat::ui::Message &m : Drain())
      if (m.msg == WM_PLAYER_FILE_END) sync_->FileEnd(static_cast<int>(m.wParam));
  }
  // The panes play for ms, their end messages handed on every 20 ms, then the one-second tick.
  void PlayFor(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 20) {
      Run(std::min<uint32_t>(20, ms - done));
      HandFileEnds();
    }
    sync_->SecondTick();
  }
  // The time of day a pane shows, in ms: its record's start plus the time it has played.
  int64_t PaneMs(int pane, int hour, int minute, int second) {
    return 1000LL * (hour * 3600 + minute * 60 + second) + Played(pane);
  }
  std::string CursorText() { return OleFormatDbTime(bar_.m_cursorTime).substr(11); }
  // "hh:mm:ss" of a time of day in ms.
  static std::string Hms(int64_t ms) {
    const int64_t s = ms / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return text;
  }

  void Run(uint32_t ms) { test::RunPlayers(clock_.clock(), ms); }
  bool IndexPanes(std::initializer_list<int> ports) { return test::IndexPanes(clock_.clock(), log_, ports); }

  // Play at a cursor time inside the records of both channels: the first tick opens them (paused
  // while the library indexes them); the ticks that follow (every 20 ms here) position them at the
  // run's time and start them together.
  void StartAt(const OleDateTime &cursor) {
    bar_.m_cursorTime = cursor;
    sync_->PlayAll();
    sync_->SecondTick();
    int ticks = 0;
    ASSERT_TRUE(test::TickUntil(clock_.clock(), [&] {
      if (++ticks % 20 == 0) sync_->SecondTick();
      return bar_.Row(0).state == kRowPlaying && bar_.Row(1).state == kRowPlaying;
    })) << log_.Text();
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
// positions each at the run's time then and starts them together. The run's time stood still
// while no pane played, and from then on goes with the clock; the cursor shows its second.
TEST_F(SyncPlaybackTest, StartsEachChannelAtTheRunsTimeAndKeepsThemInStep) {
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
  const int64_t run = sync_->RunMs();
  EXPECT_GT(run, 1000 * (10 * 3600 + 3));  // the index and the 200 ms went by for the run
  EXPECT_EQ(CursorText(), Hms(run));
  // Both at the run's second (the cursor's); the seeks decode from their key frames, one entry
  // per tick, then the panes play on.
  Run(150);
  EXPECT_NEAR(PaneMs(0, 10, 0, 0), run / 1000 * 1000 + 150, 120);
  EXPECT_NEAR(PaneMs(1, 10, 0, 2), run / 1000 * 1000 + 150, 120);

  const int64_t start0 = Played(0), start1 = Played(1);
  Run(1000);
  sync_->SecondTick();
  EXPECT_NEAR(Played(0) - start0, 1000, 60);
  EXPECT_NEAR(Played(1) - start1, 1000, 60);
  EXPECT_EQ(sync_->RunMs(), run + 1150);
  EXPECT_EQ(bar_.Row(2).state, kRowPending);
  EXPECT_FALSE(window_stand_in_->hasVideo[2]);
}

// A file's header may state a frame rate its pictures do not keep to, so the row's length (frames
// at the header's rate) is not the file's: a pane is placed by the file's own time. Channel 3's
// 8 s of pictures read as 10 s: the cursor 6 s in shows its picture of 6 s in, not of 4.8 s.
TEST_F(SyncPlaybackTest, APaneIsPlacedByItsFilesOwnTime) {
  const test::Group group = test::SimulatorGroup();
  Record(2, At(2026, 12, 13, 10, 0, 0), 8, static_cast<int>(800 * group.pictures / group.ms));
  Reload();
  for (int channel : {0, 1}) bar_.Row(channel).selected = 0;
  bar_.m_cursorTime = Clock(10, 0, 6);
  sync_->Play();
  sync_->SecondTick();
  ASSERT_EQ(bar_.Row(2).state, kRowOpened);
  ASSERT_TRUE(IndexPanes({2})) << log_.Text();
  sync_->SecondTick();
  ASSERT_EQ(bar_.Row(2).state, kRowPlaying);
  const int64_t run = sync_->RunMs();
  Run(300);
  EXPECT_NEAR(PaneMs(2, 10, 0, 0), run / 1000 * 1000 + 300, 150);

  // The record runs as long as its pictures, not as long as its header reads: at 10:00:09 it has
  // ended, and its pane stays black rather than opening it on its last picture.
  const int64_t length = buckets_.Read([](const HourBuckets &b) {
    return OleToSeconds(b.At(2, 10)[0]->end) - OleToSeconds(b.At(2, 10)[0]->start);
  });
  EXPECT_EQ(length, 8);
  sync_->StopAll();
  bar_.m_cursorTime = Clock(10, 0, 9);
  sync_->Play();
  sync_->SecondTick();
  EXPECT_EQ(bar_.Row(2).state, kRowPending);
  EXPECT_EQ(lib_.Play_GetFileTime(2), 0u);
  EXPECT_FALSE(log_.Contains("pane 2 cannot open")) << log_.Text();
}

// Each command acts on the current pane (0) and then on every other active pane, so the panes of
// a run stay together. The commands follow one another in one run; each row gives what the panes
// played in the time after it.
TEST_F(SyncPlaybackTest, CommandsActOnTheCurrentAndEveryActivePane) {
  StartAt(Clock(10, 0, 3));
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
      // Every 500 ms both step back 20 entries (about 370 ms), decoding from their key frame.
      {"back X2", [&] { sync_->Command(kMenuBack2); }, 1000, -3000, -300, -3000, -300, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before0 = Played(0), before1 = Played(1);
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

  // Stop in the file list ends the run: every pane it opened closes, whichever is the current one.
  window_stand_in_->listMode = 0;
  sync_->Command(kCmdClose);
  for (int pane : {0, 1}) {
    EXPECT_EQ(lib_.Play_GetFileTime(pane), 0u) << pane;
    EXPECT_EQ(bar_.Row(pane).state, kRowIdle) << pane;
    EXPECT_FALSE(window_stand_in_->hasVideo[pane]) << pane;
  }
  EXPECT_EQ(bar_.m_nPlayState, kPlayStopped);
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
// message leaves the channel pending while channel 2 plays on and the cursor moves with the run;
// when the run reaches 10:00:08 the next record opens at its first second, in step with pane 2.
// After the day's last record the run ends and every pane closes on the following tick. (Both
// panes play at step 8 and the ticks come every 125 ms: a run's second a tick.)
TEST_F(SyncPlaybackTest, TheEndOfAFileMovesOnToTheNextRecordOfTheDay) {
  StartAt(Clock(10, 0, 4));
  sync_->Command(kMenuFast4);
  sync_->Command(kMenuFast4);
  std::vector<std::string> cursors;
  auto tick = [&] {
    PlayFor(125);
    cursors.push_back(CursorText());
  };
  while (bar_.Row(0).state != kRowPending && cursors.size() < 8) tick();
  ASSERT_EQ(bar_.Row(0).state, kRowPending) << testing::PrintToString(cursors);
  EXPECT_EQ(bar_.Row(1).state, kRowPlaying);
  while (bar_.Row(0).state != kRowPlaying && cursors.size() < 20) tick();
  ASSERT_EQ(bar_.Row(0).state, kRowPlaying) << testing::PrintToString(cursors);
  EXPECT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 4 s record's frames
  // Its first second (a tick is a second of the run at this speed), and with pane 2.
  EXPECT_LT(Played(0), 1000);
  Run(100);
  EXPECT_NEAR(PaneMs(0, 10, 0, 8), PaneMs(1, 10, 0, 2), 1000);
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

// Two files of a channel meet on the full hour, the first ending a moment after it (channel 1:
// 10:59:57 for 4 s, then 11:00:00); channel 2 records across the hour (10:59:58 for 4 s). From the
// cursor 10:59:58 both play through the hour in step: the 11:00:00 file follows the first one at
// the run's time, where the first one's pictures ended (its second second), and every pane's time
// keeps to the run's, a second a second.
TEST_F(SyncPlaybackTest, FilesMeetingOnTheHourPlayOneAfterTheOther) {
  Record(0, At(2026, 12, 13, 10, 59, 57), 4);
  Record(0, At(2026, 12, 13, 11, 0, 0), 6);
  Record(1, At(2026, 12, 13, 10, 59, 58), 4);
  Reload();
  StartAt(Clock(10, 59, 58));
  sync_->SecondTick();  // brings the run's time up to the clock
  int64_t run = sync_->RunMs();
  bool second = false;
  for (int t = 0; t < 8 && !second; ++t) {
    PlayFor(1000);
    ASSERT_EQ(sync_->RunMs(), run + 1000) << CursorText();
    run = sync_->RunMs();
    EXPECT_EQ(CursorText(), Hms(run));
    if (bar_.Row(1).state == kRowPlaying) {
      EXPECT_NEAR(PaneMs(1, 10, 59, 58), run, 1000) << CursorText();
    }
    if (lib_.Play_GetFileTime(0) > 5000) {
      second = true;  // the 6 s file of 11:00:00, from where the first one's pictures ended
      EXPECT_EQ(bar_.Row(0).state, kRowPlaying);
      EXPECT_LT(Played(0), 2000 + 600);
      EXPECT_NEAR(PaneMs(0, 11, 0, 0), run, 1000) << CursorText();
    } else if (bar_.Row(0).state == kRowPlaying) {
      EXPECT_NEAR(PaneMs(0, 10, 59, 57), run, 1000) << CursorText();
    }
  }
  ASSERT_TRUE(second) << CursorText();
  Run(100);
  EXPECT_NEAR(PaneMs(0, 11, 0, 0), sync_->RunMs() + 100, 1000);
}

// A cursor between two records of channel 1 (10:00:06 to 10:00:08) shows that pane black while
// channel 2 plays, then the next record from its first second; the record that ended before the
// cursor is not played. With channel 2 unticked nothing is inside a record: the cursor jumps to
// the next start at once, and the record there opens in the same tick.
TEST_F(SyncPlaybackTest, ACursorInAGapShowsBlackThenTheNextRecordFromItsFirstSecond) {
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "channel 1 alone" : "with channel 2");
    bar_.Row(1).selected = alone ? 0 : 1;
    bar_.m_cursorTime = Clock(10, 0, 7);
    sync_->PlayAll();
    sync_->SecondTick();
    if (alone) {
      EXPECT_EQ(CursorText(), "10:00:08");
      EXPECT_EQ(bar_.Row(0).state, kRowPlaying);
    } else {
      EXPECT_EQ(bar_.Row(0).state, kRowPending);
      EXPECT_FALSE(window_stand_in_->hasVideo[0]);
      ASSERT_TRUE(IndexPanes({1})) << log_.Text();
      sync_->SecondTick();
      for (int t = 0; t < 3 && bar_.Row(0).state != kRowPlaying; ++t) {
        EXPECT_FALSE(window_stand_in_->hasVideo[0]) << CursorText();
        PlayFor(1000);
      }
      EXPECT_EQ(CursorText(), "10:00:08");
    }
    ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    EXPECT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 10:00:08 record
    EXPECT_LT(Played(0), 1000);
    sync_->StopAll();
  }
}

// After a pause of 30 s and at each speed step the cursor keeps the panes' time: it waits while
// they are paused and moves at their speed, so channel 1's next record (10:00:08) starts at its
// first second and the panes stay together.
TEST_F(SyncPlaybackTest, PauseAndSpeedStepsKeepTheCursorWithThePanes) {
  struct Case {
    const char *name;
    std::vector<int> commands;
    double rate;
  } cases[] = {{"pause 30 s", {kCmdPause}, 0.0}, {"slow X2", {kMenuSlow2}, 0.5}, {"fast X2", {kMenuFast2}, 2.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(Clock(10, 0, 5));
    for (int command : c.commands) sync_->Command(command);
    const int64_t before = sync_->RunMs();
    if (c.rate == 0.0) {
      clock_.clock().Advance(30000);  // nothing plays: the players rest
      ASSERT_TRUE(clock_.clock().AwaitIdle(std::chrono::seconds(20)));
      sync_->SecondTick();
      EXPECT_EQ(sync_->RunMs(), before);
      sync_->Command(kCmdPause);  // and on
    } else {
      PlayFor(1000);
      EXPECT_NEAR(sync_->RunMs() - before, 1000 * c.rate, 25);
    }
    for (int t = 0; t < 12 && !(bar_.Row(0).state == kRowPlaying && lib_.Play_GetFileTime(0) < 5000); ++t)
      PlayFor(500);
    ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    ASSERT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 10:00:08 record
    EXPECT_LT(PaneMs(0, 10, 0, 8), 1000LL * (10 * 3600 + 8) + 1000 * std::max(1.0, c.rate) + 100);
    Run(100);
    EXPECT_NEAR(PaneMs(0, 10, 0, 8), PaneMs(1, 10, 0, 2), 1000);
    EXPECT_NEAR(PaneMs(1, 10, 0, 2), sync_->RunMs(), 1000 * std::max(1.0, c.rate));
    sync_->StopAll();
    window_stand_in_->current = 0;
  }
}

// A player woken late on a busy machine loses that time: here pane 2's player is held for two
// seconds of the run as a starved one would be. The second tick that finds it more than a second
// behind places it again at the run's time, with one log line; pane 1, in step, is left alone.
TEST_F(SyncPlaybackTest, APaneThatFallsBehindIsPlacedAgainAtTheRunsTime) {
  StartAt(Clock(10, 0, 3));
  sync_->SecondTick();
  lib_.Play_Pause(1, 0);
  PlayFor(1000);
  PlayFor(1000);
  EXPECT_FALSE(log_.Contains("pane 0 was")) << log_.Text();
  EXPECT_EQ(log_.Count("sync playback: pane 1 was"), 1u) << log_.Text();
  Run(150);
  EXPECT_NEAR(PaneMs(1, 10, 0, 2), sync_->RunMs() + 150, 300);
  EXPECT_NEAR(PaneMs(0, 10, 0, 0), sync_->RunMs() + 150, 1000);

  // Held until the run has passed the end of its record (10:00:06), pane 1 goes on as at its end:
  // black, then channel 1's next record (10:00:08) from its first second.
  lib_.Play_Pause(0, 0);
  for (int t = 0; t < 4 && lib_.Play_GetFileTime(0) > 5000; ++t) PlayFor(1000);
  EXPECT_LT(lib_.Play_GetFileTime(0), 5000u) << CursorText();
  for (int t = 0; t < 4 && bar_.Row(0).state != kRowPlaying; ++t) PlayFor(1000);
  ASSERT_EQ(bar_.Row(0).state, kRowPlaying) << CursorText();
  EXPECT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);
  EXPECT_LT(Played(0), 1000);
}

// Channel 3's record holds its pictures unevenly: its first two groups a quarter as dense (a
// capture that dropped pictures), 16.32 s of them, then two groups at the full rate, 4.08 s.
// Placed by its share of the whole file at 10 s in, the pane shows its picture of about 16 s; each
// second it is moved by what it played since, and within a few ticks it stays within 1.25 s of
// the run.
TEST_F(SyncPlaybackTest, APaneWhosePicturesCameUnevenlyIsBroughtToTheRunsTime) {
  Record(2, At(2026, 12, 13, 10, 0, 0), 8, 0, 2);
  Reload();
  for (int channel : {0, 1}) bar_.Row(channel).selected = 0;
  bar_.m_cursorTime = Clock(10, 0, 10);
  sync_->Play();
  sync_->SecondTick();
  ASSERT_TRUE(IndexPanes({2})) << log_.Text();
  sync_->SecondTick();
  ASSERT_EQ(bar_.Row(2).state, kRowPlaying);
  ASSERT_NEAR(lib_.Play_GetFileTime(2), 2 * 4 * 2040 + 2 * 2040 - 80, 100);
  Run(200);
  EXPECT_GT(PaneMs(2, 10, 0, 0) - sync_->RunMs(), 1500);  // the share of the whole file is far off
  int64_t off = 0;
  for (int t = 0; t < 6; ++t) {
    PlayFor(1000);
    Run(100);
    off = PaneMs(2, 10, 0, 0) - (sync_->RunMs() + 100);
  }
  EXPECT_LE(std::abs(off), 1250) << CursorText();
  EXPECT_EQ(log_.Count("sync playback: pane 2 was"), 1u) << log_.Text();
}

// Single steps move every pane on while the run stands still; when they play again the run goes
// on from where they are rather than pulling them back to where it stopped.
TEST_F(SyncPlaybackTest, AfterSingleStepsTheRunGoesOnFromThePanes) {
  StartAt(Clock(10, 0, 2));
  sync_->SecondTick();
  for (int step = 0; step < 60; ++step) {
    sync_->Command(kCmdFrameStep);
    Run(30);
  }
  const int64_t stepped = PaneMs(0, 10, 0, 0);
  EXPECT_GT(stepped, sync_->RunMs() + 1500);
  sync_->Command(kMenuPlay);
  EXPECT_NEAR(sync_->RunMs(), stepped, 100);
  EXPECT_EQ(CursorText(), Hms(stepped));
  PlayFor(1000);
  EXPECT_FALSE(log_.Contains("was")) << log_.Text();
  EXPECT_NEAR(PaneMs(0, 10, 0, 0), stepped + 1000, 200);
  EXPECT_NEAR(PaneMs(1, 10, 0, 2), stepped + 1000, 1000);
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

// Back steps the current pane alone backwards; the run's time keeps to the panes that play on,
// and stands still once the back menus step every pane backwards.
TEST_F(SyncPlaybackTest, TheRunFollowsThePanesThatPlayOn) {
  StartAt(Clock(10, 0, 3));
  sync_->SecondTick();
  int64_t before = sync_->RunMs();
  sync_->Command(kCmdBack);
  PlayFor(1000);
  EXPECT_EQ(sync_->RunMs() - before, 1000);
  EXPECT_NEAR(PaneMs(1, 10, 0, 2), sync_->RunMs(), 1000);
  before = sync_->RunMs();
  sync_->Command(kMenuBack1);
  PlayFor(1000);
  EXPECT_EQ(sync_->RunMs(), before);
}

// In the file list (the window's mode at start) a double-clicked row plays its record from its
// start in any order: an earlier row after a later one, the same row again, and again after
// Close. Channel 1's rows: 10:00:00 (6 s) is entry 0, 10:00:08 (4 s) entry 1.
TEST_F(SyncPlaybackTest, ListRowsPlayTheirRecordInAnyOrderAndAgain) {
  window_stand_in_->listMode = 0;
  for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 0;
  struct Row {
    int entry;
    bool closeFirst;
    uint32_t fileMs;
    const char *cursor;
  } rows[] = {{1, false, 4000, "10:00:08"}, {0, false, 6000, "10:00:00"}, {0, false, 6000, "10:00:00"},
              {1, false, 4000, "10:00:08"}, {1, true, 4000, "10:00:08"},  {0, true, 6000, "10:00:00"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "entry " << r.entry << (r.closeFirst ? " after Close" : ""));
    if (r.closeFirst) sync_->Command(kCmdClose);
    ASSERT_TRUE(sync_->PlayEntry(RecordRef{0, 10, r.entry}));
    EXPECT_EQ(CursorText(), r.cursor);
    sync_->SecondTick();
    ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    EXPECT_NEAR(lib_.Play_GetFileTime(0), r.fileMs, 150);
    Run(300);
    EXPECT_LT(Played(0), 500);  // from its start
  }
}

// Channel 1's record of 10:00:08 is gone from disk, its row kept; its next record starts at
// 10:00:14. From the file list (channel 1's first row alone) the missing record is passed at once:
// the next one plays from its first second within a few ticks of the first's end. In the time
// list, with channel 2 playing until 10:00:10, pane 1 is black (no file open) from the end of its
// first record through the missing one's span while pane 2 plays on. Either way the failed open is
// logged once.
TEST_F(SyncPlaybackTest, ARecordThatCannotBeOpenedIsPassedOnce) {
  Record(0, At(2026, 12, 13, 10, 0, 14), 4);
  Reload();
  std::filesystem::remove(next_);  // after the day was loaded: its row keeps its length
  struct Case {
    const char *name;
    int listMode;
    int maxTicksAfterTheEnd;
  } cases[] = {{"file list", 0, 3}, {"time list beside channel 2", 1, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t failures = log_.Count("cannot open");
    window_stand_in_->listMode = c.listMode;
    for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 0;
    if (c.listMode == 0) {
      ASSERT_TRUE(sync_->PlayEntry(RecordRef{0, 10, 0}));
      sync_->SecondTick();
      ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    } else {
      bar_.Row(0).selected = bar_.Row(1).selected = 1;
      StartAt(Clock(10, 0, 4));
    }
    auto third = [&] {
      const uint32_t ms = lib_.Play_GetFileTime(0);
      return bar_.Row(0).state == kRowPlaying && ms > 3000 && ms < 5000;
    };
    int ticks = 0, afterTheEnd = -1;
    for (; ticks < 25 && !third(); ++ticks) {
      PlayFor(1000);
      const bool open = lib_.Play_GetFileTime(0) != 0;
      if (afterTheEnd < 0 && !open) afterTheEnd = 0;
      if (afterTheEnd >= 0 && !third()) {
        ++afterTheEnd;
        EXPECT_FALSE(open) << CursorText();
        EXPECT_FALSE(window_stand_in_->hasVideo[0]) << CursorText();
        if (c.listMode == 1 && CursorText() < "10:00:10") {
          EXPECT_EQ(bar_.Row(1).state, kRowPlaying) << CursorText();
        }
      }
    }
    ASSERT_TRUE(third()) << CursorText() << "\n" << log_.Text();
    EXPECT_LE(afterTheEnd, c.maxTicksAfterTheEnd);
    EXPECT_LT(Played(0), 1000);  // from its first second
    EXPECT_EQ(CursorText(), "10:00:14");
    EXPECT_EQ(log_.Count("cannot open") - failures, 1u) << log_.Text();
    sync_->StopAll();
  }
}

// A seek of the current pane with the slider takes the run with it. In the file list (channel 1's
// first row), back to its start 5 s in or on to 90 % 1 s in: the channel's next record (10:00:08)
// then starts at its first second. In the time list the cursor goes to the sought time and the
// other panes are placed there: channel 2, which has no record at 10:00:00, turns black and then
// plays its record from its first second at 10:00:02.
TEST_F(SyncPlaybackTest, ASeekWithTheSliderTakesTheRunAlong) {
  struct Case {
    const char *name;
    int percent, after;
    const char *cursor;
  } cases[] = {{"back", 0, 5, "10:00:00"}, {"forward", 90, 1, "10:00:05"}};
  window_stand_in_->listMode = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int channel : {0, 1, 2}) bar_.Row(channel).selected = 0;
    ASSERT_TRUE(sync_->PlayEntry(RecordRef{0, 10, 0}));
    sync_->SecondTick();
    for (int t = 0; t < c.after; ++t) PlayFor(1000);
    sync_->SeekPercent(c.percent);
    EXPECT_EQ(CursorText(), c.cursor);
    for (int t = 0; t < 12 && !(bar_.Row(0).state == kRowPlaying && lib_.Play_GetFileTime(0) < 5000); ++t)
      PlayFor(1000);
    ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
    ASSERT_NEAR(lib_.Play_GetFileTime(0), 4000, 100);  // the 10:00:08 record
    EXPECT_LT(Played(0), 1000);
    sync_->Close();
  }

  window_stand_in_->listMode = 1;
  bar_.Row(1).selected = 1;
  StartAt(Clock(10, 0, 3));
  sync_->SeekPercent(0);
  EXPECT_EQ(CursorText(), "10:00:00");
  EXPECT_FALSE(window_stand_in_->hasVideo[1]);
  EXPECT_EQ(lib_.Play_GetFileTime(1), 0u);
  for (int t = 0; t < 4 && bar_.Row(1).state != kRowPlaying; ++t) PlayFor(1000);
  ASSERT_EQ(bar_.Row(1).state, kRowPlaying);
  EXPECT_LT(Played(1), 1000);
  Run(100);
  EXPECT_NEAR(PaneMs(1, 10, 0, 2), PaneMs(0, 10, 0, 0), 1000);
  EXPECT_NEAR(PaneMs(0, 10, 0, 0), sync_->RunMs(), 1000);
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

// Sixteen channels whose files follow one another as the station's do, on 2026-12-14: channel c's
// first record (10:00:00) holds 3.3 + 0.025 c s of pictures, its next one begins in the slot of
// 10:00:04 (6 s). Each first file so ends a few tenths of a second before the next one's second,
// and its end message, or the tick that finds it at its end, comes while the cursor may still
// read 10:00:03. In every order the library's end messages and the second ticks can come, every
// pane goes from its first file straight on to its second, whose first picture shows when the run
// reaches 10:00:04 (or at once, when the window came to it only after that): no pane is ever
// without a file, none is judged off the run's time by the record it left, a late end message of
// the first file leaves the second alone, and the run's time goes on with the clock.
TEST_F(SyncPlaybackTest, ContiguousRecordsFollowOneAnotherOnSixteenPanes) {
  constexpr int kPanes = 16;
  for (int c = 0; c < kPanes; ++c) {
    Record(c, At(2026, 12, 14, 10, 0, 0), 4, 0, 0, 3300 + 25 * static_cast<uint32_t>(c));
    Record(c, At(2026, 12, 14, 10, 0, 4), 6);
  }
  Reload(test::Day(2026, 12, 14));
  for (int c = 0; c < kPanes; ++c) bar_.Row(c).selected = 1;
  const int64_t slot = 1000LL * (10 * 3600 + 4);  // the second records' start

  struct Case {
    const char *name;
    int fast;          // Fast steps: the run's rate
    int64_t holdTill;  // 0: end messages handed on at once; else held until the run's time reaches
                       // this (ms of the day), then a tick, then the messages
    int64_t near;      // how far (ms) each pane may then be from the run
  } cases[] = {
      {"end messages at once", 1, 0, 150},
      {"a tick before the next slot, the end messages after it", 1, slot - 100, 150},
      // The window came to the ended files 300 ms into the next slot: that much behind.
      {"a tick in the next slot, the end messages after it", 1, slot + 300, 450},
      {"fast x4, end messages at once", 4, 0, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t offLines = log_.Count("off the run's time");
    bar_.m_cursorTime = Clock(10, 0, 2);
    sync_->PlayAll();
    sync_->SecondTick();
    int ticks = 0;
    ASSERT_TRUE(test::TickUntil(clock_.clock(), [&] {
      if (++ticks % 20 == 0) sync_->SecondTick();
      for (int p = 0; p < kPanes; ++p)
        if (bar_.Row(p).state != kRowPlaying) return false;
      return true;
    })) << log_.Text();
    if (c.fast > 1) sync_->Fast(c.fast);
    sync_->SecondTick();
    const int64_t runAtStart = sync_->RunMs();
    const uint32_t clockAtStart = plat::TickCount();
    auto runNow = [&] { return runAtStart + static_cast<int64_t>(plat::TickCount() - clockAtStart) * c.fast; };
    auto everyPaneHasAFile = [&] {
      for (int p = 0; p < kPanes; ++p)
        if (!window_stand_in_->hasVideo[p]) return false;
      return true;
    };

    if (c.holdTill > 0) {
      // The players run on to their files' ends while the window is busy: no message is handed
      // on, and no tick comes.
      auto allAtTheirEnd = [&] {
        for (int p = 0; p < kPanes; ++p)
          if (lib_.Play_GetPlayedFrames(p) < lib_.Play_GetFileTotalFrames(p)) return false;
        return true;
      };
      while (!(allAtTheirEnd() && runNow() >= c.holdTill) && runNow() < slot + 2000) Run(20);
      ASSERT_TRUE(allAtTheirEnd()) << Hms(runNow());
      ASSERT_LT(runNow(), c.holdTill + 100);
      EXPECT_EQ(Played(0), 0) << "the library reads a played time of 0 past a file's last entry";
      sync_->SecondTick();
      EXPECT_TRUE(everyPaneHasAFile());
      HandFileEnds();  // late: each names a file its pane has left
    }
    // Across the slot and two seconds on, every 20 ms: a file in every pane.
    std::vector<std::string> black;
    for (int64_t till = slot + 2000; runNow() < till;) {
      for (int step = 0; step < 50 && runNow() < till; ++step) {
        Run(20);
        HandFileEnds();
        for (int p = 0; p < kPanes; ++p)
          if (!window_stand_in_->hasVideo[p]) black.push_back(std::to_string(p) + " at " + Hms(runNow()));
      }
      sync_->SecondTick();
    }
    EXPECT_TRUE(black.empty()) << testing::PrintToString(black);
    EXPECT_EQ(sync_->RunMs(), runNow()) << "the run held back";
    for (int p = 0; p < kPanes; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(bar_.Row(p).state, kRowPlaying);
      EXPECT_GT(lib_.Play_GetFileTime(p), 5000u);  // the second record
      EXPECT_NEAR(PaneMs(p, 10, 0, 4), sync_->RunMs(), c.near);
    }
    EXPECT_EQ(log_.Count("off the run's time"), offLines) << log_.Text();
    sync_->StopAll();
  }
}

// One channel alone, six files whose pictures each end 0.36 s before the next one's slot (3 s
// apart from 10:00:00, on 2026-12-15). Across the five boundaries the pane keeps a file, shows
// each next record's first picture when the run reaches its start (the last picture of the one
// before until then), so it neither goes black nor gains 0.36 s a file on the run, and the run
// keeps to the clock.
TEST_F(SyncPlaybackTest, ShortFilesInARowKeepThePaneWithTheRun) {
  for (int k = 0; k < 6; ++k) Record(0, At(2026, 12, 15, 10, 0, 3 * k), 3, 0, 0, 2640);
  Reload(test::Day(2026, 12, 15));
  bar_.Row(1).selected = bar_.Row(2).selected = 0;
  bar_.m_cursorTime = Clock(10, 0, 0);
  sync_->PlayAll();
  sync_->SecondTick();
  ASSERT_EQ(bar_.Row(0).state, kRowPlaying);
  const int64_t runAtStart = sync_->RunMs();
  const uint32_t clockAtStart = plat::TickCount();
  std::vector<std::string> black, off;
  for (int t = 0; t < 16; ++t) {
    for (int step = 0; step < 50; ++step) {
      Run(20);
      HandFileEnds();
      const int64_t run = runAtStart + static_cast<int64_t>(plat::TickCount() - clockAtStart);
      if (!window_stand_in_->hasVideo[0]) black.push_back(Hms(run));
      // Where the pane is, by the record it plays (the k-th from its slot).
      const int64_t files = lib_.Play_GetFileTime(0);
      const int k = static_cast<int>((run - 1000LL * 10 * 3600) / 3000);
      if (step % 10 == 5 && files > 0 && k < 6 && Played(0) > 100 && Played(0) < 2400) {
        const int64_t at = PaneMs(0, 10, 0, 3 * k);
        if (std::abs(at - run) > 150) off.push_back(Hms(run) + " " + std::to_string(at - run));
      }
    }
    sync_->SecondTick();
  }
  EXPECT_TRUE(black.empty()) << testing::PrintToString(black);
  EXPECT_TRUE(off.empty()) << testing::PrintToString(off);
  EXPECT_EQ(sync_->RunMs(), runAtStart + 16000);
  EXPECT_FALSE(log_.Contains("off the run's time")) << log_.Text();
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
