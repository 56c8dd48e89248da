// The built program as a folder player: a copy beside a two-page data file shows its first page,
// and SIGTERM takes the orderly exit through the main window's close sequence.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "autorun/globals.h"
#include "autorun/project.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "temp_folder.h"

// The parent's environment, from which only ASAN_OPTIONS and HOME are passed on to the player,
// beside the two variables set below.
extern char **environ;

namespace autorun {
namespace {

TEST(PlayerProgram, ShowsTheFirstPageAndClosesOnSigterm) {
  TempFolder folder;
  {
    RecordingUiScope ui;
    ResetGlobals();
    Globals().projectDir = folder.path();
    PageForm live;
    ResetProject(true, &live);
    Project().pages[0]->name = "Start";
    live.fade = false;
    // One OnClose action, which the close sequence is expected to report as "running 1 actions".
    live.onClose.push_back(std::make_unique<AuAction>());
    ASSERT_TRUE(StorePage(live, *Project().pages[0]));
    // The second page takes live's body under the name "More", so the file holds two pages with
    // "Start" first.
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages[1]->name = "More";
    ASSERT_TRUE(StorePage(live, *Project().pages[1]));
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
    // Nothing of this project stays in the test process; the player learns it only from the file.
    ResetProject(false);
    ResetGlobals();
  }
  const std::string shipped = plat::ProgramFile("autorun");
  std::string copy = folder / "autorun";
  std::filesystem::copy_file(shipped, copy);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error becomes the pipe's write end, where the debug lines appear.
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VEXO_DEBUG_STDERR=1"};
  for (char **e = environ; *e; ++e) {
    // rfind(prefix, 0) == 0 tests for a prefix: "HOME=/x" matches "HOME=", "HOMEDIR=/x" does not.
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) == 0 || std::string(*e).rfind("HOME=", 0) == 0) env.push_back(*e);
  }
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char *argv[] = {copy.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, copy.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close, or fgets never sees end of file when the player ends.
  close(out[1]);

  // Reads the program's debug lines until one holds needle (or the program ends).
  FILE *lines = fdopen(out[0], "r");
  auto readUntil = [&](const std::string &needle) {
    char line[1024];
    std::string seen;
    // A line over 1023 characters arrives in pieces, but seen joins them, so the needle is still
    // found.
    while (fgets(line, sizeof line, lines)) {
      seen += line;
      if (seen.find(needle) != std::string::npos) return true;
    }
    ADD_FAILURE() << "no \"" << needle << "\" in:\n" << seen;
    return false;
  };
  const bool shown = readUntil("page Start shown");
  // Sent even when the page never showed, so waitpid below does not wait forever.
  kill(pid, SIGTERM);
  if (shown) {  // the main window's OnClose list
    EXPECT_TRUE(readUntil("running 1 actions"));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  fclose(lines);
  // A death by the signal itself fails here; only a normal exit passes.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace autorun
