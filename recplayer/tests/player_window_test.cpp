// The record player's main window as the program builds it: over a station database and record
// folders made by the station's own code, with the shipped libvexoplayer.so loaded from the
// program folder and the process clock held by hand. The 36 panes and the idle picture, the pane
// grids of every split in both list modes, selection with its frame, maximise, full screen, the
// month buttons, the record list, a record file played into a pane, and the single instance.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTest>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "ffprobe_avi.h"
#include "pane_layout.h"
#include "skin_controls.h"
#include "picture/bmp_file.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "player_instance.h"
#include "recplayer/widgets/player_strings.h"
#include "recplayer/widgets/record_file_list.h"
#include "station/app/language.h"
#include "station/core/string_table.h"
#include "player_window.h"
#include "qt/snapshot_viewer.h"
#include "station/core/record_paths.h"
#include "station/core/record_table.h"
#include "station_records.h"
#include "store_fixture.h"

namespace recplayer::ui {
namespace {

// The shipped library, found before any test pretends the program lives elsewhere.
const std::string kPlayerLibrary = plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll"));

constexpr int kScreenW = 1920, kScreenH = 1080;
// How long a wait on the program's own threads or processes may take on a loaded machine (a
// sanitizer build beside compile loops runs several times slower than alone).
constexpr auto kGuard = std::chrono::minutes(2);

QRect ToQRect(const plat::Rect &r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// What synchronized playback is asked (the part is built on the window later).
struct RecordingPlayback final : PlaybackPart {
  std::vector<RecordRef> entries;
  std::vector<int> fileEnds;
  int restarts = 0;
  bool Command(int) override { return false; }
  bool CloseDay() override { return true; }
  bool PlayEntry(const RecordRef &ref) override { return entries.push_back(ref), true; }
  bool FileEnd(int port) override { return fileEnds.push_back(port), true; }
  bool RestartAtCursor() override { return true; }
  bool SeekPercent(int) override { return true; }
  bool SecondTick() override { return true; }
  bool RestartActivePanes() override { return ++restarts, true; }
  std::vector<int> selected;
  bool PaneSelected(int pane) override { return selected.push_back(pane), true; }
  bool SetSyncEnabled(bool) override { return true; }
  std::string SpeedText(int) override { return "x1"; }
};

// What the menus part is asked.
struct RecordingMenus final : MenusPart {
  std::vector<int> paneMenus;
  bool Command(int) override { return false; }
  bool PaneMenu(int pane) override { return paneMenus.push_back(pane), true; }
  bool ListMenu() override { return true; }
  bool SnapshotReady(int) override { return true; }
  bool VolumeMoved(int) override { return true; }
  PlayDecodeCallback DecodeCallback() override { return nullptr; }
};

class PlayerWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { station::test::SimulatorFrames(); }  // on the real clock

  void SetUp() override {
    plat::ui::test::App();
    clock_.emplace();
  }
  void TearDown() override {
    window_.reset();
    clock_.reset();
  }

  // recording: the playback and menus parts are the test's recorders, not the window's own.
  CVideoPlayerDlg &Open(PlayerWindowOptions options = {}, bool recording = true) {
    options.screenWidth = kScreenW;
    options.screenHeight = kScreenH;
    options.libraryPath = kPlayerLibrary;
    options.drives = std::vector<std::string>{folders_.Drive()};
    window_ = std::make_unique<CVideoPlayerDlg>(std::move(options));
    if (recording) {
      auto playback = std::make_unique<RecordingPlayback>();
      playback_ = playback.get();
      auto menus = std::make_unique<RecordingMenus>();
      menus_ = menus.get();
      PlayerParts parts;
      parts.playback = std::move(playback);
      parts.menus = std::move(menus);
      window_->SetParts(std::move(parts));
    }
    window_->InitDialog();
    window_->show();
    Pump();
    return *window_;
  }
  static void Pump() { QCoreApplication::processEvents(); }
  void Command(int id) {
    plat::ui::SendMessage(window_->Handle(), plat::ui::WM_COMMAND, plat::ui::MakeWParam(id, plat::ui::BN_CLICKED), 0);
  }
  void Post(uint32_t msg, uintptr_t wParam) {
    plat::ui::PostMessage(window_->Handle(), msg, wParam, 0);
    Pump();
  }
  std::vector<QRect> VisiblePanes() {
    std::vector<QRect> shown;
    for (int k = 0; k < kPaneCount; ++k)
      if (window_->Pane(k)->isVisibleTo(window_.get()) && !window_->Pane(k)->geometry().isEmpty())
        shown.push_back(window_->Pane(k)->geometry());
    return shown;
  }

  test::StoreFolders folders_;
  std::optional<plat::ScopedManualClock> clock_;
  std::unique_ptr<CVideoPlayerDlg> window_;
  RecordingPlayback *playback_ = nullptr;
  RecordingMenus *menus_ = nullptr;
};

TEST(PaneLayout, GridsOfTheVideoAreaAndTheScreen) {
  const plat::Rect area = VideoArea(1920, 1080, kFileListMargin);
  EXPECT_EQ(area, (plat::Rect{8, 11, 1688, 988}));
  EXPECT_EQ(NormalGrid(area, 2), (std::vector<plat::Rect>{{8, 11, 847, 499}, {848, 11, 1688, 499},
                                                          {8, 500, 847, 988}, {848, 500, 1688, 988}}));
  // Full screen rounds the cell up: 640 x 360 at x 0, 641, 1282; the last column passes the edge.
  const std::vector<plat::Rect> full = FullScreenGrid({0, 0, 1920, 1080}, 3);
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(full[0], (plat::Rect{0, 0, 640, 360}));
  EXPECT_EQ(full[4], (plat::Rect{641, 361, 1281, 721}));
  EXPECT_EQ(full[8], (plat::Rect{1282, 722, 1922, 1082}));
  // Every normal grid ends exactly at the area's edges; inner cells keep one pixel apart.
  for (int side : {2, 3, 4, 6}) {
    const std::vector<plat::Rect> cells = NormalGrid(VideoArea(1280, 800, kTimeListMargin), side);
    EXPECT_EQ(cells.back().right, 1280 - kSidePanelWidth);
    EXPECT_EQ(cells.back().bottom, 800 - kTimeListMargin);
    EXPECT_EQ(cells[1].left, cells[0].right + 1);
  }
  const struct {
    int in, out;
  } splits[] = {{4, 4}, {8, 9}, {9, 9}, {16, 16}, {36, 36}, {1, 36}, {25, 36}, {0, 36}};
  for (const auto &s : splits) EXPECT_EQ(NormaliseSplit(s.in), s.out) << s.in;
}

TEST_F(PlayerWindowTest, StartsWithThirtySixPanesShowingTheIdlePicture) {
  CVideoPlayerDlg &w = Open();
  EXPECT_EQ(w.geometry(), QRect(0, 0, kScreenW, kScreenH));
  for (int k = 0; k < kPaneCount; ++k) {
    EXPECT_EQ(plat::ui::ControlId(w.Pane(k)), id::kPaneIds[k]);
    EXPECT_EQ(w.Pane(k)->paneIndex, k);
  }
  // Four panes at the start, in the file-list grid; the other 32 hidden.
  EXPECT_EQ(w.splitCount, 4);
  const std::vector<QRect> expected = {QRect(8, 11, 839, 488), QRect(848, 11, 840, 488), QRect(8, 500, 839, 488),
                                       QRect(848, 500, 840, 488)};
  EXPECT_EQ(VisiblePanes(), expected);
  // A pane without a file shows the built-in idle picture stretched over it.
  ASSERT_FALSE(w.IdleImage().isNull());
  EXPECT_EQ(w.IdleImage().size(), QSize(320, 240));
  const QImage pane = w.Pane(0)->grab().toImage();
  const QImage idle = w.IdleImage().scaled(pane.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (const QPoint p : {QPoint(10, 10), QPoint(419, 244), QPoint(800, 470)})
    EXPECT_LE(std::abs(qGray(pane.pixel(p)) - qGray(idle.pixel(p))), 2) << p.x() << "," << p.y();
  // The date caption shows today and the day load has run.
  const plat::LocalDateTime today = plat::LocalTime();
  EXPECT_EQ(w.CaptionText(id::kDateCaption).toStdString(),
            QString::asprintf("%d-%d-%02d", today.year, today.month, today.day).toStdString());
  EXPECT_EQ(OleFormatDbTime(w.selectedDay), OleFormatDbTime(OleFromParts(today.year, today.month, today.day, 0, 0, 0)));
}

TEST_F(PlayerWindowTest, IdlePictureFromTheProgramFolder) {
  const struct {
    int width, height;
    bool used;
  } files[] = {{320, 240, true}, {640, 480, false}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.width);
    picture::RgbPicture bmp;
    bmp.width = f.width;
    bmp.height = f.height;
    for (int i = 0; i < f.width * f.height; ++i) bmp.rgb.insert(bmp.rgb.end(), {200, 40, 40});
    ASSERT_TRUE(picture::WriteBmpFile(folders_.Path() + "/bk.dll", bmp));
    CVideoPlayerDlg &w = Open();
    const QColor shown = w.Pane(2)->grab().toImage().pixelColor(100, 100);
    if (f.used) {  // through the YUY2 surface: the two conversions' scales differ a little
      EXPECT_NEAR(shown.red(), 200, 30);
      EXPECT_NEAR(shown.green(), 40, 30);
      EXPECT_NEAR(shown.blue(), 40, 30);
    } else {  // a picture of another size is not used: black
      EXPECT_EQ(shown, QColor(Qt::black));
    }
    window_.reset();
  }
}

TEST_F(PlayerWindowTest, SplitLayoutsInBothListModes) {
  CVideoPlayerDlg &w = Open();
  const struct {
    int button, split;
  } buttons[] = {{id::kSplit9, 9}, {id::kSplit16, 16}, {id::kSplit36, 36}, {id::kSplit4, 4}};
  for (int mode : {0, 1}) {
    Command(mode == 0 ? id::kFileList : id::kTimeList);
    const plat::Rect area = VideoArea(kScreenW, kScreenH, mode == 0 ? kFileListMargin : kTimeListMargin);
    EXPECT_EQ(w.Grids().videoArea, area);
    for (const auto &b : buttons) {
      SCOPED_TRACE(b.split);
      Command(b.button);
      EXPECT_EQ(w.splitCount, b.split);
      std::vector<QRect> expected;
      for (const plat::Rect &cell : NormalGrid(area, SplitSide(b.split))) expected.push_back(ToQRect(cell));
      EXPECT_EQ(VisiblePanes(), expected);
      EXPECT_TRUE(w.Pane(b.split - 1)->isVisibleTo(&w));
      if (b.split < kPaneCount) {
        EXPECT_FALSE(w.Pane(b.split)->isVisibleTo(&w));
      }
    }
  }
}

TEST_F(PlayerWindowTest, ClickSelectsAndDoubleClickMaximises) {
  CVideoPlayerDlg &w = Open();
  Command(id::kSplit9);
  // A real click on pane 4 selects it: its frame in the selection colour, the status caption.
  QTest::mouseClick(w.Pane(4), Qt::LeftButton, {}, QPoint(20, 20));
  Pump();
  EXPECT_EQ(w.currentPane, 4);
  EXPECT_EQ(w.CaptionText(id::kCurrentPaneCaption), QString::fromUtf8("当前窗口：第5通道"));
  EXPECT_EQ(playback_->selected, std::vector<int>{4});
  const plat::Rect r4 = w.PaneRect(4), r0 = w.PaneRect(0);
  const auto frames = w.DrawnFrames();
  EXPECT_TRUE(frames.at({r4.left, r4.top, r4.right, r4.bottom}));
  EXPECT_FALSE(frames.at({r0.left, r0.top, r0.right, r0.bottom}));
  const QImage shot = w.grab().toImage();
  EXPECT_EQ(shot.pixelColor(r4.left - 1, r4.top - 1), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(r4.right, r4.bottom - 1), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(r0.left - 1, r0.bottom), QColor(19, 24, 20));
  // The context menu of a pane asks for the pane menu with its index.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), w.Pane(2)->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(w.Pane(2), &menu);
  Pump();
  EXPECT_EQ(menus_->paneMenus, std::vector<int>{2});
  // Pane numbers of 36 and above are ignored.
  Post(WM_VIEW_CLICK, 36);
  Post(WM_VIEW_DBLCLK, 40);
  EXPECT_EQ(w.currentPane, 4);
  EXPECT_EQ(w.maximised, 0);

  // A real double click maximises the current pane over the video area, the others gone.
  QTest::mouseDClick(w.Pane(4), Qt::LeftButton, {}, QPoint(20, 20));
  Pump();
  EXPECT_EQ(w.maximised, 1);
  EXPECT_EQ(VisiblePanes(), std::vector<QRect>{ToQRect(w.Grids().videoArea)});
  // The 16 button shows 16 panes but leaves the state; the next double click clears it.
  Command(id::kSplit16);
  EXPECT_EQ(VisiblePanes().size(), 16u);
  EXPECT_EQ(w.maximised, 1);
  Post(WM_VIEW_DBLCLK, 4);
  EXPECT_EQ(w.maximised, 0);
  EXPECT_EQ(VisiblePanes().size(), 16u);
  EXPECT_EQ(w.splitCount, 16);

  // A list-mode change makes pane 0 current and drops the maximised pane.
  Post(WM_VIEW_CLICK, 7);
  Post(WM_VIEW_DBLCLK, 7);
  ASSERT_EQ(w.maximised, 1);
  Command(id::kTimeList);
  EXPECT_EQ(w.currentPane, 0);
  EXPECT_EQ(w.maximised, 0);
  EXPECT_EQ(VisiblePanes().size(), 16u);
}

TEST_F(PlayerWindowTest, FullScreenAndBack) {
  CVideoPlayerDlg &w = Open();
  Command(id::kSplit9);
  w.playing = 1;
  w.soundOn = 1;
  Command(id::kFullScreen);
  EXPECT_EQ(w.fullScreen, 1);
  EXPECT_EQ(w.geometry(), QRect(0, 0, kScreenW, kScreenH));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  std::vector<QRect> expected;
  for (const plat::Rect &cell : FullScreenGrid({0, 0, kScreenW, kScreenH}, 3)) expected.push_back(ToQRect(cell));
  EXPECT_EQ(VisiblePanes(), expected);
  for (int control : {id::kSplit4, id::kExit, id::kRecordList, id::kChannelFilter, id::kPlay, id::kClose,
                      id::kAudioOn, id::kAudioOff, id::kCurrentPaneCaption, id::kFirstLabel})
    EXPECT_FALSE(w.Control(control)->isVisibleTo(&w)) << control;

  // Enter does nothing; Escape leaves full screen. Play / Close and the audio buttons then match
  // the playing and sound states.
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(w.fullScreen, 1);
  QTest::keyClick(w.Pane(0), Qt::Key_Escape);
  EXPECT_EQ(w.fullScreen, 0);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.Control(id::kClose)->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kPlay)->isVisibleTo(&w));
  EXPECT_TRUE(w.Control(id::kAudioOff)->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kAudioOn)->isVisibleTo(&w));
  EXPECT_TRUE(w.Control(id::kRecordList)->isVisibleTo(&w));
  expected.clear();
  for (const plat::Rect &cell : w.Grids().normal[1]) expected.push_back(ToQRect(cell));
  EXPECT_EQ(VisiblePanes(), expected);
  // Escape outside full screen does nothing.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(w.fullScreen, 0);

  // A double click in full screen maximises the pane and leaves full screen: it fills the video area.
  Command(id::kFullScreen);
  Post(WM_VIEW_DBLCLK, 0);
  EXPECT_EQ(w.fullScreen, 0);
  EXPECT_EQ(w.maximised, 1);
  EXPECT_EQ(VisiblePanes(), std::vector<QRect>{ToQRect(w.Grids().videoArea)});
}

