#include "x11_connection.h"

#include <map>
#include <mutex>
#include <utility>

namespace station {

namespace {

// Never destroyed: a thread may still close its connection while another runs the process's exit.
struct OwnConnections {
  std::mutex mutex;
  std::map<::Display *, std::pair<XIOErrorExitHandler, void *>> displays;  // their exit handlers
  XErrorHandler previous = nullptr;
  XIOErrorHandler previousIO = nullptr;
};

OwnConnections &Own() {
  static OwnConnections *own = new OwnConnections;
  return *own;
}

int OnXError(::Display *display, XErrorEvent *event) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(Own().mutex);
    if (Own().displays.count(display)) return 0;
    previous = Own().previous;
  }
  return previous ? previous(display, event) : 0;
}

int OnXIOError(::Display *display) {
  XIOErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(Own().mutex);
    if (Own().displays.count(display)) return 0;  // the connection's exit handler follows
    previous = Own().previousIO;
  }
  return previous ? previous(display) : 0;
}

// Xlib takes the display's user lock for the exit it expects and never gives it back, so any
// other thread that touched the connection afterwards (closing it, for one) would wait forever:
// the lock is given back here before the connection's own handler runs.
void OnBrokenConnection(::Display *display, void *) {
  XUnlockDisplay(display);
  std::pair<XIOErrorExitHandler, void *> handler{nullptr, nullptr};
  {
    std::lock_guard<std::mutex> hold(Own().mutex);
    const auto found = Own().displays.find(display);
    if (found != Own().displays.end()) handler = found->second;
  }
  if (handler.first) handler.first(display, handler.second);
}

}  // namespace

void AdoptXConnection(::Display *display, XIOErrorExitHandler onBroken, void *data) {
  std::lock_guard<std::mutex> hold(Own().mutex);
  XSetIOErrorExitHandler(display, &OnBrokenConnection, nullptr);
  if (Own().displays.empty()) {
    XErrorHandler previous = XSetErrorHandler(&OnXError);
    if (previous != &OnXError) Own().previous = previous;
    XIOErrorHandler previousIO = XSetIOErrorHandler(&OnXIOError);
    if (previousIO != &OnXIOError) Own().previousIO = previousIO;
  }
  Own().displays[display] = {onBroken, data};
}

void ReleaseXConnection(::Display *display) {
  std::lock_guard<std::mutex> hold(Own().mutex);
  Own().displays.erase(display);
}

}  // namespace station
