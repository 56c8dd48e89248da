// A station killed with SIGKILL in the middle of a segment: every segment it had finished is a
// complete, playable file with its row; only the segments being written are left unfinished, and
// the next start completes and indexes them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/system.h"
#include "recording_fixture.h"

extern char **environ;

namespace station::test {
namespace {

TEST(RecordingCrash, SegmentsFinishedBeforeASigkillAreCompleteAndPlayable) {
  int out[2];
  ASSERT_EQ(0, ::pipe(out));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = plat::ProgramFile("record_crash_host");
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t child = -1;
  ASSERT_EQ(0, posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ));
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  FILE *lines = ::fdopen(out[0], "r");
  std::string folder;
  int closed = 0;
  bool writing = false;
  char line[4096];
  while (!writing && std::fgets(line, sizeof line, lines)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("folder ", 0) == 0) folder = text.substr(7);
    if (text.rfind("closed ", 0) == 0) closed = std::stoi(text.substr(7));
    writing = text == "writing";
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::fclose(lines);
  ASSERT_TRUE(writing) << "the recording station ended early: " << status;
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(3, closed);
  ASSERT_FALSE(folder.empty());

  // Rows name the finished segments; each is complete.
  const std::string rowText = avi::test::RunCommand("sqlite3 -batch '" + folder + "/" + kStationDbFileName +
                                                    "' 'SELECT REC_PATH FROM REC_TABLE ORDER BY REC_PATH'");
  std::set<std::string> finished;
  for (size_t at = 0; at < rowText.size();) {
    const size_t end = rowText.find('\n', at);
    finished.insert(rowText.substr(at, end - at));
    at = end == std::string::npos ? rowText.size() : end + 1;
  }
  EXPECT_EQ(6u, finished.size());  // two channels, three segments each
  const std::vector<std::string> files = FilesUnder(folder + "/d/DVR_Record");
  EXPECT_EQ(8u, files.size());
  for (const std::string &file : files) {
    if (finished.count(file)) {
      ExpectPlayableRecordFile(file, false, DecodeCheck::kPayloads);
    } else {
      avi::Reader reader;  // being written when the station was killed: no index yet
      EXPECT_EQ(avi::OpenResult::kNoIndex, reader.Open(file)) << file;
    }
  }
  for (const std::string &file : finished) EXPECT_TRUE(std::filesystem::exists(file)) << file;

  // The next start (its first rebuild long done) completes the two files and gives them rows.
  plat::OverrideProgramFolder(folder);
  std::ofstream(folder + "/" + kRebuildDoneMarker) << '\1';
  {
    StationDb db;
    ASSERT_TRUE(db.OpenStationDb());
    RecordTableRebuild rebuild(db);
    rebuild.SetFileRecovery(FinishInterruptedRecordFile);
    rebuild.CheckRecordTableRebuild({folder + "/d/"});
    ASSERT_TRUE(rebuild.WaitFinished(60000));
  }
  plat::OverrideProgramFolder("");
  const std::string rowsAfter = avi::test::RunCommand("sqlite3 -batch '" + folder + "/" + kStationDbFileName +
                                                      "' 'SELECT REC_PATH FROM REC_TABLE ORDER BY REC_PATH'");
  for (const std::string &file : files) {
    EXPECT_NE(std::string::npos, rowsAfter.find(file + "\n")) << file;
    ExpectPlayableRecordFile(file, false, DecodeCheck::kPayloads);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace station::test
