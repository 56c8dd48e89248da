// Farview's main window under the offscreen platform: the layouts and their cells, single window,
// full screen, the loop display, the selection and the panel lock, the idle picture, and a video
// window connected to a station's channel showing the pictures of the station's live server
// through the shipped playback library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <array>
#include <fstream>
#include <map>
#include <memory>

#include "live_station_fixture.h"
#include "client/client_config.h"
#include "client_parts.h"
#include "main_window.h"
#include "picture/bmp_file.h"
#include "platform/debug_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "vexoplayer.h"

namespace client::app {
namespace {

using client::test::LiveStation;

// The playback library's port timer and audio output are made on the real clock before any test
// installs a manual one (they wait on the clock of the moment they were made).
class PlaybackLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(1, Play_SetStreamOpenMode(127, PLAY_STREAM_REALTIME));
    ASSERT_EQ(1, Play_OpenStream(127, 0, 0, kLiveStreamBufferSize));
    Play_CloseFile(127);
  }
};
[[maybe_unused]] const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new PlaybackLibraryEnvironment);

size_t Colours(const QImage &image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return colours.size();
}

class FarviewWindowTest : public ::testing::Test {
 protected:
  FarviewWindowTest() : qt_(plat::ui::test::App()) {}

  // The window as the program makes it, in the station's temporary program folder, whose
  // "config.dat" asks for no disk manager at the start.
  CPallasDlg &Open(const std::function<void(ClientSettings &)> &adjust = {}) {
    ClientSettings settings;
    SetClientConfigDefaults(settings);
    settings.global.bShowDiskManager = 0;
    if (adjust) adjust(settings);
    EXPECT_TRUE(SaveClientConfig(settings));
    stations_ = std::make_unique<StationStore>();
    parts_ = std::make_unique<ClientParts>(*stations_, *players_);
    window_ = std::make_unique<CPallasDlg>(MainWindowParts{*stations_, *parts_, *players_, kLanguageEnglish, false});
    parts_->AttachWindow(window_.get());
    window_->InitDialog();
    window_->show();
    QApplication::processEvents();
    return *window_;
  }
  void Close() {
    if (window_) window_->DestroyWindow();
    if (parts_) parts_->AttachWindow(nullptr);
    window_.reset();
    parts_.reset();
    stations_.reset();
  }
  void TearDown() override {
    Close();
    players_.reset();
  }
  void Assign(int window, int station, int channel) {
    parts_->Settings().windowSlots[window].nStation = station;
    parts_->Settings().windowSlots[window].nRemoteChannel = channel;
  }
  // The client log as the sqlite3 shell reads it.
  std::string Log() {
    return avi::test::RunCommand("sqlite3 -batch '" + station_.Folder() + "/sysClient.dll' 'SELECT LOG_DATA FROM LOG_TB'");
  }
  QRect Geometry(int view) { return window_->View(view)->geometry(); }
  int VisibleViews() {
    int n = 0;
    for (int i = 0; i < kWindowCount; ++i) n += window_->View(i)->isVisible() && !Geometry(i).isEmpty();
    return n;
  }
  void Click(int id) {
    window_->Button(id)->click();
    QApplication::processEvents();
  }

  QApplication &qt_;
  LiveStation station_;
  std::unique_ptr<std::array<CPlayer, kWindowCount>> players_ = std::make_unique<std::array<CPlayer, kWindowCount>>();
  std::unique_ptr<StationStore> stations_;
  std::unique_ptr<ClientParts> parts_;
  std::unique_ptr<CPallasDlg> window_;
};

TEST(FarviewGrid, CellsOfTheNormalAndTheFullScreenArea) {
  const GridTable four = BuildGrid(QRect(22, 21, 862, 671), 2, false);
  EXPECT_EQ(QRect(22, 21, 430, 335), four[0]);
  EXPECT_EQ(QRect(453, 357, 430, 335), four[3]);
  for (const auto &[n, w, h] : std::vector<std::tuple<int, int, int>>{{3, 286, 223}, {4, 214, 167}, {5, 171, 133}, {6, 142, 111}}) {
    const GridTable grid = BuildGrid(QRect(22, 21, 862, 671), n, false);
    ASSERT_EQ(static_cast<size_t>(n * n), grid.size());
    EXPECT_EQ(QSize(w, h), grid.back().size());
  }
  const GridTable full = BuildGrid(QRect(0, 0, 1024, 768), 3, true);
  EXPECT_EQ(QRect(0, 0, 342, 256), full[0]);  // rounded up
  EXPECT_EQ(QRect(686, 514, 342, 256), full[8]);
}

