// Recording through the shipped capture library on the device simulator: record files from the
// simulator's frames, their rows, segment rotation on the manual clock, the key-frame gate, audio
// by stream type, stopping during writes, and capture control's set-up of the channels.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "recording_fixture.h"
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
  station.Jump(static_cast<uint32_t>(LocalMs(2024, 3, 5, 10, 5, 0) - station.Clock().EpochMs()));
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
}

}  // namespace
}  // namespace station::test