TEST_F(PlayerWindowTest, MonthAndYearButtons) {
  CVideoPlayerDlg &w = Open();
  const struct {
    int year, month, button, wantYear, wantMonth;
  } cases[] = {{2012, 1, id::kMonthBack, 2011, 12}, {2012, 3, id::kMonthBack, 2012, 2},
               {2012, 12, id::kMonthForward, 2013, 1}, {1899, 5, id::kYearBack, 1899, 5},
               {1900, 5, id::kYearBack, 1899, 5}, {9999, 5, id::kYearForward, 10000, 5}};
  for (const auto &c : cases) {
    w.year = c.year;
    w.month = c.month;
    w.day = 7;
    Command(c.button);
    EXPECT_EQ(w.year, c.wantYear);
    EXPECT_EQ(w.month, c.wantMonth);
    EXPECT_EQ(w.CaptionText(id::kDateCaption), QString::asprintf("%d-%d-07", c.wantYear, c.wantMonth));
  }
  // An invalid date posted shows -1 for each part.
  Post(WM_PLAYER_DATE_PICKED, reinterpret_cast<uintptr_t>(new OleDateTime{0.0, false}));
  EXPECT_EQ(w.CaptionText(id::kDateCaption), QString("-1--1--1"));
}

// The date button's popup calendar picks a day; the time bar's "All CH" box enables the playback
// buttons through its message; the day reset turns 4 panes into 9.
TEST_F(PlayerWindowTest, DateButtonAndTimeBarMessages) {
  CVideoPlayerDlg &w = Open();
  QTimer::singleShot(0, [] {
    auto *popup = dynamic_cast<CSysMothCalCtrl *>(QApplication::activeModalWidget());
    ASSERT_NE(popup, nullptr);
    // The window covers 1920 x 1080 while the test's screen is smaller: the popup is kept on it.
    EXPECT_TRUE(popup->screen()->availableGeometry().contains(popup->frameGeometry()))
        << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " on "
        << popup->screen()->availableGeometry().width() << "x" << popup->screen()->availableGeometry().height();
    emit popup->Calendar()->clicked(QDate(2012, 3, 5));
  });
  Command(id::kDateSelect);
  Pump();
  EXPECT_EQ(w.CaptionText(id::kDateCaption), QString("2012-3-05"));
  EXPECT_EQ(OleFormatDbTime(w.selectedDay), "2012-03-05 00:00:00");
  EXPECT_EQ(w.CalendarCtrl()->m_currentDay, CCalendarCtrl::DayKey(OleFromParts(2012, 3, 5, 0, 0, 0)));

  const int syncButtons[] = {id::kPause, id::kStep, id::kSlow, id::kBack, id::kPlay, id::kFast};
  for (int on : {1, 0}) {
    w.TimeBar()->ToggleAllChannels();
    Pump();
    EXPECT_EQ(w.syncEnabled, on);
    for (int button : syncButtons) EXPECT_EQ(w.Control(button)->isEnabled(), on == 1) << button;
  }

  Post(WM_PLAYER_DAY_RESET, 0);
  EXPECT_EQ(w.splitCount, 9);
  Post(WM_PLAYER_DAY_RESET, 0);
  EXPECT_EQ(w.splitCount, 9);
}

