#include "station/alarm/output_hotkeys.h"
#include "station/core/station_helpers.h"
#include "x11_connection.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

namespace station {

namespace {

// The connection's exit handler: the reading thread sees the flag after the call that met it.
void MarkBroken(Display *, void *flag) { static_cast<std::atomic<bool> *>(flag)->store(true); }

// Caps Lock and Num Lock must not stop a hot key.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

bool OutputHotkeys::RegisterOutputHotkeys(const GlobalConfig &config) {
  if (registered_) return true;
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    LogDebug("output hot keys: no display \n");
    return false;
  }
  if (pipe(wake_) != 0) {
    XCloseDisplay(display);
    return false;
  }
  // A key already grabbed by another client gives BadAccess: the errors of our own connection are
  // ignored, so that grab is skipped, not fatal.
  broken_ = false;
  AdoptXConnection(display, &MarkBroken, &broken_);
  const struct {
    int id;
    KeySym key;
    int option;
  } keys[] = {{kHotkeyNext, XK_Up, config.anHotkeyOptions[0]},
              {kHotkeyPrevious, XK_Down, config.anHotkeyOptions[1]},
              {kHotkeyPause, XK_F11, config.anHotkeyOptions[2]},
              {kHotkeyHoldAudio, XK_F10, config.anHotkeyOptions[4]}};
  const Window root = DefaultRootWindow(display);
  for (size_t i = 0; i < 4; ++i) {
    grabs_[i] = Grab{keys[i].id, XKeysymToKeycode(display, keys[i].key),
                     keys[i].option == 1 ? 0u : static_cast<unsigned>(ControlMask)};
    for (unsigned lock : kLockVariants)
      XGrabKey(display, static_cast<int>(grabs_[i].keycode), grabs_[i].modifiers | lock, root, False, GrabModeAsync,
               GrabModeAsync);
  }
  XSelectInput(display, root, KeyPressMask);
  XSync(display, False);
  display_ = display;
  registered_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void OutputHotkeys::UnregisterOutputHotkeys() {
  if (!registered_) return;
  const char stop = 1;
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  Display *display = static_cast<Display *>(display_);
  const Window root = DefaultRootWindow(display);
  for (const Grab &grab : grabs_)
    for (unsigned lock : kLockVariants) XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | lock, root);
  XSync(display, False);
  XCloseDisplay(display);
  ReleaseXConnection(display);
  if (broken_) LogDebug("output hot keys: the connection to the X display had broken \n");
  display_ = nullptr;
  close(wake_[0]);
  close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  registered_ = false;
}

void OutputHotkeys::Run() {
  Display *display = static_cast<Display *>(display_);
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress) continue;
      const unsigned state = event.xkey.state & ~(LockMask | Mod2Mask);
      for (const Grab &grab : grabs_)
        if (event.xkey.keycode == grab.keycode && state == grab.modifiers && onHotkey_) onHotkey_(grab.id);
    }
    if (broken_) return;  // the X server has gone: nothing more comes, and the poll would not wait
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
  }
}

}  // namespace station
