#include "station/core/record_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "station/core/fixed_text.h"
#include "temp_program_folder.h"

namespace station {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// Temporary folders posing as drives. A drive's free space is its capacity less the bytes of the
// files under it, so deleting a file frees space as on a real disk, unless a test pins it.
class FolderDrives final : public StorageSystem {
 public:
  struct Drive {
    std::string root;
    uint64_t capacity = 0;
    std::optional<uint64_t> pinnedFree;
    bool failing = false;
  };

  std::vector<std::string> DriveRoots() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> roots;
    for (const Drive &d : drives_) roots.push_back(d.root);
    return roots;
  }
  bool QuerySpace(const std::string &root, plat::DiskSpace &space) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Drive &d : drives_) {
      if (d.root != root) continue;
      if (d.failing) return false;
      uint64_t used = 0;
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) used += it->file_size(ec);
      space.totalBytes = d.capacity;
      space.freeBytes = d.pinnedFree ? *d.pinnedFree : (used < d.capacity ? d.capacity - used : 0);
      return true;
    }
    return false;
  }
  void Add(Drive drive) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_.push_back(std::move(drive));
  }
  void Set(const std::string &root, const std::function<void(Drive &)> &change) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Drive &d : drives_)
      if (d.root == root) change(d);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Drive> drives_;
};

