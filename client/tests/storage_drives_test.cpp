// The record drives: the table built from the system's drives, the rotation over the drives the
// user allows, and the oldest day folders freed when every allowed drive is full. Drives are real
// temporary folders whose free space is their capacity less the files stored in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/client_config.h"
#include "client/record_drives.h"
#include "platform/system.h"
#include "station/core/fixed_text.h"
#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;
using client::test::FolderStorage;

constexpr uint64_t kMiB = 1024 * 1024;

class ClientDrives : public ::testing::Test {
 protected:
  ClientDrives() {
    client::SetClientConfigDefaults(settings_);
    settings_.global.qwReserveBytes = 10 * kMiB;
  }
  client::ClientGlobalConfig &Global() { return settings_.global; }
  std::string Root(int row) { return std::string(station::TextOf(Global().DriveTable[row].szRoot)); }

  FolderStorage storage_;
  client::ClientSettings settings_{};
  client::RecordDrives drives_{settings_.global, storage_};
};

TEST_F(ClientDrives, EnumerationSkipsTheSystemDriveAndDrivesThatCannotBeMeasured) {
  storage_.AddListedRoot("/", false);
  const std::string d = storage_.AddDrive("d", 100 * kMiB);
  storage_.AddListedRoot("/nowhere/", true);
  const std::string e = storage_.AddDrive("e", 5 * kMiB);  // below the reserve
  storage_.AddListedRoot("/" + std::string(40, 'x') + "/", false);  // no room in the 32-byte field
  Global().DriveTable[2].bUse = 1;  // a stale row beyond the new count stays unused

  drives_.EnumerateDrives();
  ASSERT_EQ(Global().nDriveCount, 2);
  EXPECT_EQ(Root(0), d);
  EXPECT_EQ(Root(1), e);
  EXPECT_EQ(Global().DriveTable[0].qwTotalBytes, 100 * kMiB);
  EXPECT_EQ(Global().DriveTable[0].bFull, 0);
  EXPECT_EQ(Global().DriveTable[1].bFull, 1);
  EXPECT_EQ(Global().DriveTable[0].bUse, 1);
  EXPECT_EQ(Global().DriveTable[1].bUse, 1);
}

