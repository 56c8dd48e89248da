// Farview's main window under the offscreen platform: the layouts and their cells, single window,
// full screen, the loop display, the selection and the panel lock, the idle picture, a video
// window connected to a station's channel showing the pictures of the station's live server
// through the shipped playback library, its snapshot read back by ffprobe and ffmpeg, and the
// commands of the buttons, the tray menu and the video window menu as a user gives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <QPointer>
#include <QTimer>

#include <array>
#include <fstream>
#include <map>
#include <memory>

#include "live_station_fixture.h"
#include "client/client_config.h"
#include "client_parts.h"
#include "main_window.h"
#include "client/live_snapshot.h"
#include "picture/bmp_file.h"
#include "platform/controls/bitmap_button.h"
#include "qt/snapshot_viewer.h"
#include "platform/debug_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "vexoplayer.h"
#include "wire/jpnm_packet.h"

#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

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

// The video payloads of the whole frames a client record file holds so far (the 28-byte frame
// headers taken off, the sound left out).
std::vector<uint8_t> RecordedVideo(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> video;
  for (size_t at = 0; at + 28 <= bytes.size();) {
    const uint32_t length = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | static_cast<uint32_t>(bytes[at + 7]) << 24;
    if ((bytes[at] | bytes[at + 1] << 8) != 400 || length < 28 || at + length > bytes.size()) break;
    if (bytes[at + 9] != 4) video.insert(video.end(), bytes.begin() + static_cast<long>(at) + 28, bytes.begin() + static_cast<long>(at + length));
    at += length;
  }
  return video;
}

// The first picture of a client record file as ffprobe decodes its video: "key_frame,pict_type",
// e.g. "1,I".
std::string FirstPictureOf(const std::string &path) {
  const std::vector<uint8_t> video = RecordedVideo(path);
  const std::string m4v = path + ".m4v";
  std::ofstream(m4v, std::ios::binary).write(reinterpret_cast<const char *>(video.data()), static_cast<std::streamsize>(video.size()));
  std::string first = avi::test::RunCommand("ffprobe -v error -f m4v -show_entries frame=key_frame,pict_type -of csv=p=0 '" +
                                            m4v + "' 2>&1 | head -n 1");
  std::filesystem::remove(m4v);
  while (!first.empty() && (first.back() == '\n' || first.back() == ',')) first.pop_back();
  return first;
}

// A station that answers every login with its name and channel count (unless told not to) and
// never answers an open: the connection stays open and silent. Once released, it answers every
// request, the held ones at once: an open with a stream of frames and then nothing, the
// connection left open.
class SilentOpenStation {
 public:
  explicit SilentOpenStation(bool answerLogins = true) : answerLogins_(answerLogins) {
    listener_ = plat::Socket::Tcp();
    EXPECT_TRUE(listener_.Bind("127.0.0.1", 0));
    EXPECT_TRUE(listener_.Listen(64));
    thread_ = std::thread([this] {
      for (;;) {
        plat::Socket peer = listener_.Accept();
        if (!peer.Valid() || stop_) return;
        uint8_t request[wire::kJpnmPacketSize];
        size_t have = 0;
        while (have < sizeof request) {
          const long n = ::recv(peer.Fd(), request + have, sizeof request - have, 0);
          if (n <= 0) break;
          have += static_cast<size_t>(n);
        }
        wire::JpnmPacket packet;
        if (have != sizeof request || !wire::DecodeJpnmPacket(request, have, &packet)) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (packet.code == wire::kJpnmOpenLive && packet.channel < opensOf_.size()) ++opensOf_[packet.channel];
        if (released_ || (answerLogins_ && packet.code == wire::kJpnmLogin)) {
          Answer(peer, packet);
        } else {
          ++held_;
          waiting_.emplace_back(std::move(peer), packet);  // not answered yet
        }
      }
    });
  }
  ~SilentOpenStation() {
    stop_ = true;
    plat::Socket wake = plat::Socket::Tcp();
    wake.Connect("127.0.0.1", Port());
    thread_.join();
  }
  uint16_t Port() const { return listener_.LocalPort(); }
  // Requests held without an answer (ever: released ones too).
  int Opens() const { return held_; }
  // Open requests of each channel (0..3) received.
  int OpensOf(uint32_t channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return opensOf_.at(channel);
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    for (auto &[peer, packet] : std::exchange(waiting_, {})) Answer(peer, packet);
  }

