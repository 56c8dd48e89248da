/*
 * Turns an errno value from a failed socket call into a short English text and writes it with
 * LogDebug. Values not listed get the generic text, and ENOTCONN writes nothing.
 */
#include <cerrno>

#include "station/core/station_helpers.h"
#include "station/net/live_server.h"

namespace station::net {

// The value is taken as given rather than read from errno here, so a caller saves errno before
// anything that could change it, as AcceptLoop does before its own LogDebug.
void LogSocketError(int error) {
  const char *text = "Unknown socket error. ";
  switch (error) {
    case EINTR: text = "The call was interrupted. "; break;
    case EACCES: text = "Access to the socket was refused. "; break;
    case EFAULT: text = "An address given to the call is not valid. "; break;
    case EINVAL: text = "An argument is not valid. "; break;
    case EAGAIN: text = "The operation cannot complete at once on a non-blocking socket. "; break;
    case EINPROGRESS: text = "An operation is already in progress. "; break;
    // A closed or invalid descriptor and one that is not a socket get the same text.
    case EBADF:
    case ENOTSOCK: text = "The descriptor is not a socket. "; break;
    case EDESTADDRREQ: text = "A destination address is required. "; break;
    case EMSGSIZE: text = "The message is too long. "; break;
    case EOPNOTSUPP: text = "The operation is not supported on this socket. "; break;
    case EAFNOSUPPORT: text = "The address family is not supported. "; break;
    case EADDRNOTAVAIL: text = "The address is not available here. "; break;
    case ENETDOWN: text = "The network is down. "; break;
    case ENETUNREACH: text = "The network cannot be reached. "; break;
    case ENETRESET: text = "The connection was dropped by keep-alive. "; break;
    case ECONNABORTED: text = "The connection was aborted on this computer. "; break;
    case ECONNRESET: text = "The connection was reset by the peer. "; break;
    case ENOBUFS: text = "No buffer space is available. "; break;
    // EPIPE and ESHUTDOWN share one text: a send after that direction of the socket was shut down.
    case EPIPE:
    case ESHUTDOWN: text = "The socket was shut down in that direction. "; break;
    case ETIMEDOUT: text = "The connection timed out. "; break;
    case EHOSTUNREACH: text = "The host cannot be reached. "; break;
    case ENOTCONN: return;  // not connected: nothing is written
    // Any other value keeps the generic text chosen at the start.
    default: break;
  }
  LogDebug("%s\n", text);
}

}  // namespace station::net
