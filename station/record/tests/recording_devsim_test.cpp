// Recording through the shipped capture library on the device simulator: record files from the
// simulator's frames, their rows, segment rotation on the manual clock, the key-frame gate, audio
// by stream type, stopping during writes, and capture control's set-up of the channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "recording_fixture.h"
#include "station/core/config_file.h"
#include "station/core/record_paths.h"

namespace station::test {
namespace {

// Runs until each of the channels has delivered `keys` more key frames on its main stream.
bool DriveKeyFrames(RecordingStation &station, CountingFanOut &fan, std::initializer_list<int> channels, int keys) {
  std::vector<int> target;
  for (int c : channels) target.push_back(fan.main.keys[static_cast<size_t>(c)].load() + keys);
  return station.Drive([&] {
    size_t i = 0;
    for (int c : channels)
      if (fan.main.keys[static_cast<size_t>(c)].load() < target[i++]) return false;
    return true;
  });
}

// The ticks of a record file's video frames (their StreamFrameHeader timestamps), in file order.
std::vector<uint32_t> VideoTicks(const std::string &path) {
  std::vector<uint32_t> ticks;
  avi::Reader reader;
  if (reader.Open(path) != avi::OpenResult::kOk) return ticks;
  std::vector<uint8_t> sample;
  for (size_t i = 0; i < reader.Stream(0).samples.size() && reader.ReadSample(0, i, sample); ++i) {
    StreamFrameHeader header{};
    if (ReadStreamFrameHeaderBytes(sample.data(), sample.size(), &header) == 1) ticks.push_back(header.timestamp);
  }
  return ticks;
}

TEST(RecordingOnTheSimulator, PlayableFilesWithTheirRowsAndARotationAtTheBoundary) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 4, 57));
  CountingFanOut fan;
  station.Rec().SetLiveFanOut(&fan);
  station.Config().global.nSegmentMinutes = 5;
  station.Channel(0).nStreamType = 1;  // video with audio
  station.Channel(0).bRecordOn = 1;
  station.Channel(1).bRecordOn = 1;
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4)}));
  ASSERT_EQ(0, station.Rec().StartupRecording());
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0, 1}, 1));
  const int audioBlocks = fan.main.audio[0].load();
  ASSERT_TRUE(station.Drive([&] { return fan.main.audio[0].load() >= audioBlocks + 3; }));

  // The one-second check at the boundary raises the flags; the next frames rotate the files.
  station.Rec().CheckRecordSegment(station.Clock().EpochMs());
  EXPECT_FALSE(station.Rec().RotatePending(0));
  // Driven up to the boundary, not jumped to, so that the pictures go on across it.
  ASSERT_TRUE(station.Drive([&] { return station.Clock().EpochMs() >= LocalMs(2024, 3, 5, 10, 5, 0); }, 4000));
  station.Rec().CheckRecordSegment(station.Clock().EpochMs());
  EXPECT_TRUE(station.Rec().RotatePending(0));
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0, 1}, 2));
  EXPECT_FALSE(station.Rec().RotatePending(0));

  station.StopCapture();
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(4u, files.size());
  for (const std::string &file : files) ExpectPlayableRecordFile(file, file.find("/CH01/") != std::string::npos);
  // One row per closed file, channel counted from 0, named as the file.
  const std::vector<std::string> rows = station.RecordRows();
  ASSERT_EQ(files.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = files[i].substr(files[i].rfind('/') + 1);
    const std::string channel = std::to_string(std::stoi(name.substr(0, 2)) - 1);
    EXPECT_EQ(name + "|" + channel + "|" + files[i], rows[i]);
  }
  EXPECT_EQ(files[0].substr(files[0].rfind('/') + 1), RecordFileName(0, plat::LocalTimeOf(LocalMs(2024, 3, 5, 10, 4, 57))));

  // No picture is lost at the boundary: the key frame asked for there ends the first file and
  // begins the next, one picture period after the first file's last picture (the longest step
  // between two pictures of either file).
  for (size_t first : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(files[first]);
    const std::vector<uint32_t> before = VideoTicks(files[first]), after = VideoTicks(files[first + 1]);
    ASSERT_GE(before.size(), 2u);
    ASSERT_GE(after.size(), 2u);
    uint32_t period = 0;
    for (const auto *ticks : {&before, &after})
      for (size_t i = 1; i < ticks->size(); ++i) period = std::max(period, (*ticks)[i] - (*ticks)[i - 1]);
    EXPECT_GT(period, 0u);
    EXPECT_LE(after.front() - before.back(), period);
  }
}

