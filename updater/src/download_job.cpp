/*
 * Runs one HTTP download on its own thread. The request is built from the job's URL, and 3xx
 * responses are followed through their Location up to kMaxRedirects. A 2xx body whose
 * Content-Length passes the size and free-space checks is written into TargetFile, with progress
 * and speed posted to Owner. The header phase has one deadline for all redirects, the body gets
 * its own deadline from its length, and both are cut to the run's deadline. Every path out of
 * DownloadThread ends in Finish.
 */
#include "netfresh/download_job.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace netfresh {

namespace {

void Log(const std::string &line) { plat::DebugOutput("netfresh: " + line + "\n"); }

void Post(CDownLoadHttp &job, uint32_t msg, uintptr_t wParam) {
  plat::PostWindowMessage(job.Owner, msg, wParam, reinterpret_cast<intptr_t>(&job));
}

// Bytes up to 0x20 count, so a URL holding a space is refused here.
bool HasBlankOrControl(const std::string &text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return true;
  return false;
}

// The announced body length; -1 when the field is missing or is not a plain decimal number.
int64_t ContentLength(const CHttpSocket &http) {
  char value[30];
  if (http.GetField("Content-Length", value, sizeof value) < 0) return -1;
  const char *p = value;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return -1;
  int64_t length = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    length = length * 10 + (*p - '0');
    // The cap keeps the sum far from int64 overflow; a larger value is treated as unreadable.
    if (length > (int64_t{1} << 40)) return -1;
  }
  while (*p == ' ') ++p;
  // Trailing text makes the value unreadable: for "12 34" the blank is skipped, then '3' is not
  // the end, so the result is -1.
  return *p == '\0' ? length : -1;
}

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // An interrupted write is retried.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, so the loop cannot spin.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The earlier of a deadline and the run's.
uint32_t WithinRun(const CDownLoadHttp &job, uint32_t deadline) {
  // Ticks are compared by signed difference so wrap-around works: with RunDeadlineTick 10 and
  // deadline 0xFFFFFFF0, the difference is 26, so the earlier deadline is kept.
  if (job.HasRunDeadline && static_cast<int32_t>(job.RunDeadlineTick - deadline) < 0) return job.RunDeadlineTick;
  return deadline;
}

