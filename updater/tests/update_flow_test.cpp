// The update flow: the updater program's download run against a real HTTP server on loopback,
// and the dialog's runs in this process (its message boxes answered by the test) over a temporary
// program folder with a stand-in station.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http_peer.h"
#include "named_child.h"
#include "netfresh/update_flow.h"
#include "netfresh_dialog.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"

extern char **environ;

namespace netfresh {
namespace {

using test::HttpPeer;
using test::ReadFileBytes;
using test::TempFolder;
using test::WriteFileBytes;
namespace fs = std::filesystem;

TEST(UpdateTexts, SpeedTextsAndVersionLists) {
  struct Size {
    uint64_t bytes;
    const char *text;
  } sizes[] = {{0, "0 b"},           {512, "512 b"},          {1023, "1023 b"},       {1024, "1.00 K"},
               {1536, "1.50 K"},     {1048575, "1024.00 K"},  {5 << 20, "5.00 M"},    {3ull << 30, "3.00 G"}};
  for (const Size &s : sizes) EXPECT_EQ(s.text, FormatSize(s.bytes)) << s.bytes;

  VersionList list;
  ASSERT_TRUE(ParseVersionList("1109\r\ncastora\r\n\r\nlibvexohw.so\nres.bin", &list));
  EXPECT_EQ(1109, list.newest);
  EXPECT_EQ((std::vector<std::string>{"castora", "libvexohw.so", "res.bin"}), list.files);
  ASSERT_TRUE(ParseVersionList("", &list));
  EXPECT_EQ(0, list.newest);
  EXPECT_TRUE(list.files.empty());

  // A name that would leave the update folder, or the program folder when copied, is refused
  // with the whole list.
  // So is a name of the station's own data (settings, accounts, the record database, the marker
  // that clears the administrator's password) or of the updater's state.
  for (const std::string &bad : std::vector<std::string>{"../x", "/etc/x", "sub/x", "..", ".", "a\\b", "a\tb", std::string(256, 'n'),
                                                         "config.dat", "config.bak", "sysCap.db", "recordfolders.txt", "servers.conf",
                                                         "clrps.dll", "updatestatus.dll"}) {
    std::string refused;
    EXPECT_FALSE(ParseVersionList("1109\nok\n" + bad + "\n", &list, &refused)) << bad;
    EXPECT_EQ(bad, refused);
  }
  std::string many = "1109\n";
  for (size_t i = 0; i <= kMaxListedFiles; ++i) many += "f" + std::to_string(i) + "\n";
  EXPECT_FALSE(ParseVersionList(many, &list));
}

// The stand-in station as a copy of cat named "castora"; a stubborn one has SIGTERM blocked (the
// mask is inherited through the start), so it does not stop when asked.
std::unique_ptr<plat::test::NamedChild> StartStation(const std::string &folder, bool stubborn) {
  sigset_t term, previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  if (stubborn) pthread_sigmask(SIG_BLOCK, &term, &previous);
  auto station = std::make_unique<plat::test::NamedChild>(folder, "castora");
  if (stubborn) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return station;
}

// Blocks until the process has ended, leaving it for its owner to reap.
void AwaitExit(pid_t pid) {
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  static constexpr const char *kModel = "TESTMODEL";

  void SetUp() override {
    plat::ui::test::App();
    WriteFileBytes(program_.File(kVersionFile), "1108");
    WriteFileBytes(program_.File(kModelFile), std::string(kModel) + "\r\n");
    // The station started after an update reports through this pipe.
    ASSERT_EQ(0, ::mkfifo(program_.File("started.fifo").c_str(), 0600));
    report_ = ::open(program_.File("started.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    previousHook_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &caption, unsigned) {
      boxes_.push_back(text + " | " + caption);
      if (onBox_) onBox_(text);
      return plat::ui::IDOK;
    });
  }
  void TearDown() override {
    plat::ui::SetMessageBoxHook(previousHook_);
    ::close(report_);
  }

  void Serve(const std::string &name, const std::string &bytes) {
    WriteFileBytes(peer_.Root() + "/update/" + kModel + "/250/" + name, bytes);
  }
  std::string Phase() const { return ReadFileBytes(program_.File(kPhaseFile)); }
  std::string Update(const std::string &name) const { return program_.File(std::string(kUpdateFolder) + "/" + name); }
  // The paths the server was asked for, in order.
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths;
    for (const std::string &line : peer_.Requests()) paths.push_back(line.substr(0, line.find(' ')));
    return paths;
  }
  std::string ListPath(const std::string &name) const { return std::string("/update/") + kModel + "/250/" + name; }

