// The settings rules without windows: snapping, size conversions, first-start drive marks and the
// skin switch file. The updater launch is tested with the system page's "Check Version".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings_fixture.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/settings/settings_rules.h"
#include "station/ui/skin_layout.h"
#include "temp_program_folder.h"

namespace station::settings {
namespace {

namespace fs = std::filesystem;

// Values up to 5 give 5, 6 to 10 give 10, 11 to 20 give 20, 21 to 30 give 30, and anything higher
// gives 60. So 25 gives 30, while 90 and INT_MAX give 60.
TEST(SettingsRules, SegmentMinutesSnapToTheFiveLengths) {
  const std::pair<int, int> cases[] = {{-3, 5},  {0, 5},   {5, 5},   {6, 10},  {7, 10},  {10, 10},
                                       {11, 20}, {20, 20}, {21, 30}, {25, 30}, {30, 30}, {31, 60},
                                       {60, 60}, {90, 60}, {INT_MAX, 60}};
  for (auto [typed, stored] : cases) EXPECT_EQ(stored, SnapSegmentMinutes(typed)) << typed;
}

// Megabytes are multiplied by 1048576, and negative values give 0. INT_MAX converts without
// overflow. WholeMegabytes drops any remainder, so 524288000 + 1048575 bytes is still 500. The
// gigabyte text also truncates, so (1 << 30) - 1 bytes reads "0 G".
TEST(SettingsRules, SizesConvertBetweenMegabytesGigabytesAndBytes) {
  const std::pair<int, uint64_t> toBytes[] = {
      {500, 524288000ull}, {1024, 1073741824ull}, {0, 0}, {-5, 0}, {INT_MAX, 2147483647ull * 1048576ull}};
  for (auto [megabytes, bytes] : toBytes) EXPECT_EQ(bytes, MegabytesToBytes(megabytes)) << megabytes;

  const std::pair<uint64_t, uint64_t> toMegabytes[] = {
      {524288000ull, 500}, {524288000ull + 1048575ull, 500}, {1073741824ull, 1024}, {1048575ull, 0}};
  for (auto [bytes, megabytes] : toMegabytes) EXPECT_EQ(megabytes, WholeMegabytes(bytes)) << bytes;
  // What the page shows after a set is what was typed.
  EXPECT_EQ(500u, WholeMegabytes(MegabytesToBytes(500)));

  const std::pair<uint64_t, const char *> gigabytes[] = {
      {0, "0 G"}, {(1ull << 30) - 1, "0 G"}, {1ull << 30, "1 G"}, {500ull << 30, "500 G"}, {(4096ull << 30) + 5, "4096 G"}};
  for (auto [bytes, text] : gigabytes) EXPECT_EQ(text, GigabytesText(bytes)) << bytes;
}

// Leading spaces and a sign are accepted, and reading stops at the first non-digit. Text without
// digits gives 0. Values out of range clamp to INT_MAX or INT_MIN.
TEST(SettingsRules, EditsReadTheirLeadingNumber) {
  const std::pair<const char *, int> cases[] = {{"500", 500}, {" 42abc", 42}, {"abc", 0},    {"", 0},
                                                {"-7", -7},   {"+3", 3},       {"99999999999", INT_MAX},
                                                {"-99999999999", INT_MIN}};
  for (auto [text, number] : cases) EXPECT_EQ(number, LeadingNumber(text)) << text;
}

// The limit counts bytes, not characters. Ten three-byte characters make 30 bytes and fit, while
// eleven make 33 bytes and do not.
TEST(SettingsRules, StationNameFitsThirtyOneBytes) {
  EXPECT_TRUE(StationNameFits(std::string(31, 'a')));
  EXPECT_FALSE(StationNameFits(std::string(32, 'a')));
  std::string chinese;
  for (int i = 0; i < 10; ++i) chinese += "站";  // 3 bytes each
  EXPECT_TRUE(StationNameFits(chinese));
  EXPECT_FALSE(StationNameFits(chinese + "站"));
}

// Adds one row per root, in order. bUse starts at 7, which is neither 0 nor 1, so the tests can
// tell that every row was rewritten.
GlobalConfig Drives(std::initializer_list<const char *> roots) {
  GlobalConfig g{};
  for (const char *root : roots) {
    SetText(g.DriveTable[g.nDriveCount].szRoot, root);
    g.DriveTable[g.nDriveCount++].bUse = 7;
  }
  return g;
}

// A row whose root equals the system root byte for byte gets 0, and every other row gets 1. The
// zeroed row just past nDriveCount must stay 0.
TEST(SettingsRules, EveryDriveButTheSystemDriveTakesRecordings) {
  struct Case {
    std::initializer_list<const char *> roots;
    const char *system;
    std::vector<int> use;
  } cases[] = {
      {{"/", "/media/d/", "/srv/e/"}, "/", {0, 1, 1}},
      {{"/media/d/", "/"}, "/", {1, 0}},
      {{"/DATA/", "/data/"}, "/data/", {1, 0}},  // exact bytes: another case is another drive
      {{"/media/d/"}, "/", {1}},
  };
  for (const Case &c : cases) {
    GlobalConfig g = Drives(c.roots);
    MarkRecordDrives(g, c.system);
    for (size_t i = 0; i < c.use.size(); ++i) EXPECT_EQ(c.use[i], g.DriveTable[i].bUse) << c.system << " row " << i;
    EXPECT_EQ(0, g.DriveTable[c.use.size()].bUse);  // rows beyond the count stay as they were
  }
}

// Marking writes both the main file and the backup, and both verify. Loading reports the main file
// as its source and returns the marks that were written.
TEST(SettingsRules, FirstStartMarksAndSavesBothFiles) {
  TempProgramFolder folder;
  StationConfig config{};
  SetDefaultConfig(config, 1033);
  config.global = Drives({"/", "/media/d/", "/srv/e/"});
  ASSERT_TRUE(MarkSystemDriveAndSaveConfig(config));
  EXPECT_TRUE(VerifyConfigFile(folder.File(kConfigFileName)));
  EXPECT_TRUE(VerifyConfigFile(folder.File(kConfigBackupName)));
  StationConfig loaded{};
  ASSERT_EQ(ConfigSource::Main, LoadStationConfig(loaded));
  EXPECT_EQ(0, loaded.global.DriveTable[0].bUse);
  EXPECT_EQ(1, loaded.global.DriveTable[1].bUse);
  EXPECT_EQ(1, loaded.global.DriveTable[2].bUse);
}

// Through the AlarmServices interface, the wrapper handles the first-start call itself: it marks
// the drives and writes the configuration without passing "mark" on. Every other call is forwarded
// to rest in order.
TEST(SettingsRules, CaptureControlsFirstStartMarksTheDrivesAndTheRestGoesOn) {
  TempProgramFolder folder;
  StationConfig config{};
  SetDefaultConfig(config, 1033);
  config.global = Drives({"/media/d/", "/"});
  test::RecordingAlarms rest;
  DriveMarkingAlarmServices services(config, rest);
  AlarmServices &alarms = services;
  alarms.MarkSystemDriveAndSaveConfig();
  EXPECT_EQ(1, config.global.DriveTable[0].bUse);
  EXPECT_EQ(0, config.global.DriveTable[1].bUse);
  EXPECT_TRUE(VerifyConfigFile(folder.File(kConfigFileName)));
  alarms.SelectMotionChannel(3);
  alarms.UnbindMotionWindows();
  alarms.StopMotionWorker(4);
  EXPECT_EQ((std::vector<std::string>{"select 3", "unbind", "stop 4"}), rest.calls);
}

// Values of 0 or below write 1, and values of 1 or more write 0. The file is rewritten each time,
// so it always stays one byte long.
TEST(SettingsRules, SkinSwitchWritesOneByteThatASecondSwitchTurnsBack) {
  TempProgramFolder folder;
  const std::string file = folder.File(kSysSkinFile);
  const std::pair<int, int> cases[] = {{0, 1}, {-1, 1}, {1, 0}, {5, 0}};
  for (auto [before, written] : cases) {
    EXPECT_EQ(written, SwitchSkinFile(folder.Path(), before)) << before;
    EXPECT_EQ(1, fs::file_size(file));
    EXPECT_EQ(written, station::ui::ReadSkinByte(file));
  }
}

}  // namespace
}  // namespace station::settings
