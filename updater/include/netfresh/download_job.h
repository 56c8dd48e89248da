// One download on a thread of its own (CDownLoadHttp): the GET request, redirects followed, the
// body written to a file, progress and speed posted to a window.
//
// Threads: the caller fills the job and calls StartDownload; the job's thread then owns it until
// it signals *DownloadDone, its last touch of the job's state. The caller waits for that event and
// reads *DownloadFailed; destroying the job joins its thread. The job reaches the window only by
// posted messages (plat::PostWindowMessage), with the job's address in lParam.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "netfresh/http_socket.h"
#include "platform/sync.h"
#include "platform/window_handles.h"

namespace netfresh {

// Posted to the owner window; wParam as noted, lParam the job.
inline constexpr uint32_t kMsgDownloadResult = 0x464;  // the result: 0, or a failure code below
inline constexpr uint32_t kMsgDownloadProgress = 0x465;  // kilobytes in the file so far
inline constexpr uint32_t kMsgDownloadTotal = 0x466;  // kilobytes in all, once before the body
inline constexpr uint32_t kMsgDownloadSpeed = 0x467;  // bytes per second

// Results of the body's reception.
inline constexpr int kDownloadOk = 0;
inline constexpr int kDownloadReceiveError = 253;  // receive error or time-out; a failed file write
inline constexpr int kDownloadClosed = 254;  // the connection closed or was lost
inline constexpr int kDownloadTooLong = 255;  // more bytes than announced

inline constexpr uint32_t kReceiveTimeoutMs = 10000;
// Every response header of one download (redirects included) must have arrived within this time.
inline constexpr uint32_t kHeaderDeadlineMs = 30000;
// A body must have arrived within kBodyDeadlineMs plus its length at kSlowestBytesPerSecond: a
// deadline from the length, so that a server pacing its bytes just inside the receive time-out
// cannot hold the updater for hours.
inline constexpr uint32_t kBodyDeadlineMs = 30000;
inline constexpr int64_t kSlowestBytesPerSecond = 16 * 1024;
// Redirects followed for one download; one more fails it (a redirect loop never ends otherwise).
inline constexpr int kMaxRedirects = 10;
// The longest Location kept (longer ones are cut, as the field buffer holds 255 characters).
inline constexpr int kMaxLocation = 255;

struct NETFRESH_EXPORT CDownLoadHttp {
  CDownLoadHttp() = default;
  ~CDownLoadHttp();  // joins the job's thread
  CDownLoadHttp(const CDownLoadHttp &) = delete;
  CDownLoadHttp &operator=(const CDownLoadHttp &) = delete;

  plat::WindowHandle Owner = nullptr;
  std::string Url;  // "http://host[:port]/path"; a redirect replaces it
  std::string TargetFile;
  CHttpSocket Http;
  plat::Thread ThreadHandle;
  uint32_t StartTick = 0;
  int BytesDone = 0;  // bytes already in the file; above 0 the request asks for the rest
  int Reserved = 0;
  // The largest body taken: an announced length above it fails the download before the file is
  // touched (the server's length is never trusted to size anything).
  int64_t MaxBytes = 256 * 1024 * 1024;
  // Bytes that must stay free on the target's drive once the body is written: a body that would
  // leave less is refused before the file is touched.
  int64_t KeepFreeBytes = 0;
  // Set when the body was refused for its length (above MaxBytes, or no room for it): asking again
  // cannot succeed.
  bool Refused = false;
  // The tick (plat::TickCount) by which the whole update run must be over, when HasRunDeadline:
  // the header's and the body's deadlines never pass it.
  bool HasRunDeadline = false;
  uint32_t RunDeadlineTick = 0;
  // Shared with the caller: signalled once the job is over, with *DownloadFailed set before.
  plat::Event *DownloadDone = nullptr;
  std::atomic<bool> *DownloadFailed = nullptr;
  // The result of the body's reception, valid once DownloadDone is signalled (-1: no body read).
  int Result = -1;
};

// The milliseconds a body of length bytes is given (kBodyDeadlineMs and the length at
// kSlowestBytesPerSecond).
NETFRESH_EXPORT uint32_t BodyDeadlineMs(int64_t length);

// Starts DownloadThread(job) on a new thread. The caller has set Owner, Url, TargetFile,
// DownloadDone and DownloadFailed; BytesDone and Refused are reset here. False when the thread cannot start
// (the job is then over, DownloadFailed set and DownloadDone signalled).
NETFRESH_EXPORT bool StartDownload(CDownLoadHttp &job);

// The parts of an "http://" URL; false for another scheme, an empty host, a bad port or a
// control character or blank anywhere in it. object starts with '/'.
struct UrlParts {
  std::string server;
  std::string object;
  int port = 80;
};
NETFRESH_EXPORT bool SplitUrl(const std::string &url, UrlParts *parts);
// The URL a Location value leads to from base: an absolute "http://" URL, or a path from "/" on
// base's server and port. Empty when neither.
NETFRESH_EXPORT std::string ResolveLocation(const UrlParts &base, const std::string &location);

}  // namespace netfresh
