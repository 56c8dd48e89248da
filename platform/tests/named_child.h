// A copy of cat running under a name of the test's choice, reading a pipe the test holds: it runs
// until the object is destroyed, which closes the pipe and reaps it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char **environ;

namespace plat::test {

class NamedChild {
 public:
  // The copy goes into folder, which must outlive the child.
  NamedChild(const std::string &folder, const std::string &name) {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file("/bin/cat", path, std::filesystem::copy_options::overwrite_existing);
    int fds[2];
    // Close-on-exec: a program the code under test starts meanwhile must not keep the write end,
    // or the copy would never see the end of its input and the destructor would wait for ever.
    EXPECT_EQ(0, ::pipe2(fds, O_CLOEXEC));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    EXPECT_EQ(0, ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    write_ = fds[1];
    // posix_spawn may return before the kernel has given the process its new name (the exec
    // lets the parent go on first), and a search by name would miss it: wait for the name.
    const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadName(comm) != name.substr(0, 15) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the wait is the kernel's
    EXPECT_EQ(name.substr(0, 15), ReadName(comm));
  }
  ~NamedChild() {
    ::close(write_);
    ::waitpid(pid_, nullptr, 0);
  }
  NamedChild(const NamedChild &) = delete;
  NamedChild &operator=(const NamedChild &) = delete;
  pid_t pid() const { return pid_; }

 private:
  static std::string ReadName(const std::string &comm) {
    std::ifstream in(comm);
    std::string line;
    std::getline(in, line);
    return line;
  }

  pid_t pid_ = 0;
  int write_ = -1;
};

}  // namespace plat::test