// The date popup opens 45 left of the record list's right edge and 26 above its bottom edge, which
// leaves most of it off the screen at every size the player runs at: it is moved left just enough
// to end at the screen's right edge, and up only where it would run off the bottom.
TEST_F(PlayerWindowTest, DatePopupLiesOnTheScreenAtEverySize) {
  const QSize screens[] = {{1024, 768}, {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 900}, {1920, 1080}};
  const QSize popup(CSysMothCalCtrl::kWidth, CSysMothCalCtrl::kHeight);
  for (const QSize &size : screens) {
    window_ = std::make_unique<CVideoPlayerDlg>(
        PlayerWindowOptions{size.width(), size.height(), std::vector<std::string>{folders_.Drive()}, kPlayerLibrary});
    window_->InitDialog();
    const QRect screen(QPoint(0, 0), size);
    for (int mode : {id::kFileList, id::kTimeList}) {
      Command(mode);
      const QRect list = window_->RecordList()->geometry();  // the window lies at 0, 0 of the screen
      const QPoint at = CSysMothCalCtrl::PopupPosition(list, screen);
      EXPECT_TRUE(screen.contains(QRect(at, popup))) << size.width() << "x" << size.height() << " mode " << mode;
      EXPECT_EQ(at, QPoint(size.width() - popup.width(), list.bottom() + 1 - 26))
          << size.width() << "x" << size.height() << " mode " << mode;
    }
  }
  // Where the popup fits it keeps its place; at the screen's top left corner it stops there; a work
  // area that does not start at 0, 0 (a panel on the left or top) is kept to as well.
  const struct {
    QRect list, available;
    QPoint want;
  } cases[] = {
      {{100, 200, 200, 200}, {0, 0, 1280, 1024}, {255, 374}},
      {{0, 0, 20, 20}, {0, 0, 200, 100}, {0, 0}},
      {{1060, 708, 220, 180}, {64, 32, 1216, 992}, {1015, 862}},
      {{1060, 888, 220, 180}, {64, 32, 1216, 992}, {1015, 884}},
  };
  for (const auto &c : cases) EXPECT_EQ(CSysMothCalCtrl::PopupPosition(c.list, c.available), c.want) << c.want.x();
}

