// The main window's network-status command: online, it stops the network controller's thread and
// marks the station offline; offline, it stops the thread and runs the connection form, and a
// connection made there turns automatic connection on. Saved either way. The window then shows
// the state returned (its caption and button).
//
// Threads: UI thread; the form is modal over parent.
#pragma once

#include "station/netui/net_ui_services.h"

class QWidget;

namespace station::netui {

// True when the station is online afterwards.
bool RunNetworkStatusCommand(const NetUiServices &services, QWidget *parent);

}  // namespace station::netui
