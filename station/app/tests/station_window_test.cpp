// The whole station in one process under the offscreen platform: the main window and its views,
// the shipped capture library on the device simulator, the recorder, the database and the live
// server. Pictures must reach the views, and SIGTERM must take the orderly exit: the recording is
// closed and indexed, the capture library released, and the log table shows the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTimer>
#include <QWindow>
#ifdef VEXO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "platform/controls/bitmap_button.h"
#include "platform/ui/messages.h"
#include "station/ui/skin_layout.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/record_storage.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "station/core/log_table.h"
#include "station/users/log_viewer.h"
#include "station/users/login_panel.h"
#include "main_window.h"
#include "station/ptzui/colour_panel.h"
#include "station/ptzui/ptz_panel.h"
#include "station/app/idle_picture.h"
#include "station/app/station_network.h"
#include "station/netui/account_dialogs.h"
#include "wire/jprd_packet.h"
#include "power_watch.h"
#include "settings_command.h"
#include "station/alarmui/motion_settings_page.h"
#include "station/ptzui/video_page.h"
#include "free_port.h"
#include "xvfb_server.h"
#include "x11_keys.h"
#include <QCheckBox>
#include "session_end.h"
#include "snapshot_viewer.h"
#include "recording_fixture.h"
#include <QFileDialog>
#include "ptz_test_support.h"
#include "temp_program_folder.h"
#include "central_server_double.h"
#include "gateway_double.h"
#include "p2p_doubles.h"
#include "station/net/station_servers.h"

namespace station::app {
namespace {

// The capture library as the program loads it, once per process, with the simulator as its
// bridge (it picks the bridge from the real program folder when it is loaded).
const StationCaptureApi &Library() {
  static StationCaptureApi *api = [] {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    auto *loaded = new StationCaptureApi;
    std::string error;
    EXPECT_TRUE(LoadStationCaptureApi(*loaded, CaptureLibraryPath(), error)) << error;
    return loaded;
  }();
  return *api;
}

std::string RunCommand(const std::string &command) {
  std::string out;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Distinct colours in a picture: a blank view has one.
size_t Colours(const QImage &image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return colours.size();
}

class Station {
 public:
  Station() : qt_(plat::ui::test::App()), api_(Library()) {}

  // A settings file with a record drive in the program folder, the simulator's devices.
  void Prepare(const std::vector<devsim::DeviceConfig> &devices,
               const std::function<void(StationConfig &)> &adjust = {}) {
    drive_ = folder_.Path() + "/drive/";
    std::filesystem::create_directories(drive_);
    std::ofstream(folder_.File(kRecordFoldersFileName)) << drive_ << "\n";
    StationConfig config{};
    SetDefaultConfig(config, kLangEnglish);
    config.global.bFirstStart = 0;
    config.global.qwMinFree = 0;
    config.global.nLivePort = 0;  // any free port
    config.channels[0].bRecordOn = 1;
    RecordStorage storage(config);
    storage.RefreshDriveTable();
    for (int row = 0; row < config.global.nDriveCount; ++row) {
      DriveRow &d = config.global.DriveTable[row];
      d.bUse = TextOf(d.szRoot) == drive_ ? 1 : 0;
      if (d.bUse) config.global.nRecordDrive = row;
    }
    if (adjust) adjust(config);
    ASSERT_TRUE(SaveStationConfig(config));
    devsim::Reset();
    for (const auto &device : devices) devsim::AddDevice(device);
  }

  // Drives the station at the pace of its threads: each millisecond of manual time moves on only
  // once every thread it woke (and every thread the station started) waits again, however slowly
  // the machine runs them; the window's events run every few steps. done() is asked once a
  // millisecond: many conditions copy and scan whole pictures. False when done() did not hold
  // within maxMs, or the threads did not settle within the real-time guard.
  bool Drive(const std::function<bool()> &done, int maxMs = 30000) {
    int steps = 0;
    return station::test::DriveUntil(clock_.clock(), [&] {
      if (steps++ % 8 == 0) QApplication::processEvents();
      return done();
    }, maxMs);
  }

  // The parts of a station on this one's capture library, in English, with a cheap password hash.
  StationParts Parts(StationShell &window) const {
    StationParts parts{api_, window};
    parts.passwordIterations = 1;
    parts.systemLocaleId = kLangEnglish;
    return parts;
  }
  const std::string &DrivePath() const { return drive_; }
  std::string Db() const { return folder_.File(kStationDbFileName); }
  const std::string &Folder() const { return folder_.Path(); }
  const StationCaptureApi &Api() const { return api_; }

 private:
  QApplication &qt_;
  const StationCaptureApi &api_;
  TempProgramFolder folder_;
  std::string drive_;
  plat::ScopedManualClock clock_{0x3000, 1'710'000'000'000};
};

TEST(StationWindow, StartsOnTheSimulatorShowsLivePicturesAndEndsInOrderOnSigterm) {
  Station station;
  station.Prepare({devsim::CaptureDevice(41, 4)});
  StationMainWindow window;
  StationParts parts{station.Api(), window};
  parts.passwordIterations = 1;
  parts.systemLocaleId = kLangEnglish;
  StationApp app(parts);
  window.Attach(&app);
  SessionEnd sessionEnd([&app] { app.Shutdown(); });
  ASSERT_TRUE(sessionEnd.Installed());

  app.InitDialog();
  ASSERT_FALSE(app.Ended());
  ASSERT_EQ(app.Channels().count.load(), 4);
  ASSERT_EQ(window.Layout()->splitCount, 4);
  auto *network = dynamic_cast<StationNetwork *>(&app.Network());
  ASSERT_NE(network, nullptr);
  EXPECT_NE(network->LivePort(), 0);  // the live server listens

  // Every channel's view shows its own live picture.
  ASSERT_TRUE(station.Drive([&] {
    for (int slot = 0; slot < 4; ++slot)
      if (Colours(window.View(slot)->LastPicture()) < 8) return false;
    return true;
  })) << "no live pictures in the views";
  QApplication::processEvents();
  std::set<QRgb> corners;
  for (int slot = 0; slot < 4; ++slot) {
    CVideoView *view = window.View(slot);
    EXPECT_EQ(view->m_nChannel, slot);
    const QImage shown = view->grab().toImage();
    EXPECT_GE(Colours(shown), 8u) << "view " << slot << " is blank";
    corners.insert(view->LastPicture().pixel(2, view->LastPicture().height() / 2));
  }
  EXPECT_EQ(corners.size(), 4u) << "the views should show four different channels";
  const QImage whole = window.grab().toImage();
  EXPECT_GE(Colours(whole.copy(window.View(0)->geometry())), 8u);

  // Channel 0 records; its file has frames before the session ends.
  ASSERT_TRUE(station.Drive([&] { return app.Rec().FileReady(0) && app.Rec().KeyFrameSeen(0); }));
  station.Drive([&] { return app.RunMainThreadTasks(), false; }, 400);  // 400 ms of pictures into the file

  ::raise(SIGTERM);
  for (int i = 0; i < 1000 && !app.Ended(); ++i) QApplication::processEvents();
  ASSERT_TRUE(app.Ended());
  EXPECT_TRUE(window.RunEnded());
  EXPECT_EQ(app.Channels().count.load(), 0);

  // The record file was closed and indexed before the end; ffprobe reads it.
  const std::string rows = RunCommand("sqlite3 -batch '" + station.Db() + "' 'SELECT CH_NUM, REC_PATH FROM REC_TABLE'");
  ASSERT_NE(rows.find(station.DrivePath()), std::string::npos) << rows;
  const std::string path = rows.substr(rows.find('|') + 1, rows.find('\n') - rows.find('|') - 1);
  EXPECT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' >/dev/null").c_str()), 0);
  const std::string log = RunCommand("sqlite3 -batch '" + station.Db() + "' 'SELECT LOG_DATA FROM LOG_TB ORDER BY ID'");
  EXPECT_EQ(log, "DVR System Run\nDVR Exit\n");
}

// A playback search from outside, as a remote viewer sends it: the reply's status and the record
// entries, read until the station closes the connection (each read bounded by 10 s).
std::pair<uint32_t, std::vector<wire::JprdRecordEntry>> PlaybackSearch(uint16_t port, uint32_t channel) {
  std::pair<uint32_t, std::vector<wire::JprdRecordEntry>> result{99, {}};
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto request = wire::EncodeJprdRequest({channel, wire::kJprdSearch, 0, "20000101000000", "20991231235959"});
  std::vector<uint8_t> got;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.insert(got.end(), buffer, buffer + n);
  }
  ::close(fd);
  wire::JprdReply reply;
  if (got.size() < wire::kJprdReplySize || !wire::DecodeJprdReply(got.data(), wire::kJprdReplySize, &reply)) return result;
  result.first = reply.status;
  for (size_t at = wire::kJprdReplySize; at + wire::kJprdRecordEntrySize <= got.size(); at += wire::kJprdRecordEntrySize) {
    wire::JprdRecordEntry entry;
    if (wire::DecodeJprdRecordEntry(got.data() + at, wire::kJprdRecordEntrySize, &entry)) result.second.push_back(entry);
  }
  return result;
}

TEST(StationWindow, ServesItsWebPageAndPlaybackSearchesAndSleepsAndWakesInOrder) {
  Station station;
  station.Prepare({devsim::CaptureDevice(41, 4)});
  const uint16_t webPort = plat::test::FreeFixedPort(), livePort = plat::test::FreeFixedPort();
  ASSERT_NE(webPort, 0);
  ASSERT_NE(livePort, 0);
  {
    StationConfig config{};
    ASSERT_TRUE(LoadStationConfig(config) != ConfigSource::Defaults);
    config.global.bWebService = 1;
    config.global.nWebPort = webPort;
    config.global.nLivePort = livePort;
    config.global.nPlaybackPort = 0;  // any free port
    config.global.bAutoConnect = 1;
    config.global.bAutoUpnp = 0;
    SetText(config.global.szWebHost, "127.0.0.1");
    SetText(config.global.szRemoteId, "acct");
    SetText(config.global.szRemotePassword, "old-pw");
    ASSERT_TRUE(SaveStationConfig(config));
  }
  // The maker's servers on loopback, named by the program folder's "servers.conf": the station
  // reaches each of them from its own start-up.
  net::test::CentralServerDouble central([](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
    const uint16_t command = wire::DnsdCommand(request.data(), request.size());
    if (command == wire::kDnsdLogin || command == wire::kDnsdChangeAdminPassword) return net::test::Reply(1, 7, 8);
    return std::vector<uint8_t>{};
  });
  net::test::BrokerDouble broker(1, 1, 1);
  GatewayDouble web("127.0.0.1", 0, [](const std::string &) {
    return GatewayDouble::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n0"};
  });
  ASSERT_TRUE(web.Listening());
  const std::string servers = plat::ProgramFile(net::kStationServersFile);
  std::ofstream(servers) << "central_host=127.0.0.1\ncentral_port=" << central.Port()
                         << "\np2p_host=127.0.0.1\np2p_port=" << broker.Port()
                         << "\nweb_host=127.0.0.1\nweb_port=" << web.Port() << "\n";
  ASSERT_EQ(::chmod(servers.c_str(), 0600), 0);
  StationMainWindow window;
  StationApp app(station.Parts(window));
  window.Attach(&app);
  app.InitDialog();
  ASSERT_EQ(app.Channels().count.load(), 4);
  auto *network = dynamic_cast<StationNetwork *>(&app.Network());
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->LivePort(), livePort);
  const uint16_t playbackPort = network->PlaybackPort();
  ASSERT_NE(playbackPort, 0);
  EXPECT_TRUE(network->P2PRunning());
  // The central server gets the controller's login, the web server the online check, and once
  // the station is online the P2P service logs into the broker.
  auto logins = [&] {
    int n = 0;
    for (const auto &r : central.Requests()) n += wire::DnsdCommand(r.data(), r.size()) == wire::kDnsdLogin;
    return n;
  };
  EXPECT_TRUE(station.Drive([&] { return logins() >= 1; }));
  EXPECT_TRUE(station.Drive([&] { return web.Requests().size() >= 1; }));
  EXPECT_NE(web.Requests().at(0).find("castora_mail_ps.php"), std::string::npos);
  EXPECT_TRUE(station.Drive([&] {
    const auto commands = broker.Commands();
    return std::find(commands.begin(), commands.end(), wire::kP2PLogin) != commands.end();
  }));
  EXPECT_EQ(std::vector<std::string>{"acct"}, broker.LoginAccounts());
  // Connect with another account (what the network page's login writes): the next poll logs in
  // with it, without a restart.
  {
    plat::CsLock hold(StationConfigLock());
    SetText(app.Config().global.szRemoteId, "acct2");
  }
  EXPECT_TRUE(station.Drive([&] {
    const auto accounts = broker.LoginAccounts();
    return std::find(accounts.begin(), accounts.end(), "acct2") != accounts.end();
  })) << "the P2P polls still use the old account";
  {
    plat::CsLock hold(StationConfigLock());
    SetText(app.Config().global.szRemoteId, "acct");
  }
  // A changed remote administrator password is saved in the settings files.
  EXPECT_EQ(network->Central().ChangeRemoteAdminPassword("acct", "old-pw", "new-pw"), net::kCentralOk);
  {
    StationConfig saved{};
    ASSERT_EQ(LoadStationConfig(saved), ConfigSource::Main);
    EXPECT_EQ(TextOf(saved.global.szRemotePassword), "new-pw");
  }

