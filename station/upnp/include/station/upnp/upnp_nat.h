// UPNPNAT: the station's client for internet gateway devices that speak UPnP. It asks the gateway
// to forward an external port to a port of the station (add_port_mapping) or to drop such a
// forwarding (del_port_mapping), and it can find a gateway on the local network by SSDP and read
// its device description (discovery over multicast, discovery2 over TCP to gateway_ip).
//
// The mapping requests do not use what a discovery finds: they always go to port 1900 of
// gateway_ip, path "/ipc", service "urn:schemas-upnp-org:service:WANIPConnection:1".
//
// Every exchange is a short HTTP/1.1 text over a socket of its own. Nothing blocks without end:
// a connection attempt gives up after kUpnpConnectTimeoutMs, a reply is read until the gateway
// closes the connection, kUpnpReplyTimeoutMs pass or kUpnpMaxReplyBytes have arrived, and the
// discovery passes wait kUpnpPassMs each. All waits run on the process clock (plat::Sleep,
// plat::WaitSocket), so a test's ManualClock decides when they end. A stop event (SetStop), once
// signalled, ends the exchange under way at once and lets no new connection start: the station's
// exit never waits for a gateway that holds a connection open without answering.
//
// Threads: no locks; one object is used by one thread at a time, and its calls block that thread
// for the length of their exchanges. Every socket is closed when the exchange that made it ends,
// so none stays open between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "platform/sync.h"

namespace station {

// Status values: the outcome of the last step.
inline constexpr int kUpnpReady = 0;       // init
inline constexpr int kUpnpFound = 1;       // a gateway answered and its connection service is known
inline constexpr int kUpnpConnected = 2;   // the request socket is connected
inline constexpr int kUpnpDescribed = 4;   // service type and control URL are known
inline constexpr int kUpnpAccepted = 5;    // the gateway's reply contained "200 OK"
inline constexpr int kUpnpFailed = 8;      // get_last_error tells why

inline constexpr uint16_t kUpnpGatewayPort = 1900;
inline constexpr uint32_t kUpnpPassMs = 1000;            // between attempts, per discovery pass
inline constexpr uint32_t kUpnpConnectTimeoutMs = 3000;  // one connection attempt
inline constexpr uint32_t kUpnpReplyTimeoutMs = 10000;   // one whole reply
inline constexpr size_t kUpnpMaxReplyBytes = 1 << 20;    // one whole reply
inline constexpr size_t kUpnpReceivePiece = 102400;      // one receive call

class UPNPNAT {
 public:
  // Texts empty, status kUpnpReady, no tries: call init (and fill gateway_ip) before any request.
  UPNPNAT() = default;
  // Copies the values and texts; sockets are not shared (none is open between calls).
  UPNPNAT(const UPNPNAT &other);
  UPNPNAT &operator=(const UPNPNAT &other);
  ~UPNPNAT() = default;

  // Stores tries (connection attempts of a connect, receive passes of a discovery) and a second
  // value nothing reads; status kUpnpReady. Always true.
  bool init(int tries, int secondValue);
  // SSDP search for a root device by multicast; true (status kUpnpFound) when a gateway answered
  // and its connection service was found in its description.
  bool discovery();
  // The same search for the WANIPConnection service, sent over TCP to port 1900 of gateway_ip.
  bool discovery2();
  // True when the gateway accepted the AddPortMapping request (status kUpnpAccepted).
  bool add_port_mapping(const char *description, const char *internalClient, unsigned short externalPort,
                        unsigned short internalPort, const char *protocol);
  // True when the gateway accepted the DeletePortMapping request. internalClient takes no part in
  // the request.
  bool del_port_mapping(const char *internalClient, unsigned short externalPort, const char *protocol);
  // A manual-reset event (may be null; it must outlive the object's calls) that, once signalled,
  // ends every wait of the exchange under way and fails the next requests before they connect.
  void SetStop(plat::Event *stop) { stop_ = stop; }
  // When close is true, closes socket (it becomes invalid); otherwise does nothing.
  void ForceCloseSocket(plat::Socket &socket, bool close);
  // The reason of the last failure; a later success does not clear it. Valid until the object
  // changes it.
  const char *get_last_error() const { return lastError_.c_str(); }

  int status() const { return status_; }
  int tries() const { return tries_; }
  const std::string &service_type() const { return serviceType_; }
  const std::string &location_url() const { return locationUrl_; }
  const std::string &control_url() const { return controlUrl_; }
  const std::string &base_url() const { return baseUrl_; }
  // The whole reply of the description request, headers included.
  const std::string &description() const { return description_; }

  // The gateway's IPv4 address as dotted text, zero-terminated; written by the caller.
  char gateway_ip[32] = {};

 private:
  friend struct UpnpNatProbe;  // lets the tests drive the private steps one by one

  bool tcp_connect(const char *address, unsigned short port);
  bool get_description();
  bool parser_description();

  bool Fail(std::string reason);
  std::string GatewayAddress() const;
  bool SearchPasses(plat::Socket &socket);
  bool ReadSearchReplies(plat::Socket &socket);
  bool PortMappingExchange(const char *action, const std::string &arguments, const std::string &failure);

  plat::Socket discovery_;
  plat::Socket request_;
  plat::Event *stop_ = nullptr;
  int status_ = kUpnpReady;
  int tries_ = 0;
  int secondValue_ = 0;
  std::string serviceType_;
  std::string locationUrl_;
  std::string controlUrl_;
  std::string baseUrl_;
  std::string description_;
  std::string lastError_;
};

}  // namespace station
