// The settings command's dialog over a whole station (real settings files, database, users store
// and record storage in a temporary program folder; a recording double of the capture library):
// the pages the station has, the log lines in "sysCap.db" read back by the sqlite3 shell, the
// colour push and the save; and the first-start drive marks through the station's alarm services.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/ui/test_app.h"
#include "platform/ui/messages.h"
#include "platform/ui/static_text.h"
#include "settings_command.h"
#include "sqlite_shell.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "station/net/net_controller.h"
#include "station/netui/net_settings_page.h"
#include "station/settings/schedule_page.h"
#include "station/settings/settings_rules.h"
#include "station/settings/system_page.h"
#include "station/users/user_page.h"
#include "station_doubles.h"
#include "temp_program_folder.h"

namespace station::app::test {
namespace {

using station::settings::SettingsTab;
using station::settings::sys_conf;

class SettingsCommandTest : public ::testing::Test {
 protected:
  SettingsCommandTest() {
    plat::ui::test::App();
    Calls().Clear();
    FillRecordingCapture(capture_);
    Calls().SetAnswer("InitDSPs", 1);
    Calls().SetAnswer("GetTotalChannels", 2);
    parts_.systemLocaleId = kLangEnglish;
    parts_.passwordIterations = 1;
    parts_.alarmWorker = &alarmWorker_;
    parts_.streamOutput = &output_;
  }

