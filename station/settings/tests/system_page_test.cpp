// The system settings page driven through its controls: the set buttons, the name, the window
// and display modes, the drive list, start at log-in, the skin switch and "Check Version" (the
// updater copied and started against real processes).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "named_child.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "settings_fixture.h"
#include "station/core/fixed_text.h"
#include "station/core/record_storage.h"
#include "station/core/string_table.h"
#include "station/settings/system_page.h"
#include "station/settings/settings_rules.h"
#include "station/ui/skin_layout.h"

namespace station::settings::test {
namespace {

namespace fs = std::filesystem;

class SystemPageTest : public SettingsTest {
 protected:
  std::unique_ptr<CPc_seting> Open() {
    auto page = std::make_unique<CPc_seting>(
        SystemPageContext{config_, nullptr, capture_, channels_, SaveCounter(), LogCollector(), folder_.Path(), "/opt/dvr/castora"});
    page->resize(772, 510);
    page->show();
    return page;
  }
  template <typename W = QWidget>
  static W *Control(CPc_seting &page, int id) {
    auto *w = qobject_cast<W *>(plat::ui::FindControl(&page, id));
    EXPECT_NE(nullptr, w) << id;
    return w;
  }
  // Near the left edge: a check box takes clicks only on its box and text.
  static void Click(CPc_seting &page, int id) {
    QWidget *w = Control(page, id);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
  }
  static void Type(CPc_seting &page, int id, const QString &text) {
    auto *edit = Control<QLineEdit>(page, id);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(SystemPageTest, SegmentMinutesAreSnappedShownAndSaved) {
  auto page = Open();
  const std::pair<const char *, int> cases[] = {{"7", 10}, {"25", 30}, {"0", 5}, {"90", 60}};
  for (auto [typed, stored] : cases) {
    const int saves = saves_;
    Type(*page, 1134, typed);
    Click(*page, 1004);
    EXPECT_EQ(stored, config_.global.nSegmentMinutes) << typed;
    EXPECT_EQ(QString::number(stored), Control<QLineEdit>(*page, 1134)->text());
    EXPECT_EQ(saves + 1, saves_);
  }
}

TEST_F(SystemPageTest, ReservedSpaceIsStoredInBytesWithoutASaveAndShownAgainInMegabytes) {
  EXPECT_EQ("500", Control<QLineEdit>(*Open(), 1137)->text().toStdString());  // the factory value
  auto page = Open();
  Type(*page, 1137, "1024");
  Click(*page, 1001);
  EXPECT_EQ(1073741824u, config_.global.qwMinFree);
  Type(*page, 1137, "500");
  Click(*page, 1001);
  EXPECT_EQ(524288000u, config_.global.qwMinFree);
  EXPECT_EQ(0, saves_);
  EXPECT_EQ("500", Control<QLineEdit>(*Open(), 1137)->text().toStdString());
  // Text that is no number is refused with the message and leaves the reserve as it was.
  std::vector<std::string> said;
  auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    said.push_back(text);
    return plat::ui::IDOK;
  });
  Type(*page, 1137, "lots");
  Click(*page, 1001);
  plat::ui::SetMessageBoxHook(previous);
  EXPECT_EQ(std::vector<std::string>{LoadResString(3105)}, said);
  EXPECT_EQ(524288000u, config_.global.qwMinFree);
}

TEST_F(SystemPageTest, AStationNameBeyondThirtyOneBytesIsRefusedAndLeavesTheNameEmpty) {
  std::vector<std::pair<std::string, std::string>> boxes;
  auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &caption, unsigned) {
    boxes.emplace_back(text, caption);
    return plat::ui::IDOK;
  });
  auto page = Open();
  Type(*page, 1054, QString(31, 'n'));
  EXPECT_EQ(std::string(31, 'n'), TextOf(config_.global.szStationName));
  EXPECT_TRUE(boxes.empty());
  const int saves = saves_;
  QTest::keyClick(Control<QLineEdit>(*page, 1054), Qt::Key_N);
  EXPECT_EQ("", TextOf(config_.global.szStationName));
  EXPECT_EQ(saves, saves_);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(std::pair(LoadResString(564), LoadResString(491)), boxes[0]);
  plat::ui::SetMessageBoxHook(previous);
}

