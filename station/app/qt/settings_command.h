// The settings command's dialog: sys_conf over the station's globals, with the factory of every
// settings page the station has.
//
// Threads: UI thread. The dialog runs modally inside RunSettingsDialog; app outlives the call.
#pragma once

#include <QRect>

#include <functional>

#include "station/app/station_app.h"
#include "station/netui/net_ui_services.h"
#include "station/ptz/ptz_control.h"
#include "station/settings/settings_dialog.h"

class QWidget;

namespace station::app {

// The pages of the tabs, each built over app's globals (a tab without its page stays empty).
// restorePreviews points every preview back at its view (the video and PTZ pages give up a
// channel's picture with it); ptz is the controller the PTZ page drives (null: no PTZ page).
station::settings::SettingsPageFactories StationSettingsPages(StationApp &app,
                                                              std::function<void()> restorePreviews = {},
                                                              station::CPtzControl *ptz = nullptr);

// What the network page and the network-status command's dialogs take from the station: its
// settings, the central-server client and the network services it runs; the QQ remote poll when
// the alarm side is built (else that hook stays empty: the page logs it missing and fails). config
// and central are null when the station's network side is not the station's own (a test double
// of it): the network page is not offered then.
station::netui::NetUiServices StationNetUiServices(StationApp &app);

// What the dialog asks of the station, with the main window's preview restore for Exit.
station::settings::SettingsDialogHost StationSettingsHost(StationApp &app, std::function<void()> restorePreviews);

// Runs the dialog modally at rect over parent; its result (QDialog::Accepted or Rejected).
int RunSettingsDialog(StationApp &app, const QRect &rect, std::function<void()> restorePreviews, QWidget *parent,
                      station::CPtzControl *ptz = nullptr);

}  // namespace station::app
