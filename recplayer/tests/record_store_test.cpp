// The record store over a "sysCap.db" written by the station's own record-table code and by the
// sqlite3 shell: a day read into the 36 x 24 hour buckets, the hour edges, rows the buckets must
// not take, and the day test on the record folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "platform/debug_output.h"
#include "recplayer/record_store.h"
#include "sqlite_shell.h"
#include "station/core/record_storage.h"
#include "station/core/record_table.h"
#include "store_fixture.h"

namespace recplayer {
namespace {

using test::StoreFolders;

plat::LocalDateTime At(int y, int mo, int d, int h, int mi, int s) {
  plat::LocalDateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return t;
}

// Loads every hour of every channel of day, as the time bar does.
void LoadDay(RecordStore &store, HourBuckets &buckets, const OleDateTime &day) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int hour = 0; hour < kHoursPerDay; ++hour) {
      store.QueryHourRecords(buckets.At(channel, hour), OleAddSeconds(day, hour * 3600), channel, hour);
    }
  }
}

// Every non-empty bucket as (channel, hour) -> the record starts in bucket order.
std::map<std::pair<int, int>, std::vector<std::string>> Contents(const HourBuckets &buckets) {
  std::map<std::pair<int, int>, std::vector<std::string>> contents;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int hour = 0; hour < kHoursPerDay; ++hour) {
      for (const auto &entry : buckets.At(channel, hour)) {
        EXPECT_EQ(entry->channel, channel);
        EXPECT_EQ(entry->hour, hour);
        contents[{channel, hour}].push_back(OleFormatDbTime(entry->start));
      }
    }
  }
  return contents;
}

class RecordStoreTest : public ::testing::Test {
 protected:
  // A row written by the station's own code, for a file in its usual place.
  void StationRow(int channel, const plat::LocalDateTime &start, int seconds) {
    station::StationDb db;
    ASSERT_TRUE(db.OpenStationDb());
    const std::string path = station::RecordDayFolder(folders_.Drive(), station::RecordKind::Video, channel, start) +
                             "/" + station::RecordFileName(channel, start);
    const OleDateTime end = OleAddSeconds(OleFromLocal(start), seconds);
    plat::LocalDateTime endParts;
    ASSERT_TRUE(OleToLocal(end, endParts));
    station::InsertRecordRow(db, channel, station::RecordFileName(channel, start), path, start, endParts);
  }

  StoreFolders folders_;
};

TEST_F(RecordStoreTest, ADayIntoHourBuckets) {
  // The day 2012-03-01, with rows of the days around it.
  StationRow(0, At(2012, 3, 1, 0, 0, 0), 60);       // midnight: hour 0 only
  StationRow(0, At(2012, 2, 29, 23, 59, 59), 60);   // the day before
  StationRow(0, At(2012, 3, 1, 23, 59, 59), 60);    // last second of the day
  StationRow(0, At(2012, 3, 2, 0, 0, 0), 60);       // next day
  StationRow(35, At(2012, 3, 1, 10, 58, 0), 1320);  // runs to 11:20: hour 10 only
  StationRow(35, At(2012, 3, 1, 11, 0, 0), 60);     // on the hour: hour 11, not 10
  StationRow(35, At(2012, 3, 1, 10, 59, 59), 60);
  StationRow(35, At(2012, 3, 1, 10, 5, 0), 60);     // after 10:58 in the table: read first, by start
  StationRow(17, At(2012, 3, 1, 12, 30, 0), 60);

  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive()});
  HourBuckets buckets;
  LoadDay(store, buckets, OleParseDateTime("2012-03-01"));

  const std::map<std::pair<int, int>, std::vector<std::string>> expected = {
      {{0, 0}, {"2012-03-01 00:00:00"}},
      {{0, 23}, {"2012-03-01 23:59:59"}},
      {{17, 12}, {"2012-03-01 12:30:00"}},
      {{35, 10}, {"2012-03-01 10:05:00", "2012-03-01 10:58:00", "2012-03-01 10:59:59"}},
      {{35, 11}, {"2012-03-01 11:00:00"}},
  };
  EXPECT_EQ(Contents(buckets), expected);
  const RecordEntry &at1058 = *buckets.At(35, 10)[1];
  EXPECT_EQ(at1058.path, folders_.VideoFolder() + "/CH36/20120301/36CH20120301105800.avi");
  EXPECT_TRUE(at1058.end.valid);
  EXPECT_EQ(at1058.end.value, 0.0);

  // The next day refills the same buckets; an empty day leaves them all empty.
  LoadDay(store, buckets, OleParseDateTime("2012-03-02"));
  EXPECT_EQ(Contents(buckets), (std::map<std::pair<int, int>, std::vector<std::string>>{{{0, 0}, {"2012-03-02 00:00:00"}}}));
  LoadDay(store, buckets, OleParseDateTime("2012-03-05"));
  EXPECT_TRUE(Contents(buckets).empty());

  LoadDay(store, buckets, OleParseDateTime("2012-03-01"));
  buckets.ClearHourBuckets();
  EXPECT_TRUE(Contents(buckets).empty());
}

