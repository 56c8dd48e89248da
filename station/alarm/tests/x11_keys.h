// A key pressed on an X display through the test extension (libXtst), with Ctrl when asked; the
// requests are sent before it returns.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace station::test {

inline void PressKey(::Display *display, KeySym key, bool ctrl) {
  const unsigned control = XKeysymToKeycode(display, XK_Control_L), code = XKeysymToKeycode(display, key);
  if (ctrl) XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
}

}  // namespace station::test
