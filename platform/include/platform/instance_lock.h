// Single-instance locks: a program that must run once per user takes an exclusive advisory lock
// (flock) on a file named after it. The kernel drops the lock when the process ends however it
// ends, so a crashed instance never blocks the next start; the file itself stays and is reused.
//
// Threads: any; one object per lock. The lock is held while the object lives.
#pragma once

#include <string>

namespace plat {

// The folder for per-user lock files: $XDG_RUNTIME_DIR when it is set and is a folder, else the
// program folder.
std::string InstanceLockFolder();

class InstanceLock {
 public:
  enum class Result { Acquired, HeldElsewhere, Failed };

  // Opens (creating it, mode 0600) folder/name and tries to lock it without waiting.
  InstanceLock(const std::string &folder, const std::string &name);
  ~InstanceLock();
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  Result result() const { return result_; }
  bool Acquired() const { return result_ == Result::Acquired; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  Result result_ = Result::Failed;
};

}  // namespace plat
