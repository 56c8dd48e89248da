#include "recplayer/widgets/record_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "station/core/station_helpers.h"

namespace recplayer {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
  }
}

}  // namespace

std::string RecordFileNameOf(const std::string &path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool CopyRecordFile(const RecordStore &store, const std::string &source, const std::string &folder,
                    const ReplaceQuestion &mayReplace) {
  // The list's paths come from the database: only a record file of the record folders is read.
  if (!store.InsideRecordFolders(source)) {
    station::LogDebug("record copy: a path outside the record folders is not copied\n");
    return false;
  }
  const std::string name = RecordFileNameOf(source);
  if (name.empty() || name == "." || name == ".." || folder.empty()) {
    station::LogDebug("record copy: no file name to copy to\n");
    return false;
  }
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info;
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    station::LogDebug("record copy: %s cannot be read\n", name.c_str());
    return false;
  }
  // Straight into the chosen folder; a link of that name is not followed out of it.
  const std::string destination = folder + "/" + name;
  Fd out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (out.fd < 0 && errno == EEXIST) {
    // Something of that name is there already: replaced only when the user says so.
    struct stat there;
    if (::lstat(destination.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
        !(there.st_dev == info.st_dev && there.st_ino == info.st_ino) && (!mayReplace || !mayReplace(name))) {
      station::LogDebug("record copy: %s is in the chosen folder already and is kept\n", name.c_str());
      return false;
    }
    out.fd = ::open(destination.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  struct stat existing;
  if (out.fd < 0 || ::fstat(out.fd, &existing) != 0 || !S_ISREG(existing.st_mode)) {
    station::LogDebug("record copy: %s cannot be written in the chosen folder\n", name.c_str());
    return false;
  }
  // Copying a file onto itself would empty it.
  if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) {
    station::LogDebug("record copy: %s is already in the chosen folder\n", name.c_str());
    return false;
  }
  if (::ftruncate(out.fd, 0) != 0 || !CopyBytes(in.fd, out.fd)) {
    station::LogDebug("record copy: copying %s failed\n", name.c_str());
    return false;
  }
  return true;
}

int CopyRecordFiles(const RecordStore &store, const std::vector<std::string> &sources, const std::string &folder,
                    const ReplaceQuestion &mayReplace) {
  int copied = 0;
  for (const std::string &source : sources)
    if (CopyRecordFile(store, source, folder, mayReplace)) ++copied;
  return copied;
}

}  // namespace recplayer
