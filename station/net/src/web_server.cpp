#include "station/net/web_server.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/listener.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "platform/outside_wait.h"
#include "platform/socket.h"
#include "connection_cap.h"
#include "station/core/station_helpers.h"

namespace station::net {
namespace {

constexpr size_t kMaxUnresolvedHost = 63;
// A connection on which nothing moves for this time is closed, so idle connections do not pile
// up until the process runs out of descriptors.
constexpr int kConnectionTimeoutSeconds = 10;
// And each request must be whole within this time (process clock) from the connection's start or
// the answer to its previous request: a header sent a byte at a time inside the limit above
// would otherwise hold the connection for ever, and 64 such took every place.
constexpr uint64_t kRequestDeadlineMs = 10'000;
constexpr ev_ssize_t kMaxHeadersBytes = 8192;
constexpr ev_ssize_t kMaxBodyBytes = 4096;
// After a failed accept (no descriptor left, most often) the listener rests this long instead of
// failing again at once in a loop.
constexpr int kAcceptPauseMs = 1000;
// How often the connections the server freed are looked for while any is open.
constexpr int kSweepMs = 100;

// What the listener may do: it takes connections while it neither rests after a failed accept nor
// holds kMaxDescriptors connections (served or closing). Touched on the web thread only.
//
// libevent's HTTP server has no cap of its own and tells nobody when it frees a connection. Each
// connection's bufferevent is made here (NewConnection) and holds one reference of ours, so its
// memory stays and its descriptor stays open until that reference goes: the sweep finds the
// connections the server has freed (freeing clears the callbacks, which the server keeps set on
// every connection it has) and drops the reference, which closes the descriptor. The sweep runs
// right after each new connection is set up and every kSweepMs while any is open. It admits the
// new connections as the live and playback servers do (connection_cap.h): at most
// kMaxConnections served, kMaxPerAddress of them from one address, and when all are taken a
// newcomer from an address holding none or fewer takes the place of the connection of the address
// holding the most whose request has been due the longest (a place so taken is kept for
// kPlaceGraceMs); any other newcomer is closed at once. It also
// cuts the connections past their request's deadline. A cut is a shutdown of the socket, which
// the server sees as the peer's close.
struct Accepting {
  struct Connection {
    explicit Connection(bufferevent *made) : events(made) {}
    // What AdmitConnection asks of a connection.
    int Number() const { return admitted && !cut ? 1 : 0; }
    const std::string &Address() const { return address; }
    ConnectionProgress &Progress() { return progress; }
    void RequestStop() { Cut(); }

    // The server has freed it (freeing clears the callbacks it keeps set while it holds it).
    bool Freed() const {
      bufferevent_data_cb read = nullptr, write = nullptr;
      bufferevent_event_cb happened = nullptr;
      void *owner = nullptr;
      bufferevent_getcb(events, &read, &write, &happened, &owner);
      return happened == nullptr && owner == nullptr;
    }
    void Cut() {
      const evutil_socket_t fd = bufferevent_getfd(events);
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      cut = true;
    }

    bufferevent *events;
    std::string address;  // the peer's, once admitted
    bool admitted = false;
    bool cut = false;
    ConnectionProgress progress;  // touched when the request it waits for began to be due
  };
  // Descriptors of connections held at once, served or closing; more wait in the kernel's queue.
  static constexpr size_t kMaxDescriptors = 2 * WebServer::kMaxConnections;

  evconnlistener *listener = nullptr;  // null once the server is being freed
  std::vector<std::unique_ptr<Connection>> connections;
  bool resting = false;
  event *rest = nullptr;
  event *sweep = nullptr;

