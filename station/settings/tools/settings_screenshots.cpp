// Draws the settings dialog on its System, Record Schedule, Alarm, Users and
// Network tabs, with sample settings, and the reserved-space dialog into
// <folder>/settings-system.png, settings-schedule.png, settings-alarm.png,
// settings-users.png, settings-network.png and settings-reserve.png. Runs
// without a display (QT_QPA_PLATFORM=offscreen) or under Xvfb. The alarm page's
// view stays dark: no capture device streams here.
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/system.h"
#include "station/alarm/motion_analysis.h"
#include "station/alarmui/motion_settings_page.h"
#include "station/core/fixed_text.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "station/core/user_store.h"
#include "station/net/central_server_client.h"
#include "station/netui/net_settings_page.h"
#include "station/record/main_thread_tasks.h"
#include "station/settings/free_disk_dialog.h"
#include "station/settings/schedule_page.h"
#include "station/settings/settings_dialog.h"
#include "station/settings/system_page.h"
#include "station/users/user_page.h"

using namespace station;
using namespace station::settings;

namespace {

// Grabs the widget's current rendering and saves it, with Qt choosing the image format from the
// path's suffix. It prints one line per file whether or not the write worked, and returns the
// result so main can fold every shot into one exit status.
bool Save(QWidget &widget, const std::string &path) {
  const bool saved = widget.grab().toImage().save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  return saved;
}

// Starts from the English factory settings and fills in the fields the pages show, so every
// picture has content.
void SampleSettings(StationConfig &config) {
  SetDefaultConfig(config, kLangEnglish);
  GlobalConfig &g = config.global;
  SetText(g.szStationName, "Front office");
  const struct {
    const char *root;
    uint64_t totalGb, freeGb;
    int use;
  } drives[] = {{"/", 120, 41, 0}, {"/media/records/", 1863, 1422, 1}, {"/srv/archive/", 3726, 980, 1}};
  for (const auto &d : drives) {
    // Rows are appended at nDriveCount, which each pass increments, so they follow whatever rows
    // were already counted.
    DriveRow &row = g.DriveTable[g.nDriveCount++];
    SetText(row.szRoot, d.root);
    // Gigabytes become bytes by a 30-bit shift: 120 << 30 = 128849018880.
    row.qwTotalBytes = d.totalGb << 30;
    row.qwFreeBytes = d.freeGb << 30;
    row.bUse = d.use;
  }
  g.bPatrol = 1;
  g.bRecordBlink = 1;
  SetText(g.szUser, "admin");
  SetText(g.szMailTo, "guard@example.org");
  g.nAdapterCount = 2;
  SetText(g.szAdapterIp[0], "192.168.1.20");
  SetText(g.szAdapterIp[1], "10.0.0.5");
  g.bNetwork = 1;
  SetText(g.szWebHost, "dvr.example.net");
  ChannelConfig &c = config.channels[0];
  c.bMotionAlarm = 1;
  c.bAlarmRecord = 1;
  for (int d = 1; d <= 5; ++d) c.dwRecordWeek[d] = 0x3fff00;  // working days 08 to 21
  c.dwAlarmWeek[0] = c.dwAlarmWeek[6] = 0xffffff;             // the weekend all day
  // Within the low 24 bits, this mask is the complement of the record mask 0x3fff00, so on working
  // days alarms cover exactly the hours that recording does not.
  for (int d = 1; d <= 5; ++d) c.dwAlarmWeek[d] = 0xff | 0xc00000;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // The output folder is the first argument, or the current directory if none is given. It is made
  // absolute so the printed paths and the folder handed to the pages are complete.
  const std::string folder = std::filesystem::absolute(argc > 1 ? argv[1] : ".").string();
  // The users page reads the users from the database of a scratch program
  // folder.
  char scratch[] = "/tmp/settings-shots-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so scratch then holds the real folder name that
  // OverrideProgramFolder and remove_all use.
  if (!::mkdtemp(scratch)) return 1;
  plat::OverrideProgramFolder(scratch);
  SetUiLanguage(kLangEnglish);
  StationConfig config{};
  SampleSettings(config);
  CaptureChannels channels;
  channels.count = 16;
  CaptureApi capture;
  auto nothing = [] {};
  auto noLog = [](const std::string &) {};
  bool ok = true;
  {
    // The database opens inside the overridden scratch folder. The two users are added before the
    // dialog is built, so the Users page lists them.
    StationDb db;
    if (!db.OpenStationDb()) return 1;
    UserStore users(db, 1000);
    users.AddUser("operator", "pw", "day shift");
    users.AddUser("guard", "pw", "night shift at the gate and the yard");
    TaskQueue mainThread;
    MotionAnalysis motion(MotionAnalysisPeers{config, capture, channels, mainThread, nullptr});
    net::CentralServerClient central({}, config, [] { return true; });

    // The factories are indexed by the SettingsTab value. They capture the locals of this block by
    // reference, so they can only be run while this block is live, which holds because the dialog
    // that calls them lives here too.
    SettingsPageFactories factories;
    factories[static_cast<size_t>(SettingsTab::System)] = [&](QWidget *parent) -> SettingsPage * {
      // No record storage is passed, so the page shows the sample drive table instead of
      // refreshing it from the machine's mounts.
      return new CPc_seting(SystemPageContext{config, nullptr, capture, channels, nothing, noLog, folder, ""}, parent);
    };
    factories[static_cast<size_t>(SettingsTab::Schedule)] = [&](QWidget *parent) -> SettingsPage * {
      return new CPlan_Seting(SchedulePageContext{config, NoAlarmServices(), nothing, noLog}, parent);
    };
    factories[static_cast<size_t>(SettingsTab::Alarm)] = [&](QWidget *parent) -> SettingsPage * {
      alarmui::MotionPageServices services;
      services.config = &config;
      services.channels = &channels;
      services.motion = &motion;
      services.saveConfig = [] { return true; };
      services.appendLog = noLog;
      return new alarmui::CMotion_Seting(services, parent);
    };
    factories[static_cast<size_t>(SettingsTab::Users)] = [&](QWidget *parent) -> SettingsPage * {
      return new users::CUser_Setting(parent, users::UserPageContext{&config, &users, [] { return 16; }, noLog});
    };
    factories[static_cast<size_t>(SettingsTab::Network)] = [&](QWidget *parent) -> SettingsPage * {
      netui::NetUiServices services;
      services.config = &config;
      services.central = &central;
      return new netui::CNet_Seting(services, parent);
    };
    sys_conf dialog(SettingsDialogHost{config, channels, capture, NoAlarmServices(), [] { return true; }, noLog,
                                       nothing, nothing, nothing, folder},
                    factories, QRect(0, 0, 800, 600));
    dialog.show();
    const struct {
      SettingsTab tab;
      const char *file;
    } shots[] = {{SettingsTab::System, "settings-system.png"},
                 {SettingsTab::Schedule, "settings-schedule.png"},
                 {SettingsTab::Alarm, "settings-alarm.png"},
                 {SettingsTab::Users, "settings-users.png"},
                 {SettingsTab::Network, "settings-network.png"}};
    for (const auto &shot : shots) {
      // The tab index is the SettingsTab value. Each tab is made current before the grab so that
      // it is the page drawn.
      dialog.Tabs()->setCurrentIndex(static_cast<int>(shot.tab));
      // ok comes second, so a failed shot does not short-circuit the Save calls that follow.
      ok = Save(dialog, folder + "/" + shot.file) && ok;
    }
    // This runs while the dialog and its alarm page still exist, before the end of the block
    // destroys them and motion.
    motion.UnbindMotionViews();
  }

  uint64_t minFree = config.global.qwMinFree;
  // The reserve dialog is built from a copy of the sample's reserved-space value, after the
  // settings dialog is gone.
  CFree_disk_Set reserve(minFree);
  reserve.show();
  ok = Save(reserve, folder + "/settings-reserve.png") && ok;
  // Clears the program-folder override, then deletes the scratch folder and its database. The exit
  // status is 0 only if every picture was written.
  plat::OverrideProgramFolder("");
  std::filesystem::remove_all(scratch);
  return ok ? 0 : 1;
}