  // A station that, as the real one, writes its version at start, then reports its start
  // through the pipe.
  std::string StationScript() const {
    return "#!/bin/sh\nprintf 1109 > \"$(dirname \"$0\")/swversion.dll\"\n"
           "echo started > \"$(dirname \"$0\")/started.fifo\"\n";
  }
  // True once a started station reported (a real-time guard against a hang, not a pacing wait).
  bool StationStarted() {
    pollfd p{report_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    char text[16] = {};
    return ::read(report_, text, sizeof text - 1) > 0 && std::string(text) == "started\n";
  }

  // One run of the dialog in this process, to its end.
  UpdateSettings Settings() const { return UpdateSettings{program_.Path(), peer_.Url("/"), nullptr}; }
  void RunDialog() { RunDialog(Settings()); }
  void RunDialog(const UpdateSettings &settings) {
    CNetfreshDlg dialog(settings);
    QEventLoop loop;
    QObject::connect(&dialog, &CNetfreshDlg::finished, &loop, [&loop] { loop.exit(0); });
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });  // a guard against a hang
    dialog.Start();
    ASSERT_EQ(0, loop.exec());
    status_ = plat::ui::FindControl(&dialog, kIdStatus) ? static_cast<QLabel *>(plat::ui::FindControl(&dialog, kIdStatus))->text().toStdString() : "";
  }

  // The apply run with the clock standing still: its one-second wait for the station to end
  // passes once `ended` has returned.
  void RunApplyOnClock(const std::function<void()> &ended) {
    plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
    std::thread pacer([&] {
      ended();
      while (clock->WaitingThreads() == 0) std::this_thread::yield();
      clock->Advance(1000);
    });
    RunDialog();
    pacer.join();
  }

  // The program itself, copied into the program folder. Not under the name the station runs it
  // by: the station's own tests look for a running "rewebrenew" at the same time.
  int RunProgram() {
    const std::string program = program_.File("netfresh-test");
    fs::copy_file(plat::ProgramFile("Webrenew.dll"), program, fs::copy_options::overwrite_existing);
    {
      const char *old = std::getenv("XDG_CONFIG_HOME");
      const std::string previous = old ? old : "";
      ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
      EXPECT_EQ(0, plat::RegCreateKey(kSettingsKey));
      EXPECT_EQ(0, plat::RegSetString(kSettingsKey, kServerValue, peer_.Url("/")));
      if (old) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    }
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config_.Path(), "LD_LIBRARY_PATH=" + plat::ProgramFolder(),
                                    "QT_QPA_PLATFORM=offscreen"};
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("LD_LIBRARY_PATH=") &&
          !entry.starts_with("QT_QPA_PLATFORM="))
        env.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  HttpPeer peer_;
  TempFolder program_;
  TempFolder config_;
  int report_ = -1;
  std::vector<std::string> boxes_;
  std::function<void(const std::string &)> onBox_;
  plat::ui::MessageBoxHook previousHook_;
  std::string status_;
};

