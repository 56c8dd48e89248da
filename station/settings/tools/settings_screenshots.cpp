// Draws the settings dialog on its System and Record Schedule tabs, with sample settings, and the
// reserved-space dialog into <folder>/settings-system.png, settings-schedule.png and
// settings-reserve.png. Runs without a display (QT_QPA_PLATFORM=offscreen) or under Xvfb.
#include <QApplication>
#include <QImage>
#include <QTabBar>

#include <cstdio>
#include <string>

#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/settings/free_disk_dialog.h"
#include "station/settings/schedule_page.h"
#include "station/settings/settings_dialog.h"
#include "station/settings/system_page.h"

using namespace station;
using namespace station::settings;

namespace {

bool Save(QWidget &widget, const std::string &path) {
  const bool saved = widget.grab().toImage().save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  return saved;
}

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
    DriveRow &row = g.DriveTable[g.nDriveCount++];
    SetText(row.szRoot, d.root);
    row.qwTotalBytes = d.totalGb << 30;
    row.qwFreeBytes = d.freeGb << 30;
    row.bUse = d.use;
  }
  g.bPatrol = 1;
  g.bRecordBlink = 1;
  ChannelConfig &c = config.channels[0];
  for (int d = 1; d <= 5; ++d) c.dwRecordWeek[d] = 0x3fff00;  // working days 08 to 21
  c.dwAlarmWeek[0] = c.dwAlarmWeek[6] = 0xffffff;           // the weekend all day
  for (int d = 1; d <= 5; ++d) c.dwAlarmWeek[d] = 0xff | 0xc00000;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const std::string folder = argc > 1 ? argv[1] : ".";
  SetUiLanguage(kLangEnglish);
  StationConfig config{};
  SampleSettings(config);
  CaptureChannels channels;
  channels.count = 16;
  CaptureApi capture;
  auto nothing = [] {};
  auto noLog = [](const std::string &) {};

  SettingsPageFactories factories;
  factories[static_cast<size_t>(SettingsTab::System)] = [&](QWidget *parent) -> SettingsPage * {
    return new CPc_seting(SystemPageContext{config, nullptr, capture, channels, nothing, noLog, folder, ""}, parent);
  };
  factories[static_cast<size_t>(SettingsTab::Schedule)] = [&](QWidget *parent) -> SettingsPage * {
    return new CPlan_Seting(SchedulePageContext{config, NoAlarmServices(), nothing, noLog}, parent);
  };
  sys_conf dialog(SettingsDialogHost{config, channels, capture, NoAlarmServices(), [] { return true; }, noLog, nothing,
                                     nothing, nothing, folder},
                  factories, QRect(0, 0, 800, 600));
  dialog.show();
  bool ok = Save(dialog, folder + "/settings-system.png");
  dialog.Tabs()->setCurrentIndex(static_cast<int>(SettingsTab::Schedule));
  ok = Save(dialog, folder + "/settings-schedule.png") && ok;

  uint64_t minFree = config.global.qwMinFree;
  CFree_disk_Set reserve(minFree);
  reserve.show();
  ok = Save(reserve, folder + "/settings-reserve.png") && ok;
  return ok ? 0 : 1;
}
