/*
 * Tests the station's small helpers: timestamped debug lines and where long lines are cut, the
 * local IP text picked by adapter selection, the program folder and file checks, the mapping of
 * locale names to ids, string lookup with its English fallback, and the consistency of the string
 * tables. Output that depends on time uses ScopedManualClock. Tests that change the UI language or
 * the debug hook restore the previous one before ending.
 */
#include "station/core/station_helpers.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "temp_program_folder.h"

namespace station {
namespace {

// Formats the same epoch with the C library's local time, so the expected prefix follows the
// machine's time zone as LogDebug's does.
std::string LocalTimeText(int64_t epochMs) {
  const time_t seconds = static_cast<time_t>(epochMs / 1000);
  struct tm tm {};
  localtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

TEST(LogDebug, PrefixesTheLocalTimeAndEndsWithABlank) {
  constexpr int64_t kEpochMs = 1'700'000'123'456;
  plat::ScopedManualClock clock(0, kEpochMs);
  plat::DebugCapture capture;
  // 2052 printed with %x is 804; text that already ends in a newline still gets " \n" appended,
  // giving "\n \n".
  LogDebug("lcid =%x \n", 2052);
  LogDebug("%s", "no line end");
  EXPECT_EQ(capture.Text(), "[QUARN:" + LocalTimeText(kEpochMs) + "]-lcid =804 \n \n" +
                                "[QUARN:" + LocalTimeText(kEpochMs) + "]-no line end \n");
}

TEST(LogDebug, ALongLineIsCutAtACharacterBoundary) {
  plat::ScopedManualClock clock;
  std::string line;
  // The hook keeps only the last line written; the previous hook is restored at the end.
  const plat::DebugHook previous = plat::SetDebugOutputHook([&](std::string_view l) { line = l; });
  const std::string message(2000, 'x');
  LogDebug("%s", message.c_str());
  // The 2000-byte message is cut to exactly kMaxDebugLine bytes.
  EXPECT_EQ(line.size(), kMaxDebugLine);
  // The limit falls inside a 3-byte character, which goes whole.
  LogDebug("%.970s%s", message.c_str(), "通通通通通通通通通通通通");
  EXPECT_LT(line.size(), kMaxDebugLine);
  // Cutting the finished line at its own length keeps it whole, so it ends on a character
  // boundary.
  EXPECT_EQ(Utf8CutLength(line, line.size()), line.size());
  EXPECT_EQ(line.substr(line.size() - 3), "通");
  plat::SetDebugOutputHook(previous);
}

TEST(GetLocalIpText, GivesTheSelectedAdaptersAddressOrLoopback) {
  auto config = std::make_unique<GlobalConfig>();
  SetText(config->szAdapterIp[0], "192.168.1.20");
  SetText(config->szAdapterIp[15], "10.1.2.3");
  SetText(config->szGateway[0], "192.168.1.1");  // the row just past the address table
  struct Case {
    int32_t selection;
    const char *text;
  } cases[] = {{-1, "127.0.0.1"}, {0, "192.168.1.20"}, {15, "10.1.2.3"}, {3, ""}, {16, "127.0.0.1"}, {100000, "127.0.0.1"}};
  for (const Case &c : cases) {
    config->nSelAdapter = c.selection;
    EXPECT_EQ(GetLocalIpText(*config), c.text) << c.selection;
  }
}

TEST(ProgramFolderHelpers, FolderEndsWithASeparatorAndFilesAndFoldersExist) {
  TempProgramFolder folder;
  // The helper returns the temporary folder's path with a trailing slash.
  EXPECT_EQ(GetExeFolder(), folder.Path() + "/");
  std::ofstream(folder.File("clrps.dll")).put('\0');
  std::filesystem::create_directory(folder.File("DVR_Record"));
  EXPECT_TRUE(FileExists(GetExeFolder() + "clrps.dll"));
  EXPECT_TRUE(FileExists(GetExeFolder() + "DVR_Record"));
  EXPECT_TRUE(FileExists(GetExeFolder() + "/DVR_Record"));  // a doubled separator is harmless
  EXPECT_FALSE(FileExists(GetExeFolder() + "bk.dll"));
  // An empty path is not an existing file.
  EXPECT_FALSE(FileExists(""));
}

TEST(Locale, PosixNamesMapToTheStationsLocaleIds) {
  struct Case {
    const char *name;
    uint32_t id;
  } cases[] = {{"zh_CN.UTF-8", 2052}, {"zh", 2052},       {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076},
               {"ja_JP.UTF-8", 1041}, {"ko_KR.eucKR", 1042}, {"ru_RU@latin", 1049}, {"en_US.UTF-8", 1033},
               {"de_DE.UTF-8", 1033}, {"C", 1033},           {"", 1033}};
  for (const Case &c : cases) EXPECT_EQ(LocaleIdFromName(c.name), c.id) << c.name;
}

TEST(LoadResString, GivesTheUiLanguagesEntryElseEnglishElseEmpty) {
  // The language in use is saved here and restored at the end.
  const uint32_t before = UiLanguage();
  SetUiLanguage(kLangEnglish);
  EXPECT_EQ(LoadResString(505), "App is runing!");
  EXPECT_EQ(LoadResString(506), "No DVR device detected !\n Continue anyway?");
  // An id with no entry in either table gives empty text.
  EXPECT_EQ(LoadResString(1), "");
  SetUiLanguage(kLangKorean);  // no Korean entries: English
  EXPECT_EQ(LoadResString(375), "DVR System Run");

  SetUiLanguage(kLangSimplifiedChinese);
  struct Case {
    uint32_t id;
    const char *text;
  } cases[] = {
      {455, "通道"},
      {493, "磁盘已满，不能保存图片"},
      {526, "选择通道："},
      {673, "选择视频通道"},
      {492, "The current system does not have the extra hard disk space. Please confirm whether there is free disk space"},
      {634, "\"Please select a user"},  // the station's own text begins with a quote
  };
  for (const Case &c : cases) EXPECT_EQ(LoadResString(c.id), c.text) << c.id;
  SetUiLanguage(kLangTraditionalChinese);
  EXPECT_EQ(LoadResString(455), "CH");
  SetUiLanguage(before);
}

// Every table is a set of ids with UTF-8 texts, and every id of another language has an English
// entry to fall back to.
TEST(StringTables, IdsAreUniqueAndEveryTextHasAnEnglishEntry) {
  std::set<uint32_t> english;
  for (const StringTable &table : StringTables()) {
    std::set<uint32_t> ids;
    for (const StringEntry &entry : table.entries) {
      EXPECT_TRUE(ids.insert(entry.id).second) << table.language << " " << entry.id;
      const std::string_view text = entry.text;
      EXPECT_FALSE(text.empty()) << entry.id;
      int pending = 0;  // continuation bytes still owed by the character being read
      for (unsigned char ch : text) {
        if (pending > 0) {
          EXPECT_EQ(ch & 0xC0, 0x80) << entry.id;
          --pending;
        } else {
          // Classifies a lead byte: below 0x80 needs no continuation, 0xF0 and up three, 0xE0 and
          // up two, 0xC0 and up one; a byte from 0x80 to 0xBF as lead gives -1 and fails.
          pending = ch < 0x80 ? 0 : ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : -1;
          EXPECT_GE(pending, 0) << entry.id;
        }
      }
      // Nonzero here means the text ends inside a character.
      EXPECT_EQ(pending, 0) << entry.id;
    }
    if (table.language == kLangEnglish) english = ids;
  }
  // The English table must have more than 300 ids, so an empty table cannot pass the fallback
  // check trivially.
  ASSERT_GT(english.size(), 300u);
  for (const StringTable &table : StringTables())
    for (const StringEntry &entry : table.entries) EXPECT_TRUE(english.count(entry.id)) << table.language << " " << entry.id;
}

}  // namespace
}  // namespace station
