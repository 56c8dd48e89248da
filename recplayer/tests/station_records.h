// Record files as the station writes them: the station's AVI writer fed with the shipped capture
// library's frames on the device simulator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "vexohw.h"

namespace recplayer::test {

// A station record file of `videoFrames` pictures at `rate` per second (the simulator's group of
// pictures repeated, its audio blocks with it).
inline void WriteStationAvi(const std::string &path, int videoFrames, int rate) {
  const auto &frames = station::test::SimulatorFrames();
  ASSERT_FALSE(frames.empty());
  station::CAviFileObj file;
  ASSERT_EQ(station::kAviOk, file.SetVideoFormat(station::kFccVideo, 704, 576, rate, 1));
  file.SetAudioValues(8000, 1, 8);
  ASSERT_EQ(station::kAviOk, file.SetAudioFormat(0));
  ASSERT_EQ(station::kAviOk, file.Open(path, station::kAviCreateWrite));
  for (int written = 0; written < videoFrames;) {
    for (const station::test::Frame &f : frames) {
      const int length = static_cast<int>(f.bytes.size());
      if (f.type == FRAME_TYPE_AUDIO) {
        ASSERT_EQ(station::kAviOk, file.WriteAudio(f.bytes.data(), length, 0));
      } else if (written < videoFrames) {
        ASSERT_EQ(station::kAviOk, file.WriteVideo(f.bytes.data(), length, f.type == FRAME_TYPE_I ? 1 : 0, 0));
        ++written;
      }
    }
  }
  ASSERT_EQ(station::kAviOk, file.Close());
}

}  // namespace recplayer::test
