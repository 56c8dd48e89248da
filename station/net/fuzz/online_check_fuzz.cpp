// The network controller's online check: the web server's two replies (the built-in mail
// account's password, then the newest build number), served over loopback connections while
// RunOnlineCheck fetches them. The first input byte says where the first reply ends. The check
// must keep the first reply's body as the built-in mail password when it is a text shorter than
// the password field, and ask for the upgrade exactly when the second names a newer build,
// however the replies arrive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "station/mail/alarm_mail.h"
#include "station/net/net_controller.h"

namespace {

// The body of a whole reply as the check keeps it: after the header's blank line, at most
// kWebReplyMax characters, up to a zero byte. False when the header never ends.
bool BodyOf(const std::string &reply, std::string *body) {
  const size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  *body = reply.substr(end + 4, station::net::kWebReplyMax);
  body->resize(std::strlen(body->c_str()));
  return true;
}

// The build number a version reply names: its leading digits.
bool NamesNewerBuild(const std::string &body) {
  long build = 0;
  for (char c : body) {
    if (c < '0' || c > '9') break;
    build = build * 10 + (c - '0');
    if (build > station::net::kCurrentBuild) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t first = (size - 1) * data[0] / 255;
  fuzzpeer::Peer().Serve({std::vector<uint8_t>(data + 1, data + 1 + first), std::vector<uint8_t>(data + 1 + first, data + size)});

  static station::StationConfig config{};
  station::SetDefaultConfig(config);
  station::LoadBuiltInMailAccount("/nonexistent/builtin_mail.conf");
  station::net::CentralServerClient central(station::net::CentralServerSettings{"127.0.0.1", 1, {}}, config,
                                            [] { return true; });
  station::net::NetCtlSettings settings;
  settings.webHost = "127.0.0.1";
  settings.webPort = fuzzpeer::Peer().Port();
  int upgrades = 0;
  station::net::NetCtlHooks hooks;
  hooks.adapters = [] { return std::vector<station::net::NetAdapter>{}; };
  hooks.onUpgrade = [&upgrades] { ++upgrades; };
  {
    station::net::NetController controller(settings, config, central, hooks);
    controller.RunOnlineCheck();
  }
  fuzzpeer::Peer().Finish();
  // What the check must have made of the two replies, each read to the server's close.
  const std::string mailReply(data + 1, data + 1 + first), versionReply(data + 1 + first, data + size);
  std::string mailBody, versionBody;
  std::string password = station::kDefaultBuiltInMailPassword;
  if (BodyOf(mailReply, &mailBody) && mailBody.size() < station::net::kMailPasswordField) password = mailBody;
  if (station::BuiltInMailAccount().password != password) __builtin_trap();
  if (upgrades != (BodyOf(versionReply, &versionBody) && NamesNewerBuild(versionBody) ? 1 : 0)) __builtin_trap();
  return 0;
}
