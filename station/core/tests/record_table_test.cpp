/*
 * Tests how the station keeps its record table and log table in the database. They cover one row
 * per recorded file, rows that leave when storage deletes the file, a log emptied once it passes
 * its limit, and the background rebuild that indexes the record folders of each drive. Each test
 * opens the station database in SetUp and reads it back through ShellAfterClose, which closes the
 * test's connection, runs a script in the fixture's shell and reopens it. The rebuild keeps start
 * and done marker files in the program folder, and the tests check them after WaitFinished.
 */
#include "station/core/record_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station_db_fixture.h"

namespace station {
namespace {

class RecordTableTest : public StationDbTest {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.OpenStationDb()); }

  // A drive root (ending with '/') in the program folder.
  std::string Drive(const std::string &name) const { return folder_.File(name) + "/"; }
  // Creates root + relative (with its folders) and returns the full path.
  static std::string Touch(const std::string &root, const std::string &relative) {
    const std::string path = root + relative;
    // Creates any missing parent folders, so a file deep in a channel and day tree can be made in
    // one call.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  bool Marker(const char *name) const { return std::filesystem::exists(folder_.File(name)); }
  // Ordering by REC_PATH keeps the text stable between runs; quote() prints a missing end time as
  // NULL and a set one in single quotes.
  std::string Rows() { return ShellAfterClose("SELECT REC_NAME, CH_NUM, REC_PATH, REC_TIME, quote(REC_END_TIME) FROM REC_TABLE ORDER BY REC_PATH;"); }
  std::string ShellAfterClose(const std::string &script) {
    // The connection is reopened after the shell has run, so statements after a Rows call still
    // have a database.
    db_.CloseStationDb();
    const std::string text = Shell(script);
    db_.OpenStationDb();
    return text;
  }
};

TEST_F(RecordTableTest, AFileClosedTwiceUnderOneNameHasOneRow) {
  // The rows below show these as the start 07:08:09 and the end 07:13:09, five minutes apart.
  const plat::LocalDateTime start{2024, 5, 0, 6, 7, 8, 9, 0}, end{2024, 5, 0, 6, 7, 13, 9, 0};
  InsertRecordRow(db_, 0, "01CH20240506070809.avi", "/d/a/01CH20240506070809.avi", start, end);
  // The same name under another path adds nothing: the row keeps the first path, /d/a.
  InsertRecordRow(db_, 0, "01CH20240506070809.avi", "/d/b/01CH20240506070809.avi", start, end);
  EXPECT_EQ(Rows(), "01CH20240506070809.avi|0|/d/a/01CH20240506070809.avi|2024-05-06 07:08:09|'2024-05-06 07:13:09'\n");

  // Removing by the first path drops the only row.
  EXPECT_TRUE(RemoveRecordRow(db_, "/d/a/01CH20240506070809.avi"));
  EXPECT_EQ(Rows(), "");
}

// One folder posing as a drive with room to spare.
class RoomyFolderDrive final : public StorageSystem {
 public:
  explicit RoomyFolderDrive(std::string root) : root_(std::move(root)) {}
  std::vector<std::string> DriveRoots() override { return {root_}; }
  bool QuerySpace(const std::string &, plat::DiskSpace &space) override {
    // Reports 1 TiB (1 << 40) both total and free for any root, so the storage never finds this
    // drive full.
    space.totalBytes = space.freeBytes = uint64_t{1} << 40;
    return true;
  }