TEST_F(SystemPageTest, WindowModeBoxesExcludeEachOtherAndWaitForTheNextSave) {
  auto page = Open();
  auto *full = Control<QCheckBox>(*page, 1047), *minimized = Control<QCheckBox>(*page, 1046);
  Click(*page, 1047);
  EXPECT_EQ(2, config_.global.nStartupMode);
  Click(*page, 1046);
  EXPECT_EQ(1, config_.global.nStartupMode);
  EXPECT_FALSE(full->isChecked());
  EXPECT_TRUE(minimized->isChecked());
  Click(*page, 1046);
  EXPECT_EQ(0, config_.global.nStartupMode);
  EXPECT_EQ(0, saves_);
}

TEST_F(SystemPageTest, DisplayModeBoxesExcludeEachOtherAndTheCardModeReachesTheCaptureLibrary) {
  auto page = Open();
  Click(*page, 1048);
  EXPECT_EQ(2, config_.global.nDisplayMode);
  Click(*page, 1055);
  EXPECT_EQ(3, config_.global.nDisplayMode);
  EXPECT_FALSE(Control<QCheckBox>(*page, 1048)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(*page, 1055)->isChecked());
  EXPECT_EQ(std::vector<std::string>{"display 3"}, CaptureCalls::Log());
  Click(*page, 1055);
  EXPECT_EQ(0, config_.global.nDisplayMode);
  EXPECT_EQ("display 0", CaptureCalls::Log().back());
  EXPECT_EQ(3, saves_);
}

TEST_F(SystemPageTest, FlagsAreWrittenAndSavedOrLeftForTheNextSave) {
  auto page = Open();
  struct Case {
    int id;
    int32_t GlobalConfig::*field;
    bool saved;
  } cases[] = {{1049, &GlobalConfig::bPatrol, true},       {1091, &GlobalConfig::bRecordBlink, true},
               {1044, &GlobalConfig::bTopMost, true},      {1288, &GlobalConfig::bForceEnglish, true},
               {1051, &GlobalConfig::bAutoConnect, false}, {1052, &GlobalConfig::bOverwrite, false}};
  for (const Case &c : cases) {
    const int before = config_.global.*c.field, saves = saves_;
    Click(*page, c.id);
    EXPECT_EQ(before ? 0 : 1, config_.global.*c.field) << c.id;
    EXPECT_EQ(saves + (c.saved ? 1 : 0), saves_) << c.id;
  }
}

TEST_F(SystemPageTest, RotationSecondsAreSetOnlyWhileRotationIsOn) {
  config_.global.bPatrol = 0;
  config_.global.nPatrolSeconds = 8;
  auto page = Open();
  Type(*page, 1124, "20");
  Click(*page, 1108);
  EXPECT_EQ(8, config_.global.nPatrolSeconds);
  EXPECT_TRUE(logs_.empty());
  Click(*page, 1049);  // rotation on
  Click(*page, 1108);
  Type(*page, 1124, "0");
  Click(*page, 1108);
  Type(*page, 1124, "-4");
  Click(*page, 1108);
  EXPECT_EQ(1, config_.global.nPatrolSeconds);
  const std::string text = LoadResString(667);
  EXPECT_EQ((std::vector<std::string>{text + ":20s", text + ":20s", text + ":1s"}), logs_);
}

