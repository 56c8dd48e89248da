// The address book through the shipped library, read back and prepared with the sqlite3 shell.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../station/core/tests/sqlite_shell.h"
#include "../../station/core/tests/temp_program_folder.h"
#include "client/station_store.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace client {
namespace {

using station::SqliteShell;

// The file layout the client reads (as another program would make it).
constexpr char kSchema[] =
    "CREATE TABLE DVR_CLIENT (ID INTEGER PRIMARY KEY AUTOINCREMENT, DVR_NAME TEXT, ADMIN_ID TEXT, "
    "ADMIN_PS TEXT, DVR_IP TEXT, DVR_CH_NUM INTEGER, DVR_PrePort INTEGER, DVR_RemotePort INTEGER, "
    "DVR_MsgPort INTEGER);\n"
    "CREATE TABLE LOG_TB (UPDATE_TIME TEXT, ADMIN_NAME TEXT, LOG_DATA TEXT);\n";
constexpr char kColumns[] =
    "SELECT ID,DVR_NAME,ADMIN_ID,ADMIN_PS,DVR_IP,DVR_CH_NUM,DVR_PrePort,DVR_RemotePort,DVR_MsgPort "
    "FROM DVR_CLIENT ORDER BY ID;";
constexpr char kGarbage[] = "this file was overwritten by something that is not a database at all\n";

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t ModeOf(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// An entry in the shell's row form, fields in the order of kColumns.
std::string RowOf(const StationEntry &e) {
  std::ostringstream row;
  row << e.ID << '|' << e.name << '|' << e.user << '|' << e.password << '|' << e.address << '|' << e.channelCount
      << '|' << e.viewPort << '|' << e.playbackPort << '|' << e.infoPort;
  return row.str();
}

class StationStoreTest : public ::testing::Test {
 protected:
  std::string Path(const char *name = kAddressBookFile) const { return folder_.File(name); }
  std::string Shell(const std::string &script, const char *name = kAddressBookFile) const {
    return SqliteShell::Run(Path(name), script);
  }
  // What a file holds: "" missing, "0" empty, "!" the garbage, else its station names.
  std::string Describe(const char *file) const {
    if (!std::filesystem::exists(Path(file))) return "";
    const std::string bytes = ReadFile(Path(file));
    if (bytes.empty()) return "0";
    if (bytes == kGarbage) return "!";
    std::string names = Shell("SELECT group_concat(DVR_NAME) FROM DVR_CLIENT;", file);
    while (!names.empty() && names.back() == '\n') names.pop_back();
    return names;
  }
  void Prepare(const char *file, const std::string &state) const {
    if (state.empty()) return;
    if (state == "0") WriteFile(Path(file), "");
    else if (state == "!") WriteFile(Path(file), kGarbage);
    else Shell(std::string(kSchema) + "INSERT INTO DVR_CLIENT (DVR_NAME) VALUES ('" + state + "');", file);
  }
  // The damaged books kept aside.
  std::vector<std::string> SetAsideFiles() const {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder_.Path()))
      if (entry.path().filename().string().rfind(std::string(kAddressBookFile) + ".bad-", 0) == 0)
        files.push_back(entry.path().string());
    return files;
  }

  plat::ScopedManualClock clock_;
  station::TempProgramFolder folder_;
};

