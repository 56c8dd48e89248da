#include "settings_command.h"

#include "platform/registry.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/station_helpers.h"
#include "station/settings/schedule_page.h"
#include "station/settings/system_page.h"
#include "station/users/user_page.h"

namespace station::app {

namespace {

using station::settings::SettingsPage;
using station::settings::SettingsTab;

std::function<void()> Saver(StationApp &app) {
  return [&app] { SaveStationConfig(app.Config()); };
}

// AppendLogEntry for the logged-in user.
std::function<void(const std::string &)> Logger(StationApp &app) {
  return [&app](const std::string &text) { AppendLogEntry(app.Db(), TextOf(app.Config().global.szUser), text); };
}

}  // namespace

station::settings::SettingsPageFactories StationSettingsPages(StationApp &app) {
  station::settings::SettingsPageFactories pages;
  pages[static_cast<size_t>(SettingsTab::System)] = [&app](QWidget *parent) -> SettingsPage * {
    return new station::settings::CPc_seting(
        station::settings::SystemPageContext{app.Config(), &app.Storage(), app.Capture(), app.Channels(), Saver(app),
                                             Logger(app), plat::ProgramFolder(), plat::ModuleFileName()},
        parent);
  };
  pages[static_cast<size_t>(SettingsTab::Schedule)] = [&app](QWidget *parent) -> SettingsPage * {
    return new station::settings::CPlan_Seting(
        station::settings::SchedulePageContext{app.Config(), app.MotionServices(), Saver(app), Logger(app)}, parent);
  };
  pages[static_cast<size_t>(SettingsTab::Users)] = [&app](QWidget *parent) -> SettingsPage * {
    return new station::users::CUser_Setting(
        parent, station::users::UserPageContext{&app.Config(), &app.Users(),
                                                [&app] { return app.Channels().count.load(); }, Logger(app)});
  };
  return pages;
}

station::settings::SettingsDialogHost StationSettingsHost(StationApp &app, std::function<void()> restorePreviews) {
  return station::settings::SettingsDialogHost{
      app.Config(),
      app.Channels(),
      app.Capture(),
      app.MotionServices(),
      [&app] {
        const std::string user(TextOf(app.Config().global.szUser));
        return user == kAdminUser || app.Users().HasCameraControlRight(user);
      },
      Logger(app),
      Saver(app),
      [&app] { app.Control().ReinitVideoAndPreviews(); },
      std::move(restorePreviews),
      plat::ProgramFolder(),
  };
}

int RunSettingsDialog(StationApp &app, const QRect &rect, std::function<void()> restorePreviews, QWidget *parent) {
  station::settings::sys_conf dialog(StationSettingsHost(app, std::move(restorePreviews)), StationSettingsPages(app),
                                     rect, parent);
  return dialog.exec();
}

}  // namespace station::app
