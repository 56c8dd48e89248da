// Re-indexing a drive whose record files were written by the station's own AVI writer from the
// shipped capture library's frames on the device simulator: the rows checked with the sqlite3
// shell, the lengths the store then measures checked against ffprobe, and damaged, foreign and
// misplaced files left out with a log line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <semaphore>
#include <thread>

#include "ffprobe_avi.h"
#include "platform/debug_output.h"
#include "recplayer/record_reindex.h"
#include "recplayer/record_search.h"
#include "sqlite_shell.h"
#include "station_records.h"
#include "store_fixture.h"

namespace recplayer {
namespace {

using test::StoreFolders;
using test::WriteStationAvi;

// ffprobe's duration of the video stream, in seconds.
double ProbedSeconds(const std::string &path) {
  const std::string out = avi::test::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" + path + "'");
  return out.empty() ? -1.0 : std::stod(out);
}

class RecordReindexTest : public ::testing::Test {
 protected:
  std::string Rows() {
    return station::SqliteShell::Run(folders_.DbPath(),
                                     "SELECT REC_NAME, CH_NUM, REC_TIME, REC_END_TIME IS NULL FROM REC_TABLE ORDER BY "
                                     "REC_NAME, REC_PATH;");
  }
  StoreFolders folders_;
};

TEST_F(RecordReindexTest, RebuildsTheTableFromTheRecordFolders) {
  const std::string first = folders_.VideoPath("CH01/20120301/01CH20120301101500.avi");
  // The channel comes from the name, whatever the channel and day folders are called.
  const std::string third = folders_.VideoPath("CH07/old/03CH20120301101500.avi");
  const std::string last = folders_.VideoPath("CH36/20120301/36CH20120301235930.avi");
  // The same name under a second path gives a second row.
  const std::string copy = folders_.VideoPath("CH01/copy/01CH20120301101500.avi");
  WriteStationAvi(first, 60, 25);  // 2.4 s
  WriteStationAvi(third, 35, 10);  // 3.5 s
  WriteStationAvi(last, 50, 25);   // 2 s
  std::filesystem::copy_file(first, copy);

  // Left out: damaged and foreign files, names of 21 and 23 characters, files that are not in a
  // day folder, a link leading out of the record folders.
  StoreFolders::WriteFile(folders_.VideoPath("CH02/20120301/02CH20120301110000.avi"), "RIFF\x10\0\0\0AVI damaged");
  StoreFolders::WriteFile(folders_.VideoPath("CH02/20120301/02CH20120301110500.txt"), "a foreign file");
  StoreFolders::WriteFile(folders_.VideoPath("CH02/20120301/2CH20120301110000.avi"), "");
  StoreFolders::WriteFile(folders_.VideoPath("CH02/20120301/002CH20120301110000.avi"), "");
  std::filesystem::copy_file(first, folders_.VideoPath("CH01/01CH20120301120000.avi"));
  std::filesystem::copy_file(first, folders_.VideoPath("01CH20120301130000.avi"));
  const std::string outside = folders_.Path() + "/01CH20120301140000.avi";
  std::filesystem::copy_file(first, outside);
  std::filesystem::create_symlink(outside, folders_.VideoPath("CH01/20120301/01CH20120301140000.avi"));

  {  // a stale row of an earlier index
    RecordStore writer;
    ASSERT_TRUE(writer.Db().ExecDml("insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('stale',0,'/x','2012-03-01 10:00:00')"));
  }

  plat::DebugCapture log;
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive()});
  std::vector<std::pair<ReindexStep, std::string>> progress;
  const std::atomic<bool> stop{false};
  ReindexAllDrives(store, stop, [&](ReindexStep step, const std::string &folder) { progress.emplace_back(step, folder); });

  const std::string expectedRows =
      "01CH20120301101500.avi|0|2012-03-01 10:15:00|1\n"
      "01CH20120301101500.avi|0|2012-03-01 10:15:00|1\n"
      "03CH20120301101500.avi|2|2012-03-01 10:15:00|1\n"
      "36CH20120301235930.avi|35|2012-03-01 23:59:30|1\n";
  EXPECT_EQ(Rows(), expectedRows);
  EXPECT_EQ(progress, (std::vector<std::pair<ReindexStep, std::string>>{{ReindexStep::kFolder, folders_.VideoFolder()},
                                                                        {ReindexStep::kDone, ""}}));
  EXPECT_EQ(log.Count("is not a readable record file; skipped"), 2u) << log.Text();
  EXPECT_EQ(log.Count("is not a record file; skipped"), 2u) << log.Text();
  EXPECT_EQ(log.Count("leads out of the record folders; skipped"), 1u) << log.Text();

  // A second search finds the same files once each.
  ReindexAllDrives(store, stop, nullptr);
  EXPECT_EQ(Rows(), expectedRows);

  // The store reads the rebuilt rows and measures each file by the time its pictures cover (here
  // at the header's rate, so as ffprobe does), to the nearest second.
  const OleDateTime day = OleParseDateTime("2012-03-01");
  const struct {
    int channel, hour;
    std::string path;
  } files[] = {{0, 10, first}, {2, 10, third}, {35, 23, last}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.path);
    HourBucket bucket;
    store.QueryHourRecords(bucket, OleAddSeconds(day, f.hour * 3600), f.channel, f.hour);
    ASSERT_FALSE(bucket.empty());
    store.FillRecordEndTimes(bucket);
    const RecordEntry &entry = *bucket.front();
    EXPECT_EQ(entry.path, f.path);
    const double probed = ProbedSeconds(f.path);
    ASSERT_GT(probed, 0.0);
    EXPECT_EQ(OleToSeconds(entry.end) - OleToSeconds(entry.start), std::lround(probed));
    EXPECT_EQ(MeasureRecordFile(f.path), static_cast<uint32_t>(std::lround(probed)));
  }
  // The last file of the day ends after midnight.
  HourBucket bucket;
  store.QueryHourRecords(bucket, OleAddSeconds(day, 23 * 3600), 35, 23);
  store.FillRecordEndTimes(bucket);
  ASSERT_EQ(bucket.size(), 1u);
  EXPECT_EQ(OleFormatDbTime(bucket.front()->end), "2012-03-01 23:59:32");
}