// A recording started in the middle of a group of pictures asks for a key frame at once, as a
// boundary does: its file begins with the next picture, within a picture period of the moment it
// was started (the second its name and REC_TIME give), not at the end of the group seconds later.
TEST(RecordingOnTheSimulator, ARecordingBeginsWithTheNextPicture) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 4, 57));
  CountingFanOut fan;
  station.Rec().SetLiveFanOut(&fan);
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4)}));
  // The main stream runs before the recording, as it does for a live viewer or motion alarms.
  station.Api().Set_Main_Enable(station.Channels().Handle(0), 0);
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0}, 1));
  const int pictures = fan.main.video[0].load();
  ASSERT_TRUE(station.Drive([&] { return fan.main.video[0].load() >= pictures + 5; }));
  const uint32_t started = plat::TickCount();
  station.Rec().StartChannelRecord(0);
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0}, 1));
  const int recorded = fan.main.video[0].load();
  ASSERT_TRUE(station.Drive([&] { return fan.main.video[0].load() >= recorded + 3; }));
  station.StopCapture();
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(1u, files.size());
  const std::vector<uint32_t> ticks = VideoTicks(files[0]);
  ASSERT_GE(ticks.size(), 2u);
  const uint32_t period = ticks[1] - ticks[0];
  EXPECT_GT(period, 0u);
  EXPECT_LE(ticks.front() - started, period);
}

}  // namespace
}  // namespace station::test

namespace station::test {
namespace {

TEST(CaptureControlOnTheSimulator, AtMost36ChannelsAreOpened) {
  RecordingWindow window;
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0), {}, window);
  std::vector<devsim::DeviceConfig> devices(5, devsim::CaptureDevice(45, 8));
  ASSERT_EQ(kCaptureReady, station.InitCapture(devices));
  EXPECT_EQ(36, station.Channels().count.load());
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(c, station.Channels().Handle(c));
  EXPECT_EQ(36, window.Count("AttachChannelView"));
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_EQ(c / 8, station.Channels().channelBoard[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(c % 8, station.Channels().channelOnBoard[static_cast<size_t>(c)]) << c;
  }
}

TEST(CaptureControlOnTheSimulator, ChannelsAreMappedToTheirBoardsAndPreviewedInTheirViews) {
  RecordingWindow window;
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0), {}, window);
  // Display slots in reverse order: channel c shows in the view of slot 7 - c.
  for (int c = 0; c < 8; ++c) station.Config().global.anChannelOrder[static_cast<size_t>(c)] = 7 - c;
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4), devsim::CaptureDevice(41, 4)}));
  const std::array<int, 8> boards = {0, 0, 0, 0, 1, 1, 1, 1};
  const std::array<int, 8> indexes = {0, 1, 2, 3, 0, 1, 2, 3};
  for (size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(boards[c], station.Channels().channelBoard[c]) << c;
    EXPECT_EQ(indexes[c], station.Channels().channelOnBoard[c]) << c;
  }
  EXPECT_EQ(0, station.Channels().boardFirstChannel[0]);
  EXPECT_EQ(4, station.Channels().boardFirstChannel[1]);
  // Settings reached the library: the 576-line standard, the recorder's frame size.
  int mode = -1, standard = -1, width = 0, height = 0;
  station.Api().GetCurrentVideoFormat(0, &mode, &standard, &width, &height);
  EXPECT_EQ(2, standard);
  ASSERT_TRUE(station.Drive([&] {
    for (int slot = 0; slot < 8; ++slot)
      if (!window.View(slot) || window.View(slot)->Presentations() == 0) return false;
    return true;
  }));
  EXPECT_EQ(nullptr, window.View(8));
}

TEST(CaptureControlOnTheSimulator, TheFirstStartWritesTheBoardsDefaultsAndSavesThem) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0));
  station.Config().global.bFirstStart = 1;
  station.Channel(0).nRecordQuality = 7;
  ASSERT_EQ(kCaptureReady, station.InitCapture({devsim::CaptureDevice(18, 4)}));
  EXPECT_EQ(0, station.Config().global.bFirstStart);
  StationConfig saved{};
  EXPECT_EQ(ConfigSource::Main, LoadStationConfig(saved));
  EXPECT_EQ(0, saved.global.bFirstStart);
  for (int c = 0; c < 4; ++c) {
    const ChannelConfig &ch = saved.channels[static_cast<size_t>(c)];
    EXPECT_EQ(59, ch.nBrightness);
    EXPECT_EQ(60, ch.nContrast);
    EXPECT_EQ(81, ch.nSaturation);
    EXPECT_EQ(50, ch.nHue);
    EXPECT_EQ(16, ch.nAudioVolume);
  }
  EXPECT_EQ(7, saved.channels[0].nRecordQuality);  // kept on this board
}

// After the video settings changed the video path is rebuilt once per board, the boards mapped
// again and every preview restarted; pictures keep coming.
TEST(CaptureControlOnTheSimulator, ReinitialisationRebuildsTheVideoAndRestartsThePreviews) {
  RecordingWindow window;
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0), {}, window);
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4), devsim::CaptureDevice(41, 4)}));
  const int attached = window.Count("AttachChannelView");
  station.Control().videoReinitNeeded = 1;
  EXPECT_EQ(0, station.Control().ReinitVideoAndPreviews());
  EXPECT_EQ(attached + 8, window.Count("AttachChannelView"));
  for (size_t c = 0; c < 8; ++c) EXPECT_EQ(static_cast<int>(c / 4), station.Channels().channelBoard[c]);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(0, station.Api().GetInit_Video_Status(c)) << c;  // marks cleared
  std::array<int, 8> before{};
  for (int slot = 0; slot < 8; ++slot) before[static_cast<size_t>(slot)] = window.View(slot)->Presentations();
  // The re-initialised devices stream again once the library's supervisor restarts them, about
  // 22 s later: most of that wait is one step.
  station.Jump(20000);
  for (int slot = 0; slot < 8; ++slot)
    ASSERT_TRUE(station.Drive([&] { return window.View(slot)->Presentations() > before[static_cast<size_t>(slot)]; }));
  EXPECT_EQ(0, station.Control().OnVideoParamsChanged(3));
  EXPECT_EQ(0, station.Control().OnOSDChanged());
  EXPECT_EQ(2, window.Count("RefreshDialogData"));
}