 private:
  std::string root_;
};

TEST_F(RecordTableTest, AFileTheStorageDeletesLeavesTheTable) {
  const std::string a = Drive("a");
  const std::string oldest = Touch(a, "DVR_Record/Video/CH01/20240102/01CH20240102030405.avi");
  InsertRecordRow(db_, 0, "01CH20240102030405.avi", oldest, {}, {});
  RoomyFolderDrive drive(a);
  // The remover is the storage's deletion listener, so each file the storage deletes has its row
  // removed by path.
  RecordRowRemover remover(db_);
  auto config = std::make_unique<StationConfig>();
  RecordStorage storage(*config, drive, &remover);
  storage.RefreshDriveTable();
  // A refreshed table leaves rows unallowed, so the single drive is allowed by hand before the
  // pass.
  config->global.DriveTable[0].bUse = 1;

  ASSERT_TRUE(storage.DeleteOldestRecordFile());
  EXPECT_FALSE(std::filesystem::exists(oldest));
  EXPECT_EQ(Rows(), "");
}

TEST_F(RecordTableTest, TheLogIsEmptiedWhenItHoldsMoreThanItsLimit) {
  // The manual clock holds LocalTime still, so the time written with the last log line matches the
  // expected text.
  plat::ScopedManualClock clock;
  // The recursive query runs i from 0 while i < limit - 1, inserting kLogTableLimit rows; the
  // expected counts show this is 65500 rows with IDs 0 to 65499.
  ASSERT_TRUE(db_.ExecDml("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO LOG_TB SELECT i, '2024-01-01 00:00:00', 'admin', 'old' FROM n",
                          {kLogTableLimit - 1}));
  // A table holding exactly the limit is kept: this line gets ID 65500, the row count before it,
  // making 65501 rows.
  AppendLogEntry(db_, "bob", "at the limit");
  EXPECT_EQ(ShellAfterClose("SELECT count(*), max(ID) FROM LOG_TB; SELECT ID, ADMIN_NAME, LOG_DATA FROM LOG_TB WHERE LOG_DATA != 'old';"),
            "65501|65500\n65500|bob|at the limit\n")
      << "65500 rows are still within the limit";

  // Now the table holds more than the limit, so it is emptied and the new line starts again at ID
  // 0; the quotes and SQL-like text come back exactly as given.
  AppendLogEntry(db_, "用户 'x'", "past the limit -- '; DROP TABLE LOG_TB;");
  EXPECT_EQ(ShellAfterClose("SELECT * FROM LOG_TB;"),
            "0|" + FormatDbTime(plat::LocalTime()) + "|用户 'x'|past the limit -- '; DROP TABLE LOG_TB;\n");
}

TEST_F(RecordTableTest, IndexingReadsChannelAndStartFromTwentyTwoCharacterNames) {
  struct Case {
    const char *name;
    bool indexed;
    const char *row;  // CH_NUM|REC_TIME
  };
  // Only 22-character names are indexed: two channel digits (stored less one, so 36 gives 35), CH,
  // then the start as yyyymmddhhmmss; 21 and 23 characters are refused.
  const Case cases[] = {
      {"01CH20240102030405.avi", true, "0|2024-01-02 03:04:05"},
      {"36CH20241231235959.txt", true, "35|2024-12-31 23:59:59"},  // the extension is not checked
      {"01CH2024010203040.avi", false, ""},
      {"01CH202401020304055.avi", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/drive/DVR_Record/Video/CH01/20240102/") + c.name;
    EXPECT_EQ(IndexRecordFile(db_, path), c.indexed);
    EXPECT_FALSE(IndexRecordFile(db_, path)) << "the same name and path is indexed once";
    EXPECT_EQ(ShellAfterClose("SELECT CH_NUM, REC_TIME FROM REC_TABLE WHERE REC_NAME = '" + std::string(c.name) + "';"),
              c.indexed ? std::string(c.row) + "\n" : "");
  }
}

TEST_F(RecordTableTest, TheRebuildIndexesTheRecordFoldersOfEveryDriveOnce) {
  plat::ScopedManualClock clock;
  const std::string a = Drive("a"), b = Drive("b");
  const std::string video = "DVR_Record/Video/";
  const std::string a1 = Touch(a, video + "CH01/20240102/01CH20240102030405.avi");
  // An .idx name is indexed as well, since only the name's length and layout are read.
  const std::string a2 = Touch(a, video + "CH01/20240102/01CH20240102031000.idx");
  Touch(a, video + "CH01/20240102/short.avi");
  Touch(a, video + "CH01/01CH20240102030405.avi");  // not in a day folder
  Touch(a, video + "02CH20240102030405.avi");       // not in a channel folder
  // Files in the Motion tree get no row; the expected rows hold only Video files.
  Touch(a, "DVR_Record/Motion/CH01/20240102/01CH20240102030405.avi");
  const std::string b1 = Touch(b, video + "CH07/20231231/07CH20231231235900.avi");
  // A file the station closed itself keeps its row with the end time.
  InsertRecordRow(db_, 0, "01CH20240102030405.avi", a1, {2024, 1, 0, 2, 3, 4, 5, 0}, {2024, 1, 0, 2, 3, 9, 5, 0});

  RecordTableRebuild rebuild(db_);
  // A drive root that does not exist adds nothing and does not stop the other drives.
  rebuild.CheckRecordTableRebuild({a, b, Drive("missing")});
  // Running is already true on return, so the rebuild goes on in the background until
  // WaitFinished.
  EXPECT_TRUE(rebuild.Running());
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  EXPECT_FALSE(rebuild.Running());
  EXPECT_FALSE(rebuild.Busy());
  EXPECT_FALSE(Marker(kRebuildStartedMarker));
  // The done marker holds the single byte 1, and the start marker is gone once a pass completes.
  EXPECT_EQ(std::ifstream(folder_.File(kRebuildDoneMarker)).get(), 1);
  const std::string expected = "01CH20240102030405.avi|0|" + a1 + "|2024-01-02 03:04:05|'2024-01-02 03:09:05'\n" +
                               "01CH20240102031000.idx|0|" + a2 + "|2024-01-02 03:10:00|NULL\n" +
                               "07CH20231231235900.avi|6|" + b1 + "|2023-12-31 23:59:00|NULL\n";
  // a1 keeps the end time of its inserted row, the indexed files have NULL, and b1's channel 07 is
  // stored as 6.
  EXPECT_EQ(Rows(), expected);

  // Every later start indexes what a killed station left without a row; the markers stay.
  const std::string a3 = Touch(a, video + "CH02/20240103/02CH20240103000000.avi");
  rebuild.CheckRecordTableRebuild({a, b});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  // a3's path sorts between a's and b's rows, so its line is spliced in before the first 07CH row.
  const std::string withA3 = expected.substr(0, expected.find("07CH")) + "02CH20240103000000.avi|1|" + a3 +
                             "|2024-01-03 00:00:00|NULL\n" + expected.substr(expected.find("07CH"));
  EXPECT_EQ(Rows(), withA3);
  EXPECT_FALSE(Marker(kRebuildStartedMarker));

  // With the done marker removed the rebuild runs again and adds only b2; the rows already there
  // stay.
  std::filesystem::remove(folder_.File(kRebuildDoneMarker));
  const std::string b2 = Touch(b, video + "CH08/20231231/08CH20231231235900.avi");
  rebuild.CheckRecordTableRebuild({a, b});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  EXPECT_EQ(Rows(), withA3 + "08CH20231231235900.avi|7|" + b2 + "|2023-12-31 23:59:00|NULL\n")
      << "without its marker the rebuild adds only what is missing";
  EXPECT_EQ(std::ifstream(folder_.File(kRebuildDoneMarker)).get(), 1);
}

TEST_F(RecordTableTest, AStoppedRebuildKeepsItsStartMarkerAndGoesOnAtTheNextStart) {
  const std::string a = Drive("a");
  const std::string a1 = Touch(a, "DVR_Record/Video/CH01/20240102/01CH20240102030405.avi");
  {
    // Time moves only when the test says so: the rebuild waits in its first 1 ms pause.
    plat::ScopedManualClock clock(0, 1'700'000'000'000, false);
    RecordTableRebuild rebuild(db_);
    rebuild.CheckRecordTableRebuild({a});
    while (clock->WaitingThreads() == 0) std::this_thread::yield();
    rebuild.RequestStop();
    // Advancing one millisecond wakes the paused thread, which then finds the stop request and
    // ends without indexing a1.
    clock->Advance(1);
    ASSERT_TRUE(rebuild.WaitFinished(60000));
    EXPECT_FALSE(rebuild.Running());
    EXPECT_TRUE(Marker(kRebuildStartedMarker));
    EXPECT_FALSE(Marker(kRebuildDoneMarker));
    EXPECT_EQ(Rows(), "");

    rebuild.ResetRecordTable({a});
    EXPECT_FALSE(rebuild.Running()) << "an interrupted rebuild is left to the next successful open";
  }
  // A new rebuild with the start marker still present indexes a1, then writes the done marker and
  // removes the start marker.
  plat::ScopedManualClock clock;
  RecordTableRebuild rebuild(db_);
  rebuild.CheckRecordTableRebuild({a});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  EXPECT_EQ(Rows(), "01CH20240102030405.avi|0|" + a1 + "|2024-01-02 03:04:05|NULL\n");
  EXPECT_TRUE(Marker(kRebuildDoneMarker));
  EXPECT_FALSE(Marker(kRebuildStartedMarker));
}

TEST_F(RecordTableTest, ResetEmptiesTheTableOnlyBeforeAnyRebuild) {
  plat::ScopedManualClock clock;
  const std::string a = Drive("a");
  const std::string a1 = Touch(a, "DVR_Record/Video/CH03/20240102/03CH20240102030405.avi");
  // A row for a file that no drive holds.
  InsertRecordRow(db_, 5, "06CH20200101000000.avi", "/gone/06CH20200101000000.avi", {}, {});

  RecordTableRebuild rebuild(db_);
  // Before any rebuild, reset empties the table and indexes the drives: the stale row goes and
  // only a1 remains.
  rebuild.ResetRecordTable({a});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  const std::string rebuilt = "03CH20240102030405.avi|2|" + a1 + "|2024-01-02 03:04:05|NULL\n";
  EXPECT_EQ(Rows(), rebuilt);

  InsertRecordRow(db_, 5, "06CH20200101000000.avi", "/gone/06CH20200101000000.avi", {}, {});
  // The done marker now exists, so the reinserted stale row survives this reset.
  rebuild.ResetRecordTable({a});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  EXPECT_NE(Rows().find("06CH20200101000000.avi"), std::string::npos) << "after a rebuild, reset leaves the rows alone";
}

TEST_F(RecordTableTest, StatementsOfManyThreadsAndTheRebuildAreSerialised) {
  plat::ScopedManualClock clock;
  const std::string a = Drive("a");
  for (int i = 0; i < 40; ++i) {
    char name[64];
    // Forty files spread over channels 1 to 4, with the seconds 00 to 39 keeping each name
    // distinct.
    std::snprintf(name, sizeof name, "DVR_Record/Video/CH%02d/20240102/%02dCH202401020304%02d.avi", i % 4 + 1, i % 4 + 1, i);
    Touch(a, name);
  }
  RecordTableRebuild rebuild(db_);
  rebuild.CheckRecordTableRebuild({a});
  std::vector<std::thread> writers;
  // Four threads write through the shared db_ while the rebuild is still indexing.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 100; ++i) {
        AppendLogEntry(db_, "admin", "line");
        // Every fourth line also inserts a row, 25 per thread and distinct by t and i, so 100 rows
        // join the rebuild's 40 for 140.
        if (i % 4 == 0) {
          const std::string name = "09CH2024010" + std::to_string(t) + "0000" + std::to_string(100 + i) + ".avi";
          InsertRecordRow(db_, 8, name, "/elsewhere/" + name, {}, {});
        }
      }
    });
  }
  for (std::thread &writer : writers) writer.join();
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  EXPECT_EQ(ShellAfterClose("SELECT count(*), count(DISTINCT ID), min(ID), max(ID) FROM LOG_TB; "
                            "SELECT count(*), count(DISTINCT REC_NAME) FROM REC_TABLE;"),
            "400|400|0|399\n140|140\n")
      << "each line's number is the count before it, so no two lines may count at once";
}

TEST(DriveRootsTest, EveryUsedRowOfTheDriveTableWhateverItsUseFlag) {
  GlobalConfig config{};
  SetText(config.DriveTable[0].szRoot, "/media/a/");
  SetText(config.DriveTable[1].szRoot, "/media/b/");
  SetText(config.DriveTable[2].szRoot, "/media/c/");
  // The use flag is not read: rows 0 and 1 both come back though only row 0 is allowed.
  config.DriveTable[0].bUse = 1;
  // Row 2 has a root but lies past nDriveCount, so it is left out.
  config.nDriveCount = 2;
  EXPECT_EQ(DriveRootsOf(config), (std::vector<std::string>{"/media/a/", "/media/b/"}));
  config.nDriveCount = 1000;
  EXPECT_EQ(DriveRootsOf(config).size(), 3u) << "the count is bounded by the table";
}

}  // namespace
}  // namespace station