TEST_F(FarviewWindowTest, StartsWithNineWindowsAndSwitchesLayoutsSingleWindowAndFullScreen) {
  CPallasDlg &w = Open();
  EXPECT_EQ(QSize(1024, 768), w.size());
  EXPECT_EQ(9, w.LayoutCount());
  EXPECT_EQ(9, VisibleViews());
  EXPECT_EQ(0, w.Selected());
  EXPECT_FALSE(w.LoopOn());
  EXPECT_TRUE(w.Unlocked());
  EXPECT_EQ("DVR System Run\n", Log());
  EXPECT_FALSE(w.Button(1011)->isEnabled());
  EXPECT_FALSE(w.Button(1007)->isEnabled());
  EXPECT_FALSE(w.Button(1006)->isVisible());
  EXPECT_FALSE(w.Button(1028)->isVisible());

  Click(1018);  // 4 windows
  EXPECT_EQ(4, VisibleViews());
  EXPECT_EQ(QRect(23, 22, 429, 334), Geometry(0));
  EXPECT_EQ(QRect(454, 22, 429, 334), Geometry(1));
  EXPECT_EQ(QRect(23, 358, 429, 334), Geometry(2));
  EXPECT_EQ(QRect(454, 358, 429, 334), Geometry(3));
  const std::vector<std::pair<int, int>> layouts = {{1019, 9}, {1020, 16}, {1021, 25}, {1022, 36}};
  for (const auto &[button, count] : layouts) {
    Click(button);
    EXPECT_EQ(count, VisibleViews()) << button;
    EXPECT_EQ(count, w.LayoutCount());
  }
  EXPECT_EQ(QSize(141, 110), Geometry(35).size());

  // Select window 5 by a click; the 25 button selects window 0 again.
  QTest::mouseClick(w.View(5), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(5, w.Selected());
  EXPECT_FALSE(w.SelectionFrame().isEmpty());
  Click(1021);
  EXPECT_EQ(0, w.Selected());
  EXPECT_EQ(25, VisibleViews());

  // One window alone covers the video area; a double click returns to the grid.
  QTest::mouseClick(w.View(3), Qt::LeftButton);
  QApplication::processEvents();
  Click(1017);
  EXPECT_TRUE(w.SingleWindow());
  EXPECT_EQ(w.NormalArea(), Geometry(3));
  QTest::mouseDClick(w.View(3), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(w.SingleWindow());
  EXPECT_EQ(25, VisibleViews());

  // Full screen hides the tools and stops the clock; Esc restores both, 1005 and 1006 included.
  w.OnTimer();
  const QString clock = w.Caption(1087)->text();
  EXPECT_EQ("2026-03-14 10:00:00", clock.toStdString());
  Click(1025);
  EXPECT_TRUE(w.FullScreen());
  EXPECT_FALSE(w.Button(1002)->isVisible());
  EXPECT_FALSE(w.Caption(1087)->isVisible());
  station_.Station().Jump(3000);
  w.OnTimer();
  EXPECT_EQ(clock, w.Caption(1087)->text());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.FullScreen());
  EXPECT_TRUE(w.Button(1002)->isVisible());
  EXPECT_TRUE(w.Button(1005)->isVisible());
  EXPECT_TRUE(w.Button(1006)->isVisible());
  EXPECT_EQ(QRect(0, 0, 1024, 768), w.geometry());
  w.OnTimer();
  EXPECT_EQ("2026-03-14 10:00:03", w.Caption(1087)->text().toStdString());

  // Esc outside full screen and the desktop's close do nothing.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.FullScreen());
  w.close();
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.Ended());
}

