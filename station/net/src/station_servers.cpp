/*
 * Reads the station's server settings file and lets its values replace the default central server,
 * P2P broker and web server hosts and ports. A missing, unreadable or non-owner-only file leaves
 * every default in place. Keys must match exactly, and unknown ones are logged and skipped. A port
 * value that is not a whole decimal number from 1 to 65535 keeps the port already set.
 */
#include "station/net/station_servers.h"

#include <cstdlib>

#include "platform/system.h"
#include "station/core/setting_file.h"
#include "station/core/station_helpers.h"

namespace station::net {
namespace {

void SetPort(const std::string &file, const std::string &key, const std::string &text, uint16_t *port) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // "80x" leaves end at 'x' and fails; "0" and "70000" fail the range. An overflowing number gives
  // LONG_MAX, which is also past the range.
  if (!text.empty() && end && *end == '\0' && value > 0 && value <= 65535) {
    *port = static_cast<uint16_t>(value);
    return;
  }
  LogDebug("%s: %s=%s is no TCP port, %u kept\n", file.c_str(), key.c_str(), text.c_str(), *port);
}

}  // namespace

StationServers LoadStationServers(const std::string &path) {
  const std::string file = path.empty() ? plat::ProgramFile(kStationServersFile) : path;
  StationServers servers;
  const SettingFile setting = ReadSettingFile(file);
  // A missing file is not logged: the defaults simply stand.
  if (!setting.found) return servers;
  if (!setting.readable) {
    LogDebug("%s cannot be read: the default servers stand\n", file.c_str());
    return servers;
  }
  if (!setting.ownerOnly) {
    LogDebug("%s may be read or written by others: it is ignored, the default servers stand\n", file.c_str());
    return servers;
  }
  for (const auto &[key, value] : setting.values) {
    if (key == "central_host") servers.central.host = value;
    else if (key == "central_port") SetPort(file, key, value, &servers.central.port);
    else if (key == "p2p_host") servers.p2p.brokerHost = value;
    else if (key == "p2p_port") SetPort(file, key, value, &servers.p2p.brokerPort);
    else if (key == "web_host") servers.web.webHost = value;
    else if (key == "web_port") SetPort(file, key, value, &servers.web.webPort);
    else LogDebug("%s: unknown setting %s ignored\n", file.c_str(), key.c_str());
  }
  // Logs the values in effect, whether they came from the file or are the defaults.
  LogDebug("%s: central server %s:%u, P2P broker %s:%u, web server %s:%u\n", file.c_str(),
           servers.central.host.c_str(), servers.central.port, servers.p2p.brokerHost.c_str(), servers.p2p.brokerPort,
           servers.web.webHost.c_str(), servers.web.webPort);
  return servers;
}

}  // namespace station::net