TEST_F(RecordReindexTest, NoRecordFoldersAndAStopBeforeTheFirstDrive) {
  station::SqliteShell::Run(folders_.DbPath(), "");
  {
    RecordStore writer;
    ASSERT_TRUE(writer.Db().ExecDml("insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('stale',0,'/x','2012-03-01 10:00:00')"));
  }
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive(), folders_.Path()});
  int folders = 0, done = 0;
  const auto count = [&](ReindexStep step, const std::string &) { (step == ReindexStep::kDone ? done : folders)++; };
  ReindexAllDrives(store, std::atomic<bool>{false}, count);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(folders, 2);  // each drive's progress line, though neither has a record folder
  EXPECT_EQ(done, 1);

  WriteStationAvi(folders_.VideoPath("CH01/20120301/01CH20120301101500.avi"), 25, 25);
  ASSERT_TRUE(store.Db().ExecDml("insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('kept',0,'/x','2012-03-01 10:00:00')"));
  folders = done = 0;
  ReindexAllDrives(store, std::atomic<bool>{true}, count);
  EXPECT_EQ(Rows(), "kept|0|2012-03-01 10:00:00|1\n");  // no drive walked: the table stays whole
  EXPECT_EQ(folders, 0);
  EXPECT_EQ(done, 1);
}

// The search on its worker thread: a finished search is followed by a new one from an empty table.
TEST_F(RecordReindexTest, SearchOnItsWorker) {
  const std::string first = folders_.VideoPath("CH01/20120301/01CH20120301101500.avi");
  const std::string second = folders_.VideoPath("CH02/20120301/02CH20120301101500.avi");
  WriteStationAvi(first, 25, 25);
  std::filesystem::copy_file(first, second);
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive()});
  RecordSearch search(store);
  std::binary_semaphore done{0};
  const auto onProgress = [&](ReindexStep step, const std::string &) {
    if (step == ReindexStep::kDone) done.release();
  };

  ASSERT_TRUE(search.StartSearch(onProgress));
  done.acquire();
  EXPECT_EQ(Rows(), "01CH20120301101500.avi|0|2012-03-01 10:15:00|1\n02CH20120301101500.avi|1|2012-03-01 10:15:00|1\n");

  std::filesystem::remove(second);
  ASSERT_TRUE(search.StartSearch(onProgress));
  done.acquire();
  EXPECT_EQ(Rows(), "01CH20120301101500.avi|0|2012-03-01 10:15:00|1\n");
}

// Closing while the worker runs: the wait gives up after 3 s on the process clock, the worker
// finishes the drive it is on and then drops what it built, so the table keeps its rows as they
// were (never half rebuilt); no second worker starts while the first still runs.
TEST_F(RecordReindexTest, StopWhileTheWorkerRuns) {
  const std::string otherDrive = folders_.Path() + "/drive2/";
  const std::string otherDay = station::RecordKindFolder(otherDrive, station::RecordKind::Video) + "/CH01/20120301";
  std::filesystem::create_directories(otherDay);
  WriteStationAvi(folders_.VideoPath("CH01/20120301/01CH20120301101500.avi"), 25, 25);
  WriteStationAvi(otherDay + "/01CH20120301111500.avi", 25, 25);
  plat::ScopedManualClock clock;
  RecordStore store;
  store.ScanLogicalDrives({folders_.Drive(), otherDrive});
  ASSERT_EQ(store.DriveCount(), 2);
  ASSERT_TRUE(store.Db().ExecDml("insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values ('kept',0,'/x','2012-03-01 10:00:00')"));

  std::binary_semaphore reached{0}, release{0};
  std::vector<std::string> walked;
  plat::DebugCapture log;
  {
    RecordSearch search(store);
    ASSERT_TRUE(search.StartSearch([&](ReindexStep step, const std::string &folder) {
      if (step != ReindexStep::kFolder) return;
      walked.push_back(folder);
      if (walked.size() == 1) {
        reached.release();
        release.acquire();  // held on the first drive until the test lets it go
      }
    }));
    reached.acquire();
    // Lets each bounded wait below run out once the test thread really waits in it.
    std::atomic<bool> finished{false};
    std::thread timeKeeper([&] {
      while (!finished.load()) {
        if (clock->WaitingThreads() > 0) clock->Advance(RecordSearch::kStopWaitMs);
        std::this_thread::yield();
      }
    });
    search.StopSearch();  // the dialog closes
    EXPECT_TRUE(search.Running());
    EXPECT_FALSE(search.StartSearch(nullptr));
    finished.store(true);
    timeKeeper.join();
    EXPECT_TRUE(log.Contains("the previous search has not ended")) << log.Text();
    release.release();
  }  // the worker finishes its drive, rolls back and is joined
  EXPECT_EQ(walked, std::vector<std::string>{folders_.VideoFolder()});
  EXPECT_EQ(Rows(), "kept|0|2012-03-01 10:00:00|1\n");
}

}  // namespace
}  // namespace recplayer
