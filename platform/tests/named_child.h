// A copy of cat running under a name of the test's choice, reading a pipe the test holds: it runs
// until the object is destroyed, which closes the pipe and reaps it.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char **environ;

namespace plat::test {

class NamedChild {
 public:
  // The copy goes into folder, which must outlive the child.
  NamedChild(const std::string &folder, const std::string &name) {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file("/bin/cat", path, std::filesystem::copy_options::overwrite_existing);
    int fds[2];
    EXPECT_EQ(0, ::pipe(fds));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    // posix_spawn returns after the exec, so the process already carries the new name.
    EXPECT_EQ(0, ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    write_ = fds[1];
  }
  ~NamedChild() {
    ::close(write_);
    ::waitpid(pid_, nullptr, 0);
  }
  NamedChild(const NamedChild &) = delete;
  NamedChild &operator=(const NamedChild &) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int write_ = -1;
};

}  // namespace plat::test