  // The web page tells the viewer the station's address and live port (once its thread has bound).
  QElapsedTimer bound;
  bound.start();
  while (network->WebPort() != webPort && bound.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(network->WebPort(), webPort);
  const std::string page =
      RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(webPort) + "/");
  EXPECT_EQ(page, net::WebServer::PageHtml("127.0.0.1", livePort));

  // Channel 0 records; the system goes to sleep: the links are marked down and the file is
  // finished and indexed, so a remote viewer finds it.
  ASSERT_TRUE(station.Drive([&] { return app.Rec().FileReady(0) && app.Rec().KeyFrameSeen(0); }));
  station.Drive([] { return false; }, 400);
  app.OnPowerBroadcast(true);
  EXPECT_EQ(app.Channels().count.load(), 0);
  EXPECT_FALSE(app.Rec().FileReady(0));  // no file open while asleep
  const auto [status, entries] = PlaybackSearch(playbackPort, 0);
  EXPECT_EQ(status, wire::kJprdStatusFound);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path.rfind(station.DrivePath(), 0), 0u) << entries[0].path;
  EXPECT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + entries[0].path +
                         "' >/dev/null").c_str()),
            0);
  EXPECT_EQ(PlaybackSearch(playbackPort, 1).first, wire::kJprdStatusNone);  // channel 1 records nothing

  // Waking opens the channels again: pictures in the views, channel 0 records into a new file.
  app.OnPowerBroadcast(false);
  ASSERT_EQ(app.Channels().count.load(), 4);
  // Compared by pixels: every copy of the view's picture has a cache key of its own.
  const QImage before = window.View(0)->LastPicture();
  EXPECT_TRUE(station.Drive([&] { return window.View(0)->LastPicture() != before; }));
  EXPECT_TRUE(station.Drive([&] { return app.Rec().FileReady(0) && app.Rec().KeyFrameSeen(0); }));

  app.Shutdown();
  app.DestroyWindow();
  EXPECT_EQ(PlaybackSearch(playbackPort, 0).first, 99u);  // the servers are gone
  EXPECT_EQ(RunCommand("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(webPort) + "/"), "");
  window.Attach(nullptr);
}

TEST(StationWindow, NoDeviceAskedAndCancelEndsWithoutWindowOrThreads) {
  Station station;
  station.Prepare({});
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &caption, unsigned type) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
    return plat::ui::IDCANCEL;
  });
  StationMainWindow window;
  StationParts parts{station.Api(), window};
  parts.passwordIterations = 1;
  parts.systemLocaleId = kLangEnglish;
  {
    StationApp app(parts);
    window.Attach(&app);
    app.InitDialog();
    EXPECT_TRUE(app.Ended());
    EXPECT_TRUE(window.RunEnded());
    EXPECT_EQ(app.Channels().count.load(), 0);
    window.Attach(nullptr);
  }
  plat::ui::SetMessageBoxHook({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Waring|No DVR device detected !\n Continue anyway?|4097");
}

TEST(StationWindow, WithoutDevicesTheViewsShowTheIdlePictureAndTheSplashIsGoneAfterStart) {
  Station station;
  station.Prepare({});
  const std::string bk = plat::ProgramFile(kIdlePictureFile);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=s=320x240 -frames:v 1 -c:v bmp -pix_fmt bgr24 "
                         "-f image2 '" + bk + "'").c_str()),
            0);
  plat::ui::SetMessageBoxHook([](const std::string &, const std::string &, unsigned) { return plat::ui::IDOK; });
  StationMainWindow window;
  window.ShowSplash();
  ASSERT_NE(window.SplashWindow(), nullptr);
  StationParts parts{station.Api(), window};
  parts.passwordIterations = 1;
  parts.systemLocaleId = kLangEnglish;
  {
    StationApp app(parts);
    window.Attach(&app);
    app.InitDialog();  // "No DVR device detected", OK: the station goes on without capture
    EXPECT_FALSE(app.Ended());
    EXPECT_EQ(window.SplashWindow(), nullptr);
    QApplication::processEvents();
    const QImage shown = window.View(0)->grab().toImage();
    EXPECT_GE(Colours(shown), 8u) << "the idle picture should fill a view without a channel";

    window.ShowNoDiskWindow();
    window.ShowNoDiskWindow();  // shown again, not made twice
    ASSERT_NE(window.NoDiskWindow(), nullptr);
    EXPECT_EQ(window.NoDiskWindow()->windowTitle(), "Waring");
    EXPECT_TRUE(window.NoDiskWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.findChildren<QWidget *>().count(window.NoDiskWindow()), 1);
    app.Shutdown();
    EXPECT_TRUE(app.Ended());
    window.Attach(nullptr);
  }
  plat::ui::SetMessageBoxHook({});
}


// A started station on four simulated channels with a user logged in (the login panel is not
// part of these tests: the logged-in state is set as a successful login leaves it).
class Started {
 public:
  // v1Skin: the program folder's "sysskin.dll" chooses the V1 skin.
  explicit Started(bool v1Skin = false) {
    station_.Prepare({devsim::CaptureDevice(41, 4)});
    if (v1Skin) std::ofstream(station_.Folder() + "/sysskin.dll", std::ios::binary) << '\x01';
    parts_.passwordIterations = 1;
    parts_.systemLocaleId = kLangEnglish;
    app_.emplace(parts_);
    window_.Attach(&*app_);
    app_->InitDialog();
    app_->SetLoggedIn(true);
    SetText(app_->Config().global.szUser, "admin");
  }
  ~Started() {
    app_->Shutdown();
    window_.Attach(nullptr);
  }
  void Send(uint32_t msg, uintptr_t wParam) {
    plat::ui::PostMessage(window_.Handle(), msg, wParam, 0);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  }
  void Command(int id) { Send(plat::ui::WM_COMMAND, plat::ui::MakeWParam(id, plat::ui::BN_CLICKED)); }
  // Waits (in manual time) for a view to show a live picture.
  bool Pictures(CVideoView *view) {
    return station_.Drive([&] { return Colours(view->LastPicture()) >= 8; });
  }

  Station station_;
  StationMainWindow window_;
  StationParts parts_{station_.Api(), window_};
  std::optional<StationApp> app_;
};

// Acts on the modal dialog of type T once a loop that runs it turns, trying again for a bounded
// number of turns while no such dialog is the modal one; the flag tells whether it ran.
template <typename T>
void ActOnModal(std::function<void(T *)> act, std::shared_ptr<bool> ran, int turns) {
  QTimer::singleShot(0, [act = std::move(act), ran, turns]() mutable {
    if (auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget())) {
      *ran = true;
      act(dialog);
    } else if (turns > 0) {
      ActOnModal<T>(std::move(act), ran, turns - 1);
    }
  });
}

template <typename T>
std::shared_ptr<bool> WhenModal(std::function<void(T *)> act) {
  auto ran = std::make_shared<bool>(false);
  ActOnModal<T>(std::move(act), ran, 200);
  return ran;
}

// Logs user in on the next login panel with the Login button.
std::shared_ptr<bool> WhenLoginPanelLogsIn(QString user, QString password) {
  return WhenModal<station::users::admin_login_form>([=](auto *panel) {
    panel->UserEdit()->setText(user);
    panel->PasswordEdit()->setText(password);
    panel->LoginButton()->click();
  });
}