  void Update() {
    if (!listener) return;
    if (resting || connections.size() >= kMaxDescriptors) {
      evconnlistener_disable(listener);
    } else {
      evconnlistener_enable(listener);
    }
  }
  // A new connection, once the server has given it its socket: served, or closed at once.
  void Admit(Connection &connection) {
    const evutil_socket_t fd = bufferevent_getfd(connection.events);
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    char text[INET6_ADDRSTRLEN] = "";
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0) return connection.Cut();
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&peer);
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
    const bool six = peer.ss_family == AF_INET6;
    if (!::inet_ntop(peer.ss_family, six ? static_cast<const void *>(&v6->sin6_addr) : &v4->sin_addr, text, sizeof text))
      return connection.Cut();
    const Admission admitted = AdmitConnection("web server", connections, WebServer::kMaxConnections,
                                               WebServer::kMaxPerAddress, text, ntohs(six ? v6->sin6_port : v4->sin_port));
    if (!admitted) return connection.Cut();
    admitted.Settle(connection.progress);
    connection.address = text;
    connection.admitted = true;
  }
  // Drops the connections the server has freed (all of them when `all`).
  void Sweep(bool all) {
    const bool full = connections.size() >= kMaxDescriptors;
    const uint64_t now = plat::CurrentClock().NowMs();
    for (auto &connection : connections)
      if (!all && !connection->admitted && !connection->cut && !connection->Freed()) Admit(*connection);
    std::erase_if(connections, [all, now](const std::unique_ptr<Connection> &connection) {
      if (!all && !connection->Freed()) {
        if (!connection->cut && now - connection->progress.LastMs() >= kRequestDeadlineMs) {
          LogDebug("web server: no whole request within %llu ms; connection closed\n",
                   static_cast<unsigned long long>(kRequestDeadlineMs));
          connection->Cut();
        }
        return false;
      }
      bufferevent_decref(connection->events);
      return true;
    });
    if (full && connections.size() < kMaxDescriptors) LogDebug("web server: taking connections again\n");
    if (!connections.empty() && sweep && !all) {
      const timeval every{0, kSweepMs * 1000};
      event_add(sweep, &every);
    }
    Update();
  }
};

// The state of the server this web thread runs: the listener's error callback gets the argument
// libevent's HTTP server gave the listener, not one of ours.
thread_local Accepting *tAccepting = nullptr;

// A failed accept: the listener rests for kAcceptPauseMs, then listens again.
void PauseListener(evconnlistener *, void *) {
  Accepting *accepting = tAccepting;
  const int error = EVUTIL_SOCKET_ERROR();
  LogDebug("web server: accept failed (%s); listening again in %d ms\n", evutil_socket_error_to_string(error),
           kAcceptPauseMs);
  accepting->resting = true;
  accepting->Update();
  const timeval pause{kAcceptPauseMs / 1000, (kAcceptPauseMs % 1000) * 1000};
  event_add(accepting->rest, &pause);
}

bufferevent *NewConnection(event_base *base, void *arg) {
  auto *accepting = static_cast<Accepting *>(arg);
  accepting->Sweep(false);
  bufferevent *connection = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
  if (!connection) return nullptr;
  bufferevent_incref(connection);
  accepting->connections.push_back(std::make_unique<Accepting::Connection>(connection));
  if (accepting->connections.size() == Accepting::kMaxDescriptors)
    LogDebug("web server: %zu connections held; the next waits until one closes\n", Accepting::kMaxDescriptors);
  accepting->Update();
  // The server gives the connection its socket when this returns: the sweep, made active now,
  // runs right after that, before anything is read from it.
  event_active(accepting->sweep, EV_TIMEOUT, 1);
  return connection;
}

// Text inside a single-quoted script string within the page: anything but plain address
// characters is written as a \xNN escape, so a setting can never end the string or the element.
std::string ScriptText(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// A request arrived whole: the connection's next request is due from now.
void RequestArrived(evhttp_request *request) {
  evhttp_connection *connection = evhttp_request_get_connection(request);
  bufferevent *events = connection && tAccepting ? evhttp_connection_get_bufferevent(connection) : nullptr;
  if (!events) return;
  for (const auto &c : tAccepting->connections)
    if (c->events == events) c->progress.Touch();
}

void Send(evhttp_request *request, const char *contentType, const std::string &body) {
  RequestArrived(request);
  evkeyvalq *headers = evhttp_request_get_output_headers(request);
  evhttp_add_header(headers, "Content-Type", contentType);
  evhttp_add_header(headers, "X-Content-Type-Options", "nosniff");
  evbuffer *buffer = evbuffer_new();
  if (!buffer) {
    evhttp_send_error(request, HTTP_INTERNAL, nullptr);
    return;
  }
  evbuffer_add(buffer, body.data(), body.size());
  evhttp_send_reply(request, HTTP_OK, "OK", buffer);
  evbuffer_free(buffer);
}

}  // namespace