TEST_F(StationStoreTest, AddEditDeleteAndListRoundTripThroughTheFile) {
  StationStore store;
  ASSERT_EQ(store.Database().Origin(), BookOrigin::Created);
  store.LoadStations();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.At(0), nullptr);

  ASSERT_EQ(store.InsertStation("Shop", "admin", "s3cret", "192.168.1.20", 4, 5050, 5051, 5052), 1);
  ASSERT_EQ(store.InsertStation("Depot", "guard", "pw2", "10.1.2.3", 16, 6000, 6001, 6002), 1);
  EXPECT_EQ(Shell(kColumns),
            "1|Shop|admin|s3cret|192.168.1.20|4|5050|5051|5052\n"
            "2|Depot|guard|pw2|10.1.2.3|16|6000|6001|6002\n");
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(RowOf(*store.At(1)), "2|Depot|guard|pw2|10.1.2.3|16|6000|6001|6002");

  // The edit dialog changes the entry in place, then saves it by index.
  StationEntry *shop = store.At(0);
  std::snprintf(shop->name, sizeof shop->name, "%s", "Shop front");
  shop->viewPort = 7070;
  ASSERT_TRUE(store.UpdateStation(0));
  EXPECT_EQ(Shell(kColumns),
            "1|Shop front|admin|s3cret|192.168.1.20|4|7070|5051|5052\n"
            "2|Depot|guard|pw2|10.1.2.3|16|6000|6001|6002\n");

  // Deleting leaves the list as it was until it is reloaded; then the later entries move down.
  ASSERT_EQ(store.DeleteStation(1), 1);
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(Shell(kColumns), "2|Depot|guard|pw2|10.1.2.3|16|6000|6001|6002\n");
  store.LoadStations();
  ASSERT_EQ(store.Count(), 1);
  EXPECT_STREQ(store.At(0)->name, "Depot");
  EXPECT_EQ(store.DeleteStation(99), 1);  // no such row: nothing to do

  // A deleted ID is never given again, so a window's old station cannot turn into a new one.
  ASSERT_EQ(store.InsertStation("Gate", "u", "p", "10.0.0.9", 1, 1, 2, 3), 1);
  EXPECT_EQ(store.At(1)->ID, 3);
}

TEST_F(StationStoreTest, RowsWrittenByAnotherProgramAreReadIntoTheFields) {
  Shell(std::string(kSchema) +
        // blanks around texts, NULLs, a number that is text, and texts longer than a field
        "INSERT INTO DVR_CLIENT VALUES (7,'  Yard  ',NULL,'',' 10.0.0.7 ','8','x',NULL,5052);\n"
        "INSERT INTO DVR_CLIENT VALUES (9,'" + std::string(40, 'n') + "','u','p','1.2.3.4',1,2,3,4);\n"
        // 30 ASCII bytes then a 3-byte character that would end past byte 31
        "INSERT INTO DVR_CLIENT VALUES (12,'" + std::string(30, 'a') + "站','u','p','1.2.3.4',1,2,3,4);\n");
  StationStore store;
  ASSERT_EQ(store.Database().Origin(), BookOrigin::Opened);
  store.LoadStations();
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(RowOf(*store.At(0)), "7|Yard|||10.0.0.7|8|0|0|5052");
  EXPECT_EQ(std::string(store.At(1)->name), std::string(31, 'n'));
  EXPECT_EQ(std::string(store.At(2)->name), std::string(30, 'a'));
}

TEST_F(StationStoreTest, QuotesAndSqlTextAreStoredLiterally) {
  const std::vector<std::string> texts = {
      "O'Brien's DVR",
      "x'); DROP TABLE DVR_CLIENT;--",
      "\"double\" and 'single'",
      "' OR '1'='1",
      "%s%d%n\\",
      "仓库'一号",
  };
  StationStore store;
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(store.InsertStation(text, text, text, text, 1, 2, 3, 4), 1);
  }
  ASSERT_EQ(store.Count(), static_cast<int>(texts.size()));
  std::string expected;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_STREQ(store.At(static_cast<int>(i))->name, texts[i].c_str());
    EXPECT_STREQ(store.At(static_cast<int>(i))->password, texts[i].c_str());
    expected += texts[i] + "|" + texts[i] + "|" + texts[i] + "|" + texts[i] + "\n";
  }
  EXPECT_EQ(Shell("SELECT DVR_NAME,ADMIN_ID,ADMIN_PS,DVR_IP FROM DVR_CLIENT ORDER BY ID;"), expected);

  // Editing with such a text changes that one row only.
  std::snprintf(store.At(0)->name, sizeof store.At(0)->name, "%s", "a' WHERE 1=1; --");
  ASSERT_TRUE(store.UpdateStation(0));
  EXPECT_EQ(Shell("SELECT count(*) FROM DVR_CLIENT WHERE DVR_NAME='a'' WHERE 1=1; --';"), "1\n");
}