 private:
  // Under mutex_.
  void Answer(plat::Socket &peer, const wire::JpnmPacket &request) {
    wire::JpnmPacket reply;
    reply.code = wire::kJpnmStatusOk;
    reply.value = wire::kJpnmStreamFrames;
    reply.channel = request.code == wire::kJpnmLogin ? 4 : request.channel;  // a login learns the channel count
    if (request.code == wire::kJpnmLogin) reply.name = "Mute";
    const wire::JpnmBytes bytes = wire::EncodeJpnmPacket(reply);
    peer.SendAll(bytes.data(), bytes.size());
    if (request.code != wire::kJpnmLogin) open_.push_back(std::move(peer));  // the stream stays open
  }

  const bool answerLogins_;
  plat::Socket listener_;
  std::mutex mutex_;
  bool released_ = false;
  std::vector<std::pair<plat::Socket, wire::JpnmPacket>> waiting_;
  std::vector<plat::Socket> open_;
  std::array<int, 4> opensOf_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> held_{0};
  std::thread thread_;
};

class FarviewWindowTest : public ::testing::Test {
 protected:
  // While it lives, the waits of a connect run the window's events, as the program has them do.
  struct EventsDuringConnects {
    EventsDuringConnects() { client::SetConnectMessagePump([] { QApplication::processEvents(); }); }
    ~EventsDuringConnects() { client::SetConnectMessagePump({}); }
  };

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
    // Closing a stream only stops its player, which keeps its port and with it the library's port
    // timer, armed on this test's clock. Empty every port and let one more tick end that timer, so
    // that the next test's first port arms it on that test's clock.
    for (int port = 0; port < PLAY_PORT_COUNT; ++port) Play_CloseFile(port);
    station_.Station().Jump(1);
    if (catching_) plat::ui::SetMessageBoxHook(previousHook_);
  }
  // Message boxes answered at once, their texts kept, until the test ends.
  std::vector<std::string> &CatchMessageBoxes() {
    previousHook_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &, unsigned) {
      boxes_.push_back(text);
      return 1;
    });
    catching_ = true;
    return boxes_;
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
  void ClickView(int view) {
    QTest::mouseClick(window_->View(view), Qt::LeftButton);
    QApplication::processEvents();
  }
  // A command of the video window menu, as the user picks it.
  void PickFromViewMenu(int id) {
    const QList<QAction *> actions = window_->ViewMenu()->actions();
    const auto it = std::find_if(actions.begin(), actions.end(), [id](QAction *a) { return a->data().toInt() == id; });
    ASSERT_NE(it, actions.end()) << id;
    (*it)->trigger();
    QApplication::processEvents();
  }
  // Window view connected to channel of the station on loopback and showing its pictures.
  void ConnectAndShow(int view, int channel) {
    if (!stations_->At(0)) {
      ASSERT_EQ(1, stations_->InsertStation("Yard", "admin", client::test::kAdminPassword, "127.0.0.1", 4, station_.Port(), 0, 0));
    }
    Assign(view, 0, channel);
    ClickView(view);
    PickFromViewMenu(ID_CONNECT_CUR);
    ASSERT_EQ(1, (*players_)[static_cast<size_t>(view)].IsConnected());
    ASSERT_TRUE(station_.Drive([&] {
      QApplication::processEvents();
      return Colours(window_->View(view)->LastPicture()) >= 8;
    }));
  }

  QApplication &qt_;
  LiveStation station_;
  std::unique_ptr<std::array<CPlayer, kWindowCount>> players_ = std::make_unique<std::array<CPlayer, kWindowCount>>();
  std::unique_ptr<StationStore> stations_;
  std::unique_ptr<ClientParts> parts_;
  std::unique_ptr<CPallasDlg> window_;
  std::vector<std::string> boxes_;
  plat::ui::MessageBoxHook previousHook_;
  bool catching_ = false;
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
  EXPECT_EQ("Disk", w.Caption(1088)->text().toStdString());  // no record drive yet
  EXPECT_FALSE(w.Button(1011)->isEnabled());
  EXPECT_TRUE(w.Button(1007)->isEnabled());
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
  EXPECT_TRUE(w.Button(1007)->isEnabled());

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
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), w.View(3)->mapToGlobal(QPoint(5, 5)));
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
  std::vector<std::string> &boxes = CatchMessageBoxes();
  // The disk caption names the drive in use from the start, and again once a recording begins.
  const QLabel *disk = w.Caption(1088);
  const QString caption = QString::fromStdString("Disk: " + station_.Station().Drive());
  const auto namesTheDrive = [&] { return disk->text() == caption ? disk->toolTip().isEmpty() : disk->toolTip() == caption; };
  EXPECT_TRUE(namesTheDrive()) << disk->text().toStdString();
  // The book names the station "Gate"; the station calls itself "Yard".
  ASSERT_EQ(1, stations_->InsertStation("Gate", "admin", client::test::kAdminPassword, "127.0.0.1", 4, station_.Port(), 0, 0));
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
  EXPECT_STREQ("Gate", stations_->At(0)->name);  // the book's name stays; the probe brings the channel count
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
  // The record folder carries the name the address book shows, not the station's own.
  EXPECT_FALSE(std::filesystem::exists(station_.Station().Drive() + "DVR_Record/Yard"));
  const auto files = station::test::FilesUnder(station_.Station().Drive() + "DVR_Record/Gate");
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(files[0].find("/02_03CH20260314"), std::string::npos) << files[0];
  ASSERT_TRUE(station_.Drive([&] {
    QApplication::processEvents();
    return !RecordedVideo(files[0]).empty();
  }));
  // Its first picture is a key frame, as ffprobe decodes the file's video.
  EXPECT_EQ("1,I", FirstPictureOf(files[0]));
  EXPECT_TRUE(namesTheDrive()) << disk->text().toStdString();
  // On one line: whole, or "Disk: " whole, then "…" and the root's last folders that fit, the
  // folder's own name first of all, with the whole text in the tooltip. The caption holds "Disk: "
  // and the name of the README's folder; a name too long for it keeps its end.
  const QFontMetrics metrics(disk->font());
  const int width = disk->contentsRect().width();
  const std::string drive = station_.Station().Drive();
  struct Case {
    std::string root;
    const char *name;  // the folder's own name; null: a name wider than the caption
  } const cases[] = {
      {"/d/", "d"},
      {drive, "d"},
      {"/home/someone/Videos/", "Videos"},
      {"/var/tmp/dvr-1000/", "dvr-1000"},
      {"/media/recordings/second-disk/", nullptr},
      {"/" + std::string(29, 'x') + "/", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.root);
    const QString whole = QString::fromStdString("Disk: " + c.root);
    w.SetDiskCaption(whole.toStdString());
    const QString text = disk->text();
    EXPECT_FALSE(disk->wordWrap());
    EXPECT_LE(metrics.horizontalAdvance(text), width) << text.toStdString();
    if (metrics.horizontalAdvance(whole) <= width) {
      EXPECT_EQ(whole, text);
      EXPECT_EQ(QString(), disk->toolTip());
      continue;
    }
    EXPECT_EQ(whole, disk->toolTip());
    ASSERT_TRUE(text.startsWith(QString("Disk: ") + QChar(0x2026))) << text.toStdString();
    const QString tail = text.mid(7);
    EXPECT_TRUE(whole.endsWith(tail)) << text.toStdString();
    if (c.name) {
      const QString own = "/" + QString(c.name) + "/";
      EXPECT_LE(metrics.horizontalAdvance(QString("Disk: ") + QChar(0x2026) + own), width);
      EXPECT_TRUE(tail.startsWith("/") && tail.endsWith(own)) << text.toStdString();
    } else {
      EXPECT_TRUE(tail.size() >= 2 && tail.count('/') == 1) << text.toStdString();  // the name's end, as much as fits
    }
  }
  EXPECT_TRUE(boxes.empty());

  w.OnCommand(ID_CLOSE_CUR);
  EXPECT_EQ(0, (*players_)[1].IsConnected());
  QApplication::processEvents();
  EXPECT_EQ(idle, w.View(1)->grab().toImage());
  EXPECT_EQ(0, (*players_)[1].IsRecording());
  EXPECT_FALSE(std::filesystem::exists(files[0]));  // under 200 KiB of frames: not kept
}


