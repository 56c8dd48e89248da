// The client's log lines in LOG_TB of the address book, read back with the sqlite3 shell.
#include <gtest/gtest.h>

#include <string>

#include "../../station/core/tests/sqlite_shell.h"
#include "../../station/core/tests/temp_program_folder.h"
#include "client/client_log.h"
#include "client/station_store.h"
#include "platform/clock.h"

namespace {

using station::SqliteShell;

// Each test gets a fresh program folder, a clock fixed for its lifetime and an open address book,
// and reads LOG_TB back through the sqlite3 shell.
class ClientLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(book_.Open()); }
  std::string Book() const { return folder_.File("sysClient.dll"); }
  void FillLog(int rows) {
    // Counts x from 1 to rows and inserts one identical 'old' line per x, so FillLog(65500) leaves
    // 65500 rows.
    SqliteShell::Run(Book(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" +
                                 std::to_string(rows) +
                                 ") INSERT INTO LOG_TB(UPDATE_TIME,ADMIN_NAME,LOG_DATA) SELECT '2026-01-01 00:00:00','admin','old' FROM c;\n");
  }
  std::string Count() { return SqliteShell::Run(Book(), "SELECT count(*) FROM LOG_TB;\n"); }

  station::TempProgramFolder folder_;
  // The manual clock keeps the time still, so the time the test computes matches the time
  // AppendClientLog stored.
  plat::ScopedManualClock clock_{0, 1'765'620'000'000};
  client::AddressBookDb book_;
};

TEST_F(ClientLog, LinesAreStoredAsGivenWithTimeAndUser) {
  // The quote and the SQL inside the text must come back unchanged.
  const std::string text = "Start Recoder:[CH01]'); DROP TABLE LOG_TB; --";
  client::AppendClientLog(book_.Db(), "admin", text);
  const std::string expectedTime = plat::FormatDateTime(plat::LocalTime());
  EXPECT_EQ(SqliteShell::Run(Book(), "SELECT UPDATE_TIME||'|'||ADMIN_NAME||'|'||LOG_DATA FROM LOG_TB;\n"),
            expectedTime + "|admin|" + text + "\n");
}

TEST_F(ClientLog, TheTableIsEmptiedOnlyPastItsLimit) {
  // 65500 rows plus one line gives 65501, which is kept; the next line empties the table and is
  // then stored, leaving 1 row.
  FillLog(65500);
  client::AppendClientLog(book_.Db(), "admin", "line 65501");
  EXPECT_EQ(Count(), "65501\n");
  client::AppendClientLog(book_.Db(), "admin", "line 65502");
  EXPECT_EQ(Count(), "1\n");
  EXPECT_EQ(SqliteShell::Run(Book(), "SELECT LOG_DATA FROM LOG_TB;\n"), "line 65502\n");
}

}  // namespace
