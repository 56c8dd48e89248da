// The library's audio output over the platform's recording and silent outputs: blocks in order,
// the queue limit, done blocks coming back, format changes, volume, release, and the output
// without a sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "sound_output.h"

namespace vexoplay {
namespace {

// Waits for the player's event thread to catch up; the real-time limit only stops a hung test.
bool Eventually(const std::function<bool()> &condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// 10 ms of 8000 Hz, 8-bit mono, every byte the block's number.
std::vector<uint8_t> Block(int number) { return std::vector<uint8_t>(80, static_cast<uint8_t>(number)); }

class Sound : public ::testing::Test {
 protected:
  plat::ScopedManualClock clock_;  // blocks finish only when the test moves time
  plat::ScopedAudioRecording speaker_;
  plat::DebugCapture log_;
  SoundOutput sound_;
};

TEST_F(Sound, BlocksPlayInOrderAndTheSeventhWaitingOneIsDropped) {
  EXPECT_EQ(0, sound_.GetVolume());  // before any port was opened
  ASSERT_EQ(1, sound_.CreateOutput());
  EXPECT_EQ(0, sound_.CreateOutput());  // only the first call acts
  EXPECT_EQ(1, speaker_.recording().Opens());
  plat::WaveFormat format;
  ASSERT_TRUE(speaker_.recording().LastFormat(format));
  EXPECT_EQ((plat::WaveFormat{1, 8000, 8}), format);

  for (int i = 0; i < 7; ++i) {
    const auto block = Block(i);
    EXPECT_EQ(1, sound_.WriteBlock(block.data(), block.size())) << i;
  }
  const auto blocks = speaker_.recording().Blocks();
  ASSERT_EQ(6u, blocks.size());  // the seventh found six waiting
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(Block(static_cast<int>(i)), blocks[i].bytes) << i;
    EXPECT_EQ(plat::kFullVolume, blocks[i].leftVolume);
  }
  EXPECT_EQ(0xFFFF, sound_.GetVolume());

  // Two blocks' time passes: they come back done and are freed, so two more fit.
  clock_->Advance(20);
  ASSERT_TRUE(Eventually([&] { return sound_.Output()->QueuedBlocks() == 4; }));
  for (int i = 7; i < 10; ++i) {
    const auto block = Block(i);
    EXPECT_EQ(1, sound_.WriteBlock(block.data(), block.size()));
  }
  ASSERT_EQ(8u, speaker_.recording().BlockCount());
  EXPECT_EQ(Block(8), speaker_.recording().Blocks()[7].bytes);

  // Everything played: nothing is left waiting.
  clock_->Advance(1000);
  EXPECT_TRUE(Eventually([&] { return sound_.Output()->QueuedBlocks() == 0; }));
}

TEST_F(Sound, FormatChangeReopensTheDeviceOnceAndDiscardsWhatWasQueued) {
  EXPECT_EQ(0, sound_.SetFormat(1, 8000, 8));  // before the output: nothing to open
  ASSERT_EQ(1, sound_.CreateOutput());
  const auto block = Block(1);
  ASSERT_EQ(1, sound_.WriteBlock(block.data(), block.size()));

  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, sound_.SetFormat(1, 16000, 16));
  EXPECT_EQ(2, speaker_.recording().Opens());
  EXPECT_EQ(1, speaker_.recording().Closes());
  EXPECT_EQ(1, speaker_.recording().Resets());  // the queued block was discarded
  plat::WaveFormat format;
  ASSERT_TRUE(speaker_.recording().LastFormat(format));
  EXPECT_EQ((plat::WaveFormat{1, 16000, 16}), format);
  ASSERT_EQ(1, sound_.WriteBlock(block.data(), block.size()));
  EXPECT_EQ((plat::WaveFormat{1, 16000, 16}), speaker_.recording().Blocks().back().format);
  EXPECT_EQ(0, sound_.Output()->QueuedBlocks() > 1);
}

TEST_F(Sound, WritesAreRefusedWithoutOutputOrDataAndAfterRelease) {
  const auto block = Block(1);
  EXPECT_EQ(0, sound_.WriteBlock(block.data(), block.size()));  // no output yet
  EXPECT_EQ(0, sound_.OutputExists());
  ASSERT_EQ(1, sound_.CreateOutput());
  EXPECT_EQ(1, sound_.OutputExists());
  EXPECT_EQ(0, sound_.WriteBlock(nullptr, 80));
  EXPECT_EQ(0, sound_.WriteBlock(block.data(), 0));
  ASSERT_EQ(1, sound_.WriteBlock(block.data(), block.size()));

  sound_.ReleaseOutput();
  EXPECT_EQ(0, sound_.OutputExists());
  EXPECT_EQ(0, sound_.GetVolume());
  EXPECT_EQ(0, sound_.WriteBlock(block.data(), block.size()));
  EXPECT_EQ(1, speaker_.recording().Closes());
  EXPECT_EQ(1u, speaker_.recording().BlockCount());
}

TEST_F(Sound, FormatTheDeviceCannotPlayLeavesTheOutputClosed) {
  ASSERT_EQ(1, sound_.CreateOutput());
  EXPECT_EQ(0, sound_.SetFormat(3, 8000, 8));
  EXPECT_EQ(1, sound_.OutputExists());
  const auto block = Block(1);
  EXPECT_EQ(0, sound_.WriteBlock(block.data(), block.size()));
  EXPECT_EQ(0, sound_.GetVolume());
  EXPECT_EQ(1u, log_.Count("audio is silent"));
  // A format it plays opens it again.
  EXPECT_EQ(0, sound_.SetFormat(2, 8000, 8));
  EXPECT_EQ(1, sound_.WriteBlock(block.data(), block.size()));
}

TEST(SoundWithoutDevice, LogsOnceAndRefusesEveryBlock) {
  plat::ScopedManualClock clock;
  plat::DebugCapture log;
  auto previous = plat::SetAudioOutFactory([] { return plat::CreateRefusingAudioOut(); });
  {
    SoundOutput sound;
    EXPECT_EQ(0, sound.CreateOutput());
    EXPECT_EQ(1, sound.OutputExists());
    const auto block = Block(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, sound.WriteBlock(block.data(), block.size()));
    EXPECT_EQ(0, sound.SetFormat(1, 16000, 16));  // opened again, still nothing
    EXPECT_EQ(0, sound.WriteBlock(block.data(), block.size()));
    EXPECT_EQ(0, sound.GetVolume());
    sound.ReleaseOutput();
  }
  plat::SetAudioOutFactory(previous);
  EXPECT_EQ(1u, log.Count("audio is silent"));
  EXPECT_TRUE(log.Contains("no sound device plays 1 channel(s), 8000 Hz, 8 bits"));
}

}  // namespace
}  // namespace vexoplay
