// Where the station finds the maker's servers: the central server (login, status report, the
// account and remote-user dialogs), the P2P broker, and the web server of the online check and
// the mail password. One setting file of the program folder, "servers.conf", holds each host and
// port; without it (or without a key) the defaults of CentralServerSettings, P2PSettings and
// NetCtlSettings stand, whose hosts lie in the reserved ".invalid" domain and never resolve.
//
// Threads: read once at start-up on the UI thread, before any network thread runs.
#pragma once

#include <string>

#include "station/net/central_server_client.h"
#include "station/net/net_controller.h"
#include "station/net/p2p_service.h"
#include "stationfiles/station_files.h"

namespace station::net {

// "key=value" lines, '#' comments: central_host, central_port, p2p_host, p2p_port, web_host,
// web_port. The file names where the station sends its remote administrator password, so it is
// used only when its owner alone may read and write it (mode 0600); a wider file is ignored with a
// log line. A port outside 1 .. 65535 keeps its default, logged.
inline constexpr const char *kStationServersFile = stationfiles::kServers;

struct StationServers {
  CentralServerSettings central;
  P2PSettings p2p;
  NetCtlSettings web;
};

// The servers of path (empty: kStationServersFile in the program folder) over the defaults.
StationServers LoadStationServers(const std::string &path = {});

}  // namespace station::net