// Bytes free for an unprivileged writer on the drive of path's folder; -1 when unknown.
int64_t FreeBytesBeside(const std::string &path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// Receives the body into the target file; the result code. contentLength was checked against
// the job's limit.
int ReceiveBody(CDownLoadHttp &job, int64_t contentLength) {
  // The total includes the bytes already in the file, since a resumed request asks only for the
  // rest.
  Post(job, kMsgDownloadTotal, static_cast<uintptr_t>((contentLength + job.BytesDone) / 1024));
  // No truncation, so the bytes before BytesDone stay. O_NOFOLLOW refuses a symbolic link as the
  // target.
  const int fd = ::open(job.TargetFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log("cannot open " + job.TargetFile + ": " + std::strerror(errno));
    job.Http.CloseSocket();
    return kDownloadReceiveError;
  }
  if (job.BytesDone > 0) ::lseek(fd, job.BytesDone, SEEK_SET);
  job.StartTick = plat::TickCount();
  // For a 1 MiB body: 30000 + 1048576 * 1000 / 16384 = 94000 ms, unless the run ends sooner.
  const uint32_t deadline = WithinRun(job, job.StartTick + BodyDeadlineMs(contentLength));
  job.Http.SetDeadline(deadline);
  int64_t received = 0;
  int result = kDownloadOk;
  char block[1024];
  while (received < contentLength) {
    if (!job.Http.IsConnected()) {
      result = kDownloadClosed;
      break;
    }
    const long n = job.Http.Receive(block, sizeof block);
    // A receive that fails after the deadline is only logged here; the n < 0 branch below still
    // sets the result.
    if (n < 0 && static_cast<int32_t>(deadline - plat::TickCount()) <= 0)
      Log("body of " + job.Url + " not complete within " +
          std::to_string(plat::TickElapsed(deadline, job.StartTick)) + " ms");
    if (n == 0) {
      result = kDownloadClosed;
      break;
    }
    if (n < 0) {
      result = kDownloadReceiveError;
      break;
    }
    if (!WriteAll(fd, block, static_cast<size_t>(n))) {
      Log("cannot write " + job.TargetFile + ": " + std::strerror(errno));
      result = kDownloadReceiveError;
      break;
    }
    received += n;
    job.BytesDone += static_cast<int>(n);
    Post(job, kMsgDownloadProgress, static_cast<uintptr_t>(job.BytesDone / 1024));
    const uint32_t elapsed = plat::TickElapsed(plat::TickCount(), job.StartTick);
    // Speed is posted after 5 s, or after 2 s once more than 10240 bytes are in. For example,
    // 20480 bytes at 2500 ms gives 8192 bytes per second.
    if (elapsed > 5000 || (elapsed > 2000 && job.BytesDone > 10240))
      Post(job, kMsgDownloadSpeed, static_cast<uintptr_t>(job.BytesDone / (elapsed / 1000.0)));
  }
  job.Http.CloseSocket();
  ::close(fd);
  // A receive takes up to 1024 bytes, so the last block can pass the announced length. With a
  // length of 1000, a 1024-byte receive ends the loop with received 1024 and gives
  // kDownloadTooLong.
  if (result == kDownloadOk && received > contentLength) result = kDownloadTooLong;
  return result;
}

void Finish(CDownLoadHttp &job, bool failed) {
  // The flag is stored before the event is set, so a caller that wakes on DownloadDone reads the
  // final value.
  job.DownloadFailed->store(failed);
  job.DownloadDone->Set();  // the job's last touch: the caller may destroy it from here on
}

void DownloadThread(CDownLoadHttp &job) {
  int redirects = 0;
  int status = -1;
  UrlParts url;
  // One header deadline is set before the loop, so it covers the whole redirect chain.
  job.Http.SetDeadline(WithinRun(job, plat::TickCount() + kHeaderDeadlineMs));
  for (;;) {
    if (!SplitUrl(job.Url, &url)) {
      Log("not an http address: " + job.Url);
      break;
    }
    long length = 0;
    // BytesDone becomes the range start; at 0 no Range field is sent.
    job.Http.FormatRequestHeader(url.server.c_str(), url.object.c_str(), &length, nullptr, nullptr, job.BytesDone, 0);
    if (length == 0) break;
    // A redirect closes the socket, so every hop connects afresh.
    if (!job.Http.IsConnected()) {
      job.Http.Socket();
      // The time-out covers the header too: a server that stays silent must not hold the
      // updater for ever.
      job.Http.SetTimeout(kReceiveTimeoutMs, 0);
      job.Http.Connect(url.server.c_str(), url.port);
    }
    if (!job.Http.IsConnected() || !job.Http.SendRequest()) {
      Log("no connection to " + url.server + ":" + std::to_string(url.port));
      break;
    }
    job.Http.SetTimeout(kReceiveTimeoutMs, 0);
    if (!job.Http.HasHeader()) {
      Log("no response header from " + job.Url);
      break;
    }
    status = job.Http.GetServerState();
    // Any status outside 3xx leaves the loop with that status.
    if (status < 300 || status > 399) break;
    char location[kMaxLocation + 1] = {};
    // A missing Location leaves the buffer empty, which ResolveLocation turns into an empty
    // result.
    job.Http.GetField("Location", location, sizeof location);
    job.Http.CloseSocket();
    // The reset means that any break below leaves no status, so no body is read.
    status = -1;
    if (++redirects > kMaxRedirects) {
      Log("more than " + std::to_string(kMaxRedirects) + " redirects from " + job.Url);
      break;
    }
    const std::string next = ResolveLocation(url, location);
    if (next.empty()) {
      Log("redirect to an address not followed: " + std::string(location));
      break;
    }
    job.Url = next;
  }

  if (status >= 200 && status <= 299) {
    const int64_t contentLength = ContentLength(job.Http);
    // -1 (free space unknown) fails the room check below, because contentLength + KeepFreeBytes is
    // never negative.
    const int64_t freeBytes = contentLength < 0 ? -1 : FreeBytesBeside(job.TargetFile);
    if (contentLength < 0 || contentLength > job.MaxBytes) {
      // No length, or one above the limit: the body is not taken at all.
      Log("body of " + job.Url + " refused: Content-Length " +
          (contentLength < 0 ? std::string("missing") : std::to_string(contentLength) + " above the limit of " +
                                                            std::to_string(job.MaxBytes)));
      // Only a length above the limit is marked refused; a missing length may differ on another
      // try.
      job.Refused = contentLength >= 0;
      job.Http.CloseSocket();
    } else if (freeBytes < contentLength + job.KeepFreeBytes) {
      Log("body of " + job.Url + " refused: " + std::to_string(contentLength) + " bytes do not fit beside " +
          job.TargetFile + " (" + std::to_string(freeBytes) + " bytes free, " + std::to_string(job.KeepFreeBytes) +
          " to keep)");
      job.Refused = true;
      job.Http.CloseSocket();
    } else {
      job.Result = ReceiveBody(job, contentLength);
      Post(job, kMsgDownloadResult, static_cast<uintptr_t>(job.Result));
      Finish(job, job.Result != kDownloadOk);
      return;
    }
  } else if (status > 0) {
    Log("status " + std::to_string(status) + " for " + job.Url);
  }
  job.Http.CloseSocket();
  Finish(job, true);
}

}  // namespace