TEST_F(StationStoreTest, TextsBeyondTheFieldsAndBadIndexesAreRefused) {
  StationStore store;
  const std::string fits(31, 'f');
  const std::string tooLong(32, 'L');
  EXPECT_EQ(store.InsertStation(fits, fits, fits, fits, 1, 2, 3, 4), 1);
  const struct {
    std::string name, user, password, address;
  } refused[] = {
      {tooLong, "u", "p", "1.2.3.4"},
      {"n", tooLong, "p", "1.2.3.4"},
      {"n", "u", tooLong, "1.2.3.4"},
      {"n", "u", "p", tooLong},
  };
  for (const auto &row : refused) EXPECT_EQ(store.InsertStation(row.name, row.user, row.password, row.address, 1, 2, 3, 4), 0);
  EXPECT_EQ(Shell("SELECT count(*), length(DVR_NAME) FROM DVR_CLIENT;"), "1|31\n");

  EXPECT_FALSE(store.UpdateStation(-1));
  EXPECT_FALSE(store.UpdateStation(store.Count()));
  std::memset(store.At(0)->user, 'x', sizeof store.At(0)->user);  // no terminator left
  EXPECT_FALSE(store.UpdateStation(0));
  EXPECT_EQ(Shell("SELECT ADMIN_ID FROM DVR_CLIENT;"), fits + "\n");
}

TEST_F(StationStoreTest, AFailedStatementReportsFailureKeepsTheListAndLogsNoSecret) {
  StationStore store;
  ASSERT_EQ(store.InsertStation("Shop", "admin", "TopSecret-77", "192.168.1.20", 4, 5050, 5051, 5052), 1);
  plat::DebugCapture log;
  Shell("DROP TABLE DVR_CLIENT;");
  EXPECT_EQ(store.InsertStation("Other", "admin", "TopSecret-77", "10.0.0.1", 1, 2, 3, 4), 0);
  store.LoadStations();
  ASSERT_EQ(store.Count(), 1);  // the previous list stays
  EXPECT_FALSE(store.UpdateStation(0));
  EXPECT_EQ(store.DeleteStation(store.At(0)->ID), 0);
  EXPECT_GE(log.Count("sysClient.dll: "), 4u);
  EXPECT_FALSE(log.Contains("TopSecret-77"));
  EXPECT_FALSE(log.Contains("Other"));
}

// The files before Open (main book, back_data.dll, back_data2.dll) and after it.
// "" missing, "0" empty file, "!" not a database, else a book holding a station of that name.
TEST_F(StationStoreTest, OpenRestoresAndRotatesTheBackups) {
  const struct {
    const char *main, *backup, *backup2;
    BookOrigin origin;
    const char *mainAfter, *backupAfter, *backup2After;
    int setAside;
  } cases[] = {
      // A sound book is opened and becomes back_data.dll; a sound back_data.dll moves down.
      {"A", "", "", BookOrigin::Opened, "A", "A", "", 0},
      {"A", "B", "", BookOrigin::Opened, "A", "A", "B", 0},
      {"A", "B", "C", BookOrigin::Opened, "A", "A", "B", 0},
      {"A", "!", "C", BookOrigin::Opened, "A", "A", "C", 0},
      // A missing or damaged book comes back from the newest sound backup; backups stay.
      {"", "B", "C", BookOrigin::Restored, "B", "B", "C", 0},
      {"", "!", "C", BookOrigin::Restored2, "C", "!", "C", 0},
      {"", "0", "C", BookOrigin::Restored2, "C", "0", "C", 0},
      {"!", "B", "C", BookOrigin::Restored, "B", "B", "C", 1},
      {"0", "", "C", BookOrigin::Restored2, "C", "", "C", 1},
      // Nothing sound anywhere: a fresh, empty book; the bad backups are left alone.
      {"", "", "", BookOrigin::Created, "", "", "", 0},
      {"!", "!", "0", BookOrigin::Created, "", "!", "0", 1},
      {"0", "", "", BookOrigin::Created, "", "", "", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("main=") + c.main + " back=" + c.backup + " back2=" + c.backup2);
    // Each case starts from an empty folder.
    for (const auto &entry : std::filesystem::directory_iterator(folder_.Path())) std::filesystem::remove(entry.path());
    Prepare(kAddressBookFile, c.main);
    Prepare(kAddressBookBackup, c.backup);
    Prepare(kAddressBookBackup2, c.backup2);
    const std::string mainBytes = ReadFile(Path());

    plat::DebugCapture log;
    {
      StationStore store;
      EXPECT_TRUE(store.Database().IsOpen());
      EXPECT_EQ(store.Database().Origin(), c.origin);
      store.LoadStations();
      EXPECT_EQ(store.Count(), *c.mainAfter ? 1 : 0);
      // The book works after every recovery.
      EXPECT_EQ(store.InsertStation("new", "u", "p", "1.2.3.4", 1, 2, 3, 4), 1);
    }
    EXPECT_EQ(Describe(kAddressBookFile), std::string(c.mainAfter) + (*c.mainAfter ? ",new" : "new"));
    EXPECT_EQ(Describe(kAddressBookBackup), c.backupAfter);
    EXPECT_EQ(Describe(kAddressBookBackup2), c.backup2After);
    EXPECT_FALSE(std::filesystem::exists(Path(kAddressBookBackup) + std::string(".new")));
    const std::vector<std::string> setAside = SetAsideFiles();
    EXPECT_EQ(static_cast<int>(setAside.size()), c.setAside);
    for (const std::string &file : setAside) {
      EXPECT_EQ(ReadFile(file), mainBytes);  // kept as it was
    }
    if (c.origin != BookOrigin::Opened) {
      EXPECT_GE(log.Count("sysClient.dll: "), 1u);
    }
  }
}