TEST_F(PlayerWindowTest, RecordListOfTheLoadedDay) {
  // Rows written by the station's own code for files of the day in its record folders.
  const plat::LocalDateTime day{2012, 3, 0, 1, 0, 0, 0, 0};
  const struct {
    int channel, hour, minute;
  } rows[] = {{4, 10, 15}, {0, 9, 0}, {4, 9, 30}, {0, 9, 20}};
  std::vector<std::string> paths;
  {
    station::StationDb db;
    ASSERT_TRUE(db.OpenStationDb());
    for (const auto &r : rows) {
      plat::LocalDateTime start = day;
      start.hour = r.hour;
      start.minute = r.minute;
      const std::string path = station::RecordDayFolder(folders_.Drive(), station::RecordKind::Video, r.channel, start) +
                               "/" + station::RecordFileName(r.channel, start);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      test::StoreFolders::WriteFile(path, "record of " + path);
      plat::LocalDateTime end = start;
      end.minute += 5;
      station::InsertRecordRow(db, r.channel, station::RecordFileName(r.channel, start), path, start, end);
      paths.push_back(path);
    }
  }
  const std::string saveFolder = folders_.Path() + "/saved";
  std::filesystem::create_directories(saveFolder);
  PlayerWindowOptions options;
  options.chooseFolder = [&] { return saveFolder; };
  CVideoPlayerDlg &w = Open(std::move(options));
  // The day picked: the time bar's query loads it into the buckets and the list is filled.
  // (A day picked while the start's query of today runs is not loaded: the test waits for it.)
  CRecordList &list = *w.RecordList();
  const auto limit = std::chrono::steady_clock::now() + kGuard;
  while (w.TimeBar()->QueryRunning() && std::chrono::steady_clock::now() < limit) Pump();
  ASSERT_TRUE(w.LoadDay(OleFromParts(2012, 3, 1, 0, 0, 0)));
  while (list.topLevelItemCount() < 4 && std::chrono::steady_clock::now() < limit) Pump();
  EXPECT_EQ(w.CaptionText(id::kDateCaption), QString("2012-3-01"));
  EXPECT_EQ(w.TimeBar()->Row(4).hourCounts[9].load(), 1);
  auto rowsText = [&] {
    std::vector<std::string> out;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
      out.push_back((list.CellText(row, 0) + " " + list.CellText(row, 1) + " " + list.CellText(row, 3)).toStdString());
    return out;
  };
  // Channel, hour and bucket order; the filter's item 5 keeps channel 5 alone.
  EXPECT_EQ(rowsText(), (std::vector<std::string>{"1 09:00:00 0", "1 09:20:00 1", "5 09:30:00 0", "5 10:15:00 0"}));
  EXPECT_EQ(list.CellText(0, 2).toStdString(), paths[1]);
  w.ChannelFilter()->setCurrentIndex(5);
  EXPECT_EQ(rowsText(), (std::vector<std::string>{"5 09:30:00 0", "5 10:15:00 0"}));

  // A double click with no row selected does nothing; with rows selected the first one plays.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  EXPECT_TRUE(playback_->entries.empty());
  list.topLevelItem(1)->setSelected(true);
  list.topLevelItem(0)->setSelected(true);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  ASSERT_EQ(playback_->entries.size(), 1u);
  EXPECT_EQ(playback_->entries[0].channel, 4);
  EXPECT_EQ(playback_->entries[0].hour, 9);
  EXPECT_EQ(playback_->entries[0].entry, 0);

  // Select all, then Save As copies every listed file into the chosen folder under its own name.
  w.ChannelFilter()->setCurrentIndex(0);
  Command(id::kSelectAll);
  Command(id::kSaveAs);
  for (const std::string &path : paths) {
    std::ifstream copy(saveFolder + "/" + std::filesystem::path(path).filename().string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "record of " + path);
  }

  // A second Save As into the same folder asks before replacing each file; "No" keeps them.
  const std::string first = saveFolder + "/" + std::filesystem::path(paths[0]).filename().string();
  { std::ofstream(first) << "mine"; }
  int asked = 0;
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned type) {
    ++asked;
    EXPECT_EQ(type & 0xFu, plat::ui::MB_YESNO) << text;
    return plat::ui::IDNO;
  });
  Command(id::kSaveAs);
  plat::ui::SetMessageBoxHook(previous);
  EXPECT_EQ(asked, static_cast<int>(paths.size()));
  std::ifstream kept(first);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

