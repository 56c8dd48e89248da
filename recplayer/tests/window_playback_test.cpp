// The record player's window playing record files through its own parts and the shipped playback
// library: two channels of a day written by the station's writer from the simulator's frames,
// loaded by the window's time bar, played from its cursor in step, sought with the position
// slider, and a pane's snapshot saved from its viewer and read back by ffprobe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>

#include "ffprobe_avi.h"
#include "platform/system.h"
#include "player_window.h"
#include "qt/snapshot_viewer.h"
#include "recplayer/sync/sync_playback.h"
#include "recplayer/widgets/time_bar.h"
#include "skin_controls.h"
#include "sync_records.h"
#include "widgets_fixture.h"

namespace recplayer::ui {
namespace {

using test::At;
using test::Clock;

const std::string kBuiltLibrary = plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll"));
constexpr uint32_t WM_TIMER = 0x0113;

class WindowPlaybackTest : public test::WidgetsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kBuiltLibrary)) << kBuiltLibrary;
    Record(0, At(2026, 12, 13, 10, 0, 0), 6);
    Record(1, At(2026, 12, 13, 10, 0, 2), 8);
    PlayerWindowOptions options;
    options.screenWidth = 1280;
    options.screenHeight = 800;
    options.libraryPath = kBuiltLibrary;
    options.drives = std::vector<std::string>{folders_.Drive()};
    window_ = std::make_unique<CVideoPlayerDlg>(std::move(options));
    window_->InitDialog();
    window_->show();
    // Today's query of the start, then the day of the records.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window_->TimeBar()->QueryRunning() && std::chrono::steady_clock::now() < limit) Pump();
    ASSERT_TRUE(window_->LoadDay(test::Day(2026, 12, 13)));
    while ((window_->TimeBar()->Row(1).hourCounts[10].load() == 0 || window_->TimeBar()->QueryRunning()) &&
           std::chrono::steady_clock::now() < limit)
      Pump();
    ASSERT_EQ(window_->TimeBar()->Row(0).hourCounts[10].load(), 1);
  }
  void TearDown() override { window_.reset(); }

  std::string Record(int channel, const plat::LocalDateTime &start, int seconds) {
    const std::string path = StationRow(channel, start, seconds);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteRecord(path, seconds);
    return path;
  }
  static void Pump() { QCoreApplication::processEvents(); }
  void Command(int id) {
    plat::ui::SendMessage(window_->Handle(), plat::ui::WM_COMMAND, plat::ui::MakeWParam(id, plat::ui::BN_CLICKED), 0);
  }
  void Post(uint32_t msg, uintptr_t wParam) {
    plat::ui::PostMessage(window_->Handle(), msg, wParam, 0);
    Pump();
  }
  // A user's click at the middle of the control's place in the window: what lies on top there
  // takes it.
  void ClickAt(int id) {
    const QPoint centre = window_->Control(id)->geometry().center();
    QWidget *top = window_->childAt(centre);
    ASSERT_EQ(top, window_->Control(id)) << "control " << id << " is covered";
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(window_.get(), centre));
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Run(uint32_t ms) { test::RunPlayers(clock_.clock(), ms); }
  sync::PlaybackLibrary &Lib() { return window_->Library(); }

  // Channels 1 and 2 checked, the cursor at 10:00:03, a click on Play in the time list; the window's second
  // tick opens both panes, the next (once their index is built) positions and starts them.
  void PlayFromCursor() {
    Command(id::kTimeList);
    CPlayerToolBar &bar = *window_->TimeBar();
    bar.Row(0).selected = bar.Row(1).selected = 1;
    Post(WM_PLAYER_SYNC_ENABLE, 1);
    bar.m_cursorTime = Clock(10, 0, 3);
    ClickAt(id::kPlay);
    EXPECT_TRUE(window_->Control(id::kClose)->isVisibleTo(window_.get()));
    EXPECT_FALSE(window_->Control(id::kPlay)->isVisibleTo(window_.get()));
    Post(WM_TIMER, kSecondTimerId);
    EXPECT_EQ(window_->Pane(0)->hasVideo, 1);
    EXPECT_EQ(window_->Pane(1)->hasVideo, 1);
    ASSERT_TRUE(test::IndexPanes(clock_.clock(), log_, {0, 1})) << log_.Text();
    Post(WM_TIMER, kSecondTimerId);
    ASSERT_EQ(bar.Row(0).state, kRowPlaying);
    ASSERT_EQ(bar.Row(1).state, kRowPlaying);
  }

  plat::DebugCapture log_;  // before the library: it logs from its load on
  plat::ScopedManualClock clock_;
  std::unique_ptr<CVideoPlayerDlg> window_;
};

