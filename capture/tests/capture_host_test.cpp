// A host in a copy of the program folder, with the device simulator as its bridge library and
// nothing configured, as a user who tries the suite without hardware gets it: the simulator's
// default devices are found and every channel's three streams deliver video. The host is
// capture_host, a C program built against the public header alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder holding the programs' libraries, data files and the host, removed afterwards.
class ProgramFolderCopy {
 public:
  ProgramFolderCopy() {
    std::string pattern = (fs::temp_directory_path() / "vexo-host-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    const fs::path bin = plat::ProgramFolder();
    for (const auto &entry : fs::directory_iterator(bin)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".so" || ext == ".dll" || entry.path().filename() == "capture_host")
        fs::copy_file(entry.path(), folder_ / entry.path().filename());
    }
  }
  ~ProgramFolderCopy() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  const fs::path &folder() const { return folder_; }

 private:
  fs::path folder_;
};

struct HostRun {
  int status = -1;
  std::map<std::string, std::string> values;
  std::string output;
};

// Runs the host in folder with the environment assignments given, and reads its key=value lines.
HostRun RunHost(const fs::path &folder, const std::string &environment, const std::string &arguments) {
  HostRun run;
  const std::string command = "cd '" + folder.string() + "' && env -u VEXO_DEVSIM " + environment +
                              " ./capture_host " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    run.output += line;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (const size_t eq = text.find('='); eq != std::string::npos) run.values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CaptureHost, InACopiedProgramFolderTheUnconfiguredSimulatorGivesSixteenChannelsOfVideo) {
  ProgramFolderCopy copy;
  ASSERT_FALSE(copy.folder().empty());
  ASSERT_TRUE(fs::exists(copy.folder() / "capture_host"));
  // Bounded: the host stops after 60 s at most; pictures come at 25 per second per channel.
  HostRun run = RunHost(copy.folder(), "VEXO_USBFLIB=libdevsim.so", "--timeout 60");
  SCOPED_TRACE(run.output);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("2", run.values["devices"]);
  EXPECT_EQ("16", run.values["channels"]);
  for (const char *stream : {"main", "sub", "qcif"}) {
    SCOPED_TRACE(stream);
    EXPECT_EQ("16", run.values[std::string(stream) + "_channels_with_video"]);
    EXPECT_NE("0", run.values[std::string(stream) + "_audio_blocks"]);
  }
  EXPECT_EQ("352x288", run.values["main_size"]);
  EXPECT_EQ("176x144", run.values["qcif_size"]);
  EXPECT_EQ("0", run.values["bad_headers"]);
}

TEST(CaptureHost, VexoDevsimChoosesTheSimulatedDevices) {
  ProgramFolderCopy copy;
  ASSERT_FALSE(copy.folder().empty());
  HostRun none = RunHost(copy.folder(), "VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=none", "--timeout 5");
  EXPECT_EQ("0", none.values["devices"]) << none.output;
  EXPECT_EQ(1, none.status);
  HostRun one = RunHost(copy.folder(), "VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=1x4@46", "--timeout 60 --streams main");
  EXPECT_EQ("4", one.values["channels"]) << one.output;
  EXPECT_EQ("4", one.values["main_channels_with_video"]) << one.output;
  EXPECT_EQ(0, one.status) << one.output;
}

// Boards whose detection leaves picture completion off until the host asks for the board's
// version: the host asks, so their pictures flow from the start and the device is never
// re-initialised by the supervisor's recovery (which logs "ReInitVideoDriver" after 20 bad
// seconds).
TEST(CaptureHost, BoardsThatWaitForTheVersionQueryDeliverWithoutARecovery) {
  ProgramFolderCopy copy;
  ASSERT_FALSE(copy.folder().empty());
  for (const char *devices : {"1x4@41", "1x4@14", "1x4@5"}) {
    SCOPED_TRACE(devices);
    HostRun run = RunHost(copy.folder(),
                          std::string("VEXO_DEBUG_STDERR=1 VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=") + devices,
                          "--timeout 60 --streams main");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("4", run.values["main_channels_with_video"]) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("ReInitVideoDriver")) << run.output;
  }
}

}  // namespace
