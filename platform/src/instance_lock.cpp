/*
 * Takes an exclusive, non-blocking flock on a named file so that one process at a time holds it;
 * the descriptor stays open, and the lock held, for the object's lifetime.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system.h"

namespace plat {

std::string InstanceLockFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  return ProgramFolder();
}

InstanceLock::InstanceLock(const std::string &folder, const std::string &name) : path_(folder + "/" + name) {
  // O_NOFOLLOW makes the open fail if the path is a symbolic link.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    result_ = Result::Acquired;
    return;
  }
  // EWOULDBLOCK means another descriptor holds the lock; any other error is Failed. Either way
  // nothing stays open.
  result_ = errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
  ::close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace plat
