// The web page server: when the web service is on, the station serves one HTML page that embeds
// the viewer control and tells it the station's address and live port; every other path answers
// in text/plain with the request, escaped. Built on libevent's HTTP server (event_base_new,
// evhttp_new, evhttp_bind_socket_with_handle), on a thread of its own.
//
// At most kMaxConnections connections are served at once, kMaxPerAddress of them from one peer
// address; when all are taken, a connection from an address holding fewer takes the place of one
// of the address holding the most (as on the live and playback ports), and any other is closed
// at once. Each request must be whole within 10 s of its connection's start or of the answer to
// the previous one.
//
// Threads: Start and Stop on the calling thread (start-up, the settings pages, exit); the page
// callbacks run on the web thread. Stop wakes the event loop through an event of its own
// (event_base_loopbreak runs on the web thread), so it returns at once, and returns only when
// the web thread has ended. A port that cannot be bound is tried again after a pause on the
// process clock until the server is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/sync.h"

namespace station::net {

struct WebServerSettings {
  int webPort = 8080;              // GlobalConfig nWebPort
  int livePort = 9600;             // GlobalConfig nLivePort, handed to the page
  std::string host;                // GlobalConfig szWebHost: the address the page tells
  std::string bindAddress = "0.0.0.0";
};

inline constexpr uint32_t kWebBindRetryMs = 1000;

class WebServer {
 public:
  // Connections served at once, and of them from one peer address (a browser opens a few).
  static constexpr int kMaxConnections = 64;
  static constexpr int kMaxPerAddress = 16;

  WebServer();
  ~WebServer();
  WebServer(const WebServer &) = delete;
  WebServer &operator=(const WebServer &) = delete;

  // 0 when the thread runs; -1 when the web port or the live port is 0, the host is empty, or
  // the host does not resolve and is longer than 63 characters. A running server is stopped
  // first.
  int Start(const WebServerSettings &settings);
  // Returns when the web thread has ended.
  void Stop();
  bool Running() const { return running_.load(); }
  // The port the server is bound to (the chosen one for port 0); 0 while not bound.
  uint16_t BoundPort() const { return boundPort_.load(); }
  // The address text the page tells (the resolved host).
  std::string AddressText();

  // The page for an address and live port (what "/" answers).
  static std::string PageHtml(const std::string &address, int livePort);

 private:
  void Run();
  bool ServeOnce();

  WebServerSettings settings_;
  std::mutex mutex_;
  std::string address_;  // shared with the page callback
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<uint16_t> boundPort_{0};
  int wakeFd_ = -1;  // eventfd: Stop's signal to the event loop
  plat::Event stopEvent_{true};
  plat::Thread thread_;
};

}  // namespace station::net