QAction *MenuItem(QMenu *menu, int command) {
  for (QAction *a : menu->findChildren<QAction *>())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

TEST(StationCommands, FloatingWindowsTakeThePictureCascadeAreReusedAndGiveThePictureBack) {
  Started s;
  StationMainWindow &w = s.window_;
  const QPoint corner = w.mapToGlobal(QPoint(0, 0));

  // A view dropped on itself floats its channel: the picture goes to the new window.
  s.Send(WM_VIEW_DROP_SELF, 1);
  CShowFrameVideo *f1 = w.FloatWindowOf(1);
  ASSERT_NE(f1, nullptr);
  EXPECT_TRUE(f1->isVisible());
  EXPECT_TRUE(f1->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(f1->geometry(), QRect(corner + QPoint(50, 50), QSize(kFloatWidth, kFloatHeight)));
  EXPECT_TRUE(w.ShowsInFloatingWindow(1));
  CVideoView *main1 = w.View(w.Layout()->SlotOf(1));
  EXPECT_EQ(main1->m_bShowsVideo, 0);
  EXPECT_EQ(main1->m_bActive, 0);  // no drag or drop while it floats
  ASSERT_TRUE(s.Pictures(f1->View()));

  // Enter and Escape do nothing; a layout change leaves the preview where it is.
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(f1, static_cast<Qt::Key>(key));
  EXPECT_TRUE(f1->isVisible());
  s.Command(32785);  // 16 screen
  EXPECT_TRUE(w.ShowsInFloatingWindow(1));

  // A resize keeps the picture one pixel in from the view's edges.
  f1->resize(400, 322);
  QApplication::processEvents();
  ASSERT_EQ(f1->View()->size(), QSize(400, 300));
  // The preview follows the resize: the picture grows over the larger view.
  const auto painted = [f1] {
    const QImage shown = f1->View()->grab().toImage();
    QRect area;
    for (int y = 0; y < shown.height(); y += 2)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != qRgb(0, 0, 0)) area |= QRect(x, y, 1, 1);
    return area;
  };
  // Until a picture presented after the resize is painted (a loaded machine takes its time).
  for (int step = 0; step < 60 && !(painted().width() > 380 && painted().height() > 280); ++step) {
    s.station_.Drive([] { return false; }, 500);
    QApplication::processEvents();
  }
  EXPECT_GT(painted().width(), 380);
  EXPECT_GT(painted().height(), 280);
  EXPECT_GE(Colours(f1->View()->grab().toImage()), 8u);

  // The tree's menu acts on its context channel: none, then channel 1 closed and floated again.
  s.app_->Config().global.nTreeContextChannel = -1;
  s.Command(32826);
  EXPECT_TRUE(f1->isVisible());
  s.app_->Config().global.nTreeContextChannel = 1;
  s.Command(32826);
  EXPECT_FALSE(f1->isVisible());
  EXPECT_FALSE(w.ShowsInFloatingWindow(1));
  EXPECT_EQ(main1->m_bShowsVideo, 1);
  EXPECT_EQ(main1->m_bActive, 1);
  f1->move(corner + QPoint(300, 30));
  s.Command(32825);
  EXPECT_EQ(w.FloatWindowOf(1), f1);
  EXPECT_TRUE(f1->isVisible());
  EXPECT_EQ(f1->pos(), corner + QPoint(300, 30));  // reused where it was left

  // Floating all: one window per channel, the new ones cascaded after the first.
  s.Command(32827);
  ASSERT_EQ(w.FloatWindows().size(), 4u);
  const int expected[][2] = {{1, 0}, {0, 1}, {2, 2}, {3, 3}};  // channel, cascade step
  for (const auto &[channel, n] : expected)
    if (channel != 1) {
      EXPECT_EQ(w.FloatWindowOf(channel)->pos(), corner + QPoint(50 + 20 * n, 50 + 10 * n)) << channel;
    }

  // The close button hides the window and the picture returns to the main window's view; the
  // main window never sees the button's id as a command of its own.
  {
    plat::DebugCapture debug;
    QTest::mouseClick(w.FloatWindowOf(2)->CloseButton(), Qt::LeftButton);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_FALSE(debug.Contains("main window")) << debug.Text();
  }
  EXPECT_FALSE(w.FloatWindowOf(2)->isVisible());
  CVideoView *main2 = w.View(w.Layout()->SlotOf(2));
  EXPECT_EQ(main2->m_bShowsVideo, 1);
  const QImage main2Before = main2->LastPicture();
  ASSERT_TRUE(s.station_.Drive([&] { return main2->LastPicture() != main2Before; }));
  s.Command(32828);
  for (CShowFrameVideo *f : w.FloatWindows()) EXPECT_FALSE(f->isVisible());
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(w.ShowsInFloatingWindow(c));
}

TEST(StationCommands, FloatingWindowsGoOnTopAtEveryActivationAndTheMainWindowFollowsItsOption) {
  Started s;
  StationMainWindow &w = s.window_;
  s.Send(WM_VIEW_DROP_SELF, 1);
  CShowFrameVideo *f = w.FloatWindowOf(1);
  ASSERT_NE(f, nullptr);
  const auto onTop = [](QWidget *x) {
    return x->windowHandle() && (x->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  };
  const auto activate = [](QWidget *x) {
    x->activateWindow();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    return x->isActiveWindow();
  };
  EXPECT_TRUE(f->windowFlags() & Qt::Tool);
  EXPECT_TRUE(onTop(f));
  QWidget other;
  other.show();
  for (const bool topMost : {false, true}) {
    SCOPED_TRACE(topMost);
    s.app_->Config().global.bTopMost = topMost;
    ASSERT_TRUE(activate(&w));
    EXPECT_TRUE(onTop(&w));
    ASSERT_TRUE(activate(&other));
    EXPECT_EQ(onTop(&w), topMost);  // without the option it drops behind the window now active

    // Whatever took the floating window off the top, an activation change puts it back.
    f->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
    ASSERT_TRUE(activate(f));
    EXPECT_TRUE(onTop(f));
    f->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
    ASSERT_TRUE(activate(&other));
    EXPECT_TRUE(onTop(f));
  }
}

TEST(StationCommands, TheWindowsEndDestroysTheWindowsItOwns) {
  Started s;
  StationMainWindow &w = s.window_;
  s.Send(WM_VIEW_DROP_SELF, 1);
  s.Send(WM_VIEW_DROP_SELF, 2);
  QPointer<QWidget> floats[] = {w.FloatWindowOf(1), w.FloatWindowOf(2)};
  w.ShowNoDiskWindow();
  QPointer<QWidget> noDisk = w.NoDiskWindow();
  QPointer<QWidget> viewer = new QWidget(&w, Qt::Window);
  w.AddSnapshotViewer(viewer);
  viewer->show();
  w.setCursor(Qt::WaitCursor);

  s.app_->Shutdown();  // the exit hides the floating windows and gives their pictures back
  for (const auto &f : floats) EXPECT_TRUE(f && !f->isVisible());
  s.app_->DestroyWindow();
  for (const auto &f : floats) EXPECT_TRUE(f.isNull());
  EXPECT_TRUE(w.FloatWindows().empty());
  EXPECT_TRUE(noDisk.isNull());
  EXPECT_EQ(w.NoDiskWindow(), nullptr);
  EXPECT_TRUE(viewer.isNull());
  EXPECT_EQ(w.TrayIcon(), nullptr);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

// A bus of the test's own: dbus-daemon with the session bus rules (any program may own any
// name), ended by its process id.
class PrivateBus {
 public:
  PrivateBus() {
    const std::string out =
        RunCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=unix:tmpdir=/tmp");
    const size_t line = out.find('\n');
    if (line == std::string::npos) return;
    address_ = out.substr(0, line);
    pid_ = std::atoi(out.c_str() + line + 1);
  }
  ~PrivateBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string &Address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

#ifdef VEXO_HAVE_QTDBUS
TEST(PowerWatchTest, FollowsTheSleepSignalOfLogindsOwnerOnly) {
  plat::ui::test::App();
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  const QString address = QString::fromStdString(bus.Address());
  std::vector<bool> reports;
  plat::DebugCapture log;
  auto watch = std::make_unique<PowerWatch>([&reports](bool suspending) { reports.push_back(suspending); }, bus.Address());
  ASSERT_TRUE(watch->Watching());
  EXPECT_FALSE(watch->HoldsDelayLock());  // nothing on this bus grants one: logged, and on it goes
  EXPECT_TRUE(log.Contains("no sleep delay lock"));

  QDBusConnection login1 = QDBusConnection::connectToBus(address, QStringLiteral("test login1"));
  QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("test other"));
  ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
  const auto sleepSignal = [](bool suspending) {
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                QStringLiteral("org.freedesktop.login1.Manager"),
                                                QStringLiteral("PrepareForSleep"));
    m << suspending;
    return m;
  };
  // Another program sends the same signal first; a call after it makes sure the bus routed it
  // before logind's own signals go out.
  ASSERT_TRUE(other.send(sleepSignal(true)));
  other.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
  ASSERT_TRUE(login1.send(sleepSignal(true)));
  ASSERT_TRUE(login1.send(sleepSignal(false)));
  QElapsedTimer bound;
  bound.start();
  while (reports.size() < 2 && bound.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  watch.reset();
  login1.unregisterService(QStringLiteral("org.freedesktop.login1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("test login1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("test other"));
}
#endif

TEST(PowerWatchTest, WithoutABusLogsThatSleepIsNotWatched) {
  plat::ui::test::App();
  plat::DebugCapture log;
  PowerWatch watch([](bool) { ADD_FAILURE() << "no bus, no report"; }, "unix:path=/nonexistent/castora-test-bus");
  EXPECT_FALSE(watch.Watching());
  EXPECT_FALSE(watch.HoldsDelayLock());
  EXPECT_TRUE(log.Contains("sleep and wake are not watched"));
}

TEST(StationCommands, ChannelMenuIsPreparedForTheChannelAndRunsItsCommands) {
  Started s;
  StationMainWindow &w = s.window_;
  for (int c : {0, 2}) {
    s.app_->Config().channels[c].nQualityLevel = c == 0 ? 0 : 2;
    s.app_->Config().channels[c].bDeinterlace = c == 0 ? 0 : 1;
    s.app_->Config().channels[c].bMotionAlarm = 0;
  }
  ASSERT_TRUE(s.station_.Drive([&] { return s.app_->Rec().Recording(0); }));  // channel 0 records

  struct Case {
    int channel;
    int greyedRecord, enabledRecord, checkedLevel;
    const char *levelText, *qualityText;
  };
  const Case cases[] = {{0, 32795, 32797, 32850, "Normal", "HD Quality"},
                        {2, 32797, 32795, 32852, "High Enhancement", "Normal Quality"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.channel);
    s.Send(WM_VIEW_MENU, static_cast<uintptr_t>(w.Layout()->SlotOf(c.channel)));
    EXPECT_EQ(s.app_->Channels().current.load(), c.channel);  // the menu moves the selection
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "menu191");
    EXPECT_FALSE(MenuItem(menu, c.greyedRecord)->isEnabled());
    EXPECT_TRUE(MenuItem(menu, c.enabledRecord)->isEnabled());
    EXPECT_TRUE(MenuItem(menu, c.checkedLevel)->isChecked());
    EXPECT_EQ(MenuItem(menu, c.checkedLevel)->text(), c.levelText);
    EXPECT_EQ(MenuItem(menu, 32844)->text(), c.qualityText);
    EXPECT_EQ(MenuItem(menu, 32793)->text(), "Full Screen");
    EXPECT_FALSE(MenuItem(menu, 32861)->isEnabled());  // no motion alarm
    menu->close();
    QApplication::processEvents();
  }

  // A chosen item runs its command once the menu has closed: the level is set and saved.
  s.Send(WM_VIEW_MENU, static_cast<uintptr_t>(w.Layout()->SlotOf(1)));
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  MenuItem(menu, 32851)->trigger();
  menu->close();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(s.app_->Config().channels[1].nQualityLevel, 1);
  StationConfig saved{};
  LoadStationConfig(saved);
  EXPECT_EQ(saved.channels[1].nQualityLevel, 1);

  // Switching the quality mode of a recording channel goes on in a new record file.
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(0)));
  ASSERT_TRUE(s.station_.Drive([&] { return s.app_->Rec().FileReady(0) && s.app_->Rec().KeyFrameSeen(0); }));
  const auto rows = [&] {
    s.app_->RunMainThreadTasks();
    return RunCommand("sqlite3 -batch '" + s.station_.Db() + "' 'SELECT COUNT(*) FROM REC_TABLE WHERE CH_NUM=0'");
  };
  ASSERT_EQ(rows(), "0\n");
  s.Command(32844);
  EXPECT_EQ(s.app_->Config().channels[0].bDeinterlace, 1);
  EXPECT_TRUE(s.app_->Rec().Recording(0));
  ASSERT_TRUE(s.station_.Drive([&] { return rows() == "1\n"; }));  // the first file is closed
  ASSERT_TRUE(s.station_.Drive([&] { return s.app_->Rec().FileReady(0); }));  // and a new one open

  // Logged out, the menu waits for a login (the login panel is left with Exit): nothing opens.
  s.app_->SetLoggedIn(false);
  const auto refused = WhenModal<station::users::admin_login_form>([](auto *panel) { panel->ExitButton()->click(); });
  s.Send(WM_VIEW_MENU, 0);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(*refused);
}

TEST(StationCommands, TvOutputStepsWrapSoundFollowsTheSelectionAndPlayerRunsOnce) {
  Started s;
  StationMainWindow &w = s.window_;
  GlobalConfig &global = s.app_->Config().global;

  // The TV output wraps round the opened channels in both directions.
  global.nOutputChannel = 0;
  s.Command(32817);
  EXPECT_EQ(global.nOutputChannel, 3);
  s.Command(32818);
  EXPECT_EQ(global.nOutputChannel, 0);
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(2)));
  s.Command(32816);
  EXPECT_EQ(global.nOutputChannel, 2);
  const int rotation = global.bOutputRotation;
  s.Command(32808);
  EXPECT_NE(global.bOutputRotation, rotation);
  StationConfig saved{};
  LoadStationConfig(saved);
  EXPECT_EQ(saved.global.nOutputChannel, 2);
  EXPECT_EQ(saved.global.bOutputRotation, global.bOutputRotation);

  // Sound on for channel 2; another selection switches it off, coming back on again.
  auto *on = w.Skin()->Button(station::ui::id::kAudioOn);
  auto *off = w.Skin()->Button(station::ui::id::kAudioOff);
  ASSERT_NE(on, nullptr);
  ASSERT_NE(off, nullptr);
  s.Command(station::ui::id::kAudioOn);
  EXPECT_TRUE(w.AudioPreviewOn(2));
  EXPECT_TRUE(off->isVisibleTo(&w));
  EXPECT_FALSE(on->isVisibleTo(&w));
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(3)));
  EXPECT_TRUE(on->isVisibleTo(&w));
  EXPECT_FALSE(off->isVisibleTo(&w));
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(2)));
  EXPECT_TRUE(off->isVisibleTo(&w));
  s.Command(station::ui::id::kAudioOff);
  EXPECT_FALSE(w.AudioPreviewOn(2));
  EXPECT_TRUE(on->isVisibleTo(&w));

  // Escape leaves full screen; outside it, Escape does nothing.
  s.Command(station::ui::id::kFullScreen);
  ASSERT_TRUE(w.Layout()->fullScreenMode);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.Layout()->fullScreenMode);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.Layout()->fullScreenMode);

  // The close box does nothing; only the exit command ends the station.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(s.app_->Ended());

  // Asked to come back, the window says the station runs and shows itself.
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    boxes.push_back(text);
    return plat::ui::IDOK;
  });
  w.hide();
  s.Send(0x7ED, 0);
  plat::ui::SetMessageBoxHook({});
  EXPECT_EQ(boxes, std::vector<std::string>{"App is runing!"});
  EXPECT_TRUE(w.isVisible());

  // The record player: missing, it is not started (and nothing fails); present, two presses
  // leave one running. Only the player in the station's own folder counts.
  s.Command(station::ui::id::kRecordPlayer);
  const std::string player = plat::ProgramFile(plat::LinuxProgramName("NivoPlayer.exe"));
  const std::string started = plat::ProgramFile("started"), stop = plat::ProgramFile("stop");
  std::filesystem::copy_file(PLAYER_STANDIN, player);
  s.Command(station::ui::id::kRecordPlayer);
  const auto running = [&] { return plat::FindProcessByProgram(player) != 0; };
  // Waits for another process, never for time: the limit only ends a test that went wrong.
  const auto waitFor = [](bool wanted, const auto &state) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (state() != wanted && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return state() == wanted;
  };
  ASSERT_TRUE(waitFor(true, running));
  s.Command(station::ui::id::kRecordPlayer);
  std::ofstream(stop).close();
  // Ends by itself once the stop file is there; read what it wrote when it is gone.
  ASSERT_TRUE(waitFor(false, running));
  std::ifstream lines(started);
  int count = 0;
  for (std::string line; std::getline(lines, line);) ++count;
  EXPECT_EQ(count, 1);
}