// The snapshot button takes the selected window's next decoded picture: a BMP file in the
// client's Image folder that ffprobe reads as a 24-bit picture of the stream's size holding what
// the viewer shows, and a viewer of that size at the window's client origin + (50, 50).
TEST_F(FarviewWindowTest, SnapshotButtonSavesTheSelectedWindowsPictureAndShowsItInAViewer) {
  CPallasDlg &w = Open([](ClientSettings &settings) { RecordDrives(settings.global).EnumerateDrives(); });
  std::vector<std::string> &boxes = CatchMessageBoxes();
  // The button follows the panel lock; the log button stays disabled.
  EXPECT_TRUE(w.Button(1007)->isEnabled());
  Click(1012);
  EXPECT_FALSE(w.Button(1007)->isEnabled());
  Click(1012);
  EXPECT_TRUE(w.Button(1007)->isEnabled());
  EXPECT_FALSE(w.Button(1011)->isEnabled());

  // A window without a stream has no picture: nothing is asked for.
  ClickView(2);
  Click(1007);
  EXPECT_EQ(-1, w.SnapshotMarker(2));
  EXPECT_FALSE(LiveSnapshotPending(2));

  ConnectAndShow(2, 1);
  Click(1007);
  EXPECT_EQ(2, w.SnapshotMarker(2));
  ASSERT_TRUE(station_.Drive([&] {
    QApplication::processEvents();
    return !w.SnapshotViewers().empty();
  }));
  EXPECT_EQ(-1, w.SnapshotMarker(2));
  ASSERT_EQ(1u, w.SnapshotViewers().size());
  station::app::CDlgShowImage *viewer = w.SnapshotViewers()[0];
  ASSERT_NE(nullptr, viewer->Image());
  const int width = viewer->Image()->Width(), height = viewer->Image()->Height();
  EXPECT_EQ(QSize(width, height), viewer->size());
  EXPECT_EQ(w.mapToGlobal(QPoint(50, 50)), viewer->pos());
  EXPECT_TRUE(viewer->isVisible());

  const auto files = station::test::FilesUnder(station_.Station().Drive() + "DVR_Record/Image");
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(files[0].find("/20260314/03CH2026031410"), std::string::npos) << files[0];
  EXPECT_EQ(viewer->Image()->path, files[0]);
  EXPECT_EQ("bmp," + std::to_string(width) + "," + std::to_string(height) + ",bgr24\n",
            avi::test::RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 '" +
                                  files[0] + "'"));
  // ffmpeg's pixels, top row first, are the viewer's (stored bottom row first).
  const std::string rgb = avi::test::RunCommand("ffmpeg -nostdin -v error -i '" + files[0] + "' -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(static_cast<size_t>(width) * height * 3, rgb.size());
  const uint8_t *shown = viewer->Image()->Pixels();
  size_t differing = 0;
  std::set<uint32_t> colours;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t *bgr = shown + (static_cast<size_t>(height - 1 - y) * width + x) * 3;
      const auto *file = reinterpret_cast<const uint8_t *>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
      differing += file[0] != bgr[2] || file[1] != bgr[1] || file[2] != bgr[0];
      colours.insert(uint32_t{file[0]} << 16 | uint32_t{file[1]} << 8 | file[2]);
    }
  EXPECT_EQ(0u, differing);
  EXPECT_GE(colours.size(), 8u);  // the simulator's moving test picture, not a blank one

  // The viewer's close button ends it; the main window lets it go.
  viewer->CloseButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(w.SnapshotViewers().empty());

  // Without a record drive the picture has nowhere to go: "Disk is full", no viewer, no file.
  parts_->Settings().global.nDriveCount = 0;
  Click(1007);
  ASSERT_TRUE(station_.Drive([&] {
    QApplication::processEvents();
    return !boxes.empty();
  }));
  EXPECT_EQ(std::vector<std::string>{"Disk is full"}, boxes);
  EXPECT_TRUE(w.SnapshotViewers().empty());
  EXPECT_EQ(1u, station::test::FilesUnder(station_.Station().Drive() + "DVR_Record/Image").size());

  // A viewer still open when the window ends goes with it.
  parts_->Settings().global.nDriveCount = 0;
  RecordDrives(parts_->Settings().global).EnumerateDrives();
  Click(1007);
  ASSERT_TRUE(station_.Drive([&] {
    QApplication::processEvents();
    return !w.SnapshotViewers().empty();
  }));
  QPointer<station::app::CDlgShowImage> open = w.SnapshotViewers()[0];

  // Closing the window's stream drops a snapshot still waiting for its picture.
  Click(1007);
  EXPECT_TRUE(LiveSnapshotPending(2));
  PickFromViewMenu(ID_CLOSE_CUR);
  EXPECT_EQ(-1, w.SnapshotMarker(2));
  EXPECT_FALSE(LiveSnapshotPending(2));

  w.DestroyWindow();
  EXPECT_TRUE(open.isNull());
}