TEST_F(ClientDrives, RotationOverTheAllowedDrives) {
  const std::string roots[] = {storage_.AddDrive("a", 100 * kMiB), storage_.AddDrive("b", 100 * kMiB),
                               storage_.AddDrive("c", 100 * kMiB)};
  struct Case {
    const char *what;
    int current;
    int use[3];
    bool full[3];
    int chosen;         // -1: none
    int currentAfter;
  } const cases[] = {
      {"current in use with room", 1, {1, 1, 1}, {false, false, false}, 1, 1},
      {"current full: first other drive with room", 1, {1, 1, 1}, {true, true, false}, 2, 2},
      {"current full: the others searched from the first", 2, {1, 1, 1}, {false, false, true}, 0, 0},
      {"current not allowed: the following usable drive", 0, {0, 1, 1}, {false, false, false}, 1, 1},
      {"current not allowed: the search wraps round", 2, {1, 1, 0}, {false, false, false}, 0, 0},
      {"current not allowed, nothing usable: the moved index stays", 0, {0, 1, 0}, {false, true, false}, -1, 1},
      {"last drive not allowed: the index wraps to 0", 2, {0, 0, 0}, {false, false, false}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    drives_.EnumerateDrives();
    Global().nRecordDrive = c.current;
    for (int i = 0; i < 3; ++i) {
      Global().DriveTable[i].bUse = c.use[i];
      storage_.SetCapacity(roots[i], c.full[i] ? 5 * kMiB : 100 * kMiB);
    }
    EXPECT_EQ(drives_.NextRecordDrive(), c.chosen < 0 ? std::string() : roots[c.chosen]);
    EXPECT_EQ(Global().nRecordDrive, c.currentAfter);
  }
}

TEST_F(ClientDrives, FullDrivesFreeTheOldestDayFoldersFirst) {
  const std::string d = storage_.AddDrive("d", 40 * kMiB);
  const std::string e = storage_.AddDrive("e", 40 * kMiB);
  drives_.EnumerateDrives();
  // 35 MiB on each drive (and a byte): both have less than the 10 MiB reserve free.
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261201/01_01CH20261201100000.mp4", 10 * kMiB);
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261203/01_01CH20261203100000.mp4", 10 * kMiB);
  FolderStorage::WriteFile(d + "DVR_Record/Image/20261202/01CH20261202100000.bmp", 5 * kMiB);
  FolderStorage::WriteFile(d + "DVR_Record/Video/CH01/20201010/01CH20201010100000.avi", 10 * kMiB);  // the station's
  FolderStorage::WriteFile(e + "DVR_Record/Yard/20261130/02_01CH20261130100000.mp4", 4 * kMiB);
  FolderStorage::WriteFile(e + "DVR_Record/Yard/20261204/02_01CH20261204100000.mp4", 31 * kMiB);
  FolderStorage::WriteFile(e + "DVR_Record/Yard/notaday/keep.mp4", 1);
  EXPECT_EQ(drives_.NextRecordDrive(), "");

  EXPECT_EQ(drives_.FindOldestDayFolder(), e + "DVR_Record/Yard/20261130");
  // Yard/20261130 frees 4 MiB on e (not enough), Shop/20261201 10 MiB on d: d has 15 MiB free.
  EXPECT_EQ(drives_.ChooseRecordDrive(), d);
  EXPECT_FALSE(fs::exists(e + "DVR_Record/Yard/20261130"));
  EXPECT_FALSE(fs::exists(d + "DVR_Record/Shop/20261201"));
  EXPECT_TRUE(fs::exists(d + "DVR_Record/Image/20261202"));
  EXPECT_TRUE(fs::exists(d + "DVR_Record/Video/CH01/20201010/01CH20201010100000.avi"));
  EXPECT_TRUE(fs::exists(e + "DVR_Record/Yard/notaday/keep.mp4"));

  // A drive the user does not allow is neither recorded on nor freed.
  Global().DriveTable[0].bUse = 0;
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261203/more.mp4", 10 * kMiB);
  EXPECT_EQ(drives_.ChooseRecordDrive(), e);  // e freed Yard/20261204
  EXPECT_TRUE(fs::exists(d + "DVR_Record/Shop/20261203"));
  EXPECT_TRUE(fs::exists(d + "DVR_Record/Image/20261202"));
}

// Freeing stops where deleting cannot bring the drive to its reserve: a reserve above the drive's
// size, or other data filling it, keeps every recording.
TEST_F(ClientDrives, RecordingsAreKeptWhereDeletingCannotReachTheReserve) {
  struct Case {
    const char *name;
    uint64_t capacity;
    uint64_t otherData;  // bytes outside the record tree
    bool freed;
  };
  const Case cases[] = {
      {"reserve above the drive's size", 5 * kMiB, 0, false},
      {"other data fills the drive", 20 * kMiB, 12 * kMiB, false},
      {"the recordings free enough", 20 * kMiB, 8 * kMiB, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FolderStorage storage;
    client::ClientSettings settings{};
    client::SetClientConfigDefaults(settings);
    settings.global.qwReserveBytes = 10 * kMiB;
    client::RecordDrives drives(settings.global, storage);
    const std::string d = storage.AddDrive("d", c.capacity);
    drives.EnumerateDrives();
    if (c.otherData) FolderStorage::WriteFile(d + "other/data.bin", c.otherData);
    FolderStorage::WriteFile(d + "DVR_Record/Shop/20261201/a.mp4", 1 * kMiB);
    FolderStorage::WriteFile(d + "DVR_Record/Shop/20261202/b.mp4", 4 * kMiB);
    EXPECT_EQ(drives.ChooseRecordDrive(), c.freed ? d : "");
    EXPECT_NE(fs::exists(d + "DVR_Record/Shop/20261201/a.mp4"), c.freed);
    EXPECT_TRUE(fs::exists(d + "DVR_Record/Shop/20261202/b.mp4") || c.freed);
    EXPECT_TRUE(fs::exists(d + "other/data.bin") || !c.otherData);
  }
}

// Links inside the record tree are never followed: a day folder that is a link, or a station
// folder that is one, is neither chosen nor deleted through, so the files it points at stay.
TEST_F(ClientDrives, FreeingNeverFollowsSymbolicLinks) {
  const std::string d = storage_.AddDrive("d", 20 * kMiB);
  drives_.EnumerateDrives();
  const std::string outside = d + "../outside/";  // beside the drive, no drive of the table
  FolderStorage::WriteFile(outside + "docs/20200101/thesis.txt", 1 * kMiB);
  FolderStorage::WriteFile(outside + "station/20200102/keep.mp4", 1 * kMiB);
  fs::create_directories(d + "DVR_Record/Shop");
  fs::create_symlink(outside + "docs/20200101", d + "DVR_Record/Shop/20200101");
  fs::create_symlink(outside + "station", d + "DVR_Record/Linked");
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261201/a.mp4", 12 * kMiB);
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261202/b.mp4", 1 * kMiB);
  EXPECT_EQ(drives_.FindOldestDayFolder(), d + "DVR_Record/Shop/20261201");
  EXPECT_FALSE(client::DeleteRecordFolderTree(d + "DVR_Record/Shop/20200101"));
  EXPECT_EQ(drives_.ChooseRecordDrive(), d);
  EXPECT_FALSE(fs::exists(d + "DVR_Record/Shop/20261201"));
  EXPECT_TRUE(fs::exists(outside + "docs/20200101/thesis.txt"));
  EXPECT_TRUE(fs::exists(outside + "station/20200102/keep.mp4"));
  // A link to a file inside a day folder goes as a link; its target stays.
  fs::create_symlink(outside + "docs/20200101/thesis.txt", d + "DVR_Record/Shop/20261202/link.txt");
  EXPECT_TRUE(client::DeleteRecordFolderTree(d + "DVR_Record/Shop/20261202"));
  EXPECT_TRUE(fs::exists(outside + "docs/20200101/thesis.txt"));
}

TEST_F(ClientDrives, AFileBeingRecordedIsNeverDeletedAndTheSearchEnds) {
  const std::string d = storage_.AddDrive("d", 20 * kMiB);
  drives_.EnumerateDrives();
  const std::string open = d + "DVR_Record/Shop/20261201/01_01CH20261201100000.mp4";
  FolderStorage::WriteFile(open, 6 * kMiB);
  FolderStorage::WriteFile(d + "DVR_Record/Shop/20261201/01_01CH20261201090000.mp4", 6 * kMiB);
  client::RegisterOpenRecordFile(open);
  // The closed file goes; the open one stays, so its folder stays and is not tried again and again.
  EXPECT_EQ(drives_.ChooseRecordDrive(), d);
  EXPECT_TRUE(fs::exists(open));
  EXPECT_FALSE(fs::exists(d + "DVR_Record/Shop/20261201/01_01CH20261201090000.mp4"));

  storage_.SetCapacity(d, 8 * kMiB);
  EXPECT_EQ(drives_.ChooseRecordDrive(), "");
  EXPECT_TRUE(fs::exists(open));
  client::UnregisterOpenRecordFile(open);
}

// The client's own drives, laid out as the build lays the suite: the station in a folder with its
// "recordfolders.txt", the client in a folder of its own below it. Without a list of its own the
// client records onto the station's folders; a list of its own (even one naming nothing) is the
// client's alone.
TEST(ClientRecordFolders, TheClientReadsItsOwnListElseTheStationsOneFolderUp) {
  char pattern[] = "/tmp/cs-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  const std::string suite = pattern, program = suite + "/farview";
  const std::string stationFolder = suite + "/station/", clientFolder = suite + "/client/";
  for (const std::string &folder : {program, stationFolder, clientFolder}) fs::create_directories(folder);
  std::ofstream(suite + "/recordfolders.txt") << "# the station's\n" << stationFolder << "\n";
  plat::OverrideProgramFolder(program);
  struct Case {
    const char *what;
    const char *ownList;  // null: no file
    bool station, client;
  } const cases[] = {
      {"no list of its own: the station's", nullptr, true, false},
      {"its own list", "/client/", false, true},
      {"its own list naming nothing", "", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(program + "/recordfolders.txt");
    if (c.ownList) std::ofstream(program + "/recordfolders.txt") << "# the client's\n" << (*c.ownList ? suite + c.ownList : "") << "\n";
    EXPECT_EQ(station::SuiteSubfolderRecordFolderFile(),
              c.ownList ? program + "/recordfolders.txt" : suite + "/recordfolders.txt");
    client::ClientSettings settings{};
    client::SetClientConfigDefaults(settings);
    client::RecordDrives drives(settings.global);  // the program's own drives
    drives.EnumerateDrives();
    std::set<std::string> roots;
    for (int i = 0; i < settings.global.nDriveCount; ++i) roots.insert(std::string(station::TextOf(settings.global.DriveTable[i].szRoot)));
    EXPECT_EQ(c.station, roots.count(stationFolder) == 1);
    EXPECT_EQ(c.client, roots.count(clientFolder) == 1);
  }
  plat::OverrideProgramFolder("");
  fs::remove_all(suite);
}

}  // namespace