// The PTZ pad moves the selected channel's camera while a button is held, on its serial line (a
// pseudo-terminal here), turned round by the channel's flip settings; nothing while PTZ is off.
TEST(StationCommands, PtzPadMovesTheSelectedCameraWhileHeld) {
  Started s;
  StationMainWindow &w = s.window_;
  ptztest::CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  ChannelConfig &channel = s.app_->Config().channels[1];
  ptztest::SetPtz(channel, PTZ_PELCO_D, 5, 32, /*comIndex=*/2);
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(1)));
  ASSERT_EQ(s.app_->Channels().current.load(), 1);

  struct Case {
    int button, flipUpDown, flipLeftRight, command;  // command: the frame's fourth byte
  };
  const Case cases[] = {{1038, 0, 0, 0x10}, {1038, 1, 0, 0x08}, {1041, 0, 0, 0x08},
                        {1039, 0, 0, 0x04}, {1039, 0, 1, 0x02}, {1030, 0, 0, 0x20}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    channel.bFlipUpDown = c.flipUpDown;
    channel.bFlipLeftRight = c.flipLeftRight;
    auto *button = w.Skin()->Button(c.button);
    ASSERT_NE(button, nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    const auto move = line.Read(7);
    ASSERT_EQ(move.size(), 7u);
    EXPECT_EQ(move[1], 5);
    EXPECT_EQ(move[3], c.command);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(line.Read(7), ptztest::Bytes({0xFF, 0x05, 0x00, 0x00, 0x00, 0x00, 0x05}));  // stop
  }
  channel.bPtzControl = 0;
  QTest::mousePress(w.Skin()->Button(1038), Qt::LeftButton);
  EXPECT_TRUE(line.Read(1).empty());

  // The preset spin steps the preset number within 1..255 and names it in the edit.
  auto *spin = qobject_cast<QAbstractSlider *>(w.Skin()->Control(station::ui::id::kPresetSpin));
  ASSERT_NE(spin, nullptr);
  for (int i = 0; i < 300; ++i) spin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.Ptz()->Preset(), 255);
  EXPECT_EQ(w.Skin()->PresetEdit()->text(), "Preset position 255");
  for (int i = 0; i < 300; ++i) spin->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(w.Ptz()->Preset(), 1);
  spin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.Skin()->PresetEdit()->text(), "Preset position 02");
}

// The PTZ panel, the preset form and the colour panel open on their commands, made once and shown
// again; the panel's keys move the selected channel's camera and the colour panel's caption follows
// the selection.
TEST(StationCommands, PtzAndColourPanelsOpenOnTheirCommands) {
  Started s;
  StationMainWindow &w = s.window_;
  ptztest::CameraLine line(4);
  ASSERT_TRUE(line.pty.Ok());
  ptztest::SetPtz(s.app_->Config().channels[1], PTZ_PELCO_D, 6, 32, /*comIndex=*/3);
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(1)));
  ASSERT_EQ(s.app_->Channels().current.load(), 1);

  s.Command(station::ui::id::kPtzPanel);
  station::ptzui::CPtzFormCtl *panel = w.PtzPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  QWidget *up = plat::ui::FindControl(panel, 1280);
  ASSERT_NE(up, nullptr);
  QTest::mousePress(up, Qt::LeftButton);
  EXPECT_EQ(line.Read(7), ptztest::Bytes({0xFF, 0x06, 0x00, 0x10, 0x00, 0x20, 0x36}));  // up: tilt down
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_EQ(line.Read(7), ptztest::Bytes({0xFF, 0x06, 0x00, 0x00, 0x00, 0x00, 0x06}));
  panel->hide();
  s.Command(station::ui::id::kPtzPanel);
  EXPECT_EQ(w.PtzPanel(), panel);
  EXPECT_TRUE(panel->isVisible());

  s.Command(station::ui::id::kPtzPresetForm);
  ASSERT_NE(w.PresetForm(), nullptr);
  EXPECT_TRUE(w.PresetForm()->isVisible());

  s.Command(32840);  // the channel menu's colour adjustment
  station::ptzui::CVideoSettingCtl *colour = w.ColourPanel();
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(colour->isVisible());
  EXPECT_EQ(colour->windowTitle(), "Color Adjustment(CH:CH02)");
  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(2)));
  EXPECT_EQ(colour->windowTitle(), "Color Adjustment(CH:CH03)");
  colour->close();
  EXPECT_FALSE(colour->isVisible());
  s.Command(1048);  // the colour button
  EXPECT_EQ(w.ColourPanel(), colour);
  EXPECT_TRUE(colour->isVisible());
}


// A new screen size lays the window out again: 1024 x 768 gets the 800 x 600 window, a larger
// screen the maximised one, and the views of the layout follow inside it.
TEST(StationCommands, NetworkStatusButtonGoesOfflineOrRunsTheConnectionForm) {
  Started s;
  GlobalConfig &g = s.app_->Config().global;
  // Online: the controller's thread is stopped and the station offline, in the saved file too.
  g.bNetwork = 1;
  s.Command(station::ui::id::kNetworkStatus);
  EXPECT_EQ(0, g.bNetwork);
  StationConfig saved{};
  LoadStationConfig(saved);
  EXPECT_EQ(0, saved.global.bNetwork);
  if (auto *caption = s.window_.Skin()->Caption(1216)) {
    EXPECT_EQ("P2P Offline", caption->Text().toStdString());
  }
  // Offline: the connection form opens over the window; closed, the station stays offline.
  SetText(g.szRemoteId, "acct");
  std::string title;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto *form = dynamic_cast<station::netui::CDVR_LOGIN_FORM *>(QApplication::activeModalWidget())) {
      title = form->windowTitle().toStdString();
      form->reject();
    }
  });
  poll.start(0);
  s.Command(station::ui::id::kNetworkStatus);
  poll.stop();
  EXPECT_EQ("Net DVR Login", title);
  EXPECT_EQ(0, g.bNetwork);
  EXPECT_EQ(0, g.bAutoConnect);
}

TEST(StationCommands, ScreenSizeChangeLaysTheWindowOutAgain) {
  Started s;
  StationMainWindow &w = s.window_;
  struct Case {
    int screenWidth, screenHeight, width, height, maximised;
  };
  const Case cases[] = {{1024, 768, 800, 600, 0}, {1280, 1024, 1280, 1024, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.screenWidth);
    w.OnDisplayChange(c.screenWidth, c.screenHeight);
    QApplication::processEvents();
    EXPECT_EQ(w.Skin()->m_nWndWidth, c.width);
    EXPECT_EQ(w.Skin()->m_nWndHeight, c.height);
    EXPECT_EQ(w.Skin()->m_bMaximized, c.maximised);
    EXPECT_LE(w.width(), c.width);
    const QRect views = w.View(0)->geometry() | w.View(3)->geometry();
    EXPECT_TRUE(w.rect().contains(views)) << views.width() << "x" << views.height();
    EXPECT_GT(views.width(), c.width / 2);
  }
}

// The alarm side in the running station: channel 0's motion alarm is on, channel 1's off. The
// simulator's moving block starts channel 0's alarm recording and the alarm worker writes the
// alarm's two pictures on the record drive; the stream output fills the camera's slot. The exit
// stops every worker and closes and indexes the alarm recording.
std::string ReadTextFile(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for a test's lifetime; the old value (or none) comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::optional<std::string> old_;
};

