/*
 * Tests the station database with the sqlite3 shell as a reader from outside: after the station
 * writes its schema and rows, the shell's output must match them exactly. Further cases cover the
 * query cursor, files that are not station databases being renamed aside and replaced, a file
 * locked by another process opening read-only after exactly the busy time-out, and a path that
 * cannot be opened, where every call must fail without effect. Each TEST_F gets a fresh program
 * folder and StationDb from the fixture. Tests that loop over cases delete the database file at
 * the end of each pass, so the next pass starts with no file.
 */
#include "station/core/station_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "station/core/config_file.h"
#include "station/core/log_table.h"
#include "station/core/record_table.h"
#include "station/core/user_store.h"
#include "station_db_fixture.h"

namespace station {
namespace {

constexpr uint32_t kTestIterations = 1000;  // keeps the password hashing of the tests quick

// Reads in binary so a byte-for-byte comparison sees every byte; a file that cannot be opened
// yields an empty string.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so an empty bytes argument leaves a zero-length file.
void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(StationDbTest, TheShellReadsTheSchemaAndRowsTheStationWrote) {
  plat::ScopedManualClock clock;
  ASSERT_TRUE(db_.OpenStationDb());
  EXPECT_EQ(db_.OpenState(), StationDbOpen::Open);
  AppendLogEntry(db_, "admin", "DVR System Run");
  // The shell output below shows the fifth to seventh fields as hour, minute and second, so the
  // two times are 03:04:05 and 03:09:05; the fourth field does not appear in the stored text.
  plat::LocalDateTime start{2024, 1, 2, 2, 3, 4, 5, 0}, end{2024, 1, 2, 2, 3, 9, 5, 0};
  const std::string path = "/media/rec/DVR_Record/Video/CH03/20240102/03CH20240102030405.avi";
  InsertRecordRow(db_, 2, "03CH20240102030405.avi", path, start, end);
  UserStore users(db_, kTestIterations);
  ASSERT_EQ(users.AddUser("bob", "pw", "night shift"), kUserDone);
  // Closed before any shell runs, so every write is in the file and the station holds no lock.
  db_.CloseStationDb();

  // Checks once that the shell can start at all, so a missing sqlite3 gives one clear failure
  // instead of many mismatches against empty output.
  SqliteShell probe(DbPath());
  ASSERT_TRUE(probe.Started()) << "the sqlite3 shell is missing (scripts/setup.sh installs it)";
  probe.Finish();

  // .schema prints each CREATE statement as it was stored, spacing included, so this pins the
  // station's table texts character for character.
  EXPECT_EQ(Shell(".schema"),
            "CREATE TABLE KZ_ADMIN(ID int ,KZ_US char(64),KZ_PS char(64),KZ_DESC char(64));\n"
            "CREATE TABLE LOG_TB(ID int,UPDATE_TIME DATETIME ,ADMIN_NAME char(64),LOG_DATA char(128));\n"
            "CREATE TABLE CAM_FUN_SET(KZ_ID int,KZ_CAM_NUM int,KZ_PREVIEW int ,KZ_CAM_CTL int,KZ_REPLAY int,"
            "KZ_SYS_ADMIN int,KZ_REMOTE int,KZ_SYS_EXIT int);\n"
            "CREATE TABLE REC_TABLE(REC_NAME char(128),CH_NUM int, REC_PATH char(128),REC_TIME DATETIME ,"
            "REC_END_TIME DATETIME);\n");
  // The manual clock fixes the entry's time, so the same LocalTime formatted by FormatDbTime must
  // match; the first entry's ID is 0.
  EXPECT_EQ(Shell("SELECT * FROM LOG_TB;"), "0|" + FormatDbTime(plat::LocalTime()) + "|admin|DVR System Run\n");
  EXPECT_EQ(Shell("SELECT * FROM REC_TABLE;"),
            "03CH20240102030405.avi|2|" + path + "|2024-01-02 03:04:05|2024-01-02 03:09:05\n");
  // The admin row with ID 1 and an empty description exists although only bob was added, so
  // opening the database supplies it; bob gets ID 2.
  EXPECT_EQ(Shell("SELECT ID, KZ_US, KZ_DESC FROM KZ_ADMIN ORDER BY ID;"), "1|admin|\n2|bob|night shift\n");
  // For user 2 the permission table holds 36 rows numbered 1 to 36, and no row has a sum below 6
  // over its six right columns.
  EXPECT_EQ(Shell("SELECT count(*), min(KZ_CAM_NUM), max(KZ_CAM_NUM), min(KZ_PREVIEW + KZ_CAM_CTL + KZ_REPLAY + "
                  "KZ_SYS_ADMIN + KZ_REMOTE + KZ_SYS_EXIT) FROM CAM_FUN_SET WHERE KZ_ID = 2;"),
            "36|1|36|6\n");
  EXPECT_EQ(Shell("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(StationDbTest, QueriesStandOnTheirFirstRowAndReadColumnsByName) {
  ASSERT_TRUE(db_.OpenStationDb());
  // Entries get IDs 0, 1 and 2; ID 1 has empty text and ID 2 gets NULL below, so the query reads
  // an empty string and a NULL.
  for (int i = 0; i < 3; ++i) AppendLogEntry(db_, "admin", i == 1 ? "" : "line");
  db_.ExecDml("UPDATE LOG_TB SET LOG_DATA = NULL WHERE ID = 2");

  // The brace list binds 1 to the single placeholder, selecting IDs 1 and 2.
  ASSERT_TRUE(db_.ExecQuery("SELECT * FROM LOG_TB WHERE ID >= ? ORDER BY ID", {1}));
  EXPECT_EQ(db_.GetRowCount(), 2);
  int id = -1;
  EXPECT_TRUE(db_.GetFieldInt("id", id));  // names compare without case
  EXPECT_EQ(id, 1) << "after counting, the query stands on its first row again";
  EXPECT_EQ(db_.FieldIndex("log_data"), 3);
  EXPECT_EQ(db_.FieldIndex(""), -1);
  EXPECT_EQ(db_.FieldIndex("NO_SUCH"), -1);
  // A column that does not exist still writes the out value, 0 over the -1.
  int missing = -1;
  db_.GetFieldInt("NO_SUCH", missing);
  EXPECT_EQ(missing, 0);
  ASSERT_TRUE(db_.NextRow());
  EXPECT_EQ(db_.GetFieldText("LOG_DATA"), "") << "NULL reads as empty text";
  EXPECT_FALSE(db_.NextRow());
  EXPECT_TRUE(db_.Eof());

  plat::DebugCapture log;
  // A statement that fails to prepare leaves the query empty, at its end with no rows, and the
  // SQLite error text goes to the debug output.
  EXPECT_FALSE(db_.ExecQuery("SELECT * FROM NO_SUCH_TABLE"));
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.GetRowCount(), 0);
  EXPECT_TRUE(log.Contains("no such table: NO_SUCH_TABLE"));
  // Two values for one placeholder make the call fail rather than drop the extra value.
  EXPECT_FALSE(db_.ExecDml("insert into LOG_TB(ID) values (?,?)", {1, 2})) << "more values than parameters";
  EXPECT_TRUE(db_.FinalizeQuery());
}

// Move assignment drops the target's own statement; the source is left with none and reads as
// being at its end, and Rerun restarts the taken-over statement at its first row.
TEST(CppSQLite3QueryTest, AssignmentTakesOverTheStatement) {
  CppSQLite3DB db;
  ASSERT_EQ(db.Open(":memory:", false, true), SQLITE_OK);
  CppSQLite3Query first = db.Query("SELECT 1 AS A UNION ALL SELECT 2");
  CppSQLite3Query second = db.Query("SELECT 3 AS B");
  second = std::move(first);
  EXPECT_FALSE(first.HasStatement());
  EXPECT_TRUE(first.Eof());
  EXPECT_EQ(second.FieldText(second.FieldIndex("a")), "1");
  EXPECT_TRUE(second.NextRow());
  EXPECT_EQ(second.FieldText(0), "2");
  EXPECT_FALSE(second.NextRow());
  EXPECT_TRUE(second.Rerun());
  EXPECT_EQ(second.FieldText(0), "1");
}

// Files that are not the station's database: each is renamed aside unchanged and a fresh
// database with the administrator takes its place.
struct UnusableFile {
  const char *what;
  // Gets the database path and returns the exact bytes written, which the aside copy must equal.
  std::string (*make)(const std::string &path);  // writes the file, returns its bytes
};

std::string MakeShellDatabase(const std::string &path, const std::string &script) {
  SqliteShell::Run(path, script);
  return ReadFile(path);
}

// Builds the station's own schema, one statement per line, so a case can differ from a real
// station file by a single detail.
std::string StationSchemaScript() {
  std::string script;
  for (const char *statement : kStationDbSchema) script += std::string(statement) + "\n";
  return script;
}

const UnusableFile kUnusableFiles[] = {
    {"text", [](const std::string &path) {
       std::string text;
       for (int i = 0; i < 200; ++i) text += "not a database at all\n";
       WriteFile(path, text);
       return text;
     }},
    {"empty file", [](const std::string &path) {
       WriteFile(path, "");
       return std::string();
     }},
    {"foreign tables", [](const std::string &path) {
       // A valid SQLite file with unrelated tables, so only the schema check can reject it.
       return MakeShellDatabase(path, "create table photos(id int, data blob); insert into photos values (1, x'00');");
     }},
    {"record table without end time", [](const std::string &path) {
       std::string script = StationSchemaScript();
       // Removes the 22 characters of ",REC_END_TIME DATETIME", so the schema lacks one column and
       // is otherwise the station's.
       script.replace(script.find(",REC_END_TIME DATETIME"), 22, "");
       return MakeShellDatabase(path, script);
     }},
    {"damaged pages", [](const std::string &path) {
       // Bytes 12288 up to 20479 (4096 * 3 to 4096 * 5) are overwritten, stopping at the file's
       // end; the first 4096 bytes are left as written.
       MakeShellDatabase(path, StationSchemaScript() +
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                   "INSERT INTO LOG_TB SELECT i, '2024-01-01 00:00:00', 'admin', printf('line %d', i) FROM n;");
       std::string bytes = ReadFile(path);
       for (size_t i = 4096 * 3; i < 4096 * 5 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
       WriteFile(path, bytes);
       return bytes;
     }},
};

TEST_F(StationDbTest, AnUnusableFileIsKeptAsideAndAFreshDatabaseServes) {
  for (const UnusableFile &c : kUnusableFiles) {
    SCOPED_TRACE(c.what);
    const std::string original = c.make(DbPath());
    // The rebuild-done marker is present before opening; replacing the database must remove it,
    // which is checked below.
    WriteFile(folder_.File(kRebuildDoneMarker), "\x01");
    plat::DebugCapture log;

    // Replacing an unusable file still counts as a successful open.
    ASSERT_TRUE(db_.OpenStationDb());
    EXPECT_EQ(db_.OpenState(), StationDbOpen::Replaced);
    const std::string aside = db_.SetAsideName();
    EXPECT_TRUE(aside.starts_with("sysCap.db.bad-")) << aside;
    EXPECT_EQ(ReadFile(folder_.File(aside)), original) << "the old file is kept byte for byte";
    EXPECT_TRUE(log.Contains("sysCap.db: not a station database")) << log.Text();
    EXPECT_TRUE(log.Contains("kept as " + aside + ", a fresh database is used")) << log.Text();
    EXPECT_FALSE(std::filesystem::exists(folder_.File(kRebuildDoneMarker))) << "the record folders are indexed again";

    UserStore users(db_, kTestIterations);
    // In the fresh database the administrator's password is empty.
    EXPECT_EQ(users.CheckUserPassword("admin", ""), 1);
    AppendLogEntry(db_, "admin", "after repair");
    db_.CloseStationDb();
    EXPECT_EQ(Shell("SELECT LOG_DATA FROM LOG_TB; PRAGMA integrity_check;"), "after repair\nok\n");

    // Both files are removed so the next case starts with no database.
    std::filesystem::remove(folder_.File(aside));
    std::filesystem::remove(DbPath());
  }
}

enum class LockKind { Exclusive, Reserved };

TEST_F(StationDbTest, AFileLockedByAnotherProcessOpensReadOnlyAfterTheBusyTimeout) {
  for (LockKind kind : {LockKind::Exclusive, LockKind::Reserved}) {
    SCOPED_TRACE(kind == LockKind::Exclusive ? "exclusive" : "reserved");
    {
      // Scoped so this connection is closed before the shell takes its lock.
      StationDb first;
      ASSERT_TRUE(first.OpenStationDb());
      AppendLogEntry(first, "admin", "before");
    }
    SqliteShell holder(DbPath());
    ASSERT_TRUE(holder.Started());
    // BEGIN IMMEDIATE with an uncommitted insert holds a reserved lock; the ".print locked" line
    // lets ReadUntilLine wait until the lock is actually held.
    holder.Send(kind == LockKind::Exclusive ? "BEGIN EXCLUSIVE;\n.print locked\n"
                                            : "BEGIN IMMEDIATE; INSERT INTO LOG_TB(ID) VALUES (99);\n.print locked\n");
    ASSERT_TRUE(holder.ReadUntilLine("locked"));

    // Under the manual clock the ticks counted here come only from the busy wait, so the elapsed
    // time can equal the time-out exactly.
    plat::ScopedManualClock clock;
    plat::DebugCapture log;
    const uint32_t before = plat::TickCount();
    ASSERT_TRUE(db_.OpenStationDb());
    EXPECT_EQ(plat::TickElapsed(plat::TickCount(), before), CppSQLite3DB::kDefaultBusyTimeoutMs)
        << "the other process's lock is waited for exactly the busy time-out";
    EXPECT_EQ(db_.OpenState(), StationDbOpen::ReadOnly);
    EXPECT_TRUE(log.Contains("sysCap.db: locked by another process; opened read-only")) << log.Text();

    const uint32_t beforeWrite = plat::TickCount();
    EXPECT_FALSE(db_.ExecDml("insert into LOG_TB(ID) values (?)", {7}));
    EXPECT_EQ(plat::TickCount(), beforeWrite) << "a write is refused at once, not after another wait";
    UserStore users(db_, kTestIterations);
    // Reading during the lock is checked only under the reserved lock.
    if (kind == LockKind::Reserved) {
      EXPECT_EQ(users.CheckUserPassword("admin", ""), 1) << "readers are not blocked";
    }

    // Closing the shell's input ends it without COMMIT, so its open transaction and the row with
    // ID 99 are rolled back, as the final check shows.
    holder.Finish();
    EXPECT_EQ(users.CheckUserPassword("admin", ""), 1) << "once the lock is gone the users are readable";
    // The read-only connection does not store this entry; the shell below sees only the first
    // pass's "before".
    AppendLogEntry(db_, "admin", "not stored");
    db_.CloseStationDb();
    EXPECT_EQ(Shell("SELECT group_concat(LOG_DATA) FROM LOG_TB;"), "before\n") << "the file is unchanged";
    std::filesystem::remove(DbPath());
  }
}

TEST_F(StationDbTest, WithoutADatabaseEveryCallFailsHarmlessly) {
  // A directory at the database path makes opening fail; it must be neither renamed nor deleted.
  std::filesystem::create_directory(DbPath());  // a folder where the file should be
  const std::string drive = folder_.File("drive") + "/";
  std::filesystem::create_directories(drive + "DVR_Record/Video/CH01/20240102");
  WriteFile(drive + "DVR_Record/Video/CH01/20240102/01CH20240102030405.avi", "avi");
  // The clear-password marker must survive, since the reset needs a database to apply.
  WriteFile(folder_.File(kClearPasswordMarker), "");
  plat::DebugCapture log;

  EXPECT_FALSE(db_.OpenStationDb());
  EXPECT_EQ(db_.OpenState(), StationDbOpen::Closed);
  EXPECT_TRUE(log.Contains("sysCap.db: cannot be opened; the station runs without its database")) << log.Text();
  EXPECT_TRUE(std::filesystem::is_directory(DbPath())) << "nothing was renamed or deleted";

  EXPECT_FALSE(db_.ExecQuery("SELECT * FROM LOG_TB"));
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.GetRowCount(), 0);
  EXPECT_FALSE(db_.NextRow());
  EXPECT_EQ(db_.GetFieldText("ID"), "");
  EXPECT_FALSE(db_.ExecDml("DELETE From REC_TABLE "));
  AppendLogEntry(db_, "admin", "lost");
  InsertRecordRow(db_, 0, "01CH20240102030405.avi", "/x", {}, {});
  EXPECT_FALSE(IndexRecordFile(db_, "/x/01CH20240102030405.avi"));

  UserStore users(db_, kTestIterations);
  EXPECT_EQ(users.CheckUserPassword("admin", ""), 0);
  EXPECT_FALSE(users.HasExitRight("bob"));
  EXPECT_EQ(users.AddUser("bob", "pw", ""), kUserFailed);
  EXPECT_FALSE(users.UpdateUserPassword("admin", "", ""));
  EXPECT_EQ(users.DeleteUser("bob"), kUserFailed);
  EXPECT_TRUE(users.FillUserList("admin").empty());
  EXPECT_FALSE(ApplyAdminPasswordReset(users));
  EXPECT_TRUE(std::filesystem::exists(folder_.File(kClearPasswordMarker))) << "the reset waits for a database";

  plat::ScopedManualClock clock;
  // One drive with one recording file; WaitFinished is given up to 60000 ms to see the rebuild
  // end.
  RecordTableRebuild rebuild(db_);
  rebuild.ResetRecordTable({drive});
  ASSERT_TRUE(rebuild.WaitFinished(60000));
  // The started marker is written even though nothing reached the database.
  EXPECT_TRUE(std::filesystem::exists(folder_.File(kRebuildStartedMarker)));
  EXPECT_FALSE(std::filesystem::exists(folder_.File(kRebuildDoneMarker)))
      << "a rebuild that could not write is not marked done, so the next good start indexes";
  EXPECT_TRUE(log.Contains("record-table rebuild: the database cannot be written")) << log.Text();
}

}  // namespace
}  // namespace station
