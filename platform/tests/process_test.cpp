// Processes by name and program start, against real child processes; and the autostart entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "platform/registry.h"
#include "named_child.h"

namespace {

namespace fs = std::filesystem;

// A new folder under /tmp for a test's program copies, removed with all its contents when the
// object is destroyed.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vexo_process_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Program names of this test process's own: another run of the suite on the machine (the other
// build's, say) starts the same tests at the same time.
std::string OwnName(const std::string &stem) {
  char digits[8];
  // Keeps the last five digits of the pid, zero-padded: pid 1234567 gives "34567" and pid 42 gives
  // "00042". The eight bytes hold five digits and the terminator.
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(::getpid() % 100000));
  return stem + digits;
}

TEST(Processes, FoundByTheirWholeProgramNameOnly) {
  TempFolder folder;
  // Eight bytes of stem plus five digits make 13, under the kernel's 15-byte limit on a process
  // name, so the whole name shows in comm.
  const std::string shortName = OwnName("vexo-upd");  // at most 13 bytes
  // Longer than 15 bytes, so comm holds only its first 15. The cases below check that a name
  // sharing those 15 bytes but differing after them does not match.
  const std::string longName = OwnName("vexo-updater-with-a-long-name");
  plat::test::NamedChild updater(folder.path(), shortName);
  plat::test::NamedChild longChild(folder.path(), longName);
  std::string upper = shortName;
  // An upper-cased copy checks that the name match is case sensitive.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    pid_t expected;
  } cases[] = {
      {shortName, updater.pid()},
      {shortName.substr(4), 0},    // contained in a running name
      {shortName + "-helper", 0},  // contains a running name
      {upper, 0},
      {longName, longChild.pid()},
      {longName.substr(0, longName.size() - 1), 0},  // same first 15 bytes, shorter
      {longName + "2", 0},
      {"", 0},
  };
  // 0 means no process matched, and that includes the empty name.
  for (const Case &c : cases) EXPECT_EQ(c.expected, plat::FindProcessByName(c.name)) << c.name;
}

TEST(Processes, FoundByTheirProgramFileOnly) {
  TempFolder one, other;
  plat::test::NamedChild station(one.path(), "vexo-station");
  plat::test::NamedChild sameName(other.path(), "vexo-station");  // another install's copy
  EXPECT_EQ(station.pid(), plat::FindProcessByProgram(one.path() + "/vexo-station"));
  // A path with "/./" in it names the same file, so the match does not depend on the literal text
  // of the path.
  EXPECT_EQ(station.pid(), plat::FindProcessByProgram(one.path() + "/./vexo-station"));
  // A copy with the same name in another folder is a separate program, found under its own pid.
  EXPECT_EQ(sameName.pid(), plat::FindProcessByProgram(other.path() + "/vexo-station"));
  EXPECT_EQ(0, plat::FindProcessByProgram(one.path() + "/vexo-station-2"));
  EXPECT_EQ(0, plat::FindProcessByProgram(""));
  // A program file replaced since the start is another program: the old process does not match.
  fs::remove(one.path() + "/vexo-station");
  // Same path and same content, but a new file.
  fs::copy_file("/bin/cat", one.path() + "/vexo-station");
  EXPECT_EQ(0, plat::FindProcessByProgram(one.path() + "/vexo-station"));
}

TEST(Processes, AnEndedProcessNotYetReapedRunsNoMore) {
  TempFolder folder;
  const std::string name = OwnName("vexo-end");
  const std::string path = folder.path() + "/" + name;
  fs::copy_file("/bin/true", path);
  char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ));
  siginfo_t info{};
  // WNOWAIT leaves the ended child unreaped, so it stays in the process list although it no longer
  // runs.
  ASSERT_EQ(0, ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT));  // ended, still listed
  EXPECT_EQ(0, plat::FindProcessByName(name));
  ::waitpid(pid, nullptr, 0);
}

TEST(Processes, AStartedProgramGetsNoArgumentsAndThisEnvironment) {
  TempFolder folder;
  const std::string fifo = folder.path() + "/report";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string script = folder.path() + "/reporter";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\necho \"$# $VEXO_PROCESS_TEST $(pwd)\" > \"$VEXO_PROCESS_FIFO\"\n";
  }
  // Read, write and execute for the owner, so the script can be run through its #! line.
  fs::permissions(script, fs::perms::owner_all);
  setenv("VEXO_PROCESS_TEST", "inherited", 1);
  setenv("VEXO_PROCESS_FIFO", fifo.c_str(), 1);
  const pid_t pid = plat::StartProgram(script);
  ASSERT_GT(pid, 0);
  // Opening a FIFO for reading blocks until a writer opens it, so this waits for the script's
  // echo.
  std::ifstream report(fifo);  // opens when the program opens its end
  std::string line;
  std::getline(report, line);
  // "0" is $#, the argument count. It is followed by the inherited variable and by the working
  // folder, which is this process's own.
  EXPECT_EQ("0 inherited " + fs::current_path().string(), line);
  unsetenv("VEXO_PROCESS_TEST");
  unsetenv("VEXO_PROCESS_FIFO");
}

TEST(Processes, AMissingProgramIsAnErrorNotAProcess) {
  // A failure comes back as a negative errno value and not as a pid.
  EXPECT_EQ(-ENOENT, plat::StartProgram("/nonexistent/vexo-program"));
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Autostart, EntryQuotesTheProgramPathAndGoesAgain) {
  TempFolder folder;
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  struct Case {
    const char *program, *exec;
  } cases[] = {
      {"/opt/vexo/castora", "Exec=\"/opt/vexo/castora\""},
      {"/opt/my dvr/$x \"q\" 100%/castora", "Exec=\"/opt/my dvr/\\\\$x \\\\\"q\\\\\" 100%%/castora\""},
      {"/opt/a\\b/castora", "Exec=\"/opt/a\\\\\\\\b/castora\""},
  };
  const std::string entry = folder.path() + "/autostart/DVR_SYSTEM.desktop";
  for (const Case &c : cases) {
    // Every case writes the same entry again, replacing the one before.
    ASSERT_EQ(0, plat::SetAutostartEntry("DVR_SYSTEM", c.program));
    const std::string text = ReadFile(entry);
    EXPECT_EQ(0u, text.find("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n" + std::string(c.exec) + "\n")) << text;
  }
  EXPECT_EQ(0, plat::RemoveAutostartEntry("DVR_SYSTEM"));
  EXPECT_FALSE(fs::exists(entry));
  // Removing an entry that is not there also returns 0.
  EXPECT_EQ(0, plat::RemoveAutostartEntry("DVR_SYSTEM"));
  // An entry name with a path part is refused with EINVAL, and so is a program with a newline,
  // which would add a line of its own to the entry.
  EXPECT_EQ(EINVAL, plat::SetAutostartEntry("../x", "/bin/true"));
  EXPECT_EQ(EINVAL, plat::SetAutostartEntry("x", "/bin/true\nExec=/bin/evil"));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
