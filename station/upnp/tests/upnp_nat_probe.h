// Reaches the private steps of UPNPNAT, so that the tests can drive the description parsing and
// the connection step on their own.
#pragma once

#include <string>

#include "station/upnp/upnp_nat.h"

namespace station {

struct UpnpNatProbe {
  static bool TcpConnect(UPNPNAT &nat, const char *address, unsigned short port) { return nat.tcp_connect(address, port); }
  static bool GetDescription(UPNPNAT &nat) { return nat.get_description(); }
  static bool ParserDescription(UPNPNAT &nat) { return nat.parser_description(); }
  static void SetLocation(UPNPNAT &nat, std::string url) { nat.locationUrl_ = std::move(url); }
  static void SetDescription(UPNPNAT &nat, std::string text) { nat.description_ = std::move(text); }
  static bool RequestSocketOpen(const UPNPNAT &nat) { return nat.request_.Valid(); }
};

}  // namespace station