// The commands around the windows as a user gives them: minimise and the tray's Open Client,
// the tray's settings showing the hidden window first (a click meanwhile ignored), the recording
// pair from the buttons and the menu with the windows' flags in "config.dat", the record player
// started from the program folder, a reconnect and Connect All / Close All. (A stream opened again
// shows pictures only from the station's next key frame, so pictures are looked for on first
// connections only.)
TEST_F(FarviewWindowTest, ButtonTrayAndMenuCommands) {
  CPallasDlg &w = Open([](ClientSettings &settings) { RecordDrives(settings.global).EnumerateDrives(); });
  // The spare layout buttons only release the lock; Enter does nothing.
  Click(1012);
  ASSERT_FALSE(w.Unlocked());
  Click(1027);
  EXPECT_TRUE(w.Unlocked());
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(9, w.LayoutCount());

  Click(1003);
  EXPECT_FALSE(w.isVisible());
  w.TrayMenu()->actions().at(0)->trigger();  // Open Client
  EXPECT_TRUE(w.isVisible());

  Click(1003);
  bool shownFirst = false, dialogRan = false;
  QTimer::singleShot(0, [&] {
    shownFirst = w.isVisible();
    dialogRan = QApplication::activeModalWidget() != nullptr;
    // A click of window 4 as its view reports it: ignored while the settings run.
    plat::ui::SendMessage(plat::ui::ParentHandleOf(w.View(4)), WM_VIEW_CLICK, 4, 0);
    if (QWidget *dialog = QApplication::activeModalWidget()) dialog->close();
  });
  w.TrayMenu()->actions().at(1)->trigger();  // System Setting
  QApplication::processEvents();
  EXPECT_TRUE(shownFirst);
  EXPECT_TRUE(dialogRan);
  EXPECT_EQ(0, w.Selected());

  // The recording pair: one of 1005 / 1006 at a time, the flags saved in "config.dat".
  ASSERT_EQ(1, stations_->InsertStation("Yard", "admin", client::test::kAdminPassword, "127.0.0.1", 4, station_.Port(), 0, 0));
  Assign(0, 0, 0);
  auto flags = [] {
    ClientSettings saved;
    SetClientConfigDefaults(saved);
    EXPECT_TRUE(client::LoadClientConfig(saved));
    int on = 0;
    for (const WindowSlot &slot : saved.windowSlots) on += slot.bRecord == 1;
    return on;
  };
  PickFromViewMenu(ID_START_ALL_REC);
  EXPECT_FALSE(w.Button(1005)->isVisible());
  EXPECT_TRUE(w.Button(1006)->isVisible());
  EXPECT_EQ(kWindowCount, flags());
  PickFromViewMenu(ID_CLOSE_CUR_REC);  // window 0; the others keep recording
  EXPECT_TRUE(w.Button(1005)->isVisible());
  EXPECT_FALSE(w.Button(1006)->isVisible());
  EXPECT_EQ(kWindowCount - 1, flags());
  PickFromViewMenu(ID_START_CUR_REC);
  EXPECT_EQ(kWindowCount, flags());
  Click(1005);
  EXPECT_TRUE(w.Button(1006)->isVisible());
  Click(1006);
  EXPECT_TRUE(w.Button(1005)->isVisible());
  EXPECT_FALSE(w.Button(1006)->isVisible());
  PickFromViewMenu(ID_CLOSE_ALL_REC);
  EXPECT_EQ(0, flags());

  // The record player: the suite's player program of the program folder.
  const std::string started = station_.Folder() + "/player-started";
  {
    std::ofstream player(station_.Folder() + "/" + plat::LinuxProgramName("NivoPlayer.exe"));
    player << "#!/bin/sh\ntouch '" << started << "'\n";
  }
  std::filesystem::permissions(station_.Folder() + "/" + plat::LinuxProgramName("NivoPlayer.exe"),
                               std::filesystem::perms::owner_all);
  Click(1010);
  EXPECT_TRUE(client::test::Eventually([&] { return std::filesystem::exists(started); }));

  // Connect Current on a window with a stream closes it (and its recording) and connects anew; the
  // window is flagged to record, so it records again at once, into a new file.
  ConnectAndShow(0, 0);
  PickFromViewMenu(ID_START_CUR_REC);
  ASSERT_EQ(1, (*players_)[0].IsRecording());
  PickFromViewMenu(ID_CONNECT_CUR);
  EXPECT_EQ(1, (*players_)[0].IsConnected());
  EXPECT_EQ(1, (*players_)[0].IsRecording());
  PickFromViewMenu(ID_CLOSE_CUR_REC);
  EXPECT_EQ(0, (*players_)[0].IsRecording());
  EXPECT_TRUE(w.View(0)->ShowsVideo());

  // Connect All connects every assigned window, Close All closes them, leaving the idle picture.
  Assign(3, 0, 3);
  Assign(5, 0, 1);
  PickFromViewMenu(ID_CONNECT_ALL);
  for (int i : {0, 3, 5}) {
    EXPECT_EQ(1, (*players_)[static_cast<size_t>(i)].IsConnected()) << i;
    EXPECT_TRUE(w.View(i)->ShowsVideo()) << i;
  }
  EXPECT_EQ(0, (*players_)[1].IsConnected());
  PickFromViewMenu(ID_CLOSE_ALL);
  for (int i : {0, 3, 5}) {
    EXPECT_EQ(0, (*players_)[static_cast<size_t>(i)].IsConnected()) << i;
    EXPECT_FALSE(w.View(i)->ShowsVideo()) << i;
  }
}