TEST_F(UpdateFlowTest, ANewerVersionIsFetchedByTheProgramThenAppliedAndTheStationRestarted) {
  Serve(kListFile, "1109\r\ncastora\r\n\r\ndata.txt\r\n");
  Serve("castora", StationScript());
  Serve("data.txt", "new data");
  WriteFileBytes(program_.File("data.txt"), "old data");
  WriteFileBytes(Update("old.bin"), "left from an earlier run");
  auto station = StartStation(program_.Path(), false);

  // The download run: both files fetched into the update folder, nothing else there, phase 2.
  ASSERT_EQ(0, RunProgram());
  EXPECT_EQ("2", Phase());
  EXPECT_EQ(StationScript(), ReadFileBytes(Update("castora")));
  EXPECT_EQ("new data", ReadFileBytes(Update("data.txt")));
  EXPECT_FALSE(fs::exists(Update(kListFile)));
  EXPECT_FALSE(fs::exists(Update("old.bin")));
  EXPECT_EQ("old data", ReadFileBytes(program_.File("data.txt")));
  EXPECT_EQ((std::vector<std::string>{ListPath(kListFile), ListPath("castora"), ListPath("data.txt")}), Requested());
  EXPECT_NE(0, plat::FindProcessByProgram(program_.File("castora")));  // the station still runs

  // The apply run: the station stopped, the files copied, phase 0, the new station started.
  const pid_t oldStation = station->pid();
  RunApplyOnClock([&] { AwaitExit(oldStation); });
  EXPECT_EQ((std::vector<std::string>{"Update System OK! | Update System"}), boxes_);
  EXPECT_EQ("0", Phase());
  EXPECT_EQ("Update System Now!", status_);
  EXPECT_EQ("new data", ReadFileBytes(program_.File("data.txt")));
  EXPECT_EQ(StationScript(), ReadFileBytes(program_.File("castora")));
  EXPECT_TRUE((fs::status(program_.File("castora")).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE(StationStarted());
  EXPECT_EQ("new data", ReadFileBytes(Update("data.txt")));  // the fetched files stay

  // The new station's version is the newest: the next run fetches only the list.
  EXPECT_EQ("1109", ReadFileBytes(program_.File(kVersionFile)));
  plat::ScopedManualClock clock;
  RunDialog();
  EXPECT_EQ(4u, Requested().size());
  EXPECT_EQ(ListPath(kListFile), Requested().back());
  EXPECT_EQ("1", Phase());
  station.reset();
}

TEST_F(UpdateFlowTest, DownloadRunsThatEndWithoutAnUpdate) {
  struct Case {
    const char *name;
    const char *version, *model, *list;
    std::vector<std::string> requested;
  } cases[] = {
      {"same version", "1108", kModel, "1108\r\nx.bin\r\n", {ListPath(kListFile)}},
      {"older on the server", "1108", kModel, "1107\r\nx.bin\r\n", {ListPath(kListFile)}},
      {"no model", "1108", "", "1109\r\nx.bin\r\n", {}},
      {"names out of the folder", "1108", kModel, "1109\n../x\n/etc/x\n", {ListPath(kListFile)}},
      {"the station's settings", "1108", kModel, "1109\nx.bin\nconfig.dat\n", {ListPath(kListFile)}},
      {"the station's settings backup", "1108", kModel, "1109\nx.bin\nconfig.bak\n", {ListPath(kListFile)}},
      {"a file fails three times", "1108", kModel, "1109\na.bin\nmissing.bin\nb.bin\n",
       {ListPath(kListFile), ListPath("a.bin"), ListPath("missing.bin"), ListPath("missing.bin"), ListPath("missing.bin")}},
  };
  plat::ScopedManualClock clock;
  Serve("a.bin", "a");
  Serve("b.bin", "b");
  Serve("config.bak", "the server's settings");
  WriteFileBytes(program_.File("config.bak"), "the station's settings");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = peer_.Requests().size();
    Serve(kListFile, c.list);
    WriteFileBytes(program_.File(kVersionFile), c.version);
    WriteFileBytes(program_.File(kModelFile), c.model);
    RunDialog();
    std::vector<std::string> requested = Requested();
    requested.erase(requested.begin(), requested.begin() + static_cast<long>(before));
    EXPECT_EQ(c.requested, requested);
    EXPECT_EQ("1", Phase());
    EXPECT_FALSE(fs::exists(Update(kListFile)));
    EXPECT_FALSE(fs::exists(program_.File("x")));
    EXPECT_FALSE(fs::exists(Update("b.bin")));
    EXPECT_FALSE(fs::exists(Update("a.bin")));  // what a failed run fetched goes
    EXPECT_EQ("the station's settings", ReadFileBytes(program_.File("config.bak")));
  }
  EXPECT_TRUE(boxes_.empty());
  // A phase file of another value starts nothing.
  WriteFileBytes(program_.File(kPhaseFile), "7");
  const size_t before = peer_.Requests().size();
  RunDialog();
  EXPECT_EQ(before, peer_.Requests().size());
  EXPECT_EQ("7", Phase());
}

// A server whose files would pass the run's total or fill the drive: the file that does not fit is
// refused as soon as its length is announced (no second try), and what the run fetched goes.
TEST_F(UpdateFlowTest, FilesBeyondTheTotalOrTheFreeSpaceAreRefusedAndTheRunLeavesNothing) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  Serve(kListFile, "1109\na.bin\nb.bin\nc.bin\n");
  Serve("a.bin", test::PatternBytes(0, 20000));
  Serve("b.bin", test::PatternBytes(0, 30000));
  Serve("c.bin", "c");
  const std::vector<std::string> requested = {ListPath(kListFile), ListPath("a.bin"), ListPath("b.bin")};

  UpdateSettings capped = Settings();
  capped.maxTotalBytes = 45000;
  RunDialog(capped);
  EXPECT_EQ(requested, Requested());
  EXPECT_EQ("1", Phase());
  EXPECT_TRUE(fs::is_empty(program_.File(kUpdateFolder)));
  EXPECT_TRUE(log.Contains("b.bin refused for its length")) << log.Text();

  // The update folder on a drive of 48 KiB: the list and a.bin fit, b.bin would not.
  const std::string folder = program_.File(kUpdateFolder);
  const std::string mount = "mount -t tmpfs -o size=48k tmpfs '" + folder + "' 2>/dev/null";
  if (::system(mount.c_str()) != 0) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  struct Unmount {
    std::string folder;
    ~Unmount() { [[maybe_unused]] int r = ::system(("umount -l '" + folder + "'").c_str()); }
  } unmount{folder};
  UpdateSettings small = Settings();
  small.keepFreeBytes = 0;
  RunDialog(small);
  std::vector<std::string> again = Requested();
  again.erase(again.begin(), again.begin() + static_cast<long>(requested.size()));
  EXPECT_EQ(requested, again);
  EXPECT_EQ("1", Phase());
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(log.Contains("do not fit beside")) << log.Text();
}

