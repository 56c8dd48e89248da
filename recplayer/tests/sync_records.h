// Shared by the playback tests: record files the station's writer makes from the simulator's
// frames, and the manual clock moved one port-timer tick at a time so that the playback library's
// player and indexing threads take each step before time moves on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "vexohw.h"

namespace recplayer::test {

// The simulator's group of pictures: its video frames and the milliseconds it covers (its
// pictures are evenly spaced).
struct Group {
  int pictures = 0;
  uint32_t ms = 0;
};
inline Group SimulatorGroup() {
  Group g;
  uint32_t first = 0, last = 0;
  for (const station::test::Frame &f : station::test::SimulatorFrames()) {
    if (f.type == FRAME_TYPE_AUDIO) continue;
    const uint32_t ts = plat::GetLe32(f.bytes.data() + 16);
    if (g.pictures++ == 0) first = ts;
    last = ts;
  }
  if (g.pictures > 1) g.ms = (last - first) / static_cast<uint32_t>(g.pictures - 1) * static_cast<uint32_t>(g.pictures);
  return g;
}

// A record file of the simulator's group repeated for `seconds` (rounded up to whole groups), as
// the station writes it. Each repetition continues the frame numbers and times of the one before,
// as a longer capture would have them (the check byte covers neither). headerRate, when given, is
// the frame rate the file's header states in place of the pictures' own (a capture that delivered
// fewer pictures than the recording's set rate): its length then reads longer than its pictures.
// The first sparseGroups repetitions have their pictures four times as far apart (a capture that
// dropped three pictures of four for a while): they cover four times the time. pictureMs, when
// given, ends the file with its last picture before that many milliseconds of its first, as a
// station file ends wherever the switch to the next one came, not on a whole group.
inline void WriteRecord(const std::string &path, int seconds, int headerRate = 0, uint32_t sparseGroups = 0,
                        uint32_t pictureMs = 0) {
  const Group group = SimulatorGroup();
  const auto &frames = station::test::SimulatorFrames();
  ASSERT_GT(group.ms, 0u);
  station::CAviFileObj avi;
  const int rate = headerRate > 0 ? headerRate : static_cast<int>(1000 * group.pictures / group.ms);
  ASSERT_EQ(station::kAviOk, avi.SetVideoFormat(station::kFccVideo, 704, 576, rate, 1));
  avi.SetAudioValues(8000, 1, 8);
  ASSERT_EQ(station::kAviOk, avi.SetAudioFormat(0));
  ASSERT_EQ(station::kAviOk, avi.Open(path, station::kAviCreateWrite));
  const uint32_t first = plat::GetLe32(frames.front().bytes.data() + 16);
  uint32_t groupStart = 0;  // the time of this repetition's first frame after the file's first
  for (uint32_t r = 0; r < (static_cast<uint32_t>(seconds) * 1000 + group.ms - 1) / group.ms; ++r) {
    const uint32_t spread = r < sparseGroups ? 4 : 1;
    for (const station::test::Frame &f : frames) {
      std::vector<uint8_t> bytes = f.bytes;
      const uint32_t into = groupStart + (plat::GetLe32(bytes.data() + 16) - first) * spread;
      if (pictureMs > 0 && into >= pictureMs) break;
      plat::PutLe32(bytes.data() + 12, plat::GetLe32(bytes.data() + 12) + r * static_cast<uint32_t>(frames.size()));
      plat::PutLe32(bytes.data() + 16, first + into);
      const int length = static_cast<int>(bytes.size());
      const int result = f.type == FRAME_TYPE_AUDIO ? avi.WriteAudio(bytes.data(), length, 0)
                                                    : avi.WriteVideo(bytes.data(), length, f.type == FRAME_TYPE_I, 0);
      ASSERT_EQ(station::kAviOk, result);
    }
    groupStart += group.ms * spread;
  }
  ASSERT_EQ(station::kAviOk, avi.Close());
}

// Moves the clock on ms milliseconds, one port-timer tick at a time. Each tick wakes the players
// (and their indexing threads); the clock moves on only once every thread the tick woke rests
// again (ManualClock::AwaitIdle), so each step runs at its own millisecond as it would in real
// time, however late the machine schedules a woken thread. The wait is bounded in real time only
// as a guard against a thread that stays busy (one blocked behind another's later tick): past it
// time moves on. Stops early once `until` holds.
inline void StepPlayers(plat::ManualClock &clock, uint32_t ms, const std::function<bool()> &until = nullptr) {
  for (uint32_t i = 0; i < ms && !(until && until()); ++i) {
    clock.Advance(1);
    clock.AwaitIdle(std::chrono::seconds(5));
  }
}
inline void RunPlayers(plat::ManualClock &clock, uint32_t ms) { StepPlayers(clock, ms); }

// Ticks until done() holds, for what the library's own threads do (an index pass, a decoded
// picture): bounded in real time, not in ticks, so a thread the machine schedules late only makes
// it take longer. Whether done() came to hold.
inline bool TickUntil(plat::ManualClock &clock, const std::function<bool()> &done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  StepPlayers(clock, std::numeric_limits<uint32_t>::max(),
              [&] { return done() || std::chrono::steady_clock::now() > limit; });
  return done();
}

// Ticks until the library has logged that the index of each of ports is complete (its indexing
// thread runs a pass on each tick until then); false when a line never came.
inline bool IndexPanes(plat::ManualClock &clock, const plat::DebugCapture &log, std::initializer_list<int> ports) {
  return TickUntil(clock, [&] {
    for (int port : ports)
      if (!log.Contains("Port " + std::to_string(port) + ": file index complete")) return false;
    return true;
  });
}

}  // namespace recplayer::test
