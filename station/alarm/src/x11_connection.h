// The station's own X connections (the chat desktop's, the output hot keys'): their X errors are
// ignored, and a broken connection (the X server ended, or dropped the client) does not end the
// process, as Xlib's default does from whichever thread meets it. The I/O error handler returns
// for them and the connection's own exit handler is called instead; Xlib calls on that connection
// then fail at once. Errors of any other connection in the process go to the handlers that were
// installed before the first of ours.
// Our headers first, X11's last: they define None, Status and other plain words as macros.
#pragma once

#include <X11/Xlib.h>

namespace station {

// onBroken(display, data) runs on the thread whose call met the broken connection, inside that
// call: it may only mark the state and wake the connection's thread.
void AdoptXConnection(::Display *display, XIOErrorExitHandler onBroken, void *data);
// After XCloseDisplay, which may itself meet the broken connection.
void ReleaseXConnection(::Display *display);

}  // namespace station