// The station goes away while two windows show it: on the window's next tick both show their idle
// picture ("No video") instead of the last picture, their connections are closed and a recording
// of one of them has ended; the window's recording flag stays, so a later connect records again.
TEST_F(FarviewWindowTest, AStreamThatEndsLeavesItsWindowShowingNoVideo) {
  CPallasDlg &w = Open([](ClientSettings &settings) { RecordDrives(settings.global).EnumerateDrives(); });
  const QImage idle = w.View(2)->grab().toImage();
  ConnectAndShow(2, 1);
  ConnectAndShow(3, 0);
  PickFromViewMenu(ID_START_CUR_REC);  // window 3
  ASSERT_EQ(1, (*players_)[3].IsRecording());
  w.OnTimer();  // streams that go on are left alone
  EXPECT_EQ(1, (*players_)[2].IsConnected());

  station_.StopServer();
  ASSERT_TRUE(client::test::Eventually([&] { return !(*players_)[2].Receiving() && !(*players_)[3].Receiving(); }));
  w.OnTimer();
  QApplication::processEvents();
  for (int i : {2, 3}) {
    EXPECT_EQ(0, (*players_)[static_cast<size_t>(i)].IsConnected()) << i;
    EXPECT_FALSE(w.View(i)->ShowsVideo()) << i;
    EXPECT_EQ(idle, w.View(i)->grab().toImage()) << i;
  }
  EXPECT_EQ(0, (*players_)[3].IsRecording());
  EXPECT_EQ(1, parts_->Settings().windowSlots[3].bRecord);
}