// A run that is not over by its deadline (files that come slowly, each inside its own deadlines)
// stops there: the file being fetched is cut off, no other is asked for, and nothing of the run
// stays in the update folder.
TEST_F(UpdateFlowTest, ARunEndsAtItsDeadlineAndLeavesNothing) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  std::string list = "1109\na.bin\n";
  for (int i = 0; i < 20; ++i) list += "f" + std::to_string(i) + ".slow\n";
  Serve(kListFile, list);
  Serve("a.bin", "a");
  UpdateSettings settings = Settings();
  settings.runDeadlineMs = 5000;
  std::thread pacer([&] {
    // Once the job has written the ten bytes the server sends of the first slow file and waits
    // for the rest, the run's time runs out. The run's own wait for the job is the second waiter.
    EXPECT_TRUE(test::AwaitStalled(clock.clock(), Update("f0.slow"), 10, 2));
    clock->Advance(5000);
  });
  RunDialog(settings);
  pacer.join();
  EXPECT_EQ((std::vector<std::string>{ListPath(kListFile), ListPath("a.bin"), ListPath("f0.slow")}), Requested());
  EXPECT_EQ("1", Phase());
  EXPECT_TRUE(fs::is_empty(program_.File(kUpdateFolder)));
  EXPECT_TRUE(log.Contains("not over within 5000 ms")) << log.Text();
  EXPECT_TRUE(log.Contains("f0.slow not fetched before the run's deadline")) << log.Text();
  peer_.Release();
}

