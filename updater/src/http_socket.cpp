#include "netfresh/http_socket.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/sync.h"

namespace netfresh {

namespace {

// Text that goes into a request line or field: no control character may end the line early
// (a value from the server, such as a redirect's Location, must not add lines of its own).
bool PlainText(const char *text) {
  for (const char *p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

CHttpSocket::CHttpSocket() : ReceiveTimeoutMs(plat::kInfinite), SendTimeoutMs(plat::kInfinite) {
  std::memset(ResponseHeader, 0, sizeof ResponseHeader);
  std::memset(RequestHeader, 0, sizeof RequestHeader);
  std::memset(IpText, 0, sizeof IpText);
}

CHttpSocket::~CHttpSocket() { CloseSocket(); }

bool CHttpSocket::Socket() {
  if (Connected) return false;
  if (!SocketHandle.Valid()) SocketHandle = plat::Socket::Tcp();
  return SocketHandle.Valid();
}

bool CHttpSocket::Connect(const char *host, int port) {
  if (host == nullptr) return false;
  if (Connected) CloseSocket();
  if (port <= 0 || port > 65535) return false;
  Port = port;
  HostEntry = host;
  std::string dotted;
  if (!plat::ResolveIpv4(HostEntry, &dotted)) return false;
  std::snprintf(IpText, sizeof IpText, "%s", dotted.c_str());
  if (!SocketHandle.Valid() || !SocketHandle.Connect(dotted, static_cast<uint16_t>(Port))) return false;
  Connected = true;
  return true;
}

const char *CHttpSocket::FormatRequestHeader(const char *server, const char *object, long *length, const char *cookie,
                                             const char *referer, long rangeStart, long rangeEnd, int /*serverType*/) {
  std::memset(RequestHeader, 0, sizeof RequestHeader);
  RequestLength = 0;
  if (length) *length = 0;
  if (!server || !object || !PlainText(server) || !PlainText(object) || (cookie && !PlainText(cookie)) ||
      (referer && !PlainText(referer)))
    return RequestHeader;

  std::string text;
  text += "GET " + std::string(object) + " HTTP/1.1\r\n";
  text += "Host:" + std::string(server) + "\r\n";
  if (referer) text += "Referer:" + std::string(referer) + "\r\n";
  text += "Accept:*/*\r\n";
  text += "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
  text += "Connection:Keep-Alive\r\n";
  if (cookie) text += "Set Cookie:0" + std::string(cookie) + "\r\n";
  if (rangeStart > 0) {
    text += "Range: bytes=" + std::to_string(rangeStart) + "-";
    if (rangeStart < rangeEnd) text += std::to_string(rangeEnd);
    text += "\r\n";
  }
  text += "\r\n";
  // The buffer keeps a terminator so that the stored request reads as text.
  if (text.size() >= sizeof RequestHeader) return RequestHeader;
  std::memcpy(RequestHeader, text.data(), text.size());
  RequestLength = static_cast<int>(text.size());
  if (length) *length = RequestLength;
  return RequestHeader;
}

bool CHttpSocket::SendRequest(const char *text, long length) {
  if (!Connected) return false;
  if (text == nullptr) {
    text = RequestHeader;
    if (length == 0) length = RequestLength;
  } else if (length == 0) {
    length = static_cast<long>(std::strlen(text));
  }
  if (length <= 0) return false;
  if (plat::WaitSocket(SocketHandle.Fd(), plat::kSocketWritable, SendTimeoutMs) <= 0 ||
      !SocketHandle.SendAll(text, static_cast<size_t>(length)))
    return false;
  GetResponseHeader(nullptr);
  return true;
}

long CHttpSocket::Receive(char *buffer, int size) {
  if (!Connected) return 0;
  if (size <= 0) return -1;
  long n = -1;
  uint32_t timeout = ReceiveTimeoutMs;
  if (HasDeadline) {
    const int32_t left = static_cast<int32_t>(DeadlineTick - plat::TickCount());
    if (left <= 0) {
      timeout = 0;
    } else if (timeout == plat::kInfinite || static_cast<uint32_t>(left) < timeout) {
      timeout = static_cast<uint32_t>(left);
    }
  }
  const int ready = timeout == 0 ? plat::kSocketTimeout : plat::WaitSocket(SocketHandle.Fd(), plat::kSocketReadable, timeout);
  if (ready > 0) {
    n = SocketHandle.Receive(buffer, static_cast<size_t>(size));
  } else {
    errno = ready == plat::kSocketTimeout ? ETIMEDOUT : EBADF;
  }
  if (n > 0) return n;
  SocketHandle.Close();
  Connected = false;
  return n;
}

bool CHttpSocket::CloseSocket() {
  SocketHandle.Close();
  Connected = false;
  return true;
}

int CHttpSocket::GetRequestHeader(char *buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  const int count = size < RequestLength ? size : RequestLength;
  std::memcpy(buffer, RequestHeader, static_cast<size_t>(count));
  return count;
}

void CHttpSocket::SetDeadline(uint32_t tick) {
  DeadlineTick = tick;
  HasDeadline = true;
}

bool CHttpSocket::SetTimeout(uint32_t milliseconds, int kind) {
  if (kind == 0) {
    ReceiveTimeoutMs = milliseconds;
  } else {
    SendTimeoutMs = milliseconds;
  }
  return SocketHandle.Valid();
}

bool CHttpSocket::ReadHeaderByte(char *c) { return Receive(c, 1) == 1; }

// The header is read a byte at a time so that no byte of the body is taken with it. It counts as
// received only when its blank line arrived within kHeaderSize bytes: a connection lost before
// that, a reply that is not HTTP, or a header too long for the buffer leaves no header (and the
// connection closed, as its remaining bytes cannot be read as a body).
const char *CHttpSocket::GetResponseHeader(long *length) {
  HeaderLength = -1;
  HeaderReceived = false;
  LineCursor = 0;
  std::memset(ResponseHeader, 0, sizeof ResponseHeader);
  int count = 0;
  bool whole = false;
  while (count < kHeaderSize) {
    char c;
    if (!ReadHeaderByte(&c)) break;
    ResponseHeader[count++] = c;
    if (count == 4 && std::memcmp(ResponseHeader, "HTTP", 4) != 0) break;
    if (count >= 4 && std::memcmp(ResponseHeader + count - 4, "\r\n\r\n", 4) == 0) {
      whole = true;
      break;
    }
  }
  if (whole) {
    HeaderLength = count;
    HeaderReceived = true;
  } else {
    CloseSocket();
  }
  if (length) *length = HeaderLength;
  return ResponseHeader;
}

int CHttpSocket::GetResponseLine(char *buffer, int size) {
  if (HeaderLength <= 0 || LineCursor >= HeaderLength) {
    LineCursor = 0;
    return -1;
  }
  if (buffer == nullptr || size <= 0) return 0;
  int count = 0;
  while (count < size && LineCursor < HeaderLength) {
    const char c = ResponseHeader[LineCursor++];
    buffer[count++] = c;
    if (c == '\n') break;
  }
  return count;
}

int CHttpSocket::GetField(const char *name, char *buffer, int size) const {
  if (!HeaderReceived || name == nullptr || *name == '\0') return -1;
  const size_t nameLength = std::strlen(name);
  const char *end = ResponseHeader + HeaderLength;
  // Field lines follow the status line; a field is "name:" at the start of a line, the name
  // compared whole and without regard to case, its value after optional blanks up to CR LF.
  const char *line = static_cast<const char *>(std::memchr(ResponseHeader, '\n', static_cast<size_t>(HeaderLength)));
  while (line != nullptr && ++line < end) {
    const char *lineEnd = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (lineEnd == nullptr) lineEnd = end;
    const char *stop = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    if (static_cast<size_t>(stop - line) > nameLength && line[nameLength] == ':' &&
        ::strncasecmp(line, name, nameLength) == 0) {
      const char *value = line + nameLength + 1;
      while (value < stop && (*value == ' ' || *value == '\t')) ++value;
      while (stop > value && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
      const int valueLength = static_cast<int>(stop - value);
      if (buffer != nullptr && size > 0) {
        const int copied = valueLength < size - 1 ? valueLength : size - 1;
        std::memcpy(buffer, value, static_cast<size_t>(copied));
        buffer[copied] = '\0';
      }
      return valueLength;
    }
    line = lineEnd < end ? lineEnd : nullptr;
  }
  return -1;
}

int CHttpSocket::GetServerState() const {
  if (!HeaderReceived || HeaderLength < 12) return -1;
  int status = 0;
  for (int i = 9; i <= 11; ++i) {
    const char c = ResponseHeader[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

}  // namespace netfresh
