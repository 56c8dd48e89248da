// The stream player's pacing, one step at a time: the player comes from the library's own code
// (OpenStreamPlayer) outside any port, so no tick runs its thread and the test calls each step
// itself on a manual clock. A paced frame is shown exactly when its timestamp's distance from the
// last shown frame has passed, never a millisecond before, across the clock's and the
// timestamps' 32-bit wrap; a timestamp that goes back is due at once.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "decode_callback.h"
#include "media_fixtures.h"
#include "platform/clock.h"
#include "player_stages.h"
#include "vexoplayer.h"

namespace vexoplay {
namespace {

std::mutex shownMutex;
std::vector<uint32_t> shownTicks;

void OnDecoded(int, const uint8_t *, int, const PlayDecodedFrameInfo *, intptr_t, intptr_t) {
  std::lock_guard<std::mutex> hold(shownMutex);
  shownTicks.push_back(plat::TickCount());
}

size_t Shown() {
  std::lock_guard<std::mutex> hold(shownMutex);
  return shownTicks.size();
}

TEST(StreamPacing, PacedFrameIsShownWhenItsTimeHasComeAndNotBefore) {
  test::TempFolder folder;
  const std::vector<test::Bytes> payloads = test::FfmpegMpeg4Frames(folder, 176, 144, 4, 4);
  ASSERT_EQ(payloads.size(), 4u);
  struct Case {
    const char *what;
    uint32_t startTick;
    uint32_t firstTimestamp;
  } cases[] = {
      {"plain", 1000, 5000},
      {"clock wraps", 0xFFFFFFE0u, 5000},
      {"timestamps wrap", 1000, 0xFFFFFFF0u},
  };
  SetDecodeCallback(&OnDecoded);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plat::ScopedManualClock clock(c.startTick);
    {
      std::lock_guard<std::mutex> hold(shownMutex);
      shownTicks.clear();
    }
    std::shared_ptr<CPlayer> player = OpenStreamPlayer(20, PLAY_STREAM_PACED, 0);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play(nullptr), 1);
    auto *position = dynamic_cast<StreamPlayerControl *>(player.get());
    ASSERT_NE(position, nullptr);
    test::Bytes stream;
    std::vector<uint32_t> ends;
    for (uint32_t i = 0; i < 4; ++i) {
      // The fourth goes back in time (the station restarted its clock): due at once.
      const uint32_t timestamp = i < 3 ? c.firstTimestamp + 40 * i : c.firstTimestamp - 1000;
      const test::Bytes frame =
          test::Frame400(payloads[i], i == 0 ? kFrameTypeI : kFrameTypeP, i, timestamp, 176, 144);
      stream.insert(stream.end(), frame.begin(), frame.end());
      ends.push_back(static_cast<uint32_t>(stream.size()));
    }
    stream.push_back(0);
    ASSERT_EQ(player->InputData(stream.data(), static_cast<uint32_t>(stream.size())), 1);

    player->Step();  // the first frame re-bases the stream: shown at once
    ASSERT_EQ(Shown(), 1u);
    EXPECT_EQ(position->GetPlayPos(), ends[0]);
    for (size_t f = 1; f < 3; ++f) {
      clock->Advance(39);
      player->Step();
      EXPECT_EQ(Shown(), f) << "frame " << f << " shown 1 ms early";
      EXPECT_EQ(position->GetPlayPos(), ends[f - 1]);  // left unread
      clock->Advance(1);
      player->Step();
      EXPECT_EQ(Shown(), f + 1);
      EXPECT_EQ(position->GetPlayPos(), ends[f]);
    }
    player->Step();
    EXPECT_EQ(Shown(), 4u);
    EXPECT_EQ(position->GetPlayPos(), ends[3]);
    {
      std::lock_guard<std::mutex> hold(shownMutex);
      ASSERT_EQ(shownTicks.size(), 4u);
      EXPECT_EQ(shownTicks[1] - shownTicks[0], 40u);
      EXPECT_EQ(shownTicks[2] - shownTicks[1], 40u);
    }
    // Not under shownMutex: the player thread may be inside a step, holding the player lock and
    // waiting for shownMutex in the decode callback, while Close waits for that step.
    player->Close();
  }
  SetDecodeCallback(nullptr);
}

}  // namespace
}  // namespace vexoplay