TEST_F(UpdateFlowTest, AStationThatWillNotStopIsLeftToTheUser) {
  WriteFileBytes(program_.File(kPhaseFile), "2");
  WriteFileBytes(Update("data.txt"), "new data");
  auto station = StartStation(program_.Path(), true);
  // The user closes the station, then confirms.
  onBox_ = [&](const std::string &text) {
    if (text.starts_with("请手动关闭")) {
      ::kill(station->pid(), SIGKILL);
      AwaitExit(station->pid());
    }
  };
  RunApplyOnClock([] {});
  EXPECT_EQ((std::vector<std::string>{"请手动关闭Castora.exe | OnLine Update", "Update System OK! | Update System"}), boxes_);
  EXPECT_EQ("new data", ReadFileBytes(program_.File("data.txt")));
  EXPECT_EQ("0", Phase());
}

TEST_F(UpdateFlowTest, ACopyThatFailsKeepsTheUpdateForTheNextRunAndSaysSo) {
  WriteFileBytes(program_.File(kPhaseFile), "2");
  WriteFileBytes(Update("a.txt"), "new a");
  WriteFileBytes(Update("b.txt"), "new b");
  WriteFileBytes(Update("c.txt"), "new c");
  WriteFileBytes(program_.File("castora"), StationScript());
  fs::permissions(program_.File("castora"), fs::perms::owner_all);
  fs::create_directory(program_.File("b.txt"));  // cannot be replaced by a file
  RunApplyOnClock([] {});
  EXPECT_EQ((std::vector<std::string>{"Update System Failed! | Update System"}), boxes_);
  EXPECT_EQ("2", Phase());
  EXPECT_EQ("new a", ReadFileBytes(program_.File("a.txt")));
  EXPECT_FALSE(fs::exists(program_.File("c.txt")));  // copying stopped at the failed file
  EXPECT_TRUE(StationStarted());  // in any case
  for (const auto &entry : fs::directory_iterator(program_.Path()))  // nothing left aside
    EXPECT_FALSE(entry.path().filename().string().ends_with(".netfresh-new")) << entry.path();
}

TEST_F(UpdateFlowTest, DialogMessagesMoveTheProgressAndShowTheWindow) {
  CNetfreshDlg dialog(UpdateSettings{program_.Path(), peer_.Url("/"), nullptr});
  EXPECT_FALSE(dialog.isVisible());
  auto *speed = static_cast<QLabel *>(plat::ui::FindControl(&dialog, kIdSpeed));
  auto *progress = static_cast<QProgressBar *>(plat::ui::FindControl(&dialog, kIdProgress));
  ASSERT_TRUE(speed && progress);
  EXPECT_EQ("0.0KB/S", speed->text().toStdString());
  const plat::WindowHandle handle = dialog.Handle();
  plat::ui::SendMessage(handle, 0x466, 100000, 0);  // above 16 bits: kept whole
  plat::ui::SendMessage(handle, 0x465, 70000, 0);
  plat::ui::SendMessage(handle, 0x467, 512, 0);
  EXPECT_EQ(100000, progress->maximum());
  EXPECT_EQ(70000, progress->value());
  EXPECT_EQ("512 b/S", speed->text().toStdString());
  plat::ui::SendMessage(handle, 0x467, 1536, 0);
  EXPECT_EQ("1.50 K/S", speed->text().toStdString());
  plat::ui::SendMessage(handle, 0x464, 0, 0);  // a download's result: ignored
  EXPECT_FALSE(dialog.isVisible());
  plat::ui::SendMessage(handle, 0x464, 0, kLButtonDblClk);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QSize(320, 240), dialog.size());
  plat::ui::SendMessage(handle, 0x532, 0, 0);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace netfresh
