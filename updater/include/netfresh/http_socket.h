// The updater's small HTTP/1.1 client: one GET request over one TCP connection, the response
// header read a byte at a time into a fixed buffer, and access to its status and fields. The
// body is read by the caller with Receive (see download_job.h).
//
// Threads: an object belongs to one thread at a time. Waits for the peer run on the process
// clock (plat::CurrentClock), so a test's manual clock decides when a time-out passes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"

#define NETFRESH_EXPORT __attribute__((visibility("default")))

namespace netfresh {

class NETFRESH_EXPORT CHttpSocket {
 public:
  static constexpr int kHeaderSize = 1024;   // bytes of header text kept (and a terminator)
  static constexpr int kRequestSize = 1024;  // the longest request text

  CHttpSocket();
  virtual ~CHttpSocket();
  CHttpSocket(const CHttpSocket &) = delete;
  CHttpSocket &operator=(const CHttpSocket &) = delete;

  // Creates the TCP socket when not connected; false when connected already or on failure.
  bool Socket();
  // Resolves host (first IPv4 address), keeps its dotted text and connects the socket made by
  // Socket(), closing an older connection first. False for a null host, a failed resolution or
  // connection.
  bool Connect(const char *host, int port);
  // The request text (also kept as the stored request); its length in *length. Empty (length 0)
  // when the text would not fit in kRequestSize bytes or server or object hold a control
  // character. serverType is not used.
  const char *FormatRequestHeader(const char *server, const char *object, long *length, const char *cookie = nullptr,
                                  const char *referer = nullptr, long rangeStart = 0, long rangeEnd = 0,
                                  int serverType = 0);
  // Sends text (the stored request when null; length 0: all of it), then reads the response
  // header. False when not connected or the send fails.
  bool SendRequest(const char *text = nullptr, long length = 0);
  // One receive of up to size bytes: the count, or 0 / -1 when the peer closed / on an error or
  // time-out, after which the socket is closed. 0 when not connected.
  long Receive(char *buffer, int size);
  bool CloseSocket();
  // Copies up to size bytes of the stored request (no terminator); the count.
  int GetRequestHeader(char *buffer, int size) const;
  // kind 0: the receive time-out, else the send time-out; kInfinite waits without limit.
  bool SetTimeout(uint32_t milliseconds, int kind = 0);
  // A moment on the process clock (plat::TickCount) after which every receive fails as timed
  // out, however the peer paces its bytes: the receive time-out limits one wait only, so a peer
  // sending a byte now and then could otherwise hold the connection for hours.
  void SetDeadline(uint32_t tick);
  void ClearDeadline() { HasDeadline = false; }
  // Reads the response header (see the notes in http_socket.cpp); its text, and its length in
  // *length (-1 when no whole header arrived).
  const char *GetResponseHeader(long *length = nullptr);
  // The next header line from the line cursor, its line feed included (cut to size bytes); -1 at
  // the end, which also puts the cursor back to the first line.
  int GetResponseLine(char *buffer, int size);
  // The value of the first header field named name (the whole name, any case; "Location" is not
  // "Content-Location"), blanks around it dropped, cut to size - 1 bytes and terminated; its whole
  // length, or -1 when there is no header or no such field.
  int GetField(const char *name, char *buffer, int size) const;
  // The status code; -1 before a header was read.
  int GetServerState() const;

  bool IsConnected() const { return Connected; }
  bool HasHeader() const { return HeaderReceived; }
  const char *IpAddress() const { return IpText; }

 private:
  bool ReadHeaderByte(char *c);

  char ResponseHeader[kHeaderSize + 1];
  char RequestHeader[kRequestSize];
  int RequestLength = 0;
  int Port = 80;
  char IpText[256];
  bool Connected = false;
  plat::Socket SocketHandle;
  std::string HostEntry;  // the name last resolved
  int LineCursor = 0;
  bool HeaderReceived = false;
  int HeaderLength = -1;
  uint32_t ReceiveTimeoutMs;
  uint32_t SendTimeoutMs;
  bool HasDeadline = false;
  uint32_t DeadlineTick = 0;
};

}  // namespace netfresh