// Connect Current with a password the station refuses says so, in the address dialog's words;
// Connect All connects what it can and shows nothing.
TEST_F(FarviewWindowTest, AWrongPasswordFromConnectCurrentIsTold) {
  CPallasDlg &w = Open();
  std::vector<std::string> &boxes = CatchMessageBoxes();
  ASSERT_EQ(1, stations_->InsertStation("Yard", "admin", "not-the-password", "127.0.0.1", 4, station_.Port(), 0, 0));
  Assign(0, 0, 0);
  Assign(1, 0, 1);
  ClickView(0);
  PickFromViewMenu(ID_CONNECT_CUR);
  EXPECT_EQ(0, (*players_)[0].IsConnected());
  EXPECT_EQ(std::vector<std::string>{"User or password is incorrect"}, boxes);
  EXPECT_FALSE(w.View(0)->ShowsVideo());
  PickFromViewMenu(ID_CONNECT_ALL);
  EXPECT_EQ(1u, boxes.size());
}

// A station that never answers an open (or not even a login): while Connect All waits on it the
// window goes on handling its events, and Close All or the exit command ends the wait at once,
// with no window connected and no further window tried.
TEST_F(FarviewWindowTest, ConnectAllOnAStationThatNeverAnswersAnOpenKeepsTheWindowResponsive) {
  const EventsDuringConnects events;
  struct Case {
    const char *what;
    bool byExit;
    bool answerLogins;
  };
  for (const Case &c : {Case{"Close All", false, true}, Case{"exit", true, true}, Case{"Close All, login unanswered", false, false}}) {
    SCOPED_TRACE(c.what);
    const bool byExit = c.byExit;
    SilentOpenStation silent(c.answerLogins);
    CPallasDlg &w = Open();
    ASSERT_EQ(1, stations_->InsertStation("Mute", "admin", "pw", "127.0.0.1", 4, silent.Port(), 0, 0));
    const int station = stations_->Count() - 1;  // the book keeps the first round's station
    for (int i = 0; i < 16; ++i) Assign(i, station, i % 4);
    // The clock stands until the station holds a request; then it moves only while this thread
    // itself waits on it, whatever the station's threads do, by at most 1 s until the command: no
    // time limit of the probe (3 s) or of the open (4 s) can end a wait, only the command can, and
    // time never runs ahead of a wait that has not begun. (A login left unanswered is waited for
    // off this thread, which runs its events in real time: the clock stands until the command.)
    // Afterwards it moves freely, so the waits come round to see the command.
    plat::ManualClock &clock = station_.Station().Clock();
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> stop{false}, commanded{false};
    std::thread pusher([&] {
      for (int advanced = 0; !stop;) {
        if (commanded || (silent.Opens() > 0 && advanced < 1000 && clock.Waits(window))) {
          clock.Advance(1);
          ++advanced;
        }
        std::this_thread::yield();
      }
    });
    int passesWithAnOpen = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      if (silent.Opens() == 0 || ++passesWithAnOpen < 3) return;
      ticker.stop();
      commanded = true;
      if (byExit)
        w.ExitClient();
      else
        w.OnCommand(ID_CLOSE_ALL);
    });
    ticker.start(0);
    w.OnCommand(ID_CONNECT_ALL);
    stop = true;
    pusher.join();
    EXPECT_FALSE(ticker.isActive());
    EXPECT_EQ(1, silent.Opens());
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(0, (*players_)[static_cast<size_t>(i)].IsConnected()) << i;
      EXPECT_FALSE((*players_)[static_cast<size_t>(i)].Connecting()) << i;
    }
    EXPECT_EQ(byExit, w.Ended());
    Close();
  }
}