// A PCM WAV file of 16-bit mono samples at rate.
void WriteWaveFile(const std::string &path, uint32_t rate, const std::string &samples) {
  std::string header = "RIFF____WAVEfmt ";
  const auto put = [&header](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  header += "data";
  put(static_cast<uint32_t>(samples.size()), 4);
  const uint32_t riff = static_cast<uint32_t>(header.size() - 8 + samples.size());
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  std::ofstream(path, std::ios::binary) << header << samples;
}

TEST(StationAlarms, TheMovingBlockRaisesTheMotionAlarmAndTheExitStopsTheWorkers) {
  Station station;
  // The alarm's buzzer and sound file through ALSA's file plugin, named by the sample rate.
  const std::string sound = station.Folder() + "/alarm.wav";
  std::string samples;
  for (int i = 0; i < 1000; ++i) samples += static_cast<char>(i * 13);
  WriteWaveFile(sound, 11025, samples);
  station.Prepare({devsim::CaptureDevice(41, 2)}, [&sound](StationConfig &config) {
    config.channels[0].bRecordOn = 0;
    config.channels[0].bMotionAlarm = 1;
    config.channels[0].bAlarmRecord = 1;
    config.channels[0].bBuzzer = 1;
    config.channels[0].bAlarmSound = 1;
    SetText(config.channels[0].szAlarmSound, sound);
  });
  const ScopedEnv configHome("XDG_CONFIG_HOME", station.Folder());  // the virtual camera's registry values
  const std::string slotPrefix = "alarmpageSlot" + std::to_string(::getpid()) + "_";
  StationMainWindow window;
  StationParts parts = station.Parts(window);
  parts.builtAlarms = AlarmSideOptions{slotPrefix};
  parts.builtAlarms->soundDevice = "file:FILE=" + station.Folder() + "/played_%r.raw,FORMAT=raw";
  {
    StationApp app(parts);
    window.Attach(&app);
    app.InitDialog();
    ASSERT_FALSE(app.Ended());
    StationAlarms *alarms = app.Alarms();
    ASSERT_NE(alarms, nullptr);
    EXPECT_TRUE(alarms->Alarm().Running());
    EXPECT_EQ(alarms->Motion().Worker(0).analysisOn.load(), 1) << "capture start selects the alarmed channel";
    EXPECT_EQ(alarms->Motion().Worker(1).analysisOn.load(), 0);

    ASSERT_TRUE(station.Drive([&] {
      app.RunMainThreadTasks();
      return alarms->Alarm().Passes(0) > 0;
    }, 120000)) << "no motion alarm";
    EXPECT_EQ(app.Rec().AlarmRecordState(0), 1);
    EXPECT_TRUE(app.Rec().Recording(0)) << "the alarm starts the recording";
    EXPECT_FALSE(app.Rec().Recording(1));
    EXPECT_EQ(alarms->Alarm().Passes(1), 0);
    EXPECT_EQ(alarms->Alarm().MotionAlarmMark(0), 1);
    EXPECT_EQ(alarms->Alarm().MotionAlarmMark(1), 0);
    // The buzzer and the channel's sound file went to the sound device.
    EXPECT_TRUE(alarms->Sounds().Buzzer().WaitUntilPlayed(10000));
    EXPECT_TRUE(alarms->Sounds().SoundFiles().WaitUntilPlayed(10000));

    // The alarm's two pictures, named by channel and time, decode as 352 x 288 JPEG files.
    std::vector<std::string> pictures;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(station.DrivePath() + "DVR_Record/Motion"))
      if (entry.path().extension() == ".jpg") pictures.push_back(entry.path().string());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_GE(pictures.size(), 2u);
    EXPECT_NE(pictures[0].find("/CH01/"), std::string::npos) << pictures[0];
    EXPECT_EQ(pictures[0].substr(pictures[0].size() - 6), "-0.jpg");
    EXPECT_EQ(pictures[1].substr(pictures[1].size() - 6), "-1.jpg");
    EXPECT_EQ(alarms->Alarm().AttachmentPath(0), pictures[0]);
    for (const auto &picture : pictures)
      EXPECT_EQ(RunCommand("djpeg -pnm '" + picture + "' | head -c 11"), "P6\n352 288\n") << picture;

    // The camera's slot and the registry value that tells it where the station is.
    ASSERT_TRUE(station.Drive([&] { return std::filesystem::exists("/dev/shm/" + slotPrefix + "0"); }, 60000))
        << "no picture in the camera's slot";
    EXPECT_TRUE(std::filesystem::exists(station.Folder() + "/vexo/registry/Software/NivoST/PATH.sz"));

    // The settings dialog's alarm tab: its page binds its view to the alarmed channel through the
    // station's motion analysis, and the motion library draws the tracking picture there.
    {
      auto pages = StationSettingsPages(app, {}, nullptr);
      const auto &makeAlarmPage = pages[static_cast<size_t>(settings::SettingsTab::Alarm)];
      ASSERT_TRUE(makeAlarmPage);
      QWidget dialog;
      std::unique_ptr<settings::SettingsPage> page(makeAlarmPage(&dialog));
      auto *alarmPage = dynamic_cast<alarmui::CMotion_Seting *>(page.get());
      ASSERT_NE(alarmPage, nullptr);
      dialog.show();
      EXPECT_TRUE(station.Drive([&] {
        app.RunMainThreadTasks();
        return !alarmPage->View()->LastPicture().isNull();
      }, 60000)) << "no tracking picture on the alarm page";
      alarmPage->Deactivate();
    }

    // Some more alarm recording, then the exit.
    ASSERT_TRUE(station.Drive([&] {
      app.RunMainThreadTasks();
      return app.Rec().FileReady(0) && app.Rec().KeyFrameSeen(0);
    })) << "the alarm recording's file did not open";
    station.Drive([&] { return app.RunMainThreadTasks(), false; }, 400);
    // The alarm's recording (a timed one: it would rotate for good) ends with the channel menu's
    // stop item, after the login it asks for; the stop is saved.
    ASSERT_EQ(app.Channels().current.load(), 0);
    const auto loggedIn = WhenLoginPanelLogsIn("admin", "");
    plat::ui::SendMessage(window.Handle(), plat::ui::WM_COMMAND, plat::ui::MakeWParam(kMenuRecordOff, plat::ui::BN_CLICKED), 0);
    EXPECT_TRUE(*loggedIn);
    EXPECT_FALSE(app.Rec().Recording(0));
    EXPECT_FALSE(app.Rec().HasRecordFile(0));
    StationConfig saved{};
    LoadStationConfig(saved);
    EXPECT_EQ(saved.channels[0].bRecordOn, 0);
    // Stopping every recording clears the motion-alarm mark.
    app.Rec().StopAllRecord(kPanelRecord);
    EXPECT_EQ(alarms->Alarm().MotionAlarmMark(0), 0);
    app.Shutdown();
    ASSERT_TRUE(app.Ended());
    EXPECT_FALSE(alarms->Alarm().Running());
    for (int c = 0; c < 2; ++c) EXPECT_EQ(alarms->Motion().Worker(c).started.load(), 0) << c;
    window.Attach(nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + slotPrefix + "0")) << "the slot goes with the station";
  // The sound file's samples and the buzzer's tone reached the device (each alarm's sound replaces
  // the last, and the exit may cut the last one short).
  const std::string played = ReadTextFile(station.Folder() + "/played_11025.raw");
  EXPECT_FALSE(played.empty());
  EXPECT_EQ(samples.substr(0, played.size()), played);
  EXPECT_FALSE(ReadTextFile(station.Folder() + "/played_8000.raw").empty());

  // The alarm recording was closed and indexed; ffprobe reads it.
  const std::string rows = RunCommand("sqlite3 -batch '" + station.Db() + "' 'SELECT CH_NUM, REC_PATH FROM REC_TABLE'");
  ASSERT_NE(rows.find(station.DrivePath()), std::string::npos) << rows;
  const std::string path = rows.substr(rows.find('|') + 1, rows.find('\n') - rows.find('|') - 1);
  EXPECT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' >/dev/null").c_str()), 0);
}

// The capture library reports "lost" until a channel's first picture, so the start raises no
// video-loss alarm; a signal that goes away later sounds the buzzer once for that loss (not once per
// picture, nor again at the clock's re-application), and once more for the next loss. Each sound
// opens the buzzer's output file anew, so a file removed after a sound shows whether another came.
TEST(StationAlarms, AVideoLossAlarmSoundsOncePerLossAfterASignalAndNotAtStart) {
  Station station;
  station.Prepare({devsim::CaptureDevice(41, 2)}, [](StationConfig &config) {
    config.channels[1].bVideoLossAlarm = 1;
    config.channels[1].bBuzzer = 1;
  });
  const devsim::DeviceId device = devsim::AttachedDevices().front();
  const auto setSignal = [&](bool on) {
    devsim::StreamSettings settings = devsim::GetStreamSettings(device);
    settings.signal[1] = on;
    devsim::SetStreamSettings(device, settings);
  };
  StationMainWindow window;
  StationParts parts = station.Parts(window);
  parts.builtAlarms = AlarmSideOptions{"lossSlot" + std::to_string(::getpid()) + "_"};
  parts.builtAlarms->soundDevice = "file:FILE=" + station.Folder() + "/played_%r.raw,FORMAT=raw";
  const std::string buzzer = station.Folder() + "/played_8000.raw";
  const auto sounded = [&] { return std::filesystem::exists(buzzer); };
  {
    StationApp app(parts);
    window.Attach(&app);
    app.InitDialog();
    ASSERT_FALSE(app.Ended());
    const auto channelOneShows = [&](bool lost) {
      return station.Drive([&] {
        app.RunMainThreadTasks();
        return (window.IndicatorBitmap(1) == 572) == lost;
      }, 60000);
    };
    const auto settle = [&] {  // two more seconds of pictures and of the clock's re-application
      for (int second = 0; second < 2; ++second) {
        station.Drive([&] { return app.RunMainThreadTasks(), false; }, 1000);
        window.ApplyReportedVideoStatus();
      }
    };
    ASSERT_TRUE(channelOneShows(false)) << "indicator " << window.IndicatorBitmap(1);
    settle();
    EXPECT_FALSE(sounded()) << "a video-loss alarm at start";

    for (int loss = 0; loss < 2; ++loss) {
      SCOPED_TRACE(loss);
      setSignal(false);
      ASSERT_TRUE(channelOneShows(true));
      EXPECT_TRUE(station.Drive([&] { return app.RunMainThreadTasks(), sounded(); }, 10000)) << "no buzzer for the loss";
      EXPECT_TRUE(app.Alarms()->Sounds().Buzzer().WaitUntilPlayed(10000));
      EXPECT_GT(std::filesystem::file_size(buzzer), 0u);
      std::filesystem::remove(buzzer);
      settle();
      EXPECT_FALSE(sounded()) << "a second alarm for one loss";
      setSignal(true);
      ASSERT_TRUE(channelOneShows(false));
    }
    app.Shutdown();
    window.Attach(nullptr);
  }
}

