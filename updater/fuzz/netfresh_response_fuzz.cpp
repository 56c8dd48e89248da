// The updater's parsers of what the update server sends: the input is a server's whole reply,
// read by CHttpSocket over a loopback connection (header, status, fields, lines, the body's
// first receive), its Location resolved as a redirect is; and the same bytes as a version list
// and as an address.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netfresh/download_job.h"
#include "netfresh/http_socket.h"
#include "netfresh/update_flow.h"
#include "platform/socket.h"

namespace {

plat::Socket &Listener() {
  static plat::Socket listener = [] {
    plat::Socket s = plat::Socket::Tcp();
    if (!s.Bind("127.0.0.1", 0) || !s.Listen(16)) std::abort();
    return s;
  }();
  return listener;
}

void ReadReply(const uint8_t *data, size_t size) {
  netfresh::CHttpSocket http;
  if (!http.Socket() || !http.Connect("127.0.0.1", Listener().LocalPort())) std::abort();
  plat::Socket server = Listener().Accept();
  if (!server.SendAll(data, size)) std::abort();
  ::shutdown(server.Fd(), SHUT_WR);
  http.FormatRequestHeader("127.0.0.1", "/update/m/250/250.dll", nullptr);
  http.SendRequest();

  long length = 0;
  http.GetResponseHeader(&length);  // a second read sees only what follows the first header
  const int status = http.GetServerState();
  if (status < -1 || status > 999) std::abort();
  char value[256];
  for (const char *name : {"Content-Length", "Location", "HTTP", ":", "\r\n"}) {
    const int n = http.GetField(name, value, sizeof value);
    // The value may hold zero bytes from the header; it is cut to the buffer and terminated.
    if (n > netfresh::CHttpSocket::kHeaderSize || (n >= 0 && value[n < 255 ? n : 255] != '\0')) std::abort();
  }
  if (http.GetField("Location", value, sizeof value) >= 0)
    netfresh::ResolveLocation(netfresh::UrlParts{"127.0.0.1", "/", 80}, value);
  std::string lines;
  char line[64];
  for (int n; (n = http.GetResponseLine(line, sizeof line)) >= 0;) {
    if (n > static_cast<int>(sizeof line)) std::abort();
    lines.append(line, static_cast<size_t>(n));
  }
  if (lines.size() > netfresh::CHttpSocket::kHeaderSize) std::abort();
  char body[1024];
  http.Receive(body, sizeof body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ReadReply(data, size);
  const std::string text(reinterpret_cast<const char *>(data), size);
  netfresh::VersionList list;
  if (netfresh::ParseVersionList(text, &list)) {
    for (const std::string &name : list.files)
      if (name.empty() || name.find('/') != std::string::npos || name == "..") std::abort();
  }
  netfresh::UrlParts url;
  if (netfresh::SplitUrl(text, &url) && (url.server.empty() || url.object.empty() || url.object[0] != '/'))
    std::abort();
  return 0;
}