// A second Connect All while the first waits for a station's answer (to a window's open, or to
// the login before it) replaces the first: the first stops where it waits and touches no window
// again, and the second connects every window once. (Run inside the first one's wait, the second
// connected the windows after the waiting one, and the first then closed and reopened each.)
TEST_F(FarviewWindowTest, ASecondConnectAllReplacesTheOneWaitingForAStation) {
  const EventsDuringConnects events;
  struct Case {
    const char *what;
    bool answerLogins;
    int firstChannelOpens;  // the first pass's open of window 0, given up, and the second's
  };
  for (const Case &c : {Case{"waiting for an open", true, 2}, Case{"waiting for a login", false, 1}}) {
    SCOPED_TRACE(c.what);
    SilentOpenStation slow(c.answerLogins);
    CPallasDlg &w = Open();
    ASSERT_EQ(1, stations_->InsertStation("Slow", "admin", "pw", "127.0.0.1", 4, slow.Port(), 0, 0));
    const int station = stations_->Count() - 1;
    for (int i = 0; i < 4; ++i) Assign(i, station, i);
    // As in the test above: the clock moves only while this thread waits on it with a request
    // held, by at most 1 s (no time limit of a probe or an open can end a wait), and stands once
    // the second Connect All is given (every request is answered from then on).
    plat::ManualClock &clock = station_.Station().Clock();
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> stop{false}, commanded{false};
    std::thread pusher([&] {
      for (int advanced = 0; !stop;) {
        if (!commanded && slow.Opens() > 0 && advanced < 1000 && clock.Waits(window)) {
          clock.Advance(1);
          ++advanced;
        }
        std::this_thread::yield();
      }
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      if (slow.Opens() == 0) return;
      ticker.stop();
      commanded = true;
      slow.Release();
      w.OnCommand(ID_CONNECT_ALL);
    });
    ticker.start(0);
    w.OnCommand(ID_CONNECT_ALL);
    stop = true;
    pusher.join();
    EXPECT_TRUE(commanded);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(1, (*players_)[static_cast<size_t>(i)].IsConnected()) << i;
      EXPECT_TRUE(w.View(i)->ShowsVideo()) << i;
      EXPECT_EQ(i == 0 ? c.firstChannelOpens : 1, slow.OpensOf(static_cast<uint32_t>(i))) << i;
    }
    Close();
  }
}

}  // namespace
}  // namespace client::app