// The V1 skin's lock button keeps one look; the caption under it says "Login" while a user is
// logged in and "Unlock" once locked, at every lock and login.
TEST(StationCommands, TheV1LockCaptionFollowsLoginAndLock) {
  using station::users::admin_login_form;
  Started s(true);
  auto *caption = s.window_.Skin()->Caption(1215);
  ASSERT_NE(caption, nullptr) << "not the V1 skin";
  const QString login = QString::fromStdString(LoadResString(746)), unlock = QString::fromStdString(LoadResString(765));
  s.Command(station::ui::id::kLock);
  ASSERT_FALSE(s.app_->LoggedIn());
  EXPECT_EQ(unlock, caption->Text());
  // Enter twice on the panel logs admin in with the empty password.
  const auto admin = WhenModal<admin_login_form>([](auto *panel) {
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
  });
  s.Command(station::ui::id::kLock);
  EXPECT_TRUE(*admin);
  ASSERT_TRUE(s.app_->LoggedIn());
  EXPECT_EQ(login, caption->Text());
  s.Command(station::ui::id::kLock);
  EXPECT_EQ(unlock, caption->Text());
}

TEST(StationCommands, TheLoginPanelGuardsCommandsAndTheLogViewerShowsEachUserTheOwnLines) {
  using station::users::admin_login_form;
  using station::users::CLOG_FORM;
  Started s;
  StationMainWindow &w = s.window_;
  ASSERT_EQ(s.app_->Users().AddUser("bob", "pw", ""), kUserDone);
  AppendLogEntry(s.app_->Db(), "bob", "bob's line");
  const auto events = [](CLOG_FORM *viewer) {
    std::vector<std::string> texts;
    for (int r = 0; r < viewer->List()->rowCount(); ++r) texts.push_back(viewer->List()->item(r, 2)->text().toStdString());
    return texts;
  };

  // Locked, the log command asks for a login; Exit on the panel leaves it undone.
  s.Command(station::ui::id::kLock);
  ASSERT_FALSE(s.app_->LoggedIn());
  const auto left = WhenModal<admin_login_form>([](auto *panel) { panel->ExitButton()->click(); });
  s.Command(station::ui::id::kLog);
  EXPECT_TRUE(*left);
  EXPECT_FALSE(s.app_->LoggedIn());
  EXPECT_EQ(w.LogViewer(), nullptr);

  // admin with the empty password and Enter twice: logged in, and the viewer lists every line.
  std::vector<std::string> adminSees;
  bool adminMayClear = false;
  const auto viewed = WhenModal<CLOG_FORM>([&](auto *viewer) {
    adminSees = events(viewer);
    adminMayClear = viewer->ClearButton()->isEnabled();
    viewer->accept();
  });
  const auto admin = WhenModal<admin_login_form>([](auto *panel) {
    EXPECT_EQ(panel->UserEdit()->text(), "admin");
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
  });
  s.Command(station::ui::id::kLog);
  EXPECT_TRUE(*admin);
  EXPECT_TRUE(*viewed);
  EXPECT_TRUE(s.app_->LoggedIn());
  EXPECT_GE(adminSees.size(), 2u);
  EXPECT_EQ(adminSees.back(), "bob's line");
  EXPECT_TRUE(adminMayClear);

  // Locked again, bob logs in and sees only his own line.
  s.Command(station::ui::id::kLock);
  EXPECT_FALSE(s.app_->LoggedIn());
  std::vector<std::string> bobSees;
  bool bobMayClear = true;
  const auto bobViewed = WhenModal<CLOG_FORM>([&](auto *viewer) {
    bobSees = events(viewer);
    bobMayClear = viewer->ClearButton()->isEnabled();
    viewer->accept();
  });
  const auto bob = WhenLoginPanelLogsIn("bob", "pw");
  s.Command(station::ui::id::kLog);
  EXPECT_TRUE(*bob);
  EXPECT_TRUE(*bobViewed);
  EXPECT_EQ(TextOf(s.app_->Config().global.szUser), "bob");
  EXPECT_EQ(bobSees, std::vector<std::string>{"bob's line"});
  EXPECT_FALSE(bobMayClear);
}


// A login the exit command asked for stays when the user then lacks the exit right: the station
// keeps running with that user logged in, and neither the next command nor the next exit asks again.
TEST(StationCommands, ALoginForARefusedExitIsKept) {
  using station::users::admin_login_form;
  using station::users::CLOG_FORM;
  Started s;
  ASSERT_EQ(s.app_->Users().AddUser("carol", "pw", ""), kUserDone);
  UserRights rights;
  ASSERT_TRUE(s.app_->Users().QueryUserRights("carol", 1, rights));
  rights.exit = 0;
  ASSERT_TRUE(s.app_->Users().UpdateUserRights("carol", 1, rights));
  s.Command(station::ui::id::kLock);
  ASSERT_FALSE(s.app_->LoggedIn());

  const auto carol = WhenLoginPanelLogsIn("carol", "pw");
  s.Command(station::ui::id::kExit);
  EXPECT_TRUE(*carol);
  EXPECT_FALSE(s.app_->Ended());
  EXPECT_EQ(s.app_->Channels().count.load(), 4);  // nothing stopped
  EXPECT_TRUE(s.app_->LoggedIn());
  EXPECT_EQ(TextOf(s.app_->Config().global.szUser), "carol");

  // The log command opens its viewer at once, and a second exit is refused without a panel.
  const auto asked = WhenModal<admin_login_form>([](auto *panel) { panel->ExitButton()->click(); });
  const auto viewed = WhenModal<CLOG_FORM>([](auto *viewer) { viewer->accept(); });
  s.Command(station::ui::id::kLog);
  EXPECT_TRUE(*viewed);
  EXPECT_FALSE(s.app_->ExitStation());
  EXPECT_FALSE(*asked);
  EXPECT_FALSE(s.app_->Ended());
}

// The file-size field of a BMP file (bytes 2 to 5, little-endian); -1 when it cannot be read.
int64_t BmpSizeField(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t b[6] = {};
  if (!in.read(reinterpret_cast<char *>(b), sizeof b)) return -1;
  return b[2] | b[3] << 8 | b[4] << 16 | static_cast<int64_t>(b[5]) << 24;
}

// What ffprobe reads in a picture file: "codec,width,height".
std::string ProbePicture(const std::string &path) {
  return RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                    path + "'");
}

size_t BmpFilesUnder(const std::string &folder) {
  size_t count = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    count += entry.path().extension() == ".bmp";
  return count;
}

// The snapshot button takes the current channel's picture: its BMP file on the record drive (read
// by ffprobe) and a viewer at the window's corner, which saves a second file through the save
// dialog and ends, saved, cancelled or closed. Without a login, without a picture or a record
// drive, or for a channel that is not opened, no file and no viewer.
TEST(StationCommands, SnapshotButtonSavesTheBmpAndShowsAViewerThatSavesAgain) {
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    boxes.push_back(text);
    return plat::ui::IDOK;
  });
  Started s;
  StationMainWindow &w = s.window_;
  // The viewer's artwork as the build drew it, in the test's program folder.
  std::filesystem::create_directory_symlink(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "res",
                                            s.station_.Folder() + "/res");
  const std::string images = s.station_.DrivePath() + "DVR_Record/Image/";
  const auto snapshot = [&] { s.Command(station::ui::id::kSnapshot); };

  // Opened, but no picture captured yet: the grab fails.
  snapshot();
  EXPECT_EQ(std::vector<std::string>{"Capture Image Fail"}, boxes);
  EXPECT_FALSE(std::filesystem::exists(images));
  EXPECT_TRUE(w.SnapshotViewers().empty());

  s.Send(WM_VIEW_CLICK, static_cast<uintptr_t>(w.Layout()->SlotOf(1)));
  ASSERT_EQ(1, s.app_->Channels().current.load());
  // Time moves on at the pace of the capture threads until the library holds a picture of the
  // channel (a grab at every 64th look keeps the looking cheap).
  int calls = 0;
  ASSERT_TRUE(station::test::DriveUntil(dynamic_cast<plat::ManualClock &>(plat::CurrentClock()), [&] {
    if (++calls % 64) return false;
    std::vector<uint8_t> grab;
    return GrabOriginalImage(s.app_->Capture(), s.app_->Channels().Handle(1), grab) == 0;
  }, 5000));
  const plat::LocalDateTime t = plat::LocalTimeOf(plat::CurrentClock().EpochMs());
  char name[80];
  std::snprintf(name, sizeof name, "CH02/%04d%02d%02d/02CH%04d%02d%02d%02d%02d%02d.bmp", t.year, t.month, t.day, t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  snapshot();
  const std::string file = images + name;
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ("bmp,704,576\n", ProbePicture(file));
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(file)), BmpSizeField(file));
  ASSERT_EQ(1u, w.SnapshotViewers().size());
  QPointer<CDlgShowImage> viewer = dynamic_cast<CDlgShowImage *>(w.SnapshotViewers()[0]);
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(QRect(w.mapToGlobal(QPoint(50, 50)), QSize(352, 288)), viewer->geometry());
  EXPECT_EQ(file, viewer->Image()->path);
  EXPECT_EQ(QRect(w.mapToGlobal(QPoint(50, 50)) + QPoint(1 + 352 - 50, 1 + 5), QSize(22, 20)),
            QRect(viewer->mapToGlobal(viewer->SaveButton()->pos()), viewer->SaveButton()->size()));

  // The picture fills its area inside the one-pixel frame.
  const QImage shown = viewer->grab().toImage();
  if (const char *path = std::getenv("SNAPSHOT_VIEWER_SCREENSHOT")) {
    EXPECT_TRUE(shown.save(path));
  }
  for (QPoint corner : {QPoint(0, 0), QPoint(351, 287), QPoint(351, 100)})
    EXPECT_EQ(qRgb(0, 40, 99), shown.pixel(corner)) << corner.x() << "," << corner.y();
  const QRect area = viewer->PictureArea()->geometry();
  EXPECT_EQ(QRect(1, 1, 350, 30), viewer->Caption()->geometry());  // its bitmap's height
  EXPECT_EQ(QRect(1, 30, 350, 257), area);
  // The picture the right way up, stretched pixel for pixel: nearly every sampled point as Qt's
  // own fast scaling of the stored rows puts it.
  const SnapshotImage &image = *viewer->Image();
  const QImage expected = QImage(image.Pixels(), image.Width(), image.Height(), image.Width() * 3, QImage::Format_BGR888)
                              .mirrored()
                              .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  int samples = 0, off = 0;
  for (int y = 0; y < area.height(); y += 6)
    for (int x = 0; x < area.width(); x += 6, ++samples) {
      const QRgb a = shown.pixel(area.topLeft() + QPoint(x, y)), b = expected.pixel(x, y);
      off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 40;
    }
  EXPECT_LT(off * 50, samples) << off << " of " << samples << " points differ";

  // A press on the picture drags the window.
  const QPoint from = viewer->pos();
  QTest::mousePress(viewer->windowHandle(), Qt::LeftButton, {}, QPoint(100, 150));
  QTest::mouseMove(viewer->windowHandle(), QPoint(130, 170));
  // Released where the pointer is, which lies at the press point of the moved window again.
  QTest::mouseRelease(viewer->windowHandle(), Qt::LeftButton, {}, QPoint(100, 150));
  EXPECT_EQ(from + QPoint(30, 20), viewer->pos());

  // Save: the save dialog adds the extension; the file is written, the window ends.
  const std::string copy = s.station_.Folder() + "/copy";
  const auto saved = WhenModal<QFileDialog>([&](QFileDialog *dialog) {
    dialog->selectFile(QString::fromStdString(copy));
    static_cast<QDialog *>(dialog)->accept();  // as the Save button does
  });
  QTest::mouseClick(viewer->SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(*saved);
  EXPECT_EQ("bmp,704,576\n", ProbePicture(copy + ".bmp"));
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(copy + ".bmp")), BmpSizeField(copy + ".bmp"));
  EXPECT_TRUE(w.SnapshotViewers().empty());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(viewer);

  // Save, then cancel, and the close button: each ends its window, no further file.
  for (int button : {kSnapshotSaveId, kSnapshotCloseId}) {
    snapshot();
    ASSERT_EQ(1u, w.SnapshotViewers().size());
    viewer = dynamic_cast<CDlgShowImage *>(w.SnapshotViewers()[0]);
    int asked = 0;
    viewer->SetAskFileName([&](QWidget *) { return ++asked, QString(); });
    QTest::mouseClick(button == kSnapshotSaveId ? viewer->SaveButton() : viewer->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(button == kSnapshotSaveId ? 1 : 0, asked);
    EXPECT_TRUE(viewer->Ended());
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(nullptr, viewer->Image()->Pixels()) << "the picture is freed";
    EXPECT_TRUE(w.SnapshotViewers().empty());
  }
  EXPECT_EQ(1u, BmpFilesUnder(images));  // the same second: one name

  // A viewer left open goes with the window's end.
  snapshot();
  viewer = dynamic_cast<CDlgShowImage *>(w.SnapshotViewers().at(0));
  w.TearDownWindow();
  EXPECT_FALSE(viewer);

  // Nothing without a login (the panel is left with Exit), for a channel that is not opened, and
  // without a record drive (the box says so).
  std::filesystem::remove_all(images);
  s.app_->SetLoggedIn(false);
  WhenModal<station::users::admin_login_form>([](auto *panel) { panel->ExitButton()->click(); });
  snapshot();
  EXPECT_NE(nullptr, w.LoginPanel()) << "the login was asked for";  // made on its first use
  s.app_->SetLoggedIn(true);
  s.app_->Channels().current.store(7);
  snapshot();
  s.app_->Channels().current.store(1);
  for (int row = 0; row < s.app_->Config().global.nDriveCount; ++row) s.app_->Config().global.DriveTable[row].bUse = 0;
  snapshot();
  EXPECT_EQ((std::vector<std::string>{"Capture Image Fail", "Disk is full"}), boxes);
  EXPECT_FALSE(std::filesystem::exists(images));
  EXPECT_TRUE(w.SnapshotViewers().empty());
  plat::ui::SetMessageBoxHook({});
}

