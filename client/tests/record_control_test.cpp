// The windows' recording control: segment ends on the minute grid driven by a one-second timer
// on a manual clock, the start and stop commands, the recording flags kept in "config.dat", and
// the disk message when no drive has room. Real record folders and a real address book; the
// stream clients, whose recording is the live side's, are a recording double.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "../../station/core/tests/temp_program_folder.h"
#include "client/client_strings.h"
#include "client/record_control.h"
#include "client/record_file.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "recording_fixture.h"
#include "storage_fixture.h"

namespace {

using client::test::FolderStorage;

std::string Hms(int64_t epochMs) {
  const plat::LocalDateTime t = plat::LocalTimeOf(epochMs);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

class HostLog : public client::RecordingWindowHost {
 public:
  void StartRecord(int window, const std::string &path) override {
    calls.push_back("start " + std::to_string(window) + " " + path.substr(path.rfind('/') + 1));
  }
  void StopRecord(int window) override { stops[window]++; }
  void ShowMessageBox(const std::string &text, const std::string &caption) override {
    calls.push_back("message " + caption + ": " + text);
  }
  void RunDiskManager() override { calls.push_back("disk manager"); }
  void ShowRecordingButtons(bool started) override { calls.push_back(started ? "buttons 1006" : "buttons 1005"); }
  void SetDiskCaption(const std::string &text) override { caption = text; }

  std::vector<std::string> calls;
  int stops[36] = {};
  std::string caption;
};

class ClientRecordControl : public ::testing::Test {
 protected:
  void SetUp() override {
    client::SetClientLanguage(1033);
    client::SetClientConfigDefaults(settings_);
    root_ = storage_.AddDrive("d", 1ull << 40);
    drives_.EnumerateDrives();
    ASSERT_EQ(stations_.InsertStation("Shop", "admin", "", "127.0.0.1", 4, 9601, 9602, 9603), 1);
    Assign(0, 0, 2);
    Assign(1, 0, 0);
  }
  void Assign(int window, int station, int channel) {
    settings_.windowSlots[window].nStation = station;
    settings_.windowSlots[window].nRemoteChannel = channel;
  }
  // Starts the clock at the local time and the main window's one-second timer with it.
  void StartAt(int hour, int minute, int second) {
    if (timer_) plat::TimeKillEvent(timer_);
    clock_.reset();
    clock_ = std::make_unique<plat::ScopedManualClock>(0, station::test::LocalMs(2026, 12, 14, hour, minute, second));
    timer_ = plat::TimeSetEvent(1000, true, [this](plat::TimerId, uintptr_t) {
      if (control_.CheckRecordSegmentEnd()) rotations_.push_back(Hms(plat::CurrentClock().EpochMs()));
    });
  }
  void RunSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) (*clock_)->Advance(1000);
  }
  void TearDown() override {
    if (timer_) plat::TimeKillEvent(timer_);
  }
  std::vector<uint8_t> ConfigFile() {
    std::ifstream in(folder_.File("config.dat"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  int StoredRecordFlag(int window) {
    const std::vector<uint8_t> file = ConfigFile();
    return static_cast<int>(plat::GetLe32(file.data() + 3656 + 112 * window + 72));
  }

  station::TempProgramFolder folder_;
  FolderStorage storage_;
  std::string root_;
  client::ClientSettings settings_{};
  client::RecordDrives drives_{settings_.global, storage_};
  client::StationStore stations_;
  HostLog host_;
  client::WindowRecordControl control_{settings_, drives_, stations_, host_};
  std::unique_ptr<plat::ScopedManualClock> clock_;
  plat::TimerId timer_ = 0;
  std::vector<std::string> rotations_;
};

TEST_F(ClientRecordControl, SegmentsEndOnTheMinuteGrid) {
  const struct {
    int minutes;
    int start[3];
    int runSeconds;
    std::vector<std::string> rotations;
  } cases[] = {
      {5, {10, 2, 30}, 8 * 60, {"10:05:00", "10:10:00"}},
      {60, {10, 20, 0}, 45 * 60, {"11:00:00"}},
      {7, {10, 55, 0}, 13 * 60, {"10:56:00", "11:03:00", "11:07:00"}},
      {1, {23, 59, 59}, 62, {"00:00:00", "00:01:00"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.minutes) + " minutes");
    rotations_.clear();
    host_.calls.clear();
    settings_.global.nSegmentMinutes = c.minutes;
    StartAt(c.start[0], c.start[1], c.start[2]);
    control_.StartAllRecordings();
    RunSeconds(c.runSeconds);
    EXPECT_EQ(rotations_, c.rotations);
  }
}

TEST_F(ClientRecordControl, EveryRotationClosesAllFilesAndOpensTheNextOnes) {
  StartAt(10, 2, 30);
  control_.StartAllRecordings();
  RunSeconds(150);  // to 10:05:00
  const std::vector<std::string> expected = {
      "start 0 01_03CH20261214100230.mp4", "start 1 02_01CH20261214100230.mp4", "buttons 1006",
      "start 0 01_03CH20261214100500.mp4", "start 1 02_01CH20261214100500.mp4", "buttons 1006"};
  EXPECT_EQ(host_.calls, expected);
  for (int w = 0; w < 36; ++w) EXPECT_EQ(host_.stops[w], 1) << "window " << w;
  EXPECT_TRUE(client::DirectoryExists(root_ + "DVR_Record/Shop/20261214"));
  EXPECT_EQ(host_.caption, "Disk: " + root_);
  // Every window keeps its flag, assigned or not, in the file too.
  for (int w = 0; w < 36; ++w) EXPECT_EQ(StoredRecordFlag(w), 1) << "window " << w;
}

TEST_F(ClientRecordControl, AWindowStartedLaterEndsWithTheOthers) {
  settings_.windowSlots[1].bRecord = 1;
  StartAt(10, 0, 0);
  control_.RestartWindowRecordings();  // the main window's start-up
  RunSeconds(180);
  control_.StartWindowRecording(0);  // 10:03:00
  EXPECT_EQ(host_.calls.back(), "start 0 01_03CH20261214100300.mp4");
  EXPECT_EQ(StoredRecordFlag(0), 1);
  RunSeconds(120);
  EXPECT_EQ(rotations_, std::vector<std::string>{"10:05:00"});
  EXPECT_EQ(host_.calls.back(), "buttons 1006");
  EXPECT_EQ(host_.calls[host_.calls.size() - 3], "start 0 01_03CH20261214100500.mp4");
}

// A window flagged to record that connects after the start-up restart records at once into a file
// of the running segment, and a recording whose file could not be written goes on in a new file.
TEST_F(ClientRecordControl, AFlaggedWindowRecordsWhenItConnectsAndAFailedFileIsReplaced) {
  settings_.windowSlots[0].bRecord = 1;
  StartAt(10, 0, 0);
  control_.RestartWindowRecordings();  // start-up: window 0 not connected, its start does nothing
  host_.calls.clear();
  RunSeconds(90);
  control_.WindowConnected(0);  // 10:01:30
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"start 0 01_03CH20261214100130.mp4", "buttons 1006"}));
  control_.WindowConnected(1);  // not flagged: nothing
  EXPECT_EQ(host_.calls.size(), 2u);