// 10:00:03 is 3 s into channel 1's record and 1 s into channel 2's; positioned at the run's
// second a tick later (the cursor's), the panes stand at that time of day and then run together.
TEST_F(WindowPlaybackTest, PlaysFromTheCursorInTwoPanesInStep) {
  PlayFromCursor();
  const int cursor = static_cast<int>(OleToSeconds(window_->TimeBar()->m_cursorTime) - OleToSeconds(Clock(10, 0, 0)));
  ASSERT_GE(cursor, 3);
  Run(150);
  EXPECT_NEAR(Lib().Play_GetPlayedTime(0), 1000 * cursor + 150, 120);
  EXPECT_NEAR(Lib().Play_GetPlayedTime(1), 1000 * (cursor - 2) + 150, 120);
  const int64_t start0 = Lib().Play_GetPlayedTime(0), start1 = Lib().Play_GetPlayedTime(1);
  Run(1000);
  EXPECT_NEAR(static_cast<int64_t>(Lib().Play_GetPlayedTime(0)) - start0, 1000, 60);
  EXPECT_NEAR(static_cast<int64_t>(Lib().Play_GetPlayedTime(1)) - start1, 1000, 60);
  // The pictures reach the panes.
  EXPECT_FALSE(window_->Pane(0)->LastPicture().isNull());
  EXPECT_FALSE(window_->Pane(1)->LastPicture().isNull());
  // The speed caption is the playback's.
  EXPECT_FALSE(window_->CaptionText(id::kSpeedCaption).isEmpty());
}

// Play All of the file list restarts the channels at the cursor; back in the time list, its own
// Close and Play (shown again and usable, though the mode switch while playing had disabled it)
// start them again in step.
TEST_F(WindowPlaybackTest, PlayAllInTheFileListThenCloseAndPlayInTheTimeList) {
  PlayFromCursor();
  CPlayerToolBar &bar = *window_->TimeBar();
  ClickAt(id::kFileList);
  ClickAt(id::kPlayAll);
  EXPECT_EQ(bar.Row(0).state, kRowPending);
  EXPECT_EQ(bar.Row(1).state, kRowPending);
  ClickAt(id::kTimeList);
  ClickAt(id::kClose);
  EXPECT_EQ(bar.Row(0).state, kRowIdle);
  EXPECT_EQ(window_->Pane(0)->hasVideo, 0);
  ASSERT_TRUE(window_->Control(id::kPlay)->isEnabled());
  bar.m_cursorTime = Clock(10, 0, 3);  // back to where both channels have a second or more left
  ClickAt(id::kPlay);
  EXPECT_TRUE(window_->Control(id::kClose)->isVisibleTo(window_.get()));
  Post(WM_TIMER, kSecondTimerId);
  // The panes were opened again: their second index.
  const auto indexed = [&] {
    return log_.Count("Port 0: file index complete") >= 2 && log_.Count("Port 1: file index complete") >= 2;
  };
  ASSERT_TRUE(test::TickUntil(clock_.clock(), indexed)) << log_.Text();
  Post(WM_TIMER, kSecondTimerId);
  ASSERT_EQ(bar.Row(0).state, kRowPlaying);
  ASSERT_EQ(bar.Row(1).state, kRowPlaying);
  // Positioned at the cursor's time (4 s and 2 s into their records), both run together.
  Run(150);
  EXPECT_NEAR(static_cast<int64_t>(Lib().Play_GetPlayedTime(0)) - Lib().Play_GetPlayedTime(1), 2000, 200);
  const int64_t start0 = Lib().Play_GetPlayedTime(0), start1 = Lib().Play_GetPlayedTime(1);
  Run(500);
  EXPECT_NEAR(static_cast<int64_t>(Lib().Play_GetPlayedTime(0)) - start0, 500, 60);
  EXPECT_NEAR(static_cast<int64_t>(Lib().Play_GetPlayedTime(1)) - start1, 500, 60);
}