TEST_F(SystemPageTest, DriveListShowsTheTableAndItsBoxesAreTheRecordFlags) {
  GlobalConfig &g = config_.global;
  g.nDriveCount = 2;
  SetText(g.DriveTable[0].szRoot, "/");
  g.DriveTable[0].qwTotalBytes = 100ull << 30;
  g.DriveTable[0].qwFreeBytes = (40ull << 30) + 12345;
  g.DriveTable[0].bUse = 0;
  SetText(g.DriveTable[1].szRoot, "/media/rec/");
  g.DriveTable[1].bUse = 1;
  auto page = Open();
  auto *list = Control<QTreeWidget>(*page, 1101);
  ASSERT_EQ(2, list->topLevelItemCount());
  QTreeWidgetItem *first = list->topLevelItem(0);
  EXPECT_EQ(QStringList({"/", "40 G", "100 G"}), QStringList({first->text(0), first->text(1), first->text(2)}));
  EXPECT_EQ(Qt::Unchecked, first->checkState(0));
  EXPECT_EQ(Qt::Checked, list->topLevelItem(1)->checkState(0));
  EXPECT_EQ(0, saves_);
  first->setCheckState(0, Qt::Checked);
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(1, g.DriveTable[0].bUse);
  EXPECT_EQ(0, g.DriveTable[1].bUse);
  EXPECT_EQ(2, saves_);
}

// The system's drives: the real record storage over this machine's mounts and the folders of
// "recordfolders.txt", refreshed when the page opens.
TEST_F(SystemPageTest, OpeningRefreshesTheDriveTableFromTheSystem) {
  const std::string a = folder_.File("rec1"), b = folder_.File("rec2");
  fs::create_directories(a);
  fs::create_directories(b);
  std::ofstream(folder_.File(kRecordFoldersFileName)) << a << "\n" << b << "\n";
  RecordStorage storage(config_);
  auto page = std::make_unique<CPc_seting>(
      SystemPageContext{config_, &storage, capture_, channels_, SaveCounter(), LogCollector(), folder_.Path(), ""});
  auto *list = Control<QTreeWidget>(*page, 1101);
  const GlobalConfig &g = config_.global;
  ASSERT_EQ(g.nDriveCount, list->topLevelItemCount());
  ASSERT_GE(g.nDriveCount, 2);
  plat::DiskSpace space;
  ASSERT_TRUE(plat::QueryDiskSpace(a, space));
  for (int i = 0; i < g.nDriveCount; ++i)
    EXPECT_EQ(TextOf(g.DriveTable[i].szRoot), list->topLevelItem(i)->text(0).toStdString()) << i;
  // The two folders are the last rows, new and so not yet allowed.
  for (int k = 0; k < 2; ++k) {
    QTreeWidgetItem *row = list->topLevelItem(g.nDriveCount - 2 + k);
    EXPECT_EQ((k == 0 ? a : b) + "/", row->text(0).toStdString());
    EXPECT_EQ(GigabytesText(space.totalBytes), row->text(2).toStdString());
    EXPECT_EQ(Qt::Unchecked, row->checkState(0));
  }
  EXPECT_EQ(0, saves_);
}