TEST_F(PlayerWindowTest, PaneShowsARecordFileThroughThePlaybackLibrary) {
  const std::string path = folders_.VideoPath("CH01/20120301/01CH20120301101500.avi");
  test::WriteStationAvi(path, 30, 25);
  CVideoPlayerDlg &w = Open();
  ASSERT_TRUE(w.Library().Loaded());
  CVideoView &pane = *w.Pane(0);
  EXPECT_FALSE(w.OpenRecordInPane(0, folders_.Path() + "/missing.avi"));
  EXPECT_EQ(pane.hasVideo, 0);

  ASSERT_TRUE(w.OpenRecordInPane(0, path));
  EXPECT_EQ(pane.hasVideo, 1);
  // The port's ticks run on the process clock: move it until the player has shown its pictures.
  for (int tick = 0; tick < 3000 && playback_->fileEnds.empty(); ++tick) {
    clock_->clock().Advance(1);
    if (tick % 50 == 0) Pump();
  }
  const auto limit = std::chrono::steady_clock::now() + kGuard;
  while (playback_->fileEnds.empty() && std::chrono::steady_clock::now() < limit) {
    clock_->clock().Advance(1);
    Pump();
  }
  // The end of the file reaches the window as its message, for port 0.
  EXPECT_EQ(playback_->fileEnds, std::vector<int>{0});
  // The pane holds the last picture at the size ffprobe decodes the file's pictures at.
  const QImage shown = pane.LastPicture();
  ASSERT_FALSE(shown.isNull());
  const std::string probed = avi::test::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'");
  EXPECT_EQ(QString::asprintf("%dx%d\n", shown.width(), shown.height()).toStdString(), probed);
  // The simulator's test picture is not a flat colour.
  EXPECT_NE(shown.pixel(4, 4), shown.pixel(shown.width() / 2, shown.height() / 2));

  // Closed, the pane shows the idle picture again.
  w.ClosePane(0);
  EXPECT_EQ(pane.hasVideo, 0);
  EXPECT_EQ(w.Library().Play_GetFileTime(0), 0u);
  const QImage idle = pane.grab().toImage();
  const QImage expected = w.IdleImage().scaled(idle.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LE(std::abs(qGray(idle.pixel(30, 30)) - qGray(expected.pixel(30, 30))), 2);
}

// The skin places the controls of both list modes for the screen: C = W = 1920, H = 1080, the
// tool buttons (C - 232) / 13 = 129 apart in the file list, a grid of four in the time list.
TEST_F(PlayerWindowTest, SkinPlacesTheControlsOfBothModes) {
  CVideoPlayerDlg &w = Open({}, false);
  const int W = kScreenW, H = kScreenH, C = kScreenW, B = H - 155;
  const struct {
    int mode, id;
    QRect rect;
  } cases[] = {
      {0, id::kExit, {W - 22, 0, 20, 20}},         {0, id::kFileList, {W - 202, H - 65, 60, 36}},
      {0, id::kSplit4, {C - 224, H - 124, 44, 26}}, {0, id::kFullScreen, {C - 36, H - 124, 32, 26}},
      {0, id::kOpenFile, {15, H - 55, 44, 30}},     {0, id::kPlay, {15 + 129, H - 55, 44, 30}},
      {0, id::kAudioOn, {15 + 12 * 129, H - 55, 44, 30}}, {0, id::kFirstLabel + 3, {15 + 3 * 129, H - 25, 50, 20}},
      {0, id::kRecordList, {C - 224, H - 316, 220, 180}}, {0, id::kPositionSlider, {15, H - 87, C - 247, 24}},
      {0, id::kPanelList, {C - 224, H - 368, 220, 233}}, {0, 1, {C - 224, H - 490, 220, 120}},
      {0, id::kTitleCaption, {C - 224, H - 649, 220, 32}}, {0, id::kCurrentPaneCaption + 1, {C - 209, H - 556, 200, 24}},
      {0, id::kDateSelect, {W - 32, H - 361, 28, 22}}, {0, id::kChannelFilter, {C - 223, H - 337, 93, 20}},
      {1, id::kOpenFile, {C - 224, B - 220, 44, 30}}, {1, id::kStep, {C - 171, B - 188, 44, 30}},
      {1, id::kAudioOn, {C - 224, B - 124, 44, 30}}, {1, id::kSplit9, {C - 177, B - 32, 44, 26}},
      {1, id::kTimeBar, {8, H - 155, C - 240, 155}}, {1, id::kPanelSide, {C - 232, 0, W - (C - 232), H}},
      {1, id::kPanelTimeBarLeft, {0, B, 8, 155}},    {1, id::kPanelList, {C - 224, B - 276, 220, 233}},
  };
  for (int mode : {0, 1}) {
    Command(mode == 0 ? id::kFileList : id::kTimeList);
    Pump();
    for (const auto &c : cases) {
      if (c.mode != mode) continue;
      QWidget *control = c.id == id::kTimeBar ? w.TimeBar() : c.id == 1 ? w.CalendarCtrl() : w.Control(c.id);
      ASSERT_NE(control, nullptr) << c.id;
      EXPECT_EQ(control->geometry(), c.rect) << "mode " << mode << " control " << c.id;
      EXPECT_TRUE(control->isVisibleTo(&w)) << "mode " << mode << " control " << c.id;
    }
  }
  // What each mode hides.
  EXPECT_FALSE(w.Control(id::kPositionSlider)->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kRecordList)->isVisibleTo(&w));
  Command(id::kFileList);
  EXPECT_FALSE(w.TimeBar()->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kAudioOff)->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kMonthBack)->isVisibleTo(&w));
  // The skin's own pictures are drawn: a button is not a flat colour.
  const QImage play = w.Control(id::kPlay)->grab().toImage();
  EXPECT_NE(play.pixel(2, play.height() / 2), play.pixel(play.width() / 2, play.height() / 2));
  if (const char *folder = std::getenv("RECPLAYER_SCREENSHOTS")) w.grab().save(QString(folder) + "/nivoplayer.png");
}