// The tracking picture outlines the search area (the whole picture) in green: a view's corner.
bool GreenCorner(CVideoView *view) {
  const QImage picture = view->LastPicture();
  if (picture.isNull()) return false;
  const QRgb corner = picture.pixel(0, 0);
  return qGreen(corner) > qRed(corner) + 40;
}

// The alarm side's connections on a board of model 20 with the stream-output marker file: every
// channel but the first feeds its own slot; the stream-output command sends the selected channel
// to the camera and the chat; the motion-tracking command swaps a view to the tracking picture,
// the settings dialog gives it back to the preview; the video page's stream-output boxes write
// the registry value and register the hot keys of the station, which a private X server presses.
TEST(StationAlarms, TheWindowAndTheVideoPageReachTheStreamOutputAndTheMotionAnalysis) {
  Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const ScopedEnv display("DISPLAY", server.Display());
  Station station;
  station.Prepare({devsim::CaptureDevice(20, 4)}, [](StationConfig &config) {
    config.channels[0].bRecordOn = 0;
    config.channels[1].bMotionAlarm = 1;  // analysed, but raising no alarm recording
    config.channels[1].bAlarmRecord = 0;
    config.global.anHotkeyOptions[0] = 1;  // Up alone
  });
  std::ofstream(station.Folder() + "/nivostoutput.dll") << "";
  const ScopedEnv configHome("XDG_CONFIG_HOME", station.Folder());
  const std::string slotPrefix = "alarmfinishSlot" + std::to_string(::getpid()) + "_";
  StationMainWindow window;
  StationParts parts = station.Parts(window);
  parts.builtAlarms = AlarmSideOptions{slotPrefix};
  parts.builtAlarms->soundDevice = "null";
  {
    StationApp app(parts);
    window.Attach(&app);
    app.InitDialog();
    ASSERT_FALSE(app.Ended());
    app.SetLoggedIn(true);
    SetText(app.Config().global.szUser, "admin");
    StationAlarms *alarms = app.Alarms();
    ASSERT_NE(alarms, nullptr);
    const auto send = [&](uint32_t msg, uintptr_t wParam) {
      plat::ui::PostMessage(window.Handle(), msg, wParam, 0);
      for (int i = 0; i < 20; ++i) QApplication::processEvents();
    };
    const auto command = [&](int id) { send(plat::ui::WM_COMMAND, plat::ui::MakeWParam(id, plat::ui::BN_CLICKED)); };
    const auto slotExists = [&](int slot) { return std::filesystem::exists("/dev/shm/" + slotPrefix + std::to_string(slot)); };

    // Output all: channels 1 to 3 fill slots of their own beside the camera's slot 0.
    EXPECT_TRUE(alarms->Slots().outputAll.load());
    EXPECT_TRUE(station.Drive([&] { return slotExists(0) && slotExists(1) && slotExists(3); }, 60000));

    // The stream-output command: the selected channel goes to the output and to the chat, which
    // counts from 1.
    send(WM_VIEW_CLICK, static_cast<uintptr_t>(window.Layout()->SlotOf(2)));
    ASSERT_EQ(app.Channels().current.load(), 2);
    command(32837);
    EXPECT_EQ(alarms->Slots().outputChannel.load(), 2);
    EXPECT_EQ(alarms->Chat().Parser().chatChannel.load(), 3);

    // Motion tracking on channel 1: the menu offers it, the view shows the tracking picture, and
    // the menu then offers to close it.
    CVideoView *view = window.View(window.Layout()->SlotOf(1));
    ASSERT_TRUE(station.Drive([&] { return !view->LastPicture().isNull(); }, 60000));
    ASSERT_FALSE(GreenCorner(view)) << "the live picture's corner is not green";
    const auto trackingText = [&] {
      send(WM_VIEW_MENU, static_cast<uintptr_t>(window.Layout()->SlotOf(1)));
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return QString("no menu");
      QAction *item = MenuItem(menu, 32861);
      const QString text = item->isEnabled() ? item->text() : QString("greyed");
      menu->close();
      QApplication::processEvents();
      return text;
    };
    EXPECT_EQ(trackingText(), "Show motion tracking");
    command(32861);
    EXPECT_TRUE(alarms->Motion().MotionTrackingShown(1));
    EXPECT_TRUE(station.Drive([&] { return GreenCorner(view); }, 60000)) << "no tracking picture";
    EXPECT_EQ(trackingText(), "Close motion tracking");

    // The settings dialog switches the tracking display off before it opens; its Exit gives
    // every view its preview.
    bool trackingWhileOpen = true;
    auto ran = WhenModal<settings::sys_conf>([&](settings::sys_conf *dialog) {
      trackingWhileOpen = alarms->Motion().MotionTrackingShown(1);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    command(1001);
    ASSERT_TRUE(*ran);
    EXPECT_FALSE(trackingWhileOpen);
    EXPECT_TRUE(station.Drive([&] { return !GreenCorner(view); }, 60000)) << "the preview did not come back";

    // A new layout ends the tracking display too: the flag goes with the picture, so the menu
    // offers to show it again.
    command(32861);
    ASSERT_TRUE(station.Drive([&] { return GreenCorner(view); }, 60000)) << "no tracking picture";
    command(window.Layout()->splitCount == 9 ? 1018 : 1019);
    EXPECT_FALSE(alarms->Motion().MotionTrackingShown(1));
    view = window.View(window.Layout()->SlotOf(1));
    EXPECT_EQ(trackingText(), "Show motion tracking");
    EXPECT_TRUE(station.Drive([&] { return !GreenCorner(view); }, 60000)) << "the preview did not come back";

    // The video page's stream-output boxes act on the station's stream output.
    {
      auto pages = StationSettingsPages(app, {}, nullptr);
      QWidget dialog;
      std::unique_ptr<settings::SettingsPage> page(pages[static_cast<size_t>(settings::SettingsTab::Video)](&dialog));
      ASSERT_NE(page, nullptr);
      dialog.show();
      const auto box = [&](int id) { return qobject_cast<QCheckBox *>(plat::ui::FindControl(page.get(), id)); };
      ASSERT_NE(box(1052), nullptr);
      ASSERT_FALSE(box(1052)->isHidden()) << "stream output not offered on board 20 with the marker";
      const std::string autorun = station.Folder() + "/vexo/registry/Software/NivoST/AUTORUN.dword";
      box(1052)->click();  // automatic stream cycling: the camera may start the station
      EXPECT_EQ(ReadTextFile(autorun), "1");
      box(1052)->click();  // and off again, so the cycle leaves the output channel alone
      EXPECT_EQ(ReadTextFile(autorun), "0");

      ::Display *keyboard = XOpenDisplay(server.Display().c_str());
      ASSERT_NE(keyboard, nullptr);
      const auto moved = [&](int to) {
        return station.Drive([&] {
          app.RunMainThreadTasks();
          return alarms->Slots().outputChannel.load() == to;
        }, 20000);
      };
      box(1053)->click();  // the hot keys on: Up moves the output on
      station::test::PressKey(keyboard, XK_Up, false);
      EXPECT_TRUE(moved(3));
      box(1054)->click();  // Ctrl with Up: registered again, Up alone is no hot key now
      station::test::PressKey(keyboard, XK_Up, false);
      station::test::PressKey(keyboard, XK_Up, true);
      EXPECT_TRUE(moved(0));  // 3 wraps to 0 once
      station.Drive([&] { return app.RunMainThreadTasks(), false; }, 200);
      EXPECT_EQ(alarms->Slots().outputChannel.load(), 0);
      XCloseDisplay(keyboard);
    }
    app.Shutdown();
    window.Attach(nullptr);
  }
}

// ---- Recording commands, minimise and help -----------------------------------------------------

// The REC_TABLE rows (channel, path) in the order they were written.
std::vector<std::pair<int, std::string>> RecordRows(const std::string &db) {
  std::vector<std::pair<int, std::string>> rows;
  std::istringstream lines(RunCommand("sqlite3 -batch '" + db + "' 'SELECT CH_NUM, REC_PATH FROM REC_TABLE ORDER BY rowid'"));
  for (std::string line; std::getline(lines, line);) {
    const size_t bar = line.find('|');
    if (bar != std::string::npos) rows.emplace_back(std::atoi(line.substr(0, bar).c_str()), line.substr(bar + 1));
  }
  return rows;
}

StationConfig SavedConfig() {
  StationConfig saved{};
  LoadStationConfig(saved);
  return saved;
}

// One simulated four-channel board, nothing recording, nobody logged in; the skin's bitmaps of
// the build, so that the buttons have their sizes and take clicks.
void PrepareIdleChannels(Station &station) {
  station.Prepare({devsim::CaptureDevice(41, 4)}, [](StationConfig &config) {
    for (ChannelConfig &c : config.channels) {
      c.bRecordOn = 0;
      c.bMotionAlarm = 0;
      c.nStreamType = 0;
    }
  });
  std::filesystem::create_directory_symlink(std::string(VEXO_BIN_DIR) + "/res", station.Folder() + "/res");
}

TEST(StationRecording, RecordAllAfterTheLoginRecordsEveryChannelAndStopAllIndexesTheFiles) {
  Station station;
  PrepareIdleChannels(station);
  StationMainWindow window;
  StationApp app(station.Parts(window));
  window.Attach(&app);
  app.InitDialog();
  const int count = app.Channels().count.load();
  ASSERT_EQ(count, 4);
  ASSERT_FALSE(app.LoggedIn());
  ASSERT_FALSE(app.Rec().Recording(0));
  auto *recordAll = window.Skin()->Button(station::ui::id::kStartAll);
  auto *stopAll = window.Skin()->Button(station::ui::id::kStopAll);
  ASSERT_TRUE(recordAll && recordAll->isVisible() && stopAll && stopAll->isVisible());

  // The overlay of the selection frame lies in the gaps between the views: a view's picture never
  // repaints it (the views draw their record dots themselves, below).
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
      paints += event->type() == QEvent::Paint;
      return false;
    }
  } overlayPaints;
  auto *overlay = window.findChild<QWidget *>("viewOverlay");
  auto *firstView = window.findChild<CVideoView *>("0");
  ASSERT_TRUE(overlay && firstView);
  overlay->installEventFilter(&overlayPaints);
  firstView->repaint();
  EXPECT_EQ(overlayPaints.paints, 0);

  // The record-all button asks for the login, then records every channel and saves the switches.
  const auto loggedIn = WhenLoginPanelLogsIn("admin", "");
  QTest::mouseClick(recordAll, Qt::LeftButton);
  EXPECT_TRUE(*loggedIn);
  for (int c = 0; c < count; ++c) {
    EXPECT_TRUE(app.Rec().Recording(c)) << c;
    EXPECT_EQ(SavedConfig().channels[c].bRecordOn, 1) << c;
  }
  ASSERT_TRUE(station.Drive([&] {
    for (int c = 0; c < count; ++c)
      if (!app.Rec().FileReady(c) || !app.Rec().KeyFrameSeen(c)) return false;
    return true;
  }));
  station.Drive([&] { return app.RunMainThreadTasks(), false; }, 400);
  for (int c = 0; c < count; ++c) EXPECT_EQ(window.Dots().count(c), 1u) << c;  // every view its record dot
  overlayPaints.paints = 0;
  firstView->repaint();
  EXPECT_EQ(overlayPaints.paints, 0);
  // Each dot shows when only its own area is painted, as when its view paints a picture.
  for (const auto &[channel, dot] : window.Dots()) {
    const QRect area(QPoint(dot.rect.left, dot.rect.top), QPoint(dot.rect.right - 1, dot.rect.bottom - 1));
    const QImage shown = window.grab(area).toImage();
    const QColor colour((dot.colour >> 16) & 0xFF, (dot.colour >> 8) & 0xFF, dot.colour & 0xFF);
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), colour.rgb()) << channel;
  }

  // The stop-all button closes the files: one row per channel, each file read by ffprobe.
  QTest::mouseClick(stopAll, Qt::LeftButton);
  for (int c = 0; c < count; ++c) {
    EXPECT_FALSE(app.Rec().Recording(c)) << c;
    EXPECT_EQ(SavedConfig().channels[c].bRecordOn, 0) << c;
    EXPECT_EQ(window.Dots().count(c), 0u) << c;
  }
  app.Rec().Flush();  // the writer has closed the files and posted their rows
  app.RunMainThreadTasks();
  const auto rows = RecordRows(station.Db());
  ASSERT_EQ(rows.size(), static_cast<size_t>(count));
  for (const auto &[channel, path] : rows) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "DVR_Record/Video/CH%02d/", channel + 1);
    EXPECT_EQ(path.rfind(station.DrivePath() + folder, 0), 0u) << path;
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + path + "'"), "video\naudio\n")
        << path;
  }
  std::set<int> channels;
  for (const auto &row : rows) channels.insert(row.first);
  EXPECT_EQ(channels.size(), static_cast<size_t>(count));

  // No room on the record drive: record-all says so and records nothing.
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &caption, unsigned) {
    boxes.push_back(caption + "|" + text);
    return plat::ui::IDOK;
  });
  app.Config().global.qwMinFree = uint64_t{1} << 62;
  app.Config().global.bOverwrite = 0;
  QTest::mouseClick(recordAll, Qt::LeftButton);
  plat::ui::SetMessageBoxHook({});
  EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(491) + "|" + LoadResString(492)});
  for (int c = 0; c < count; ++c) EXPECT_FALSE(app.Rec().Recording(c)) << c;
  app.Shutdown();
  window.Attach(nullptr);
}