CDownLoadHttp::~CDownLoadHttp() { ThreadHandle.Join(); }

uint32_t BodyDeadlineMs(int64_t length) {
  // Held well inside the signed range the deadline is compared in (a few weeks).
  const int64_t ms = kBodyDeadlineMs + std::clamp<int64_t>(length, 0, int64_t{1} << 40) * 1000 / kSlowestBytesPerSecond;
  // A negative length gets kBodyDeadlineMs alone.
  return static_cast<uint32_t>(std::min<int64_t>(ms, INT32_MAX / 2));
}

bool StartDownload(CDownLoadHttp &job) {
  job.BytesDone = 0;
  job.Refused = false;
  job.Result = -1;
  // Start captures the job by reference, so the job must outlive its thread; the destructor joins
  // it.
  job.ThreadHandle.Join();  // a job object may be reused once its last run is over
  if (job.ThreadHandle.Start("netfresh dl", [&job] { DownloadThread(job); })) return true;
  // Finishing here keeps a caller waiting on DownloadDone from waiting for ever.
  Finish(job, true);
  return false;
}

bool SplitUrl(const std::string &url, UrlParts *parts) {
  static const std::string kScheme = "http://";
  if (url.size() <= kScheme.size() || HasBlankOrControl(url)) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  const size_t hostStart = kScheme.size();
  // The authority ends at the first '/', '?' or '#'.
  const size_t pathStart = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
  if (authority.find('@') != std::string::npos) return false;  // no user information
  UrlParts out;
  // rfind takes the last colon, so "host:" gives an empty port, which is refused.
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    out.port = std::atoi(port.c_str());
    if (out.port <= 0 || out.port > 65535) return false;
    authority.resize(colon);
  }
  if (authority.empty()) return false;
  out.server = authority;
  out.object = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  if (out.object[0] != '/') out.object.insert(0, "/");
  const size_t fragment = out.object.find('#');
  // The fragment is dropped and never sent.
  if (fragment != std::string::npos) out.object.resize(fragment);
  *parts = out;
  return true;
}

std::string ResolveLocation(const UrlParts &base, const std::string &location) {
  UrlParts ignored;
  // An absolute http URL is returned unchanged.
  if (SplitUrl(location, &ignored)) return location;
  if (location.size() > 1 && location[0] == '/' && location[1] != '/' && !HasBlankOrControl(location))
    return "http://" + base.server + ":" + std::to_string(base.port) + location;
  return {};
}

}  // namespace netfresh