// Every control a mode shows lies on top where it stands, so a click reaches it (the panels lie
// under the buttons, not over them), and no label is cut inside a word: a label shows whole lines
// of whole words and, where the rest does not fit its size, has the full text as its tooltip.
TEST_F(PlayerWindowTest, EveryControlOfBothModesIsOnTopAndNoLabelIsCutInAWord) {
  CVideoPlayerDlg &w = Open({}, false);
  for (int mode : {0, 1}) {
    Command(mode == 0 ? id::kFileList : id::kTimeList);
    Pump();
    int buttons = 0;
    for (QWidget *control : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      if (!control->isVisibleTo(&w) || control->geometry().isEmpty() || dynamic_cast<SkinLabel *>(control)) continue;
      buttons += dynamic_cast<SkinButton *>(control) != nullptr;
      QWidget *hit = w.childAt(control->geometry().center());
      EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
          << "mode " << mode << ": control " << plat::ui::ControlId(control) << " lies under "
          << (hit ? plat::ui::ControlId(hit) : -1);
    }
    EXPECT_GE(buttons, mode == 0 ? 25 : 25) << mode;
    for (int control : {id::kSearch, id::kSelectAll, id::kDateSelect, id::kPlay, id::kPlayAll, id::kOpenFile})
      EXPECT_TRUE(w.Control(control)->isVisibleTo(&w)) << "mode " << mode << " control " << control;
  }

  Command(id::kFileList);
  Pump();
  const struct {
    int id;
    QStringList lines;  // what shows at the label's 50 x 20 in the default GUI font
  } cases[] = {
      {id::kFirstLabel + 0, {"Open File"}},  {id::kFirstLabel + 5, {"Single-step"}},
      {id::kFirstLabel + 9, {"Cut to end"}}, {id::kFirstLabel + 11, {"Play None"}},
      {id::kLastToolLabel + 1, {"File List"}},
  };
  for (const auto &c : cases) {
    auto *label = dynamic_cast<SkinLabel *>(w.Control(c.id));
    ASSERT_NE(label, nullptr) << c.id;
    EXPECT_EQ(label->size(), QSize(50, 20)) << c.id;
    EXPECT_EQ(label->ShownLines(), c.lines) << c.id;
  }
  for (int id = id::kFirstLabel; id <= id::kLastToolLabel + 3; ++id) {
    auto *label = dynamic_cast<SkinLabel *>(w.Control(id));
    ASSERT_NE(label, nullptr) << id;
    const QStringList lines = label->ShownLines();
    const QString shown = lines.join(' ');
    ASSERT_FALSE(shown.isEmpty()) << id;
    const QString text = label->text();
    EXPECT_TRUE(text.startsWith(shown)) << id;
    const bool whole = shown == text;
    // Ends at a word's end: the end of the text, a space or a hyphen.
    EXPECT_TRUE(whole || text[shown.size()] == ' ' || shown.endsWith('-')) << id << " " << shown.toStdString();
    EXPECT_EQ(label->toolTip(), whole ? QString() : text) << id;
    const QFontMetrics metrics(label->font());
    for (const QString &line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << id;
    EXPECT_LE(metrics.height() * lines.size(), label->height()) << id;
  }
  // The record list's titles fit their columns.
  QHeaderView *header = w.RecordList()->header();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < 4; ++c) {
    const QString title = w.RecordList()->headerItem()->text(c);
    EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin, header->sectionSize(c))
        << title.toStdString();
  }
}