TEST(CaptureControlOnTheSimulator, TheChannelNameLineIsUtf16WithinItsBuffer) {
  struct Case {
    const char *name;
    std::vector<uint16_t> units;
  };
  const Case cases[] = {
      {"CH01", {'C', 'H', '0', '1'}},
      {"\xE9\x80\x9A\xE9\x81\x93" "01", {0x901A, 0x9053, '0', '1'}},  // two CJK characters
      {"\xF0\x9F\x93\xB7", {0xD83D, 0xDCF7}},                         // outside the BMP: a pair
      {"A\xFF" "B", {'A', 0xFFFD, 'B'}},                                 // a byte that starts nothing
      {"\xE9\x80", {0xFFFD, 0xFFFD}},                                   // cut inside a character
  };
  for (const Case &c : cases) {
    ChannelConfig channel{};
    SetText(channel.szName, c.name);
    const ChannelOsd osd = MakeChannelOsd(channel);
    EXPECT_EQ(10, osd.name.x);
    EXPECT_EQ(10, osd.name.y);
    EXPECT_EQ(200, osd.clock.x);
    EXPECT_EQ(270, osd.clock.y);
    std::vector<uint16_t> units;
    for (size_t i = 0; i < 128 && osd.name.text[i] != 0; ++i) units.push_back(osd.name.text[i]);
    EXPECT_EQ(c.units, units) << c.name;
  }
}

// A channel that records while the settings are applied goes on in a new file, even within the
// same second: the new file takes the next second's name instead of overwriting the first.
TEST(CaptureControlOnTheSimulator, ApplyingSettingsKeepsARecordingGoingInANewFile) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0));
  CountingFanOut fan;
  station.Rec().SetLiveFanOut(&fan);
  station.Channel(0).bRecordOn = 1;
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4)}));
  ASSERT_EQ(0, station.Rec().StartupRecording());
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0}, 1));
  const int64_t second = station.Clock().EpochMs() / 1000;
  station.Control().ApplyChannelParameters();
  ASSERT_EQ(second, station.Clock().EpochMs() / 1000);
  EXPECT_TRUE(station.Rec().Recording(0));
  // The new file opens at the first key frame of the new settings; a key frame counted just after
  // the apply may still be one of the old encoder's, so the wait is for the file itself.
  ASSERT_TRUE(station.Drive([&] { return station.RecordFiles().size() == 2; }));
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0}, 1));
  station.StopCapture();
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_EQ(2u, files.size());
  for (const std::string &file : files) ExpectPlayableRecordFile(file, false);
  EXPECT_EQ(files.size(), station.RecordRows().size());
}

// Recordings stopped and started again while every channel's frames are being written: each file
// that got a frame is complete and has its row; nothing is used after it was closed (the tests
// run under the address sanitizer).
TEST(RecordingOnTheSimulator, StoppingAndStartingDuringWritesLeavesCompleteFilesWithRows) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 0, 0));
  CountingFanOut fan;
  station.Rec().SetLiveFanOut(&fan);
  for (int c = 0; c < 4; ++c) station.Channel(c).bRecordOn = 1;
  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4)}));
  ASSERT_EQ(0, station.Rec().StartupRecording());
  auto delivered = [&] {
    int sum = 0;
    for (int c = 0; c < 4; ++c) sum += fan.main.video[static_cast<size_t>(c)].load();
    return sum;
  };
  for (int round = 0; round < 12; ++round) {
    const int channel = round % 4;
    const int frames = delivered();
    ASSERT_TRUE(station.Drive([&] { return delivered() >= frames + 6; }));
    station.Rec().StopChannelRecord(channel);
    ASSERT_TRUE(station.Drive([&] { return delivered() >= frames + 10; }));
    station.Rec().StartChannelRecord(channel);
    if (round % 5 == 4) station.Rec().CheckRecordSegment(station.Clock().EpochMs() + 300000);
  }
  ASSERT_TRUE(DriveKeyFrames(station, fan, {0, 1, 2, 3}, 1));
  station.StopCapture();
  station.Settle();
  const std::vector<std::string> files = station.RecordFiles();
  ASSERT_GE(files.size(), 4u);
  for (const std::string &file : files) ExpectPlayableRecordFile(file, false);
  const std::vector<std::string> rows = station.RecordRows();
  ASSERT_EQ(files.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_NE(std::string::npos, rows[i].find(files[i]));
}

}  // namespace
}  // namespace station::test
