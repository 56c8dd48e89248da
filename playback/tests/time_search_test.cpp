// The time search on the library's own file player (in process, on real files): positions found
// in a raw frame stream whose index is partly built, an AVI (always from its start), and the
// predicted count and duration taken from the last frame before any index.
#include <gtest/gtest.h>

#include <memory>

#include "file_player.h"
#include "media_fixtures.h"
#include "platform/clock.h"

namespace vexoplay {
namespace {

using test::Bytes;

// frames frames of ffmpeg's MPEG-4 payloads (repeated), 40 ms apart, numbered from 5000, a key
// frame every 10.
std::string WriteStream(const test::TempFolder &folder, const std::vector<Bytes> &payloads, size_t frames) {
  Bytes file;
  for (size_t i = 0; i < frames; ++i) {
    const Bytes frame = test::Frame400(payloads[i % payloads.size()], i % 10 == 0 ? 1 : 3,
                                       static_cast<uint32_t>(5000 + i), static_cast<uint32_t>(100000 + 40 * i), 64, 48);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  const std::string path = folder.File("long.mp4");
  test::WriteAll(path, file);
  return path;
}

class TimeSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    payloads_ = test::FfmpegMpeg4Frames(folder_, 64, 48, 40, 10);
    ASSERT_EQ(payloads_.size(), 40u);
    path_ = WriteStream(folder_, payloads_, 1500);
  }
  // A player as a host leaves it after the first time search and one background pass.
  std::unique_ptr<CLocalPlayer> PartlyIndexed() {
    auto player = std::make_unique<CLocalPlayer>(5);
    EXPECT_EQ(player->Open(path_.c_str()), 1);
    EXPECT_EQ(player->Play(nullptr), 1);
    player->EnableTicks();
    EXPECT_EQ(player->SeekTime(0), 1);
    player->IndexPass(500);
    return player;
  }

  plat::ScopedManualClock clock_;
  test::TempFolder folder_;
  std::vector<Bytes> payloads_;
  std::string path_;
};

TEST_F(TimeSearch, PositionsAtTheKeyFrameOfTheTimeInAPartlyIndexedStream) {
  struct Case {
    const char *name;
    uint32_t ms;
    uint32_t entry;     // the key frame the player restarts at
    uint32_t playable;  // the predicted count, or every frame once re-indexing met the end
  } cases[] = {
      {"start", 0, 0, 1499},
      {"before the second frame", 20, 10, 1499},
      {"indexed part", 10000, 250, 1499},
      {"middle, beyond the index", 30000, 750, 1499},
      {"between key frames", 30100, 760, 1499},
      {"last second", 59000, 1480, 1499},
      // No key frame after the last frame: it restarts at the last frame and meets the end.
      {"past the end", 200000, 1499, 1500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CLocalPlayer> player = PartlyIndexed();
    EXPECT_EQ(player->SeekTime(c.ms), 1);
    EXPECT_EQ(player->PlayedFrames(), c.entry);
    // Playable is the count predicted from the frame numbers until the index reaches the end.
    EXPECT_EQ(player->TotalFrames(), c.playable);
    player->Close();
  }
}

// A raw file still being written: what was indexed becomes playable only when a pass reaches the
// file's current end; the pass after that sees the file has grown and the next one indexes on.
TEST_F(TimeSearch, GrowingStreamBecomesPlayableEachTimeThePassesReachItsEnd) {
  Bytes first, second;
  for (uint32_t i = 0; i < 40; ++i) {
    const Bytes frame = test::Frame400(payloads_[i], i % 10 == 0 ? 1 : 3, 5000 + i, 100000 + 40 * i, 64, 48);
    (i < 20 ? first : second).insert((i < 20 ? first : second).end(), frame.begin(), frame.end());
  }
  const std::string path = folder_.File("growing.mp4");
  test::WriteAll(path, first);
  CLocalPlayer player(6);
  ASSERT_EQ(player.Open(path.c_str()), 1);
  ASSERT_EQ(player.Play(nullptr), 1);
  EXPECT_EQ(player.SeekTime(0), 1);
  player.IndexPass(500);
  EXPECT_EQ(player.TotalFrames(), 20u);
  test::WriteAll(path, second, std::ios::app);
  player.IndexPass(500);  // notices the new size
  EXPECT_EQ(player.TotalFrames(), 20u);
  player.IndexPass(500);
  EXPECT_EQ(player.TotalFrames(), 40u);
}

TEST_F(TimeSearch, DurationAndCountComeFromTheLastFrame) {
  CLocalPlayer player(129);
  EXPECT_EQ(player.MeasureFile(path_.c_str()), 1499u * 40);
  EXPECT_EQ(player.TotalFrames(), 1499u);
  // One frame only: predicted count 1, duration 0.
  const std::string one = folder_.File("one.mp4");
  test::WriteAll(one, test::Frame400(payloads_[0], 1, 7, 500, 64, 48));
  CLocalPlayer single(129);
  EXPECT_EQ(single.MeasureFile(one.c_str()), 0u);
  EXPECT_EQ(single.TotalFrames(), 1u);
}

}  // namespace
}  // namespace vexoplay