// After a run at fast x4 in the time list, back in the file list a double click on a row of the
// record list plays that record in its channel's pane at normal speed, and that pane becomes the
// current one: the captions (the speed's too), the slider and Stop reach it. Stop closes every
// pane the row started, here channel 2's row with channel 1 still ticked, so that no pane plays
// and no record file stays open.
TEST_F(WindowPlaybackTest, ARowOfTheRecordListPlaysInItsPaneThatStopThenCloses) {
  PlayFromCursor();
  Command(sync::kMenuFast4);
  EXPECT_EQ(window_->CaptionText(id::kSpeedCaption), QString("Play speed:4X Quick Play"));
  Command(id::kFileList);
  CPlayerToolBar &bar = *window_->TimeBar();
  bar.Row(1).selected = 0;
  CRecordList &list = *window_->RecordList();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (list.topLevelItemCount() < 2 && std::chrono::steady_clock::now() < limit) Pump();
  ASSERT_EQ(list.topLevelItemCount(), 2);
  ASSERT_EQ(list.CellText(1, 0), QString("2"));
  ASSERT_EQ(window_->currentPane, 0);
  list.topLevelItem(1)->setSelected(true);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(window_->currentPane, 1);
  EXPECT_EQ(window_->CaptionText(id::kCurrentPaneCaption), QString::fromUtf8("当前窗口：第2通道"));
  Post(WM_TIMER, kSecondTimerId);
  ASSERT_EQ(bar.Row(1).state, kRowPlaying);
  // Channel 1, ticked, plays from the row's time (2 s into its record), once indexed up to it.
  ASSERT_GE(bar.Row(0).state, kRowOpened);
  // The panes were opened again: their second index.
  ASSERT_TRUE(test::TickUntil(clock_.clock(), [&] {
    return log_.Count("Port 0: file index complete") >= 2 && log_.Count("Port 1: file index complete") >= 2;
  })) << log_.Text();
  Post(WM_TIMER, kSecondTimerId);
  ASSERT_EQ(bar.Row(0).state, kRowPlaying);
  Run(1000);
  Post(WM_TIMER, kSecondTimerId);
  EXPECT_EQ(window_->CaptionText(id::kSpeedCaption), QString("Play speed:Normal Play"));
  // The captions are the row's pane's.
  EXPECT_EQ(window_->CaptionText(id::kFileTimeCaption),
            QString::fromUtf8("总帧数：%1").arg(Lib().Play_GetFileTime(1)));
  EXPECT_GT(Lib().Play_GetPlayedTime(1), 500u);

  ClickAt(id::kClose);
  for (int pane : {0, 1}) {
    EXPECT_EQ(Lib().Play_GetFileTime(pane), 0u) << pane;  // no file left open
    EXPECT_EQ(window_->Pane(pane)->hasVideo, 0) << pane;
    EXPECT_EQ(bar.Row(pane).state, kRowIdle) << pane;
  }
  EXPECT_EQ(bar.m_nPlayState, kPlayStopped);
  EXPECT_TRUE(window_->Control(id::kPlay)->isVisibleTo(window_.get()));
}

// A drag of the position slider to its middle seeks the current pane to half of its frames.
TEST_F(WindowPlaybackTest, PositionSliderSeeksTheCurrentPane) {
  PlayFromCursor();
  Command(id::kFileList);  // the slider belongs to the file list's layout
  Pump();
  auto *slider = dynamic_cast<CVideoSliderBar *>(window_->Control(id::kPositionSlider));
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->isVisible());
  const int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, y));
  QTest::mouseMove(slider, QPoint(slider->width() / 3, y));
  slider->SetSliderPos(90);  // ignored during a drag
  EXPECT_EQ(slider->Position(), slider->width() / 3 * 100 / slider->width());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
  EXPECT_EQ(slider->Position(), slider->width() / 2 * 100 / slider->width());
  Pump();  // WM_PLAYER_SEEK_PERCENT reaches the playback
  Run(100);
  const uint32_t frames0 = Lib().Play_GetFileTotalFrames(0);
  EXPECT_NEAR(Lib().Play_GetPlayedFrames(0), frames0 * static_cast<uint32_t>(slider->Position()) / 100 + 3, 8);

  // Past either end the drag gives 100 and 0.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, y));
  EXPECT_EQ(slider->Position(), 100);
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-40, y));
  EXPECT_EQ(slider->Position(), 0);
}

// Capture grabs the current pane's next decoded picture into a viewer; its Save writes it rescaled
// to 704 x 576, which ffprobe reads back.
TEST_F(WindowPlaybackTest, SnapshotOfAPaneIsShownAndSaved) {
  PlayFromCursor();
  Run(150);  // the seek decodes from its key frame up to the run's picture and shows it
  Command(id::kPause);
  Command(menu::kCapture);  // resumes the paused pane so that a picture is decoded
  EXPECT_EQ(window_->snapshotRequest[0].load(), 1);
  station::app::CDlgShowImage *viewer = nullptr;
  // The picture is decoded on the player's thread and handed to the window as a message.
  ASSERT_TRUE(test::TickUntil(clock_.clock(), [&] {
    Pump();
    for (QWidget *child : window_->findChildren<QWidget *>())
      if (auto *shown = dynamic_cast<station::app::CDlgShowImage *>(child)) viewer = shown;
    return viewer != nullptr;
  }));
  EXPECT_EQ(window_->snapshotRequest[0].load(), 0);
  ASSERT_NE(viewer->Image(), nullptr);
  // The picture at the size the library decodes (and shows in the pane).
  const QImage shown = window_->Pane(0)->LastPicture();
  EXPECT_EQ(QSize(viewer->Image()->Width(), viewer->Image()->Height()), shown.size());
  EXPECT_EQ(viewer->geometry().size(), QSize(352, 288));

  const std::string saved = folders_.Path() + "/snapshot.bmp";
  viewer->SetAskFileName([&](QWidget *) { return QString::fromStdString(saved); });
  QTest::mouseClick(viewer->SaveButton(), Qt::LeftButton);
  Pump();
  const std::string probed = avi::test::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0:s=x '" + saved +
      "'");
  EXPECT_EQ(probed, "bmpx704x576\n");
  // The simulator's test picture, not a flat colour.
  const QImage read(QString::fromStdString(saved));
  ASSERT_FALSE(read.isNull());
  EXPECT_NE(read.pixel(8, 8), read.pixel(read.width() / 2, read.height() / 2));
}

}  // namespace
}  // namespace recplayer::ui