// A screen of 600 lines or less hides the title and its panel and keeps the status captions hidden.
TEST_F(PlayerWindowTest, SmallScreenHidesTheTitle) {
  window_ = std::make_unique<CVideoPlayerDlg>(PlayerWindowOptions{1024, 600, std::vector<std::string>{folders_.Drive()},
                                                                   kPlayerLibrary});
  window_->InitDialog();  // the day it posts is still queued when the window goes: freed then
  EXPECT_FALSE(window_->Control(id::kTitleCaption)->isVisibleTo(window_.get()));
  EXPECT_FALSE(window_->Control(id::kPanelCalendar)->isVisibleTo(window_.get()));
  EXPECT_FALSE(window_->Control(id::kCurrentPaneCaption)->isVisibleTo(window_.get()));
  // C = 1024: the tool buttons stand 60 pixels apart, from x 15 to x 735.
  EXPECT_EQ(window_->Control(id::kOpenFile)->x(), 15);
  EXPECT_EQ(window_->Control(id::kAudioOn)->x(), 735);
}

// The volume slider sets the master volume through ALSA's mixer; a mixer that is not there is
// logged once and the volume is left.
TEST_F(PlayerWindowTest, VolumeSliderReachesTheMixer) {
  PlayerWindowOptions options;
  options.mixerDevice = "hw:97";
  CVideoPlayerDlg &w = Open(std::move(options), false);
  plat::DebugCapture log;
  auto *volume = qobject_cast<QSlider *>(w.Control(id::kVolume));
  ASSERT_NE(volume, nullptr);
  volume->setValue(40);
  volume->setValue(60);
  const std::string text = log.Text();
  const std::string line = "Mixer hw:97: no master volume";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
  EXPECT_FALSE(w.Parts().skin->SetMasterVolume(50));
}

// The pane menu: its commands reach the window, the display mode chosen is the one checked; Audio
// ON and OFF swap their buttons; File List from the list menu opens the channel's file list.
TEST_F(PlayerWindowTest, MenusAndSound) {
  std::vector<std::string> dialogs;
  PlayerWindowOptions options;
  options.trackMenu = [](QMenu &) {};
  options.runDialog = [&](QDialog &dialog) {
    if (auto *list = dynamic_cast<CRecFileList *>(&dialog)) dialogs.push_back("file list " + std::to_string(list->m_nChannel));
  };
  CVideoPlayerDlg &w = Open(std::move(options), false);
  const auto checked = [&] {
    std::vector<int> ids;
    const std::unique_ptr<QMenu> menu = w.MakePaneMenu();
    for (QAction *action : menu->findChildren<QAction *>())
      if (action->isChecked()) ids.push_back(action->data().toInt());
    return ids;
  };
  EXPECT_EQ(checked(), std::vector<int>{menu::kNormalMode});
  Command(menu::kForcedRgb);
  EXPECT_EQ(w.displayMode, 3);
  EXPECT_EQ(checked(), std::vector<int>{menu::kForcedRgb});
  Command(menu::kNormalMode);
  EXPECT_EQ(checked(), std::vector<int>{menu::kNormalMode});
  // The English menu has no X64 items.
  const std::unique_ptr<QMenu> menu = w.MakePaneMenu();
  std::vector<int> ids;
  for (QAction *action : menu->findChildren<QAction *>())
    if (action->data().toInt() != 0) ids.push_back(action->data().toInt());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), menu::kSlow64), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), menu::kCapture), 1);

  // The pane menu selects the pane without restarting anything; the list menu's File List runs
  // the file list of the current pane's channel.
  Post(WM_PLAYER_PANE_MENU, 5);
  EXPECT_EQ(w.currentPane, 5);
  Command(menu::kFileList);
  EXPECT_EQ(dialogs, std::vector<std::string>{"file list 5"});

  Command(id::kAudioOn);
  EXPECT_EQ(w.soundOn, 1);
  EXPECT_FALSE(w.Control(id::kAudioOn)->isVisibleTo(&w));
  EXPECT_TRUE(w.Control(id::kAudioOff)->isVisibleTo(&w));
  Command(id::kAudioOff);
  EXPECT_EQ(w.soundOn, 0);
  EXPECT_TRUE(w.Control(id::kAudioOn)->isVisibleTo(&w));
  EXPECT_FALSE(w.Control(id::kAudioOff)->isVisibleTo(&w));
}

// The decode callback grabs a picture only for a pane that asked, converts its YUY2 pixels and
// opens a viewer with them; a picture shorter than its sides say is dropped, not read past.
TEST_F(PlayerWindowTest, SnapshotGrabOfTheDecodeCallback) {
  CVideoPlayerDlg &w = Open({}, false);
  const PlayDecodeCallback grab = w.Parts().menus->DecodeCallback();
  ASSERT_NE(grab, nullptr);
  const auto user = reinterpret_cast<intptr_t>(&w);
  const auto viewers = [&] {
    std::vector<station::app::CDlgShowImage *> out;
    for (QWidget *child : w.findChildren<QWidget *>())
      if (auto *viewer = dynamic_cast<station::app::CDlgShowImage *>(child)) out.push_back(viewer);
    return out;
  };
  const PlayDecodedFrameInfo info{2, 1, 0, 3};
  const uint8_t grey[] = {16, 128, 16, 128}, bright[] = {255, 128, 255, 255};
  grab(0, grey, 4, &info, user, 0);  // pane 0 did not ask
  Pump();
  EXPECT_TRUE(viewers().empty());
  plat::DebugCapture log;
  w.snapshotRequest[0] = 1;
  grab(0, grey, 3, &info, user, 0);  // shorter than 2 x 1 YUY2 pixels
  Pump();
  EXPECT_TRUE(viewers().empty());
  EXPECT_EQ(w.snapshotRequest[0].load(), 0);
  EXPECT_TRUE(log.Contains("snapshot of pane 0 is dropped")) << log.Text();
  const struct {
    const uint8_t *yuy2;
    uint8_t bgr[3];  // of the first pixel
  } cases[] = {{grey, {16, 16, 16}}, {bright, {255, 165, 255}}};
  for (const auto &c : cases) {
    Command(menu::kCapture);
    EXPECT_EQ(w.snapshotRequest[0].load(), 1);
    grab(0, c.yuy2, 4, &info, user, 0);
    grab(0, grey, 4, &info, user, 0);  // the request was taken by the first picture
    Pump();
  }
  const std::vector<station::app::CDlgShowImage *> shown = viewers();
  ASSERT_EQ(shown.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const station::SnapshotImage *image = shown[k]->Image();
    ASSERT_TRUE(image && image->Width() == 2 && image->Height() == 1);
    EXPECT_EQ(std::vector<uint8_t>(image->Pixels(), image->Pixels() + 3),
              std::vector<uint8_t>(cases[k].bgr, cases[k].bgr + 3)) << k;
  }
}

