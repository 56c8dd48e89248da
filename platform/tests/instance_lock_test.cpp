/*
 * Checks plat::InstanceLock against a real temporary folder and a second process: only one holder
 * at a time, the lock freed when the object is destroyed, a Failed result for a folder that cannot
 * hold the file, and the lock folder taken from XDG_RUNTIME_DIR. Each test makes its own folder
 * with mkdtemp, so runs at the same time never share a lock file.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string NewLockFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "instlock-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// util-linux's flock(1) as the other process: exit status 0 when it got the lock at once.
int FlockFromAnotherProcess(const std::string &path) {
  // With -n, flock fails at once instead of waiting while the file is locked, so a held lock shows
  // as a nonzero exit status and not as a hang.
  const std::string command = "flock -n '" + path + "' true";
  return WEXITSTATUS(std::system(command.c_str()));
}

TEST(InstanceLock, OneHolderAtATimeAcrossProcessesAndReleasedWithTheObject) {
  const std::string folder = NewLockFolder();
  {
    plat::InstanceLock first(folder, "castora.lock");
    ASSERT_TRUE(first.Acquired());
    struct stat st {};
    ASSERT_EQ(::stat(first.path().c_str(), &st), 0);
    // The lock file is made readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    plat::InstanceLock second(folder, "castora.lock");
    EXPECT_EQ(second.result(), plat::InstanceLock::Result::HeldElsewhere);
    // Another process is refused as well, so the lock holds across processes and not only within
    // this one.
    EXPECT_NE(FlockFromAnotherProcess(first.path()), 0);
  }
  // Both objects were destroyed at the end of the block, so another process gets the lock at once.
  EXPECT_EQ(FlockFromAnotherProcess(folder + "/castora.lock"), 0);
  plat::InstanceLock again(folder, "castora.lock");
  EXPECT_TRUE(again.Acquired());
  std::filesystem::remove_all(folder);
}

TEST(InstanceLock, UnusableFolderFailsRatherThanClaimingTheLock) {
  plat::InstanceLock lock("/nonexistent-folder-for-lock-test", "castora.lock");
  EXPECT_EQ(lock.result(), plat::InstanceLock::Result::Failed);
}

TEST(InstanceLock, FolderIsTheRuntimeFolderWhenItExists) {
  const std::string folder = NewLockFolder();
  const char *was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  EXPECT_EQ(plat::InstanceLockFolder(), folder);
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-folder", 1);
  // A runtime folder that does not exist is not used, and some other folder is returned.
  EXPECT_NE(plat::InstanceLockFolder(), "/nonexistent-runtime-folder");
  // Puts the variable back as it was, so later tests see an unchanged environment.
  if (was) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(folder);
}

}  // namespace
