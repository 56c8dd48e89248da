// A gateway's two replies to the UPnP client: its answer to the search (a datagram, or the TCP
// reply of the second discovery), from which the description URL is taken and split into host,
// port and path; and its HTTP reply to the description request, served by a loopback peer and read
// through the client's real socket code, then parsed for the connection service. The first input
// byte says where the search answer ends.
//
// What must hold: a split URL has a non-empty host and a non-zero port and no blank or control
// character in the host or path, and its path starts with '/'; a described gateway has one of the
// two connection services and a control URL that starts with "http://" or "HTTP://" (its own, or
// the base URL put before it), and the client keeps no socket open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "location_url.h"
#include "loopback_peer.h"
#include "station/upnp/upnp_nat.h"
#include "upnp_nat_probe.h"

namespace {

bool Printable(std::string_view text) {
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

void CheckSearchAnswer(std::string_view answer) {
  std::string url;
  if (!station::LocationFromSearchReply(answer, &url)) return;
  if (url.compare(0, 7, "http://") != 0 || url.find('\r') != std::string::npos ||
      url.find('\0') != std::string::npos)
    __builtin_trap();
  std::string host, path;
  uint16_t port = 0;
  if (!station::SplitLocationUrl(url, &host, &port, &path)) return;
  if (host.empty() || port == 0 || path.empty() || path[0] != '/' || !Printable(host) || !Printable(path) ||
      host.find('/') != std::string::npos || host.find(':') != std::string::npos)
    __builtin_trap();
}

void CheckDescription(const uint8_t *reply, size_t size) {
  fuzzpeer::Peer().Serve({std::vector<uint8_t>(reply, reply + size)});
  station::UPNPNAT nat;
  nat.init(1, 0);
  station::UpnpNatProbe::SetLocation(nat, "http://127.0.0.1:" + std::to_string(fuzzpeer::Peer().Port()) + "/rootDesc.xml");
  const bool fetched = station::UpnpNatProbe::GetDescription(nat);
  fuzzpeer::Peer().Finish();
  if (!fetched) __builtin_trap();  // the peer always answers
  if (nat.description().size() > size) __builtin_trap();
  if (station::UpnpNatProbe::ParserDescription(nat)) {
    const std::string &type = nat.service_type();
    if (type != "urn:schemas-upnp-org:service:WANIPConnection:1" && type != "urn:schemas-upnp-org:service:WANPPPConnection:1")
      __builtin_trap();
    const std::string &control = nat.control_url();
    if (control.find("http://") == std::string::npos && control.find("HTTP://") == std::string::npos) __builtin_trap();
    if (nat.status() != station::kUpnpDescribed) __builtin_trap();
  } else if (nat.status() != station::kUpnpFailed || nat.get_last_error()[0] == '\0') {
    __builtin_trap();
  }
  if (station::UpnpNatProbe::RequestSocketOpen(nat)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t first = (size - 1) * data[0] / 255;
  CheckSearchAnswer(std::string_view(reinterpret_cast<const char *>(data + 1), first));
  CheckDescription(data + 1 + first, size - 1 - first);
  return 0;
}
