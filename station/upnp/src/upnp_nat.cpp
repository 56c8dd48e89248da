/*
 * Implements the UPnP gateway client. A discovery sends an SSDP search, either as a datagram to
 * the multicast group or over TCP to gateway_ip. It then reads replies pass by pass, and for a
 * reply that names a location it fetches the description (get_description) and parses it
 * (parser_description), which fills serviceType_, baseUrl_ and controlUrl_. Port-mapping requests
 * POST a SOAP envelope to gateway_ip:1900/ipc through PortMappingExchange. Every wait ends at a
 * deadline on the process clock or earlier when stop_ is signalled, and Fail records the outcome
 * in status_ and lastError_.
 */
#include "station/upnp/upnp_nat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "location_url.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "station/upnp/xml_parser.h"

namespace station {

namespace {

constexpr char kSsdpGroup[] = "239.255.255.250";
// The search type is the lower-case "upnp:rootdevice" that gateways compare exactly; a gateway
// ignores a search for any other spelling.
constexpr char kRootDeviceSearch[] =
    "M-SEARCH * HTTP/1.1\r\nST:upnp:rootdevice\r\nMX: 3\r\nMan:\"ssdp:discover\"\r\nHOST: 239.255.255.250:1900\r\n\r\n";
constexpr char kWanIpSearch[] =
    "M-SEARCH * HTTP/1.1\r\nST:urn:schemas-upnp-org:service:WANIPConnection:1\r\nMX: 6\r\n"
    "MAN:\"ssdp:discover\"\r\nHOST: 239.255.255.250:1900\r\n\r\n";
// The searches are sent with sizeof - 1 bytes, so the terminating zero is never sent; these checks
// pin the lengths that are sent.
static_assert(sizeof kRootDeviceSearch - 1 == 99);
static_assert(sizeof kWanIpSearch - 1 == 130);

constexpr char kControlPath[] = "/ipc";
constexpr char kWanIpService[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr char kWanPppService[] = "urn:schemas-upnp-org:service:WANPPPConnection:1";
constexpr char kGatewayDevice[] = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
constexpr char kWanDevice[] = "urn:schemas-upnp-org:device:WANDevice:1";
constexpr char kWanConnectionDevice[] = "urn:schemas-upnp-org:device:WANConnectionDevice:1";
constexpr char kNoGateway[] = "Fail to find an UPNP NAT.\n";

uint64_t Now() { return plat::CurrentClock().NowMs(); }

// Milliseconds left until deadline, or 0 once it has passed, kept below plat::kInfinite. Example:
// with a deadline of 10000 and now at 9400, the result is 600.
uint32_t Remaining(uint64_t deadline) {
  const uint64_t now = Now();
  if (now >= deadline) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(deadline - now, plat::kInfinite - 1));
}

// A zero or negative wait result (timeout, stop or error) counts as not readable.
bool Readable(int waitResult) { return waitResult > 0 && (waitResult & plat::kSocketReadable) != 0; }

bool Stopped(plat::Event *stop) { return stop != nullptr && stop->IsSignalled(); }

// Lets ms pass on the process clock, or less when stop (may be null) is signalled: false then.
bool PauseUnlessStopped(uint32_t ms, plat::Event *stop) {
  if (stop == nullptr) {
    plat::Sleep(ms);
    return true;
  }
  // Wait is true when the event is signalled within ms; negating it gives false on stop.
  return !stop->Wait(ms);
}

std::string TextOf(const char *text) { return text ? std::string(text) : std::string(); }

// The text as XML character data: the five markup characters become entities.
std::string EscapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Protects the SOAP body from caller text. Example: "a<b&c" becomes "a&lt;b&amp;c".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The arguments that name a mapping: any remote host, the external port and the protocol.
std::string MappingKey(unsigned short externalPort, const char *protocol) {
  // An empty NewRemoteHost stands for any remote host; add and delete share this key so that both
  // name the same mapping.
  return "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>" + std::to_string(externalPort) +
         "</NewExternalPort>\r\n<NewProtocol>" + EscapeXmlText(TextOf(protocol)) + "</NewProtocol>\r\n";
}

// Up to `tries` attempts, kUpnpPassMs apart, each on a new socket; none once stop is signalled.
bool ConnectAttempts(plat::Socket &socket, const std::string &address, uint16_t port, int tries, plat::Event *stop) {
  // The pause comes only between attempts. With tries <= 0, or with stop already signalled, no
  // attempt is made and the result is false.
  for (int attempt = 1; attempt <= tries && !Stopped(stop); ++attempt) {
    if (attempt > 1 && !PauseUnlessStopped(kUpnpPassMs, stop)) break;
    socket = plat::Socket::Tcp();
    if (plat::ConnectWithin(socket, address, port, kUpnpConnectTimeoutMs, stop)) return true;
  }
  // On failure the socket is closed, so no half-open socket stays in the caller's member.
  socket.Close();
  return false;
}

bool SendAllWithin(plat::Socket &socket, std::string_view data, uint32_t timeoutMs, plat::Event *stop) {
  // One deadline covers the whole send, not each piece of it.
  const uint64_t deadline = Now() + timeoutMs;
  while (!data.empty()) {
    const long sent = socket.Send(data.data(), data.size());
    if (sent > 0) {
      data.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    // Only EAGAIN/EWOULDBLOCK lead to a wait for writability. Zero bytes sent, another error, a
    // timeout or a stop ends the send with false.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = plat::WaitSocket(socket.Fd(), plat::kSocketWritable, Remaining(deadline), stop);
      if (ready > 0 && (ready & plat::kSocketWritable) != 0) continue;
    }
    return false;
  }
  return true;
}

// Reads a reply until the peer closes the connection, a receive fails, kUpnpReplyTimeoutMs pass,
// kUpnpMaxReplyBytes have arrived or stop (may be null) is signalled. Replies are texts: each piece
// counts up to its first zero byte.
std::string ReceiveReply(plat::Socket &socket, plat::Event *stop) {
  const uint64_t deadline = Now() + kUpnpReplyTimeoutMs;
  std::string reply;
  std::vector<char> piece(kUpnpReceivePiece);
  size_t received = 0;
  while (received < kUpnpMaxReplyBytes) {
    // received counts raw bytes, including those after a zero byte. A 5-byte piece "AB\0CD" adds 5
    // toward the cap but appends only "AB".
    const long n = socket.Receive(piece.data(), std::min(piece.size(), kUpnpMaxReplyBytes - received));
    if (n > 0) {
      received += static_cast<size_t>(n);
      reply.append(piece.data(), ::strnlen(piece.data(), static_cast<size_t>(n)));
      continue;
    }
    // n == 0 means the peer closed the connection. Any error other than EAGAIN/EWOULDBLOCK also
    // ends the read; otherwise the loop waits for more data until the deadline.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    const uint32_t left = Remaining(deadline);
    if (left == 0 || !Readable(plat::WaitSocket(socket.Fd(), plat::kSocketReadable, left, stop))) break;
  }
  return reply;
}

// The candidate among parent's "device" children whose "deviceType" is type, else the last one.
XmlNode ChooseDevice(const XmlNode &parent, const char *type, int *candidates) {
  *candidates = CountChildNodes(parent, "device");
  XmlNode chosen;
  // chosen follows each device looked at, so when no deviceType matches, the last device is
  // returned; with no device children it stays empty.
  for (int i = 0; i < *candidates; ++i) {
    XmlNode device = GetChildNode(parent, "device", i);
    if (device.IsEmpty()) break;
    chosen = device;
    const char *deviceType = FirstXmlText(GetChildNode(device, "deviceType", 0));
    if (deviceType && std::strcmp(deviceType, type) == 0) break;
  }
  return chosen;
}

}  // namespace

// The sockets stay default-constructed; only the values are copied through operator=.
UPNPNAT::UPNPNAT(const UPNPNAT &other) { *this = other; }

UPNPNAT &UPNPNAT::operator=(const UPNPNAT &other) {
  if (this == &other) return *this;
  std::memcpy(gateway_ip, other.gateway_ip, sizeof gateway_ip);
  // The copy shares the same stop event pointer, so signalling it affects both objects.
  stop_ = other.stop_;
  status_ = other.status_;
  tries_ = other.tries_;
  secondValue_ = other.secondValue_;
  serviceType_ = other.serviceType_;
  locationUrl_ = other.locationUrl_;
  controlUrl_ = other.controlUrl_;
  baseUrl_ = other.baseUrl_;
  description_ = other.description_;
  lastError_ = other.lastError_;
  return *this;
}

bool UPNPNAT::init(int tries, int secondValue) {
  tries_ = tries;
  secondValue_ = secondValue;
  status_ = kUpnpReady;
  return true;
}

bool UPNPNAT::Fail(std::string reason) {
  status_ = kUpnpFailed;
  lastError_ = std::move(reason);
  return false;
}

// Reads at most sizeof gateway_ip bytes, so a gateway_ip without a terminating zero still gives at
// most 32 characters.
std::string UPNPNAT::GatewayAddress() const { return std::string(gateway_ip, ::strnlen(gateway_ip, sizeof gateway_ip)); }

void UPNPNAT::ForceCloseSocket(plat::Socket &socket, bool close) {
  if (close) socket.Close();
}

bool UPNPNAT::tcp_connect(const char *address, unsigned short port) {
  const std::string host = TextOf(address);
  // A signalled stop fails before any socket is made, with a reason that names the stop.
  if (Stopped(stop_)) return Fail("The station stops: no connection to " + host + "\n");
  if (ConnectAttempts(request_, host, port, tries_, stop_)) {
    status_ = kUpnpConnected;
    return true;
  }
  return Fail("Fail to connect to " + host + ":" + std::to_string(port) + " (using TCP)\n");
}

// One receive per pass, each pass waiting at most kUpnpPassMs; the first reply that names a
// description URL whose description shows a connection service ends the search. Closes socket.
bool UPNPNAT::SearchPasses(plat::Socket &socket) {
  // The socket is closed whether or not a gateway was found.
  const bool found = ReadSearchReplies(socket);
  socket.Close();
  if (!found) return Fail(kNoGateway);
  status_ = kUpnpFound;
  return true;
}

bool UPNPNAT::ReadSearchReplies(plat::Socket &socket) {
  std::vector<char> buffer(kUpnpReceivePiece + 1);
  for (int pass = 1; pass <= tries_ && !Stopped(stop_); ++pass) {
    const uint64_t passEnd = Now() + kUpnpPassMs;
    // The buffer is one byte larger than any receive and is zeroed on each pass, so the text
    // always ends in a zero.
    std::fill(buffer.begin(), buffer.end(), 0);
    socket.SetNonBlocking(true);
    long n = socket.Receive(buffer.data(), kUpnpReceivePiece);
    // A non-blocking receive first; if it yields nothing, the pass waits up to kUpnpPassMs for
    // data and tries once more.
    if (n <= 0 && Readable(plat::WaitSocket(socket.Fd(), plat::kSocketReadable, kUpnpPassMs, stop_))) {
      n = socket.Receive(buffer.data(), kUpnpReceivePiece);
    }
    if (n <= 0) {
      // The rest of the pass is slept out, so an early wakeup still keeps passes kUpnpPassMs
      // apart. Example: a wait that ended after 300 ms leads to a 700 ms pause.
      if (!PauseUnlessStopped(Remaining(passEnd), stop_)) break;
      continue;
    }
    // A reply without "200 OK" or a location starts the next pass at once, with no pause.
    if (!LocationFromSearchReply(std::string_view(buffer.data(), static_cast<size_t>(n)), &locationUrl_)) continue;
    // Both steps may call Fail and overwrite locationUrl_, description_ and lastError_; after a
    // failed description the search goes on following a full pause.
    if (get_description() && parser_description()) return true;
    if (!PauseUnlessStopped(kUpnpPassMs, stop_)) break;
  }
  return false;
}

bool UPNPNAT::discovery() {
  discovery_ = plat::Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  int on = 1;
  ::setsockopt(discovery_.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kUpnpGatewayPort);
  ::inet_pton(AF_INET, kSsdpGroup, &group.sin_addr);
  ::sendto(discovery_.Fd(), kRootDeviceSearch, sizeof kRootDeviceSearch - 1, MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr *>(&group), sizeof group);
  // The socket is kept in discovery_ while the passes read from it; SearchPasses closes it.
  return SearchPasses(discovery_);
}

bool UPNPNAT::discovery2() {
  plat::Socket socket;
  // A failed connection returns false without Fail, so status_ and lastError_ keep their earlier
  // values.
  if (!ConnectAttempts(socket, GatewayAddress(), kUpnpGatewayPort, tries_, stop_)) return false;
  SendAllWithin(socket, std::string_view(kWanIpSearch, sizeof kWanIpSearch - 1), kUpnpReplyTimeoutMs, stop_);
  return SearchPasses(socket);
}

bool UPNPNAT::get_description() {
  std::string host, path;
  uint16_t port = 0;
  if (!SplitLocationUrl(locationUrl_, &host, &port, &path)) return Fail("Failed to parseURl: " + locationUrl_ + "\n");
  if (!tcp_connect(host.c_str(), port)) return false;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\n\r\n";
  SendAllWithin(request_, request, kUpnpReplyTimeoutMs, stop_);
  // The whole reply, headers included, is stored; the parse that follows gets it as it is.
  description_ = ReceiveReply(request_, stop_);
  request_.Close();
  // True whenever the connection succeeded, even for an empty reply; whether the description is
  // usable is decided by parser_description.
  return true;
}

bool UPNPNAT::parser_description() {
  // Closed here as well, so that a direct call leaves no socket open.
  request_.Close();
  const XmlNode root = ParseXmlText(description_.c_str());
  if (root.IsEmpty()) {
    return Fail("The device descripe XML file is not a valid XML file. Cann't find root element.\n");
  }

  if (const char *urlBase = FirstXmlText(GetChildNode(root, "URLBase", 0))) {
    baseUrl_ = urlBase;
  } else {
    const size_t slash = locationUrl_.find('/', 7);
    if (slash == std::string::npos) return Fail("Fail to get base_URL from XMLNode \"URLBase\" or describe_url.\n");
    baseUrl_ = locationUrl_.substr(0, slash);
  }

  int candidates = 0;
  // Walks gateway, then deviceList, then WAN device, then deviceList, then connection device, then
  // serviceList. The root must hold a device; a missing WAN or connection device is stood in for
  // by its parent.
  const XmlNode gateway = ChooseDevice(root, kGatewayDevice, &candidates);
  if (candidates == 0) return Fail(std::string("Fail to find device \"") + kGatewayDevice + " \"\n");
  const XmlNode gatewayList = GetChildNode(gateway, "deviceList", 0);
  if (gatewayList.IsEmpty()) return Fail(std::string(" Fail to find deviceList of device \"") + kGatewayDevice + " \"\n");
  XmlNode wan = ChooseDevice(gatewayList, kWanDevice, &candidates);
  if (candidates == 0) wan = gateway;
  const XmlNode wanList = GetChildNode(wan, "deviceList", 0);
  if (wanList.IsEmpty()) return Fail(std::string(" Fail to find deviceList of device \"") + kWanDevice + " \"\n");
  XmlNode connection = ChooseDevice(wanList, kWanConnectionDevice, &candidates);
  if (candidates == 0) connection = wan;
  const XmlNode services = GetChildNode(connection, "serviceList", 0);
  if (services.IsEmpty()) return Fail(std::string(" Fail to find serviceList of device \"") + kWanDevice + " \"\n");

  XmlNode service;
  const char *serviceType = nullptr;
  const int count = CountChildNodes(services, "service");
  // The loop stops at the first service whose type is either connection service.
  for (int i = 0; i < count && service.IsEmpty(); ++i) {
    XmlNode candidate = GetChildNode(services, "service", i);
    const char *type = FirstXmlText(GetChildNode(candidate, "serviceType", 0));
    if (type && (std::strcmp(type, kWanIpService) == 0 || std::strcmp(type, kWanPppService) == 0)) {
      service = candidate;
      serviceType = type;
    }
  }
  if (service.IsEmpty()) return Fail("can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n");

  // serviceType points into root's tree, so it is copied while root is still alive.
  serviceType_ = serviceType;
  controlUrl_ = TextOf(FirstXmlText(GetChildNode(service, "controlURL", 0)));
  if (controlUrl_.find("http://") == std::string::npos && controlUrl_.find("HTTP://") == std::string::npos) {
    controlUrl_ = baseUrl_ + controlUrl_;
  }
  status_ = kUpnpDescribed;
  return true;
}

bool UPNPNAT::PortMappingExchange(const char *action, const std::string &arguments, const std::string &failure) {
  const std::string gateway = GatewayAddress();
  if (!tcp_connect(gateway.c_str(), kUpnpGatewayPort)) return false;
  const std::string envelope = std::string(
                                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                   "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                                   "<s:Body>\r\n<u:") +
                               action + " xmlns:u=\"" + kWanIpService + "\">\r\n" + arguments + "</u:" + action +
                               ">\r\n</s:Body>\r\n</s:Envelope>\r\n";
  // Content-Length is the envelope's byte count. Host and path are always gateway_ip:1900 and
  // /ipc, whatever a discovery found.
  const std::string header = std::string("POST ") + kControlPath + " HTTP/1.1\r\nHOST: " + gateway + ":" +
                             std::to_string(kUpnpGatewayPort) + "\r\nSOAPACTION:\"" + kWanIpService + "#" + action +
                             "\"\r\nCONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\nContent-Length: " +
                             std::to_string(envelope.size()) + " \r\n\r\n";
  SendAllWithin(request_, header + envelope, kUpnpReplyTimeoutMs, stop_);
  const std::string reply = ReceiveReply(request_, stop_);
  request_.Close();
  // Success is any "200 OK" in the reply. On failure the reason is prefixed when the stop event
  // was signalled.
  if (reply.find("200 OK") == std::string::npos) return Fail(Stopped(stop_) ? "The station stops: " + failure : failure);
  status_ = kUpnpAccepted;
  return true;
}

bool UPNPNAT::add_port_mapping(const char *description, const char *internalClient, unsigned short externalPort,
                               unsigned short internalPort, const char *protocol) {
  const std::string arguments =
      MappingKey(externalPort, protocol) +
      "<NewInternalPort>" + std::to_string(internalPort) + "</NewInternalPort>\r\n"
      "<NewInternalClient>" + EscapeXmlText(TextOf(internalClient)) + "</NewInternalClient>\r\n"
      "<NewEnabled>1</NewEnabled>\r\n"
      "<NewPortMappingDescription>" + EscapeXmlText(TextOf(description)) + "</NewPortMappingDescription>\r\n"
      "<NewLeaseDuration>63072000</NewLeaseDuration>\r\n";
  return PortMappingExchange("AddPortMapping", arguments,
                             "Fail to add port mapping (" + TextOf(description) + "/" + TextOf(protocol) + ")\n");
}

// The mapping to delete is named only by the external port and the protocol.
bool UPNPNAT::del_port_mapping(const char * /*internalClient*/, unsigned short externalPort, const char *protocol) {
  return PortMappingExchange("DeletePortMapping", MappingKey(externalPort, protocol), "Fail to DEL port mapping\n");
}

}  // namespace station