TEST_F(RecordStoreTest, RowsTheBucketsDoNotTake) {
  StationRow(2, At(2012, 3, 1, 9, 0, 0), 60);
  const std::string inside = folders_.VideoFolder() + "/CH03/20120301/03CH20120301091000.avi";
  const std::string sql =
      "insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values"
      "('03CH20120301091000.avi',2,'" + inside + "','2012-03-01 09:10:00'),"  // twice: two entries
      "('03CH20120301091000.avi',2,'" + inside + "','2012-03-01 09:10:00'),"
      "('x',2,'" + inside + "','2012-03-01 9:20:00'),"                           // not a date-time text
      "('x',2,'" + inside + "','2012-13-01 09:20:00'),"
      "('x',2,'/etc/passwd','2012-03-01 09:30:00'),"                            // outside the folders
      "('x',2,'" + folders_.VideoFolder() + "/../../x.avi','2012-03-01 09:31:00'),"
      "('x',2,'" + folders_.VideoFolder() + "-other/CH03/x.avi','2012-03-01 09:32:00'),"
      "('x',2,'" + folders_.VideoFolder() + "/CH03/" + std::string(300, 'a') + "','2012-03-01 09:33:00');";
  station::SqliteShell::Run(folders_.DbPath(), sql);

  // A link inside the folder that leads out of it.
  std::filesystem::create_symlink("/etc/hostname", folders_.VideoPath("CH03/20120301/03CH20120301094000.avi"));
  station::SqliteShell::Run(folders_.DbPath(),
                            "insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values('l',2,'" +
                                folders_.VideoFolder() + "/CH03/20120301/03CH20120301094000.avi','2012-03-01 09:40:00');");

  plat::DebugCapture log;
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive()});
  HourBucket bucket;
  store.QueryHourRecords(bucket, OleParseDateTime("2012-03-01 09:00:00"), 2, 9);
  std::vector<std::string> starts;
  for (const auto &entry : bucket) starts.push_back(OleFormatDbTime(entry->start));
  EXPECT_EQ(starts, (std::vector<std::string>{"2012-03-01 09:00:00", "2012-03-01 09:10:00", "2012-03-01 09:10:00"}));
  EXPECT_EQ(log.Count("outside the record folders"), 5u);

  // Without a drive in the table no path is inside a record folder.
  RecordStore unscanned;
  unscanned.QueryHourRecords(bucket, OleParseDateTime("2012-03-01 09:00:00"), 2, 9);
  EXPECT_TRUE(bucket.empty());
}

TEST_F(RecordStoreTest, EndTimesOfFilesThatCannotBeMeasured) {
  StationRow(4, At(2012, 3, 1, 8, 0, 0), 60);  // no such file
  const std::string text = folders_.VideoPath("CH05/20120301/05CH20120301081000.avi");
  StoreFolders::WriteFile(text, "not a RIFF file");
  station::SqliteShell::Run(folders_.DbPath(), "insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values('n',4,'" +
                                                   text + "','2012-03-01 08:10:00');");
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive()});
  HourBucket bucket;
  store.QueryHourRecords(bucket, OleParseDateTime("2012-03-01 08:00:00"), 4, 8);
  ASSERT_EQ(bucket.size(), 2u);
  store.FillRecordEndTimes(bucket);
  for (const auto &entry : bucket) {
    EXPECT_TRUE(entry->end.valid);
    EXPECT_EQ(OleFormatDbTime(entry->end), OleFormatDbTime(entry->start));
  }
}