WebServer::WebServer() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WebServer::~WebServer() {
  Stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::string WebServer::AddressText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return address_;
}

int WebServer::Start(const WebServerSettings &settings) {
  if (running_) Stop();
  stopRequest_ = false;
  stopEvent_.Reset();
  if (settings.webPort <= 0 || settings.webPort > 65535 || settings.livePort <= 0 || settings.host.empty()) return -1;
  std::string address;
  if (!plat::ResolveIpv4(settings.host, &address)) {
    if (settings.host.size() > kMaxUnresolvedHost) return -1;
    address = settings.host;
  }
  if (wakeFd_ < 0) return -1;
  uint64_t drain;
  while (::read(wakeFd_, &drain, sizeof drain) > 0) {
  }
  settings_ = settings;
  settings_.host = address;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    address_ = address;
  }
  running_ = true;
  if (!thread_.Start("web server", [this] { Run(); })) {
    running_ = false;
    return -1;
  }
  return 0;
}

void WebServer::Stop() {
  stopRequest_ = true;
  stopEvent_.Set();
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
  thread_.Join();
  running_ = false;
}

void WebServer::Run() {
  // libevent writes replies with writev, which raises SIGPIPE (and ends the station) on a
  // connection its peer has reset or the sweep has cut. Blocked on this thread, the signal stays
  // pending and the write fails with EPIPE, which ends that connection only.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopRequest_) {
    if (!ServeOnce()) {
      // The port could not be bound: try again after a pause, until stopped.
      if (stopEvent_.Wait(kWebBindRetryMs)) break;
    }
  }
}

// One pass: sets up the base and the HTTP server, runs the loop until Stop wakes it. False when
// the server could not be set up.
bool WebServer::ServeOnce() {
  event_base *base = event_base_new();
  if (!base) return false;
  evhttp *http = evhttp_new(base);
  evhttp_bound_socket *bound =
      http ? evhttp_bind_socket_with_handle(http, settings_.bindAddress.c_str(), static_cast<uint16_t>(settings_.webPort))
           : nullptr;
  event *wake = bound ? event_new(
                            base, wakeFd_, EV_READ | EV_PERSIST,
                            [](evutil_socket_t fd, short, void *arg) {
                              uint64_t value;
                              while (::read(fd, &value, sizeof value) > 0) {
                              }
                              LogDebug("Exit NivoWebSevr\n");
                              event_base_loopbreak(static_cast<event_base *>(arg));
                            },
                            base)
                      : nullptr;
  Accepting accepting;
  accepting.rest = bound ? event_new(
                               base, -1, 0,
                               [](evutil_socket_t, short, void *arg) {
                                 auto *state = static_cast<Accepting *>(arg);
                                 state->resting = false;
                                 state->Update();
                               },
                               &accepting)
                         : nullptr;
  accepting.sweep = bound ? event_new(
                                base, -1, 0,
                                [](evutil_socket_t, short, void *arg) { static_cast<Accepting *>(arg)->Sweep(false); },
                                &accepting)
                          : nullptr;
  tAccepting = &accepting;
  const bool ready = wake && accepting.rest && accepting.sweep && event_add(wake, nullptr) == 0;
  if (ready) {
    accepting.listener = evhttp_bound_socket_get_listener(bound);
    plat::Socket listener(evconnlistener_get_fd(accepting.listener));
    boundPort_ = listener.LocalPort();
    listener.Release();  // libevent owns the socket
    evconnlistener_set_error_cb(accepting.listener, PauseListener);
    evhttp_set_timeout(http, kConnectionTimeoutSeconds);
    evhttp_set_max_headers_size(http, kMaxHeadersBytes);
    evhttp_set_max_body_size(http, kMaxBodyBytes);
    evhttp_set_bevcb(http, NewConnection, &accepting);
  }
  if (ready) {
    evhttp_set_cb(
        http, "/",
        [](evhttp_request *request, void *arg) {
          auto *self = static_cast<WebServer *>(arg);
          Send(request, "text/html; charset=utf-8", PageHtml(self->AddressText(), self->settings_.livePort));
        },
        this);
    evhttp_set_gencb(
        http,
        [](evhttp_request *request, void *) {
          const char *uri = evhttp_request_get_uri(request);
          char *escaped = evhttp_htmlescape(uri ? uri : "");
          std::string body = std::string("Requested: ") + (escaped ? escaped : "") + "\n";
          std::free(escaped);
          Send(request, "text/plain; charset=utf-8", body);
        },
        nullptr);
    if (!stopRequest_) {
      plat::OutsideWait clients;  // requests come from outside; each is answered as it comes
      event_base_dispatch(base);
    }
  }
  boundPort_ = 0;
  if (wake) event_free(wake);
  accepting.listener = nullptr;  // freed with the server, before the connections it closes
  if (http) evhttp_free(http);
  accepting.Sweep(true);
  if (accepting.rest) event_free(accepting.rest);
  if (accepting.sweep) event_free(accepting.sweep);
  tAccepting = nullptr;
  event_base_free(base);
  return ready;
}