TEST_F(StationStoreTest, TheBookAndItsBackupsAreOwnerOnly) {
  {
    StationStore fresh;
    ASSERT_EQ(fresh.Database().Origin(), BookOrigin::Created);
    ASSERT_EQ(fresh.InsertStation("Shop", "admin", "pw", "1.2.3.4", 1, 2, 3, 4), 1);
  }
  EXPECT_EQ(ModeOf(Path()), 0600u);
  {
    ::chmod(Path().c_str(), 0644);  // a book copied in by hand, readable by everyone
    StationStore reopened;
    ASSERT_EQ(reopened.Database().Origin(), BookOrigin::Opened);
  }
  EXPECT_EQ(ModeOf(Path()), 0600u);
  EXPECT_EQ(ModeOf(Path(kAddressBookBackup)), 0600u);
  std::filesystem::remove(Path());
  {
    StationStore restored;
    ASSERT_EQ(restored.Database().Origin(), BookOrigin::Restored);
    restored.LoadStations();
    ASSERT_EQ(restored.Count(), 1);
    EXPECT_STREQ(restored.At(0)->password, "pw");
  }
  EXPECT_EQ(ModeOf(Path()), 0600u);
}

TEST_F(StationStoreTest, ABookLockedByAnotherProgramIsLeftAsItIs) {
  Prepare(kAddressBookFile, "A");
  const std::string bytes = ReadFile(Path());
  SqliteShell holder(Path());
  ASSERT_TRUE(holder.Started());
  holder.Send("BEGIN EXCLUSIVE;\n.print locked\n");
  ASSERT_TRUE(holder.ReadUntilLine("locked"));
  plat::DebugCapture log;
  {
    StationStore store;  // waits out the busy time-out on the manual clock
    EXPECT_FALSE(store.Database().IsOpen());
    store.LoadStations();
    EXPECT_EQ(store.Count(), 0);
  }
  holder.Finish();
  EXPECT_TRUE(log.Contains("cannot be read")) << log.Text();
  EXPECT_TRUE(SetAsideFiles().empty());
  EXPECT_EQ(ReadFile(Path()), bytes);
  EXPECT_FALSE(std::filesystem::exists(Path(kAddressBookBackup)));
}

TEST_F(StationStoreTest, AFolderWithoutABookOrRoomForOneLeavesAnEmptyFailingStore) {
  plat::OverrideProgramFolder(folder_.File("no-such-folder"));
  plat::DebugCapture log;
  StationStore store;
  EXPECT_FALSE(store.Database().IsOpen());
  EXPECT_EQ(store.Database().Origin(), BookOrigin::NotOpen);
  store.LoadStations();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.InsertStation("Shop", "admin", "pw", "1.2.3.4", 1, 2, 3, 4), 0);
  EXPECT_EQ(store.DeleteStation(1), 0);
  EXPECT_TRUE(log.Contains("the address book stays empty"));
  plat::OverrideProgramFolder(folder_.Path());
}

}  // namespace
}  // namespace client