  RunSeconds(30);
  control_.RecordingFailed(0);  // 10:02:00
  EXPECT_EQ(host_.stops[0], 1);
  EXPECT_EQ(host_.calls.back(), "start 0 01_03CH20261214100200.mp4");
  RunSeconds(180);
  EXPECT_EQ(rotations_, std::vector<std::string>{"10:05:00"});  // still on the common grid

  // No drive with room: the disk message, as at a start.
  storage_.SetCapacity(root_, 1024);
  host_.calls.clear();
  control_.RecordingFailed(0);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"message Waring: " + client::ClientString(491), "disk manager"}));
}

TEST_F(ClientRecordControl, StoppingOneWindowShowsTheStartButtonWhileOthersGoOn) {
  StartAt(10, 0, 0);
  control_.StartAllRecordings();
  host_.calls.clear();
  control_.StopWindowRecording(1);
  EXPECT_EQ(host_.calls, std::vector<std::string>{"buttons 1005"});
  EXPECT_EQ(host_.stops[1], 1);
  EXPECT_EQ(StoredRecordFlag(1), 0);
  EXPECT_EQ(StoredRecordFlag(0), 1);

  control_.StopAllRecordings();
  for (int w = 0; w < 36; ++w) EXPECT_EQ(StoredRecordFlag(w), 0);
}

TEST_F(ClientRecordControl, UnassignedWindowsAndMissingStationsAreSkipped) {
  Assign(1, 5, 0);  // no sixth station in the book
  Assign(2, 0, -1);
  settings_.windowSlots[1].bRecord = settings_.windowSlots[2].bRecord = settings_.windowSlots[3].bRecord = 1;
  StartAt(10, 0, 0);
  control_.RestartWindowRecordings();
  EXPECT_TRUE(host_.calls.empty());
  control_.StartWindowRecording(3);  // flag set and saved, nothing starts
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(StoredRecordFlag(3), 1);
}

TEST_F(ClientRecordControl, NoDriveWithRoomShowsTheDiskMessageAndStartsNothing) {
  storage_.SetCapacity(root_, 1024);  // below the reserve, nothing to free
  StartAt(10, 0, 0);
  control_.StartAllRecordings();
  const std::vector<std::string> expected = {"message Waring: " + client::ClientString(491), "disk manager"};
  EXPECT_EQ(host_.calls, expected);
  EXPECT_EQ(settings_.windowSlots[0].bRecord, 0);  // cleared in memory only
  EXPECT_EQ(StoredRecordFlag(0), 1);
  EXPECT_EQ(settings_.windowSlots[1].bRecord, 1);

  host_.calls.clear();
  control_.StartWindowRecording(1);
  EXPECT_EQ(host_.calls, expected);
  EXPECT_EQ(settings_.windowSlots[1].bRecord, 0);
}

// Before any recording the caption names the drive the next one goes to, or "Disk" when none has
// room; showing it frees nothing (a recording would delete the oldest day folder first).
TEST_F(ClientRecordControl, TheCaptionShowsTheDriveInUseWithoutFreeingAnything) {
  control_.ShowDriveInUse();
  EXPECT_EQ(host_.caption, "Disk: " + root_);
  const std::string old = root_ + "DVR_Record/Shop/20261201/01_03CH20261201090000.mp4";
  FolderStorage::WriteFile(old, 4096);
  storage_.SetCapacity(root_, settings_.global.qwReserveBytes);  // full with the old file; freeing it would do
  control_.ShowDriveInUse();
  EXPECT_EQ(host_.caption, "Disk");
  EXPECT_TRUE(std::filesystem::exists(old));
  EXPECT_TRUE(host_.calls.empty());
}

}  // namespace