TEST_F(FarviewWindowTest, LockLoopDisplayAndExit) {
  CPallasDlg &w = Open();
  Click(1012);
  EXPECT_FALSE(w.Unlocked());
  for (int id : {1011, 1007, 1005, 1006, 1008, 1028, 1010, 1001}) EXPECT_FALSE(w.Button(id)->isEnabled()) << id;
  QTest::mouseClick(w.View(2), Qt::LeftButton);  // a click on a video window unlocks
  QApplication::processEvents();
  EXPECT_TRUE(w.Unlocked());
  EXPECT_TRUE(w.Button(1001)->isEnabled());
  EXPECT_FALSE(w.Button(1011)->isEnabled());
  EXPECT_FALSE(w.Button(1007)->isEnabled());

  // Twelve windows assigned: in the 4 grid the loop pages 0-3, 4-7, 8-11, 0-3, every sixth tick.
  for (int i = 0; i < 12; ++i) Assign(i, 0, i % 4);
  Click(1018);
  Click(1023);
  EXPECT_TRUE(w.LoopOn());
  const std::vector<int> pages = {4, 8, 0};
  for (int page : pages) {
    for (int tick = 0; tick < 5; ++tick) w.OnTimer();
    EXPECT_TRUE(w.View(page == 0 ? 8 : page - 4)->isVisible()) << "stepped early";
    w.OnTimer();
    EXPECT_TRUE(w.View(page)->isVisible()) << page;
    EXPECT_EQ(QRect(22, 21, 430, 335), Geometry(page));  // on the cell, no inset
    EXPECT_FALSE(w.View(page == 0 ? 8 : page - 4)->isVisible());
  }
  Click(1023);
  EXPECT_FALSE(w.LoopOn());
  EXPECT_EQ(4, VisibleViews());

  // Sound follows the selection among the windows whose sound is wanted.
  QTest::mouseClick(w.View(2), Qt::LeftButton);
  QApplication::processEvents();
  Click(1008);
  EXPECT_TRUE(w.SoundWanted(2));
  EXPECT_FALSE(w.Button(1008)->isVisible());
  EXPECT_TRUE(w.Button(1028)->isVisible());
  QTest::mouseClick(w.View(1), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(w.Button(1008)->isVisible());
  QTest::mouseClick(w.View(2), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(w.Button(1028)->isVisible());
  Click(1028);
  EXPECT_FALSE(w.SoundWanted(2));

  // The context menu selects its window and leaves the sound as it was.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5));
  QApplication::sendEvent(w.View(3), &menu);
  QApplication::processEvents();
  EXPECT_EQ(3, w.Selected());
  EXPECT_TRUE(w.ViewMenu()->isVisible());
  w.ViewMenu()->hide();
  EXPECT_TRUE(w.Button(1008)->isVisible());

  // A double click in full screen leaves it, showing the selected window alone.
  Click(1025);
  ASSERT_TRUE(w.FullScreen());
  QTest::mouseDClick(w.View(3), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(w.FullScreen());
  EXPECT_TRUE(w.SingleWindow());
  EXPECT_EQ(w.NormalArea(), Geometry(3));

  w.TrayMenu()->actions().at(2)->trigger();  // Exit, also while locked
  EXPECT_TRUE(w.Ended());
  EXPECT_EQ("DVR System Run\nDVR Exit\n", Log());
}

TEST_F(FarviewWindowTest, EmptyWindowsShowTheIdlePictureAndAForeignSizeLeavesThemBlack) {
  CPallasDlg &w = Open();
  ASSERT_FALSE(w.IdlePicture().isNull());
  const QImage shown = w.View(0)->grab().toImage();
  EXPECT_GE(Colours(shown), 4u);

  picture::RgbPicture other;
  other.width = 352;
  other.height = 288;
  other.rgb.assign(352 * 288 * 3, 200);
  ASSERT_TRUE(picture::WriteBmpFile(station_.Folder() + "/" + kIdlePictureFile, other));
  plat::DebugCapture log;
  EXPECT_TRUE(LoadIdlePicture(station_.Folder()).isNull());
  EXPECT_TRUE(log.Contains("bk.dll is not 320 x 240"));
  other.width = 320;
  other.height = 240;
  other.rgb.assign(320 * 240 * 3, 0);
  for (size_t i = 0; i < other.rgb.size(); i += 3) other.rgb[i] = 255;  // red
  ASSERT_TRUE(picture::WriteBmpFile(station_.Folder() + "/" + kIdlePictureFile, other));
  EXPECT_EQ(qRgb(255, 0, 0), LoadIdlePicture(station_.Folder()).pixel(10, 10));

  Close();
  other.width = 352;
  other.height = 288;
  other.rgb.assign(352 * 288 * 3, 200);
  ASSERT_TRUE(picture::WriteBmpFile(station_.Folder() + "/" + kIdlePictureFile, other));
  CPallasDlg &black = Open();
  const QImage empty = black.View(0)->grab().toImage();
  EXPECT_EQ(1u, Colours(empty));
  EXPECT_EQ(qRgb(0, 0, 0), empty.pixel(5, 5));
}

TEST_F(FarviewWindowTest, AWindowConnectedToAStationsChannelShowsItsLivePicturesAndRecordsThem) {
  // The station's record drive is the client's too ("recordfolders.txt" of the program folder).
  CPallasDlg &w = Open([](ClientSettings &settings) { RecordDrives(settings.global).EnumerateDrives(); });
  std::vector<std::string> boxes;
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  ASSERT_EQ(1, stations_->InsertStation("Yard", "admin", client::test::kAdminPassword, "127.0.0.1", 4, station_.Port(), 0, 0));
  Assign(1, 0, 2);
  Assign(4, 0, -1);  // unassigned channel: nothing happens
  const QImage idle = w.View(1)->grab().toImage();

  QTest::mouseClick(w.View(4), Qt::LeftButton);
  QApplication::processEvents();
  w.OnCommand(ID_CONNECT_CUR);
  EXPECT_EQ(0, (*players_)[4].IsConnected());

  QTest::mouseClick(w.View(1), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(1, w.Selected());
  const QList<QAction *> actions = w.ViewMenu()->actions();
  const auto connect = std::find_if(actions.begin(), actions.end(), [](QAction *a) { return a->data().toInt() == ID_CONNECT_CUR; });
  ASSERT_NE(connect, actions.end());
  (*connect)->trigger();
  ASSERT_EQ(1, (*players_)[1].IsConnected());
  EXPECT_STREQ("Yard", stations_->At(0)->name);  // the probe's answer
  ASSERT_TRUE(station_.Drive([&] {
    QApplication::processEvents();
    return Colours(w.View(1)->LastPicture()) >= 8;
  }));
  QApplication::processEvents();
  const QImage live = w.View(1)->grab().toImage();
  EXPECT_GE(Colours(live), 8u);
  EXPECT_NE(live, idle);
  EXPECT_TRUE(w.View(0)->LastPicture().isNull());  // the others stay idle

  // The window records its stream into a record file of the client's storage.
  w.OnCommand(ID_START_CUR_REC);
  EXPECT_EQ(1, (*players_)[1].IsRecording());
  const uint64_t frames = (*players_)[1].FramesDelivered();
  ASSERT_TRUE(station_.Drive([&] { return (*players_)[1].FramesDelivered() > frames + 3; }));
  const auto files = station::test::FilesUnder(station_.Station().Drive() + "DVR_Record/Yard");
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(files[0].find("/02_03CH20260314"), std::string::npos) << files[0];
  EXPECT_GT(std::filesystem::file_size(files[0]), 0u);
  EXPECT_TRUE(boxes.empty());

  w.OnCommand(ID_CLOSE_CUR);
  EXPECT_EQ(0, (*players_)[1].IsConnected());
  QApplication::processEvents();
  EXPECT_EQ(idle, w.View(1)->grab().toImage());
  EXPECT_EQ(0, (*players_)[1].IsRecording());
  EXPECT_FALSE(std::filesystem::exists(files[0]));  // under 200 KiB of frames: not kept
  plat::ui::SetMessageBoxHook(previous);
}

}  // namespace
}  // namespace client::app
