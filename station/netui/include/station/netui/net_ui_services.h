// What the network page and the account and remote-user dialogs need of the station: its
// settings, the central-server client, and the services they start and stop. The program fills
// it where those services live; a hook left empty is a service that is not there yet: the page
// logs once that it is missing and takes the service's failure.
//
// Threads: every member is called on the UI thread, except mapStationPorts, which the page runs
// on a worker thread of its own so that the gateway exchanges never block the window.
// Lifetime: config and central must outlive every page and dialog made with the services.
#pragma once

#include <functional>
#include <string>

#include "station/core/station_config.h"
#include "station/net/central_server_client.h"
#include "station/net/web_server.h"

namespace station::netui {

struct NetUiServices {
  StationConfig *config = nullptr;
  net::CentralServerClient *central = nullptr;

  std::function<bool()> saveConfig;                          // SaveStationConfig
  std::function<void(const std::string &text)> appendLog;    // AppendLogEntry, the logged-in user
  std::function<void()> refreshAdapterList;                  // NetController::RefreshAdapterList
  std::function<int()> mapStationPorts;                      // NetController::MapStationPorts (worker thread)
  std::function<int()> startNetCtl;                          // 1 when its thread started
  std::function<int()> stopNetCtl;                           // Net_StopTNetCtl
  std::function<int()> startP2P;                             // 0 when it runs
  std::function<int()> stopP2P;
  std::function<int(const net::WebServerSettings &)> startWebServer;  // 0 when its thread runs
  std::function<void()> stopWebServer;
  std::function<void()> startQQRemoteTimer;                  // (re)starts the QQ remote poll
  std::function<void()> stopQQRemoteTimer;                   // ends the poll when it runs
  std::function<net::StationStatus()> status;                // what the status report tells
};

}  // namespace station::netui
