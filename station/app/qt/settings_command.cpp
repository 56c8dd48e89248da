/*
 * Assembles the station's settings dialog. Every page gets the station through small callbacks
 * that capture the StationApp by reference, so the app must outlive the dialog.
 * StationSettingsPages fills one factory per tab. The PTZ, alarm and network tabs get a factory
 * only when a PTZ control, the alarm side or the station network exist. StationSettingsHost
 * supplies what the dialog itself needs. RunSettingsDialog joins the two and returns the result of
 * the modal exec.
 */
#include "settings_command.h"

#include "platform/registry.h"
#include "platform/system.h"
#include "station/alarmui/motion_settings_page.h"
#include "station/app/station_network.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/station_helpers.h"
#include "station/netui/net_settings_page.h"
#include "station/ptzui/ptz_page.h"
#include "station/ptzui/video_page.h"
#include "station/settings/schedule_page.h"
#include "station/settings/system_page.h"
#include "station/users/user_page.h"

namespace station::app {

namespace {

using station::settings::SettingsPage;
using station::settings::SettingsTab;

// The save result is discarded; CheckedSaver is for pages that report failure.
std::function<void()> Saver(StationApp &app) {
  return [&app] { SaveStationConfig(app.Config()); };
}

// SaveStationConfig with its result, for pages that report a failed save.
std::function<bool()> CheckedSaver(StationApp &app) {
  return [&app] { return SaveStationConfig(app.Config()); };
}

// AppendLogEntry for the logged-in user.
std::function<void(const std::string &)> Logger(StationApp &app) {
  // The user name is read at each call, so entries follow whoever is logged in when the page
  // writes them.
  return [&app](const std::string &text) { AppendLogEntry(app.Db(), TextOf(app.Config().global.szUser), text); };
}

// What the video and PTZ pages take from the station. The previews go back to their views (or
// floating windows) all together, which also answers whether a channel floats.
station::ptzui::StationPageContext VideoPageContext(StationApp &app, std::function<void()> restorePreviews) {
  station::ptzui::StationPageContext ctx{app.Config(), app.Capture(), app.Channels()};
  ctx.systemLocaleId = SystemDefaultLocaleId();
  ctx.programFolder = GetExeFolder();
  ctx.save = CheckedSaver(app);
  ctx.log = Logger(app);
  // Without restorePreviews both callbacks stay empty.
  if (restorePreviews) {
    ctx.showInMainView = [restorePreviews](int) { restorePreviews(); };
    ctx.showsInFloatingWindow = [](int) { return false; };  // restorePreviews serves floating ones
  }
  ctx.videoParamsChanged = [&app](int channel) { app.Control().OnVideoParamsChanged(channel); };
  // Only sets the flag; the reinit itself is left to whatever reads videoReinitNeeded.
  ctx.markVideoFormatChanged = [&app] { app.Control().videoReinitNeeded = 1; };
  // The hotkey and virtual camera callbacks exist only with an alarm side; the reference they
  // capture belongs to that side.
  if (StationAlarms *alarms = app.Alarms()) {
    StreamOutput &output = alarms->Output();
    ctx.registerOutputHotkeys = [&output] { output.RegisterOutputHotkeys(); };
    ctx.unregisterOutputHotkeys = [&output] { output.UnregisterOutputHotkeys(); };
    ctx.writeVirtualCameraRegistry = [&output] { output.WriteVirtualCameraRegistry(); };
  }
  return ctx;
}

}  // namespace

station::netui::NetUiServices StationNetUiServices(StationApp &app) {
  station::netui::NetUiServices services;
  // Network() must really be a StationNetwork. When it is not, the returned services keep a null
  // config and central, and StationSettingsPages then adds no network tab.
  auto *network = dynamic_cast<StationNetwork *>(&app.Network());
  if (!network) {
    LogDebug("settings: the station's network services are missing, no network page \n");
    return services;
  }
  services.config = &app.Config();
  services.central = &network->Central();
  services.saveConfig = CheckedSaver(app);
  services.appendLog = Logger(app);
  services.refreshAdapterList = [network] { network->Controller().RefreshAdapterList(); };
  services.mapStationPorts = [network] { return network->Controller().MapStationPorts(); };
  services.startNetCtl = [network] { return network->StartNetCtl(); };
  services.stopNetCtl = [network] { return network->StopNetCtl(); };
  services.startP2P = [network] { return network->StartP2P(); };
  services.stopP2P = [network] { return network->StopP2P(); };
  services.startWebServer = [network](const net::WebServerSettings &web) { return network->StartWebServer(web); };
  services.stopWebServer = [network] { network->StopWebServer(); };
  if (StationAlarms *alarms = app.Alarms()) {
    services.startQQRemoteTimer = [alarms] { alarms->Chat().StartQQRemoteTimer(); };
    services.stopQQRemoteTimer = [alarms] { alarms->Chat().StopQQRemoteTimer(); };
  }
  // Computed at each call, so the page sees the current channel state.
  services.status = [&app] { return StationStatusOf(app.Config(), app.Channels()); };
  return services;
}

station::settings::SettingsPageFactories StationSettingsPages(StationApp &app, std::function<void()> restorePreviews,
                                                              station::CPtzControl *ptz) {
  station::settings::SettingsPageFactories pages;
  // Built once and copied into both the video and PTZ factories, so those pages share the same
  // callbacks.
  const station::ptzui::StationPageContext pageContext = VideoPageContext(app, std::move(restorePreviews));
  pages[static_cast<size_t>(SettingsTab::Video)] = [pageContext](QWidget *parent) -> SettingsPage * {
    return new station::ptzui::CVideo_Seting(pageContext, parent);
  };
  if (ptz)
    pages[static_cast<size_t>(SettingsTab::Ptz)] = [pageContext, ptz](QWidget *parent) -> SettingsPage * {
      return new station::ptzui::CYuntai_Seting(pageContext, *ptz, parent);
    };
  // Unlike the video context, the system, schedule and users contexts are built each time a page
  // is created.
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
  // The alarm page needs the motion analysis of the alarm side, which the program builds.
  if (StationAlarms *alarms = app.Alarms())
    pages[static_cast<size_t>(SettingsTab::Alarm)] = [&app, alarms](QWidget *parent) -> SettingsPage * {
      station::alarmui::MotionPageServices services;
      services.config = &app.Config();
      services.channels = &app.Channels();
      services.motion = &alarms->Motion();
      // A missing export is only logged; the alarm page is still created without it.
      if (!station::alarmui::LoadMotionPageCapture(services.capture, CaptureLibraryPath()))
        LogDebug("settings: the capture library's motion exports are missing \n");
      services.saveConfig = CheckedSaver(app);
      services.appendLog = Logger(app);
      return new station::alarmui::CMotion_Seting(std::move(services), parent);
    };
  const station::netui::NetUiServices network = StationNetUiServices(app);
  // Tests central because StationNetUiServices leaves it null when the network services are
  // missing.
  if (network.central)
    pages[static_cast<size_t>(SettingsTab::Network)] = [network](QWidget *parent) -> SettingsPage * {
      return new station::netui::CNet_Seting(network, parent);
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
        // The admin user always passes; any other user needs the camera-control right, checked at
        // each call.
        return user == kAdminUser || app.Users().HasCameraControlRight(user);
      },
      Logger(app),
      Saver(app),
      [&app] { app.Control().ReinitVideoAndPreviews(); },
      std::move(restorePreviews),
      plat::ProgramFolder(),
  };
}

int RunSettingsDialog(StationApp &app, const QRect &rect, std::function<void()> restorePreviews, QWidget *parent,
                      station::CPtzControl *ptz) {
  // restorePreviews is copied into both the host and the pages rather than moved, since both take
  // it.
  station::settings::sys_conf dialog(StationSettingsHost(app, restorePreviews),
                                     StationSettingsPages(app, restorePreviews, ptz), rect, parent);
  return dialog.exec();
}

}  // namespace station::app