  TempProgramFolder folder_;
  plat::ScopedManualClock clock_;
  StationCaptureApi capture_;
  RecordingShell shell_;
  RecordingAlarmWorker alarmWorker_;
  RecordingStreamOutput output_;
  StationParts parts_{capture_, shell_};
};

TEST_F(SettingsCommandTest, TheDialogHostsTheStationsPagesLogsToTheDatabaseAndSavesOnOk) {
  StationApp app(parts_);
  app.InitDialog();
  SetText(app.Config().global.szUser, "admin");
  app.Config().channels[1].nBrightness = 66;

  const auto pages = StationSettingsPages(app);
  for (SettingsTab tab : {SettingsTab::System, SettingsTab::Schedule, SettingsTab::Users})
    EXPECT_TRUE(pages[static_cast<size_t>(tab)]) << static_cast<int>(tab);

  bool pagesOk = false;
  int restores = 0;
  Calls().Clear();
  QTimer::singleShot(0, [&] {
    auto *dialog = dynamic_cast<sys_conf *>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, dialog);
    pagesOk = dynamic_cast<station::settings::CPc_seting *>(dialog->Page(SettingsTab::System)) &&
              dynamic_cast<station::settings::CPlan_Seting *>(dialog->Page(SettingsTab::Schedule)) &&
              dynamic_cast<station::users::CUser_Setting *>(dialog->Page(SettingsTab::Users));
    dialog->Tabs()->setCurrentIndex(static_cast<int>(SettingsTab::Schedule));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(QDialog::Accepted, RunSettingsDialog(app, QRect(0, 0, 800, 600), [&] { ++restores; }, nullptr));
  EXPECT_TRUE(pagesOk);
  EXPECT_EQ(0, restores);

  const std::string log = SqliteShell::Run(folder_.File(kStationDbFileName),
                                           "select ADMIN_NAME || '|' || LOG_DATA from LOG_TB order by ID;");
  EXPECT_NE(std::string::npos, log.find("admin|" + LoadResString(663))) << log;
  EXPECT_NE(std::string::npos, log.find("admin|" + LoadResString(653))) << log;
  const auto calls = Calls().Calls();
  EXPECT_NE(calls.end(), std::find_if(calls.begin(), calls.end(), [](const std::string &c) {
              return c.rfind("SetVideoPara(", 0) == 0 && c.find(",66,") != std::string::npos;
            }));
  EXPECT_TRUE(VerifyConfigFile(folder_.File(kConfigFileName)));
}

// The camera-control right comes from the users store: without it the video, alarm and PTZ tabs
// stay empty and log nothing; with it they show.
TEST_F(SettingsCommandTest, TheCameraPagesFollowTheLoggedInUsersRight) {
  StationApp app(parts_);
  app.InitDialog();
  ASSERT_EQ(kUserDone, app.Users().AddUser("operator", "pw", ""));
  UserRights rights;
  ASSERT_TRUE(app.Users().QueryUserRights("operator", 1, rights));
  SetText(app.Config().global.szUser, "operator");
  for (int right : {0, 1}) {
    rights.cameraControl = right;
    ASSERT_TRUE(app.Users().UpdateUserRights("operator", 1, rights));
    bool shown = true;
    QTimer::singleShot(0, [&] {
      auto *dialog = dynamic_cast<sys_conf *>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      dialog->Tabs()->setCurrentIndex(static_cast<int>(SettingsTab::Video));
      shown = dialog->Page(SettingsTab::Video)->isVisible();
      dialog->Tabs()->setCurrentIndex(static_cast<int>(SettingsTab::Schedule));
      shown = shown && dialog->Page(SettingsTab::Schedule)->isVisible();
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(QDialog::Rejected, RunSettingsDialog(app, QRect(0, 0, 800, 600), [] {}, nullptr));
    EXPECT_EQ(right == 1, shown) << "right " << right;
  }
  const std::string log = SqliteShell::Run(folder_.File(kStationDbFileName),
                                           "select count(*) from LOG_TB where LOG_DATA = '" + LoadResString(658) + "';");
  EXPECT_EQ("1\n", log);  // "Into the video channel setting " only with the right
}

TEST_F(SettingsCommandTest, TheFirstStartMarksTheDrivesThroughTheStationsAlarmServices) {
  plat::DebugCapture debug;
  StationApp app(parts_);
  app.InitDialog();  // a fresh configuration: the first start
  EXPECT_FALSE(debug.Contains("MarkSystemDriveAndSaveConfig")) << "the stand-in was called";

  GlobalConfig &g = app.Config().global;
  g.nDriveCount = 2;
  SetText(g.DriveTable[0].szRoot, "/");
  SetText(g.DriveTable[1].szRoot, "/media/rec/");
  g.DriveTable[0].bUse = g.DriveTable[1].bUse = 0;
  app.MotionServices().MarkSystemDriveAndSaveConfig();
  StationConfig saved{};
  ASSERT_EQ(ConfigSource::Main, LoadStationConfig(saved));
  EXPECT_EQ(0, saved.global.DriveTable[0].bUse);
  EXPECT_EQ(1, saved.global.DriveTable[1].bUse);
}

template <typename W>
W *Control(QWidget *page, int id) {
  return qobject_cast<W *>(plat::ui::FindControl(page, id));
}

std::vector<std::string> ComboItems(const QComboBox *combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

std::vector<std::string> AdapterTable(const GlobalConfig &g) {
  std::vector<std::string> rows;
  for (int i = 0; i < g.nAdapterCount && i < kAdapterRows; ++i) rows.push_back(std::string(TextOf(g.szAdapterIp[i])));
  return rows;
}

// The network tab holds the network page over the station's own network side: it shows the ports
// and the adapter of "config.dat"; "Set Local IP" takes a changed port into the file and fills the
// adapter list through the station's network controller from this machine's adapters (read from
// the system, no packet sent: automatic mapping is off). Entering the tab is logged. With
// "disnet.dll" the tab has no text and stays empty.
TEST_F(SettingsCommandTest, TheNetworkTabShowsTheStationsPortsAndAdaptersAndSavesThroughTheController) {
  {
    StationConfig preset{};
    SetDefaultConfig(preset, kLangEnglish);
    GlobalConfig &g = preset.global;
    g.nLivePort = 9711;
    g.nPort2 = 9712;
    g.nPlaybackPort = 9713;
    g.nWebPort = 8089;
    g.bAutoUpnp = 0;
    g.nAdapterCount = 1;
    g.nSelAdapter = 0;
    SetText(g.szAdapterIp[0], "203.0.113.9");
    ASSERT_TRUE(SaveStationConfig(preset));
  }
  StationApp app(parts_);
  app.InitDialog();
  SetText(app.Config().global.szUser, "admin");
  ASSERT_EQ(0, app.Config().global.bAutoUpnp);

  std::vector<std::string> machine;  // what the controller keeps of this machine's adapters
  for (const net::NetAdapter &adapter : net::SystemAdapters())
    if (adapter.address != "0.0.0.0" && !adapter.gateway.empty() && machine.size() < kAdapterRows)
      machine.push_back(adapter.address);

  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disnet.dll" : "network");
    if (disabled) {
      ASSERT_TRUE(std::ofstream(folder_.File(station::settings::kNoNetworkMarker)).good());
    }
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto *dialog = dynamic_cast<sys_conf *>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      auto *page = dynamic_cast<station::netui::CNet_Seting *>(dialog->Page(SettingsTab::Network));
      ASSERT_NE(nullptr, page);
      dialog->Tabs()->setCurrentIndex(static_cast<int>(SettingsTab::Network));
      checked = true;
      if (disabled) {
        EXPECT_FALSE(page->isVisible());
        EXPECT_TRUE(dialog->Tabs()->tabText(static_cast<int>(SettingsTab::Network)).isEmpty());
        QTest::mouseClick(dialog->ExitButton(), Qt::LeftButton);
        return;
      }
      ASSERT_TRUE(page->isVisible());
      EXPECT_EQ("9711", Control<QLineEdit>(page, 1041)->text().toStdString());
      EXPECT_EQ("9712", Control<QLineEdit>(page, 1044)->text().toStdString());
      EXPECT_EQ("9713", Control<QLineEdit>(page, 1045)->text().toStdString());
      EXPECT_EQ("8089", Control<QLineEdit>(page, 1048)->text().toStdString());
      auto *adapters = Control<QComboBox>(page, 1015);
      EXPECT_EQ(std::vector<std::string>{"203.0.113.9"}, ComboItems(adapters));

      Control<QLineEdit>(page, 1041)->setText("9721");
      QTest::mouseClick(qobject_cast<QPushButton *>(plat::ui::FindControl(page, 1111)), Qt::LeftButton);
      EXPECT_EQ(machine, ComboItems(adapters));
      EXPECT_EQ(0, page->Mapping().Runs());
      QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    RunSettingsDialog(app, QRect(0, 0, 800, 600), [] {}, nullptr);
    EXPECT_TRUE(checked);
  }
  StationConfig saved{};
  ASSERT_EQ(ConfigSource::Main, LoadStationConfig(saved));
  EXPECT_EQ(9721, saved.global.nLivePort);
  EXPECT_EQ(9712, saved.global.nPort2);
  EXPECT_EQ(machine, AdapterTable(saved.global));
  const std::string entered = SqliteShell::Run(
      folder_.File(kStationDbFileName), "select count(*) from LOG_TB where LOG_DATA = '" + LoadResString(662) + "';");
  EXPECT_EQ("1\n", entered);  // "Into the network parameter Settings ", not with "disnet.dll"
  app.Shutdown();
}

// The shipped capture library on the simulator, loaded once, before any test moves the program
// folder (the library picks its bridge from the real one).
const StationCaptureApi &SimulatedCapture() {
  static const StationCaptureApi api = [] {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    StationCaptureApi loaded;
    std::string error;
    EXPECT_TRUE(LoadStationCaptureApi(loaded, CaptureLibraryPath(), error)) << error;
    return loaded;
  }();
  return api;
}

// The parts of a station in a temporary program folder over the shipped capture library on the
// simulator, with one device attached.
struct SimulatedStation {
  explicit SimulatedStation(const devsim::DeviceConfig &config)
      : capture((plat::ui::test::App(), SimulatedCapture())), device((devsim::Reset(), devsim::AddDevice(config))) {
    parts.systemLocaleId = kLangEnglish;
    parts.passwordIterations = 1;
    parts.streamOutput = &output;
  }
  const StationCaptureApi &capture;  // loaded before the program folder moves
  TempProgramFolder folder;
  devsim::DeviceId device;
  RecordingShell shell;
  RecordingStreamOutput output;
  StationParts parts{capture, shell};
};

// Exit and OK push every opened channel's colour values through the capture library to the
// simulated decoder's registers.
TEST(SettingsOnTheSimulator, ClosingPushesTheColourValuesToTheDecoders) {
  SimulatedStation station(devsim::CaptureDevice(14, 4));  // paired decoder 0x2C
  const devsim::DeviceId device = station.device;
  RecordingAlarmWorker alarmWorker;
  station.parts.alarmWorker = &alarmWorker;
  StationApp app(station.parts);
  app.InitDialog();
  ASSERT_EQ(4, app.Channels().count.load());
  SetText(app.Config().global.szUser, "admin");

  for (bool ok : {true, false}) {
    ChannelConfig &channel = app.Config().channels[0];
    channel.nBrightness = ok ? 91 : 37;
    channel.nContrast = ok ? 92 : 38;
    channel.nSaturation = ok ? 93 : 39;
    channel.nHue = ok ? 94 : 40;
    devsim::ClearRegisterWrites(device);
    QTimer::singleShot(0, [ok] {
      auto *dialog = dynamic_cast<sys_conf *>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      QTest::mouseClick(ok ? dialog->OkButton() : dialog->ExitButton(), Qt::LeftButton);
    });
    RunSettingsDialog(app, QRect(0, 0, 800, 600), [] {}, nullptr);
    std::vector<int> values;
    for (const devsim::RegisterWrite &w : devsim::RegisterWrites(device))
      if (w.chip == devsim::kPairedDecoderChip && w.page == 0 && w.reg >= 1 && w.reg <= 4) values.push_back(w.value);
    for (int v : {channel.nBrightness, channel.nContrast, channel.nSaturation, channel.nHue})
      EXPECT_NE(values.end(), std::find(values.begin(), values.end(), v)) << (ok ? "OK " : "Exit ") << v;
  }
  app.Shutdown();
}

// The texts on a page a user cannot read whole, each as "what: text": a control that runs past its
// parent's edge, a label neither drawn whole nor carrying its text as the tooltip, a button, check
// box or group title wider than its control, a column header or cell text wider than its column
// that does not carry its text as the tooltip, and a column that runs past its list's visible
// width.
std::vector<std::string> CutTexts(QWidget *page) {
  std::vector<std::string> cut;
  const auto note = [&](const char *what, const QString &text) { cut.push_back(std::string(what) + ": " + text.toStdString()); };
  const auto wider = [](const QWidget *w, const QString &text, int room) {
    return QFontMetrics(w->font()).horizontalAdvance(text) > room;
  };
  for (QWidget *w : page->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(page)) continue;
    if (w->parentWidget() && !w->isWindow() && !w->parentWidget()->rect().contains(w->geometry()))
      note("control past its parent's edge", QString("%1 %2").arg(w->metaObject()->className()).arg(plat::ui::ControlId(w)));
    if (auto *label = qobject_cast<QLabel *>(w)) {
      const QString text = label->text();
      if (text.isEmpty() || label->toolTip() == text) continue;
      if (label->wordWrap() ? !plat::ui::StaticTextFits(label, text) : wider(label, text, label->contentsRect().width()))
        note("label", text);
    } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
      if (box->sizeHint().width() > box->width()) note("check box", box->text());
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
      if (wider(button, button->text(), button->width() - 8)) note("button", button->text());
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
      if (wider(group, group->title(), group->width())) note("group", group->title());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
      QHeaderView *header = nullptr;
      if (auto *table = qobject_cast<QTableView *>(view)) header = table->horizontalHeader();
      if (auto *tree = qobject_cast<QTreeView *>(view)) header = tree->header();
      if (!header || !view->model()) continue;
      const QAbstractItemModel &model = *view->model();
      for (int c = 0; c < model.columnCount(); ++c) {
        const int width = header->sectionSize(c);
        if (header->sectionPosition(c) + width > view->viewport()->width())
          note("column past the list's width", model.headerData(c, Qt::Horizontal).toString());
        // Shown whole, or its whole text as the column's tooltip.
        const QString title = model.headerData(c, Qt::Horizontal).toString();
        if (wider(header, title, width - 8) && model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString() != title)
          note("column header", title);
        for (int r = 0; r < model.rowCount(); ++r) {
          // Broken at word boundaries within its cell, or its whole text as the cell's tooltip.
          const QModelIndex index = model.index(r, c);
          const QString text = index.data().toString();
          const QRect room(0, 0, width - 8, view->visualRect(index).height());
          const QRect needed = QFontMetrics(view->font()).boundingRect(room, Qt::TextWordWrap, text);
          if (index.data(Qt::ToolTipRole).toString() != text && (needed.width() > room.width() || needed.height() > room.height()))
            note("cell", text);
        }
      }
    }
  }
  return cut;
}

// The alarm, PTZ, users and network tabs as the station builds them, in both languages, show every
// label, button, title, column and cell text whole at the dialog's size.
TEST(SettingsOnTheSimulator, TheAlarmPtzUsersAndNetworkTabsShowEveryTextWhole) {
  SimulatedStation station(devsim::CaptureDevice(41, 2));
  station.parts.builtAlarms = AlarmSideOptions{"cutText" + std::to_string(::getpid()) + "_"};
  station.parts.builtAlarms->soundDevice = "null";
  StationApp app(station.parts);
  app.InitDialog();
  SetText(app.Config().global.szUser, "admin");
  ASSERT_EQ(kUserDone, app.Users().AddUser("operator", "pw", "day shift, front desk and gate"));

  for (int language : {kLangEnglish, kLangSimplifiedChinese}) {
    SCOPED_TRACE(language);
    SetUiLanguage(language);
    std::map<int, std::vector<std::string>> cut;
    QTimer::singleShot(0, [&] {
      auto *dialog = dynamic_cast<sys_conf *>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      for (SettingsTab tab : {SettingsTab::Alarm, SettingsTab::Ptz, SettingsTab::Users, SettingsTab::Network}) {
        dialog->Tabs()->setCurrentIndex(static_cast<int>(tab));
        QWidget *page = dialog->Page(tab);
        EXPECT_TRUE(page->isVisible()) << static_cast<int>(tab);
        cut[static_cast<int>(tab)] = CutTexts(page);
      }
      QTest::mouseClick(dialog->ExitButton(), Qt::LeftButton);
    });
    RunSettingsDialog(app, QRect(0, 0, 800, 600), [] {}, nullptr);
    for (const auto &[tab, texts] : cut) EXPECT_EQ(std::vector<std::string>{}, texts) << "tab " << tab;
  }
  SetUiLanguage(kLangEnglish);
  app.Shutdown();
}

}  // namespace
}  // namespace station::app::test