TEST_F(SystemPageTest, StartAtLogInWritesAndRemovesTheAutostartEntry) {
  setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
  auto page = Open();
  const std::string entry = plat::AutostartFolder() + "/DVR_SYSTEM.desktop";
  Click(*page, 1045);
  EXPECT_EQ(1, config_.global.bStartWithWindows);
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, text.find("\nExec=\"/opt/dvr/castora\"\n")) << text;
  Click(*page, 1045);
  EXPECT_EQ(0, config_.global.bStartWithWindows);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ((std::vector<std::string>{LoadResString(694), LoadResString(695)}), logs_);
  EXPECT_EQ(0, saves_);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SystemPageTest, TwoSkinSwitchesLeaveTheByteItHad) {
  std::ofstream(folder_.File(kSysSkinFile), std::ios::binary) << '\1';
  auto page = Open();
  EXPECT_EQ(LoadResString(762), Control<QPushButton>(*page, 1290)->text().toStdString());
  Click(*page, 1290);
  EXPECT_EQ(0, station::ui::ReadSkinByte(folder_.File(kSysSkinFile)));
  Click(*page, 1290);
  EXPECT_EQ(1, station::ui::ReadSkinByte(folder_.File(kSysSkinFile)));
  EXPECT_EQ(LoadResString(762), Control<QPushButton>(*page, 1290)->text().toStdString());
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whether an updater runs is asked of the whole machine, so copies of the test below running at
// once (several copies of this program, or the suites of two checkouts) would each see the other's
// updaters: they take turns, holding a lock on one file while they run (released when the process
// ends, however it ends).
class MachineWideTurn {
 public:
  explicit MachineWideTurn(const std::string &name)
      : fd_(::open((fs::temp_directory_path() / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_GE(fd_, 0);
    if (fd_ >= 0) {
      EXPECT_EQ(0, ::flock(fd_, LOCK_EX));
    }
  }
  ~MachineWideTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  MachineWideTurn(const MachineWideTurn &) = delete;
  MachineWideTurn &operator=(const MachineWideTurn &) = delete;

 private:
  int fd_;
};

// One test for every case that depends on which updaters run, so that no other test's updater
// process is about at the same time. The shipped updater file is a script that reports its
// argument count through a FIFO.
TEST_F(SystemPageTest, CheckVersionCopiesAndStartsTheUpdaterUnlessOneRunsAndAlwaysLogs) {
  MachineWideTurn turn("vexo-updater-names.lock");
  const std::string target = folder_.File("rewebrenew");
  const std::string source = folder_.File(kUpdaterSource);
  auto page = Open();

  // Nothing shipped: nothing copied or started, the line logged all the same.
  EXPECT_EQ(UpdaterLaunch::SourceMissing, LaunchUpdater(folder_.Path()));
  Click(*page, 1251);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(std::vector<std::string>{LoadResString(665)}, logs_);

  const std::string fifo = folder_.File("report");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  { std::ofstream(source) << "#!/bin/sh\necho \"started with $# arguments\" > \"" << fifo << "\"\n"; }

  // An updater (or the automatic one) under its whole name stops the launch; a name that merely
  // contains it does not.
  TempProgramFolder others;
  for (const char *running : {"rewebrenew", "reautonetfresh"}) {
    plat::test::NamedChild child(others.Path(), running);
    EXPECT_EQ(UpdaterLaunch::AlreadyRunning, LaunchUpdater(folder_.Path())) << running;
    Click(*page, 1251);
    EXPECT_FALSE(fs::exists(target)) << running;
  }
  EXPECT_EQ(3u, logs_.size());

  plat::test::NamedChild unrelated(others.Path(), "rewebrenew-old");
  { std::ofstream(target) << "an older updater"; }
  // The FIFO is opened without waiting for a writer: a launch that never came fails the test
  // within the bound instead of holding it for ever.
  const int report = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(report, 0);
  Click(*page, 1251);
  pollfd reported{report, POLLIN, 0};
  char line[64] = {};
  const bool arrived = ::poll(&reported, 1, 60000) == 1 && ::read(report, line, sizeof line - 1) > 0;
  ::close(report);
  ASSERT_TRUE(arrived) << "the updater never reported";
  EXPECT_STREQ("started with 0 arguments\n", line);
  EXPECT_EQ(ReadAll(source), ReadAll(target));  // the older one was replaced
  EXPECT_EQ(0, ::access(target.c_str(), X_OK));
  EXPECT_EQ(4u, logs_.size());
}

TEST_F(SystemPageTest, VersionsAndTheNoNetworkMarker) {
  channels_.count = 1;
  channels_.handles[0] = 5;
  config_.global.nSkinVariant = 3;
  auto page = Open();
  EXPECT_EQ("V2.8.4", Control<QLabel>(*page, 1222)->text().toStdString());
  EXPECT_EQ("V-3-61", Control<QLabel>(*page, 1224)->text().toStdString());
  EXPECT_TRUE(Control(*page, 1251)->isVisible());
  EXPECT_TRUE(Control(*page, 1051)->isVisible());
  std::ofstream(folder_.File(kNoNetworkMarker)) << "";
  auto without = Open();
  EXPECT_FALSE(Control(*without, 1251)->isVisible());
  EXPECT_FALSE(Control(*without, 1051)->isVisible());
}

}  // namespace
}  // namespace station::settings::test