TEST(StationRecording, TheV1ChannelPanelSwitchesRecordingAlarmAndSoundByIndicatorClicks) {
  Station station;
  PrepareIdleChannels(station);
  std::ofstream(station.Folder() + "/sysskin.dll", std::ios::binary) << '\x01';
  StationMainWindow window;
  StationApp app(station.Parts(window));
  window.Attach(&app);
  app.InitDialog();
  ASSERT_EQ(window.Skin()->skin(), station::ui::Skin::V1);
  app.SetLoggedIn(true);
  const auto click = [&](int control) {
    QTest::mouseClick(control >= station::ui::id::kFirstIndicator ? static_cast<QWidget *>(window.Skin()->Caption(control))
                                                                   : window.Skin()->Button(control),
                      Qt::LeftButton);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  const int indicator0 = station::ui::id::kFirstIndicator, indicator1 = indicator0 + 1;
  // "All" switches every channel on, "None" every channel off.
  EXPECT_EQ(window.Skin()->Button(station::ui::id::kStartAll)->text(), "All");
  EXPECT_EQ(window.Skin()->Button(station::ui::id::kStopAll)->text(), "None");
  EXPECT_EQ(window.IndicatorBitmap(0), 883);

  // Recording view: a click starts the channel's recording, the next one stops it.
  click(indicator0);
  EXPECT_TRUE(app.Rec().Recording(0));
  EXPECT_FALSE(app.Rec().Recording(1));
  EXPECT_EQ(window.IndicatorBitmap(0), 882);
  EXPECT_EQ(window.IndicatorBitmap(1), 883);
  EXPECT_EQ(SavedConfig().channels[0].bRecordOn, 1);
  ASSERT_TRUE(station.Drive([&] { return app.Rec().FileReady(0) && app.Rec().KeyFrameSeen(0); }));
  station.Drive([&] { return app.RunMainThreadTasks(), false; }, 300);
  click(indicator0);
  EXPECT_FALSE(app.Rec().Recording(0));
  EXPECT_EQ(window.IndicatorBitmap(0), 883);
  EXPECT_EQ(SavedConfig().channels[0].bRecordOn, 0);
  app.Rec().Flush();
  app.RunMainThreadTasks();
  EXPECT_EQ(RecordRows(station.Db()).size(), 1u);

  // The alarm and audio views switch the motion alarm and the sound the same way; the recording
  // view comes back with the recording switches.
  struct Case {
    int header;
    int mode;
    std::function<int(const ChannelConfig &)> setting;
  };
  const Case cases[] = {
      {1046, kPanelAlarm, [](const ChannelConfig &c) { return c.bMotionAlarm + c.bAlarmRecord; }},
      {1049, kPanelAudio, [](const ChannelConfig &c) { return c.nStreamType * 2; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.header);
    click(c.header);
    EXPECT_EQ(window.Skin()->m_nPanelMode, c.mode);
    click(indicator1);
    EXPECT_EQ(c.setting(app.Config().channels[1]), 2);
    EXPECT_EQ(c.setting(SavedConfig().channels[1]), 2);
    EXPECT_EQ(c.setting(app.Config().channels[0]), 0);
    EXPECT_EQ(window.IndicatorBitmap(1), 884);
    EXPECT_EQ(window.IndicatorBitmap(0), 883);
    click(indicator1);
    EXPECT_EQ(c.setting(SavedConfig().channels[1]), 0);
    EXPECT_EQ(window.IndicatorBitmap(1), 883);
  }
  click(1045);
  EXPECT_EQ(window.Skin()->m_nPanelMode, kPanelRecord);
  EXPECT_FALSE(app.Rec().Recording(1));

  // Logged out, a click asks for the login; left with Exit, nothing changes.
  app.SetLoggedIn(false);
  const auto refused = WhenModal<station::users::admin_login_form>([](auto *panel) { panel->ExitButton()->click(); });
  click(indicator0);
  EXPECT_TRUE(*refused);
  EXPECT_FALSE(app.Rec().Recording(0));
  app.Shutdown();
  window.Attach(nullptr);
}

TEST(StationCommands, MinimiseWithoutATrayKeepsTheWindowReachable) {
  Started s;
  StationMainWindow &w = s.window_;
  ASSERT_EQ(w.TrayIcon(), nullptr);  // the offscreen desktop has no tray
  s.Command(station::ui::id::kMinimise);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  // The "running" message brings it back.
  plat::ui::SetMessageBoxHook([](const std::string &, const std::string &, unsigned) { return plat::ui::IDOK; });
  s.Send(0x7ED, 0);
  plat::ui::SetMessageBoxHook({});
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  // Start-up mode 1 minimises it the same way.
  s.app_->Config().global.nStartupMode = 1;
  s.Send(WM_STATION_STARTUP_MODE, 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
}

// Help hands the guide to the desktop's opener (a stand-in script that writes what it was given);
// without an opener a box names the guide's file.
TEST(StationCommands, HelpHandsTheShippedUserGuideToTheOpenerOrNamesIt) {
  // The guides the build ships in the programs' folders are well-formed HTML.
  for (const char *guide : {"help/help_en.html", "help/help.html", "farview/help/farview.html"}) {
    const std::string shipped = std::string(VEXO_BIN_DIR) + "/" + guide;
    EXPECT_EQ(std::system(("xmllint --html --noout '" + shipped + "'").c_str()), 0) << shipped;
  }
  Started s;
  std::filesystem::copy(std::string(VEXO_BIN_DIR) + "/help", s.station_.Folder() + "/help");
  const std::string guide = s.station_.Folder() + "/help/help_en.html";
  const std::string opener = s.station_.Folder() + "/opener.sh", opened = s.station_.Folder() + "/opened.txt";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".part' && mv '" << opened << ".part' '"
                        << opened << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    boxes.push_back(text);
    return plat::ui::IDOK;
  });
  plat::SetDocumentOpener(opener);
  s.app_->SetLoggedIn(false);  // no login is asked for
  s.Command(station::ui::id::kHelp);
  QElapsedTimer bound;
  bound.start();
  while (!std::filesystem::exists(opened) && bound.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::ifstream in(opened);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), guide);

  plat::SetDocumentOpener("");
  s.Command(station::ui::id::kHelp);
  plat::SetDocumentOpener("default");
  plat::ui::SetMessageBoxHook({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The user guide is here:\n" + guide), std::string::npos) << boxes[0];
}

}  // namespace
}  // namespace station::app

