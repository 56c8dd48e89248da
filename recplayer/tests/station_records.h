// Record files as the station writes them: the station's AVI writer fed with the shipped capture
// library's frames on the device simulator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/byte_order.h"

#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "vexohw.h"

namespace recplayer::test {

// A station record file of `videoFrames` pictures at `rate` per second (the simulator's group of
// pictures repeated, its audio blocks with it). Each repetition goes on with the sequence numbers
// of the one before, and the pictures' times step by the rate, as a capture at that rate has them.
inline void WriteStationAvi(const std::string &path, int videoFrames, int rate) {
  const auto &frames = station::test::SimulatorFrames();
  ASSERT_FALSE(frames.empty());
  ASSERT_GT(rate, 0);
  station::CAviFileObj file;
  ASSERT_EQ(station::kAviOk, file.SetVideoFormat(station::kFccVideo, 704, 576, rate, 1));
  file.SetAudioValues(8000, 1, 8);
  ASSERT_EQ(station::kAviOk, file.SetAudioFormat(0));
  ASSERT_EQ(station::kAviOk, file.Open(path, station::kAviCreateWrite));
  const uint32_t base = plat::GetLe32(frames.front().bytes.data() + 16);
  const auto group = static_cast<uint32_t>(std::count_if(
      frames.begin(), frames.end(), [](const station::test::Frame &f) { return f.type != FRAME_TYPE_AUDIO; }));
  uint32_t round = 0;
  for (int written = 0; written < videoFrames; ++round) {
    for (const station::test::Frame &f : frames) {
      std::vector<uint8_t> bytes = f.bytes;
      plat::PutLe32(bytes.data() + 12, plat::GetLe32(bytes.data() + 12) + round * static_cast<uint32_t>(frames.size()));
      const int length = static_cast<int>(bytes.size());
      if (f.type == FRAME_TYPE_AUDIO) {
        plat::PutLe32(bytes.data() + 16, plat::GetLe32(bytes.data() + 16) + round * group * 1000 / rate);
        ASSERT_EQ(station::kAviOk, file.WriteAudio(bytes.data(), length, 0));
      } else if (written < videoFrames) {
        plat::PutLe32(bytes.data() + 16, base + static_cast<uint32_t>(written) * 1000 / static_cast<uint32_t>(rate));
        ASSERT_EQ(station::kAviOk, file.WriteVideo(bytes.data(), length, f.type == FRAME_TYPE_I ? 1 : 0, 0));
        ++written;
      }
    }
  }
  ASSERT_EQ(station::kAviOk, file.Close());
}

}  // namespace recplayer::test