// The station and the store answer "where are the recordings" from one list: the folders of
// "recordfolders.txt" after the mounted drives. What the station records into such a folder is
// found, and a folder too long for the station's drive table is left out by both.
TEST_F(RecordStoreTest, FindsWhatTheStationRecordsIntoARecordFolder) {
  const std::string tooLong = folders_.Path() + "/a-folder-whose-root-is-too-long/";
  std::filesystem::create_directories(tooLong);
  StoreFolders::WriteFile(folders_.Path() + "/" + station::kRecordFoldersFileName,
                          "# record folders\n" + folders_.Drive() + "\n" + tooLong + "\n");

  station::StationConfig config{};
  station::RecordStorage storage(config);
  storage.RefreshDriveTable();
  const std::vector<std::string> stationRoots = station::DriveRootsOf(config.global);
  ASSERT_FALSE(stationRoots.empty());
  EXPECT_EQ(stationRoots.back(), folders_.Drive());
  int row = -1;
  for (int r = 0; r < config.global.nDriveCount; ++r)
    if (stationRoots[static_cast<size_t>(r)] == folders_.Drive()) row = r;
  ASSERT_GE(row, 0);
  config.global.DriveTable[row].bUse = 1;  // marked on the System page
  config.global.nRecordDrive = row;
  config.global.qwMinFree = 0;

  // The station's own path for a recording of channel 3 and its row.
  const plat::LocalDateTime start = At(2012, 3, 1, 9, 15, 0);
  std::string path;
  ASSERT_TRUE(storage.Get_Save_filename(start, path, 2, station::StorageWait::NoWait));
  ASSERT_EQ(path.rfind(folders_.Drive(), 0), 0u) << path;
  StoreFolders::WriteFile(path, "RIFF");
  {
    station::StationDb db;
    ASSERT_TRUE(db.OpenStationDb());
    station::InsertRecordRow(db, 2, station::RecordFileName(2, start), path, start, At(2012, 3, 1, 9, 16, 0));
  }

  RecordStore store;
  store.ScanLogicalDrives();
  std::vector<std::string> storeRoots;
  for (int i = 0; i < store.DriveCount(); ++i) storeRoots.push_back(store.Drive(i));
  EXPECT_EQ(storeRoots, stationRoots);
  EXPECT_TRUE(store.InsideRecordFolders(path));
  EXPECT_EQ(store.DayHasRecords(OleParseDateTime("2012-03-01")), 1);
  HourBuckets buckets;
  LoadDay(store, buckets, OleParseDateTime("2012-03-01"));
  const std::map<std::pair<int, int>, std::vector<std::string>> expected{{{2, 9}, {"2012-03-01 09:15:00"}}};
  EXPECT_EQ(Contents(buckets), expected);
}

TEST_F(RecordStoreTest, DayTestLooksAtTheFolders) {
  RecordStore store;
  store.ScanLogicalDrives({"/nonexistent-drive-for-the-test", folders_.Drive()});
  ASSERT_EQ(store.DriveCount(), 1);  // a root whose space cannot be queried is left out

  StationRow(0, At(2012, 3, 3, 10, 0, 0), 60);  // rows but no folder
  std::filesystem::create_directories(folders_.VideoFolder() + "/CH01/20120301");  // empty day folder
  std::filesystem::create_directories(folders_.VideoFolder() + "/CH36/20120302");
  std::filesystem::create_directories(folders_.VideoFolder() + "/20120304");       // directly under Video
  std::filesystem::create_directories(folders_.VideoFolder() + "/CH37/20120305");  // not a channel folder
  const struct {
    const char *day;
    int expected;
  } cases[] = {{"2012-03-01 17:45:00", 1}, {"2012-03-02", 1}, {"2012-03-03", 0},
               {"2012-03-04", 1},          {"2012-03-05", 0}, {"2012-03-06", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(store.DayHasRecords(OleParseDateTime(c.day)), c.expected);
  }
  EXPECT_EQ(store.DayHasRecords(OleDateTime{0.0, false}), 0);
  EXPECT_TRUE(RecordStore::FolderExists(folders_.VideoFolder()));
  EXPECT_FALSE(RecordStore::FolderExists(folders_.DbPath()));

  RecordStore noDrives;
  EXPECT_EQ(noDrives.DayHasRecords(OleParseDateTime("2012-03-01")), 0);
}

}  // namespace
}  // namespace recplayer
