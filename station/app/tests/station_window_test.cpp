// The whole station in one process under the offscreen platform: the main window and its views,
// the shipped capture library on the device simulator, the recorder, the database and the live
// server. Pictures must reach the views, and SIGTERM must take the orderly exit: the recording is
// closed and indexed, the capture library released, and the log table shows the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/record_storage.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "main_window.h"
#include "station/app/idle_picture.h"
#include "station/app/station_network.h"
#include "session_end.h"
#include "temp_program_folder.h"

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
  void Prepare(const std::vector<devsim::DeviceConfig> &devices) {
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
    ASSERT_TRUE(SaveStationConfig(config));
    devsim::Reset();
    for (const auto &device : devices) devsim::AddDevice(device);
  }

  // Moves manual time on a millisecond at a time, running the window's events every few, until
  // done() holds or maxMs have passed.
  bool Drive(const std::function<bool()> &done, int maxMs = 30000) {
    for (int ms = 0; ms < maxMs; ++ms) {
      if (done()) return true;
      clock_->Advance(1);
      for (int i = 0; i < 50 && !done(); ++i) std::this_thread::yield();
      if (ms % 8 == 0) QApplication::processEvents();
    }
    return done();
  }

  const std::string &DrivePath() const { return drive_; }
  std::string Db() const { return folder_.File(kStationDbFileName); }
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
  int steps = 0;
  station.Drive([&] {
    app.RunMainThreadTasks();
    return ++steps > 400;  // some 400 ms of pictures into the file
  });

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

}  // namespace
}  // namespace station::app