// The search dialog rebuilds the record table from the record folders; the window then reloads
// the day, so the record list shows what the files hold.
TEST_F(PlayerWindowTest, SearchRebuildsTheRecordTable) {
  const std::string path = folders_.VideoPath("CH03/20120301/03CH20120301101500.avi");
  test::WriteStationAvi(path, 30, 25);
  QString progress;
  PlayerWindowOptions options;
  options.runDialog = [&](QDialog &dialog) {
    EXPECT_EQ(dialog.windowTitle(), QString("Video search"));
    auto *start = qobject_cast<QPushButton *>(plat::ui::FindControl(&dialog, 3));
    auto *text = qobject_cast<QLabel *>(plat::ui::FindControl(&dialog, 1115));
    ASSERT_TRUE(start && text);
    EXPECT_EQ(text->text(), QString("Search Progress:"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled());
    const auto limit = std::chrono::steady_clock::now() + kGuard;
    while (!text->text().contains("Search completed") && std::chrono::steady_clock::now() < limit) Pump();
    progress = text->text();
    EXPECT_TRUE(start->isEnabled());
  };
  CVideoPlayerDlg &w = Open(std::move(options));
  auto limit = std::chrono::steady_clock::now() + kGuard;
  while (w.TimeBar()->QueryRunning() && std::chrono::steady_clock::now() < limit) Pump();
  w.year = 2012, w.month = 3, w.day = 1;
  Command(id::kSearch);
  EXPECT_EQ(progress, QString("Search Progress: Search completed"));
  limit = std::chrono::steady_clock::now() + kGuard;  // the day's reload, after the search
  while (w.RecordList()->topLevelItemCount() == 0 && std::chrono::steady_clock::now() < limit) Pump();
  ASSERT_EQ(w.RecordList()->topLevelItemCount(), 1);
  EXPECT_EQ(w.RecordList()->CellText(0, 0), QString("3"));
  EXPECT_EQ(w.RecordList()->CellText(0, 1), QString("10:15:00"));
  EXPECT_EQ(avi::test::RunCommand("sqlite3 '" + folders_.DbPath() + "' \"select CH_NUM, REC_TIME from REC_TABLE\""),
            "2|2012-03-01 10:15:00\n");
}

TEST(PlayerInstance, ASecondStartIsRefused) {
  plat::ui::test::App();
  std::vector<std::string> shown;
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    shown.push_back(text);
    return plat::ui::IDOK;
  });
  const auto language = [](uint32_t locale) { return station::app::ChooseLanguage(false, locale, false).textLanguage; };
  station::SetUiLanguage(language(1031));  // a locale the player has no resources for
  {
    const auto first = AcquirePlayerInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AcquirePlayerInstance(), nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"The application is already running"});
  }
  station::SetUiLanguage(language(2052));
  {
    const auto first = AcquirePlayerInstance();
    EXPECT_EQ(AcquirePlayerInstance(), nullptr);
    EXPECT_EQ(shown.back(), "应用程序已经在运行");
  }
  // Once the first has ended the next start runs.
  EXPECT_NE(AcquirePlayerInstance(), nullptr);
  station::SetUiLanguage(station::kLangEnglish);
  plat::ui::SetMessageBoxHook(previous);
}

// The program itself: it holds its instance lock while it runs and takes its orderly exit on
// SIGTERM (the window's end: ports closed, library shut down), ending with status 0.
TEST(PlayerProgram, RunsOnceAndEndsInOrderOnSigterm) {
  char pattern[] = "/tmp/nivoplayer-run-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  const std::string program = std::filesystem::path(kPlayerLibrary).parent_path() / "nivoplayer";
  const std::string runtimeVar = "XDG_RUNTIME_DIR=" + runtime;
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  char *envp[] = {const_cast<char *>("QT_QPA_PLATFORM=offscreen"), const_cast<char *>(runtimeVar.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp), 0);
  // The program has started once it holds its lock file open (looked up in its open files, so
  // the test never takes the lock itself); the wait is for the process, not for time.
  const std::filesystem::path lockFile = std::filesystem::path(runtime) / kPlayerInstanceLockName;
  const auto holdsLock = [&] {
    std::error_code error;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(fd.path(), ignored) == lockFile) return true;
    }
    return false;
  };
  bool running = false;
  const auto limit = std::chrono::steady_clock::now() + kGuard;
  while (!(running = holdsLock()) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_TRUE(running);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // A program that does not end is killed, so that the test fails instead of hanging.
  int status = 0;
  pid_t ended = 0;
  const auto endLimit = std::chrono::steady_clock::now() + kGuard;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < endLimit)
    std::this_thread::yield();
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "nivoplayer did not end on SIGTERM";
  }
  ASSERT_EQ(ended, pid);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace recplayer::ui
