// The network controller's online check: the web server's two replies (the built-in mail
// account's password, then the newest build number), served over loopback connections while
// RunOnlineCheck fetches them. The first input byte says where the first reply ends. What the
// check keeps must be a text shorter than the password field, and at most one upgrade is asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "loopback_peer.h"
#include "station/mail/alarm_mail.h"
#include "station/net/net_controller.h"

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
  const std::string password = station::BuiltInMailAccount().password;
  if (password.size() >= station::net::kMailPasswordField || std::memchr(password.data(), 0, password.size()) != nullptr)
    __builtin_trap();
  if (upgrades > 1) __builtin_trap();
  return 0;
}