std::string WebServer::PageHtml(const std::string &address, int livePort) {
  const std::string clsid = "62618C58-AA9A-40E5-BC58-056FBFE710DD";
  std::ostringstream page;
  page << "<html>\n"
       << "<head>\n"
       << "<title>Castora</title>\n"
       << "<meta name=\"generator\" content=\"Castora station web server\">\n"
       << "<meta http-equiv=\"Content-Language\" content=\"en\">\n"
       << "<meta http-equiv=\"Content-Script-Type\" content=\"text/javascript\">\n"
       << "<style type=\"text/css\">\n"
       << "body { font: 12px Verdana, Geneva, Arial, Helvetica, sans-serif; margin-top: 0px; margin-right: 0px; "
          "margin-bottom: 0px; margin-left: 0px; }\n"
       << "</style>\n"
       << "<script type=\"text/javascript\"></script>\n"
       << "<script id=\"Castora\" language=\"javascript\" for=\"Castora\" event=\"Onload\">\n"
       << "       Castora.locallogin('" << ScriptText(address) << "','" << livePort << "');\n"
       << "</script>\n"
       << "<script id=\"Script1\" language=\"javascript\" for=\"Castora\" event=\"logout\">\n"
       << "       window.location.href = \"index.html\";\n"
       << "</script>\n"
       << "<script type=\"text/javascript\">\n"
       << "function resizeFunc() {\n"
       << "}\n"
       << "function detectPlugin(CLSID, functionName) {\n"
       << "  var pluginDiv = document.createElement(\"<div id=\\\"pluginDiv\\\" style=\\\"display:none\\\"></div>\");\n"
       << "  document.body.insertAdjacentElement(\"beforeEnd\", pluginDiv);\n"
       << "  pluginDiv.innerHTML = '<object id=\"objectForDetectPlugin\" classid=\"CLSID:' + CLSID + '\"></object>';\n"
       << "  try {\n"
       << "    return eval(\"objectForDetectPlugin.\" + functionName) != undefined;\n"
       << "  } catch (e) {\n"
       << "    return true;\n"
       << "  }\n"
       << "}\n"
       << "function check() {\n"
       << "  if (detectPlugin('" << clsid << "','test')) {\n"
       << "    document.getElementById(\"divobjectdown\").style.display = \"none\";\n"
       << "  } else {\n"
       << "    document.getElementById(\"divobjectdown\").style.display = \"block\";\n"
       << "  }\n"
       << "}\n"
       << "</script>\n"
       << "</head>\n"
       << "<body>\n"
       << "<script type=\"text/javascript\">window.onresize = resizeFunc;</script>\n"
       << "<div id=\"divobjectdown\" style=\"display:none; text-align:center; color:red; font-size:13px; "
          "padding-top:0px\">\n"
       << "<a href=\"castora_activex.exe\">You do not install the ActiveX control, please download and install</a>\n"
       << "</div>\n"
       << "<object id=\"Castora\" height=\"100%\" width=\"100%\" align=\"top\" classid=\"clsid:" << clsid
       << "\" VIEWASTEXT>\n"
       << "</object>\n"
       << "</body>\n"
       << "</html>\n"
       << "<script type=\"text/javascript\">check();</script>\n";
  return page.str();
}

}  // namespace station::net