class DeletedFiles final : public RecordFileListener {
 public:
  void RecordFileDeleted(const std::string &path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<std::thread::id> threads_;
};

plat::LocalDateTime At(int year, int month, int day, int hour, int minute, int second) {
  plat::LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST(RecordPathsTest, NamesFollowTheRecordLayout) {
  const plat::LocalDateTime t = At(2024, 1, 2, 3, 4, 5);
  struct Case {
    std::string got, expected;
  } cases[] = {
      {RecordRootFolder("/srv/rec/"), "/srv/rec/DVR_Record"},
      {RecordKindFolder("/", RecordKind::Video), "/DVR_Record/Video"},
      {RecordKindFolder("/", RecordKind::Motion), "/DVR_Record/Motion"},
      {RecordKindFolder("/", RecordKind::Image), "/DVR_Record/Image"},
      {RecordChannelFolder("/d/", RecordKind::Video, 0), "/d/DVR_Record/Video/CH01"},
      {RecordChannelFolder("/d/", RecordKind::Image, 35), "/d/DVR_Record/Image/CH36"},
      {RecordDayFolder("/d/", RecordKind::Motion, 8, t), "/d/DVR_Record/Motion/CH09/20240102"},
      {RecordFileName(0, t), "01CH20240102030405.avi"},
      {RecordFileName(35, At(1999, 12, 31, 23, 59, 58)), "36CH19991231235958.avi"},
      {MotionImageName(2, t, 7), "03CH20240102030405-7.jpg"},
      {MotionImageName(2, t, 12), "03CH20240102030405-12.jpg"},
      {SnapshotName(10, t), "11CH20240102030405.bmp"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(RecordFileName(4, t).size(), kRecordFileNameLength);
}

TEST(RecordFolderListTest, AbsoluteFoldersOnlyEachWithATrailingSlash) {
  TempProgramFolder folder;
  std::ofstream(folder.File("list")) << "# record folders\n"
                                        "/srv/cams\n"
                                        "   /mnt/usb/   \r\n"
                                        "\n"
                                        "relative/folder\n"
                                        "  # indented comment\n"
                                        "/\n";
  const std::vector<std::string> expected = {"/srv/cams/", "/mnt/usb/", "/"};
  EXPECT_EQ(ReadRecordFolderList(folder.File("list")), expected);
  EXPECT_TRUE(ReadRecordFolderList(folder.File("missing")).empty());
}

class RecordStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    char pattern[] = "/tmp/rs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    config_ = std::make_unique<StationConfig>();
    SetDefaultConfig(*config_, 1033);
    config_->global.qwMinFree = 2 * kMiB;
  }
  void TearDown() override {
    storage_.reset();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // A folder drive of `capacity` bytes, allowed for recording once the table is refreshed.
  std::string AddDrive(const std::string &name, uint64_t capacity) {
    const std::string root = base_ + "/" + name + "/";
    fs::create_directories(root);
    drives_.Add({root, capacity, std::nullopt, false});
    return root;
  }
  RecordStorage &Storage() {
    if (!storage_) storage_ = std::make_unique<RecordStorage>(*config_, drives_, &deleted_);
    return *storage_;
  }
  // Refreshes the table and allows every row.
  void AllowAll() {
    Storage().RefreshDriveTable();
    for (int r = 0; r < config_->global.nDriveCount; ++r) config_->global.DriveTable[r].bUse = 1;
  }
  // A record file of `size` bytes last written at second `mtime` of the epoch.
  std::string WriteRecord(const std::string &root, int channel, const std::string &day, const std::string &name,
                          uint64_t size, time_t mtime, RecordKind kind = RecordKind::Video) {
    const std::string folder = RecordChannelFolder(root, kind, channel) + "/" + day;
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }
  static bool Exists(const std::string &path) { return fs::exists(path); }

  std::string base_;
  FolderDrives drives_;
  DeletedFiles deleted_;
  std::unique_ptr<StationConfig> config_;
  std::unique_ptr<RecordStorage> storage_;
};

TEST_F(RecordStorageTest, RecordPathMakesEveryFolderAndLogsANewDay) {
  const std::string root = AddDrive("d1", 64 * kMiB);
  AllowAll();
  plat::DebugCapture log;
  std::string path;
  ASSERT_TRUE(Storage().Get_Save_filename(At(2024, 1, 2, 3, 4, 5), path, 2, StorageWait::Wait));
  EXPECT_EQ(path, root + "DVR_Record/Video/CH03/20240102/03CH20240102030405.avi");
  EXPECT_TRUE(IsDirectory(root + "DVR_Record/Video/CH03/20240102"));
  EXPECT_TRUE(log.Contains("[3]Don't find " + root + "DVR_Record/Video/CH03/20240102 start to create directory \n"));

  // The same day again: the folder is there, nothing is logged.
  ASSERT_TRUE(Storage().Get_Save_filename(At(2024, 1, 2, 3, 9, 5), path, 2, StorageWait::NoWait));
  EXPECT_EQ(log.Count("Don't find"), 1u);

  // Pictures take their own trees, times in local time (UTC here).
  const time_t t = 1704164645;  // 2024-01-02 03:04:05 UTC
  ASSERT_TRUE(Storage().MakeMotionImagePath(path, 0, 3, t, StorageWait::Wait));
  EXPECT_EQ(path, root + "DVR_Record/Motion/CH01/20240102/01CH20240102030405-3.jpg");
  ASSERT_TRUE(Storage().MakeSnapshotPath(path, 35, t, StorageWait::Wait));
  EXPECT_EQ(path, root + "DVR_Record/Image/CH36/20240102/36CH20240102030405.bmp");
  EXPECT_TRUE(IsDirectory(root + "DVR_Record/Image/CH36/20240102"));
}

TEST_F(RecordStorageTest, PathFailsWithoutADriveOrAFolder) {
  const std::string root = AddDrive("d1", 64 * kMiB);
  const plat::LocalDateTime t = At(2024, 1, 2, 3, 4, 5);
  std::string path = "untouched";

  // The table is empty until refreshed.
  EXPECT_FALSE(Storage().Get_Save_filename(t, path, 0, StorageWait::Wait));
  AllowAll();
  for (int channel : {-1, 36}) EXPECT_FALSE(Storage().Get_Save_filename(t, path, channel, StorageWait::Wait));
  time_t now = 1704164645;
  EXPECT_FALSE(Storage().MakeSnapshotPath(path, 36, now, StorageWait::Wait));

  // A file where the day folder belongs.
  fs::create_directories(root + "DVR_Record/Video/CH01");
  std::ofstream(root + "DVR_Record/Video/CH01/20240102") << "x";
  {
    plat::DebugCapture log;
    EXPECT_FALSE(Storage().Get_Save_filename(t, path, 0, StorageWait::Wait));
    EXPECT_TRUE(log.Contains("[Save_file][647]CreateDirectory fail \n"));
  }
  // A file where the record folder belongs.
  std::ofstream(root + "DVR_Record.tmp") << "x";
  fs::remove_all(root + "DVR_Record");
  fs::rename(root + "DVR_Record.tmp", root + "DVR_Record");
  EXPECT_FALSE(Storage().Get_Save_filename(t, path, 1, StorageWait::Wait));
  EXPECT_FALSE(Storage().MakeMotionImagePath(path, 1, 1, now, StorageWait::Wait));
  EXPECT_EQ(path, "untouched");
}

TEST_F(RecordStorageTest, RefreshKeepsUseFlagsByRootAndSkipsDrivesThatDoNotAnswer) {
  const std::string a = AddDrive("a", 64 * kMiB);
  const std::string b = AddDrive("b", kMiB);  // below the free-space minimum: full
  const std::string c = AddDrive("c", 64 * kMiB);
  drives_.Add({"/a/root/far/too/long/for/the/table/", 64 * kMiB, std::nullopt, false});
  drives_.Set(c, [](FolderDrives::Drive &d) { d.failing = true; });
  GlobalConfig &g = config_->global;

  Storage().RefreshDriveTable();
  ASSERT_EQ(g.nDriveCount, 2);
  EXPECT_EQ(TextOf(g.DriveTable[0].szRoot), a);
  EXPECT_EQ(TextOf(g.DriveTable[1].szRoot), b);
  EXPECT_EQ(g.DriveTable[0].qwTotalBytes, 64 * kMiB);
  EXPECT_EQ(g.DriveTable[0].bFull, 0);
  EXPECT_EQ(g.DriveTable[1].bFull, 1);
  EXPECT_EQ(g.DriveTable[0].bUse, 0);  // a new drive waits for the disk settings

  // Marked for recording (any non-zero value), the record drive on b; then c answers and a goes.
  g.DriveTable[1].bUse = 7;
  g.nRecordDrive = 1;
  drives_.Set(c, [](FolderDrives::Drive &d) { d.failing = false; });
  drives_.Set(a, [](FolderDrives::Drive &d) { d.failing = true; });
  Storage().RefreshDriveTable();
  ASSERT_EQ(g.nDriveCount, 2);
  EXPECT_EQ(TextOf(g.DriveTable[0].szRoot), b);
  EXPECT_EQ(g.DriveTable[0].bUse, 1);
  EXPECT_EQ(TextOf(g.DriveTable[1].szRoot), c);
  EXPECT_EQ(g.DriveTable[1].bUse, 0);
  EXPECT_EQ(g.DriveTable[2], DriveRow{});
  EXPECT_EQ(g.nRecordDrive, 0);  // still b

  // While the record table is rebuilt the table stays as it is.
  Storage().HoldDriveTable();
  drives_.Clear();
  Storage().RefreshDriveTable();
  EXPECT_EQ(g.nDriveCount, 2);
  Storage().ReleaseDriveTable();
  Storage().RefreshDriveTable();
  EXPECT_EQ(g.nDriveCount, 0);
}

TEST_F(RecordStorageTest, ChoiceStaysMovesOnOrFails) {
  // Rows: use flag and whether the drive is full; the current row before and after the choice.
  struct Case {
    std::vector<std::pair<int, bool>> rows;  // (use, full)
    int current;
    int chosen;  // -1: none
    int currentAfter;
    int logLine;  // 0: nothing logged
  } cases[] = {
      {{{1, false}, {1, false}}, 1, 1, 1, 0},                  // stays on a usable drive
      {{{1, false}, {1, true}, {1, false}}, 1, 0, 0, 0},       // full: the first other usable row
      {{{0, false}, {1, true}, {1, false}}, 1, 2, 2, 0},
      {{{1, true}, {1, true}}, 0, -1, 0, 168},                 // all full
      {{{0, false}, {0, false}, {1, false}}, 0, 2, 2, 0},      // not allowed: moves on
      {{{1, false}, {0, false}, {1, true}}, 1, 0, 0, 0},
      {{{0, false}, {1, false}}, 0, 1, 1, 0},                  // the row just reached may be taken
      {{{0, false}, {0, true}}, 1, -1, 0, 194},                // wraps to 0, nothing usable
      {{{1, false}}, 9, 0, 0, 0},                              // current row beyond the table
      {{}, 0, -1, 0, 194},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    drives_.Clear();
    std::vector<std::string> roots;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      roots.push_back(AddDrive("c" + std::to_string(n) + "r" + std::to_string(r), c.rows[r].second ? kMiB : 64 * kMiB));
    }
    Storage().RefreshDriveTable();
    GlobalConfig &g = config_->global;
    for (size_t r = 0; r < c.rows.size(); ++r) g.DriveTable[r].bUse = c.rows[r].first;
    g.nRecordDrive = c.current;
    plat::DebugCapture log;
    const std::string root = Storage().ChooseRecordDrive();
    EXPECT_EQ(root, c.chosen < 0 ? "" : roots[c.chosen]);
    EXPECT_EQ(g.nRecordDrive, c.currentAfter);
    if (c.logLine)
      EXPECT_TRUE(log.Contains("[Save_file][" + std::to_string(c.logLine) + "]No Free space to write \n"));
    else
      EXPECT_EQ(log.Text(), "");
    ++n;
  }
}

TEST_F(RecordStorageTest, RecordingMovesToTheNextDriveThenOverwritesTheOldestFileFirst) {
  const std::string d1 = AddDrive("d1", 8 * kMiB);
  const std::string d2 = AddDrive("d2", 8 * kMiB);
  AllowAll();
  GlobalConfig &g = config_->global;
  ASSERT_EQ(g.bOverwrite, 1);
  const plat::LocalDateTime t = At(2024, 3, 1, 12, 0, 0);

  // d1 fills up to 6.75 MiB (1.25 MiB free, below the 2 MiB minimum): recording moves to d2.
  const std::string old1 = WriteRecord(d1, 0, "20240101", "01CH20240101000000.avi", kMiB / 4, 1000);
  const std::string old3 = WriteRecord(d1, 5, "20240101", "06CH20240101000000.avi", 6 * kMiB + kMiB / 2, 3000);
  std::string path;
  ASSERT_TRUE(Storage().Get_Save_filename(t, path, 0, StorageWait::Wait));
  EXPECT_EQ(path.rfind(d2, 0), 0u) << path;
  EXPECT_EQ(g.nRecordDrive, 1);
  EXPECT_TRUE(deleted_.Paths().empty());

  // d2 fills up as well: the oldest files over both drives and all channels go, one per pass,
  // until a drive has room again (old1 is too small to make room on d1).
  const std::string old2 = WriteRecord(d2, 35, "20240102", "36CH20240102000000.avi", 3 * kMiB, 2000);
  const std::string new4 = WriteRecord(d2, 1, "20240103", "02CH20240103000000.avi", 3 * kMiB + kMiB / 2, 4000);
  ASSERT_TRUE(Storage().Get_Save_filename(t, path, 0, StorageWait::Wait));
  const std::vector<std::string> expected = {old1, old2};
  EXPECT_EQ(deleted_.Paths(), expected);
  EXPECT_FALSE(Exists(old1));
  EXPECT_FALSE(Exists(old2));
  EXPECT_TRUE(Exists(old3));
  EXPECT_TRUE(Exists(new4));
  // Freeing old2 gave d2 room again (8 - 3.5 > 2 MiB), so recording stays there.
  EXPECT_EQ(path.rfind(d2, 0), 0u) << path;
  for (std::thread::id id : deleted_.Threads()) EXPECT_NE(id, std::this_thread::get_id());

  // With overwriting off nothing more is deleted and no drive is found.
  WriteRecord(d2, 1, "20240104", "02CH20240104000000.avi", 3 * kMiB, 5000);
  g.bOverwrite = 0;
  EXPECT_FALSE(Storage().Get_Save_filename(t, path, 0, StorageWait::Wait));
  EXPECT_EQ(deleted_.Paths().size(), 2u);
}

TEST_F(RecordStorageTest, FilesBeingRecordedAreNeverDeleted) {
  const std::string d1 = AddDrive("d1", 8 * kMiB);
  AllowAll();
  const std::string a = WriteRecord(d1, 0, "20240101", "01CH20240101000000.avi", 3 * kMiB, 1000);
  const std::string b = WriteRecord(d1, 1, "20240101", "02CH20240101000000.avi", 3 * kMiB, 2000);
  const std::string c = WriteRecord(d1, 2, "20240101", "03CH20240101000000.avi", kMiB, 3000);

  // The oldest is still being written (registered under another spelling of its path): the next
  // oldest goes instead.
  Storage().AddOpenFile(d1 + "DVR_Record/Video//CH01/20240101/01CH20240101000000.avi");
  EXPECT_EQ(Storage().GetRecordDrive(StorageWait::Wait), d1);
  EXPECT_TRUE(Exists(a));
  EXPECT_FALSE(Exists(b));

  // Every file is open: nothing can be freed, and the call comes back without a drive.
  WriteRecord(d1, 3, "20240101", "04CH20240101000000.avi", 3 * kMiB, 4000);
  Storage().AddOpenFile(c);
  Storage().AddOpenFile(d1 + "DVR_Record/Video/CH04/20240101/04CH20240101000000.avi");
  EXPECT_EQ(Storage().GetRecordDrive(StorageWait::Wait), "");
  EXPECT_FALSE(Storage().DeleteOldestRecordFile());
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(Exists(c));

  // Closed files may go again.
  Storage().RemoveOpenFile(c);
  EXPECT_TRUE(Storage().DeleteOldestRecordFile());
  EXPECT_FALSE(Exists(c));
}

TEST_F(RecordStorageTest, StopsWhenADeletionFreesNothing) {
  // Another program holds the files open, so their blocks stay in use: free space never grows.
  const std::string d1 = AddDrive("d1", 64 * kMiB);
  drives_.Set(d1, [](FolderDrives::Drive &d) { d.pinnedFree = kMiB; });
  AllowAll();
  for (int i = 0; i < 5; ++i)
    WriteRecord(d1, i, "20240101", "0" + std::to_string(i + 1) + "CH20240101000000.avi", kMiB, 1000 + i);

  plat::DebugCapture log;
  EXPECT_EQ(Storage().GetRecordDrive(StorageWait::Wait), "");
  EXPECT_EQ(deleted_.Paths().size(), 1u);  // one file, not the whole drive
  EXPECT_TRUE(log.Contains("freed no space"));
}

// Sets or clears the immutable attribute; false when the file system or the user cannot.
bool SetImmutable(const std::string &path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

TEST_F(RecordStorageTest, AFileThatCannotBeDeletedEndsThePasses) {
  const std::string d1 = AddDrive("d1", 8 * kMiB);
  AllowAll();
  const std::string stuck = WriteRecord(d1, 0, "20240101", "01CH20240101000000.avi", 3 * kMiB, 1000);
  const std::string next = WriteRecord(d1, 1, "20240101", "02CH20240101000000.avi", 4 * kMiB, 2000);
  if (!SetImmutable(stuck, true)) GTEST_SKIP() << "the immutable attribute cannot be set here";

  plat::DebugCapture log;
  EXPECT_EQ(Storage().GetRecordDrive(StorageWait::Wait), "");
  SetImmutable(stuck, false);
  EXPECT_TRUE(log.Contains("Delete OLD file =" + stuck + " ret = 0 error =" + std::to_string(EPERM) +
                           "  m_CurrDel_Dir_Name =" + d1 + "DVR_Record/Video/CH01/20240101 \n"));
  EXPECT_TRUE(Exists(stuck));
  EXPECT_TRUE(Exists(next));
  EXPECT_TRUE(deleted_.Paths().empty());
  EXPECT_TRUE(IsDirectory(d1 + "DVR_Record/Video/CH01/20240101"));  // not a damaged folder: not skipped
}

TEST_F(RecordStorageTest, CaptureThreadsGetNoDriveAtOnceWhileTheWorkerFreesSpace) {
  const std::string d1 = AddDrive("d1", 8 * kMiB);
  AllowAll();
  const std::string a = WriteRecord(d1, 0, "20240101", "01CH20240101000000.avi", 7 * kMiB, 1000);

  std::string path;
  EXPECT_FALSE(Storage().Get_Save_filename(At(2024, 3, 1, 0, 0, 0), path, 0, StorageWait::NoWait));
  // The worker frees the space; a caller that may wait gets the drive.
  EXPECT_EQ(Storage().GetRecordDrive(StorageWait::Wait), d1);
  ASSERT_EQ(deleted_.Paths(), std::vector<std::string>{a});
  EXPECT_NE(deleted_.Threads()[0], std::this_thread::get_id());
}

TEST_F(RecordStorageTest, PassRemovesEmptyDaysSkipsMarkedDaysAndDeletesReadOnlyFiles) {
  const std::string d1 = AddDrive("d1", 64 * kMiB);
  const std::string d2 = AddDrive("d2", 64 * kMiB);
  AllowAll();
  config_->global.DriveTable[1].bUse = 0;  // files on a drive not allowed are left alone

  const std::string empty = RecordChannelFolder(d1, RecordKind::Video, 4) + "/20231231";
  fs::create_directories(empty);
  const std::string skipped = WriteRecord(d1, 0, "20231230skip", "01CH20231230000000.avi", 10, 100);
  const std::string other = WriteRecord(d2, 0, "20231229", "01CH20231229000000.avi", 10, 50);
  const std::string readOnly = WriteRecord(d1, 1, "20240101", "02CH20240101000000.avi", 10, 1000);
  ::chmod(readOnly.c_str(), 0444);
  const std::string newer = WriteRecord(d1, 1, "20240101", "02CH20240101000500.avi", 10, 2000);
  const std::string emptyPictures = RecordKindFolder(d1, RecordKind::Motion) + "/CH01/20200101";
  fs::create_directories(emptyPictures);

  EXPECT_TRUE(Storage().DeleteOldestRecordFile());
  EXPECT_FALSE(Exists(empty));
  EXPECT_FALSE(Exists(emptyPictures));
  EXPECT_FALSE(Exists(readOnly));
  EXPECT_TRUE(Exists(skipped));
  EXPECT_TRUE(Exists(other));
  EXPECT_TRUE(Exists(newer));
  EXPECT_EQ(deleted_.Paths(), std::vector<std::string>{readOnly});

  EXPECT_TRUE(Storage().DeleteOldestRecordFile());
  EXPECT_FALSE(Storage().DeleteOldestRecordFile());  // only the skipped day and d2 are left
  EXPECT_TRUE(Exists(skipped));
  EXPECT_TRUE(Exists(other));
}

TEST_F(RecordStorageTest, AlarmPicturesAndSnapshotsAreFreedOldestFirstWithTheRecords) {
  // A drive full of pictures: without them in the passes, no record file could be made again.
  const std::string d1 = AddDrive("d1", 8 * kMiB);
  AllowAll();
  const std::string motion = WriteRecord(d1, 2, "20240101", "03CH20240101000000-0.jpg", kMiB, 1000, RecordKind::Motion);
  const std::string snapshot = WriteRecord(d1, 0, "20240102", "01CH20240102000000.bmp", 2 * kMiB, 2000, RecordKind::Image);
  const std::string video = WriteRecord(d1, 1, "20240103", "02CH20240103000000.avi", 2 * kMiB, 3000);
  const std::string newest = WriteRecord(d1, 3, "20240104", "04CH20240104000000-1.jpg", 2 * kMiB + kMiB / 2, 4000, RecordKind::Motion);

  std::string path;
  ASSERT_TRUE(Storage().Get_Save_filename(At(2024, 3, 1, 0, 0, 0), path, 0, StorageWait::Wait));
  EXPECT_EQ(deleted_.Paths(), (std::vector<std::string>{motion, snapshot}));  // oldest first, until there is room
  EXPECT_FALSE(Exists(motion));
  EXPECT_TRUE(Exists(video));
  EXPECT_TRUE(Exists(newest));
}

TEST(RecordFolderTreeTest, DeleteFolderTreeRemovesLinksNotTheirTargets) {
  char pattern[] = "/tmp/rs-tree-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  fs::create_directories(base + "/tree/a/b");
  fs::create_directories(base + "/outside");
  std::ofstream(base + "/outside/keep") << "k";
  std::ofstream(base + "/tree/a/b/file") << "f";
  fs::create_directory_symlink(base + "/outside", base + "/tree/a/link");

  EXPECT_TRUE(IsDirectory(base + "/tree"));
  EXPECT_TRUE(DeleteFolderTree(base + "/tree"));
  EXPECT_FALSE(fs::exists(base + "/tree"));
  EXPECT_TRUE(fs::exists(base + "/outside/keep"));
  EXPECT_FALSE(DeleteFolderTree(base + "/tree"));

  fs::create_directories(base + "/day");
  EXPECT_TRUE(RenameFolder(base + "/day", base + "/dayskip"));
  EXPECT_TRUE(IsDirectory(base + "/dayskip"));
  EXPECT_FALSE(RenameFolder(base + "/day", base + "/again"));
  EXPECT_FALSE(IsDirectory(base + "/outside/keep"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace station
