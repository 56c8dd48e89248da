// Audio outputs: blocks finish in order when their playing time has passed on the manual clock,
// reset returns every queued block, close refuses while blocks play, formats and volumes, the
// recording, the default-output factory, and the ALSA backend (its silent fallback without a
// sound card, and a real ALSA device that needs no card).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <vector>

#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/wave_player.h"

namespace plat {
namespace {

const WaveFormat kPreview{1, 8000, 8};  // 8000 bytes a second: 400 bytes play for 50 ms

std::vector<WaveBlock *> TakeAll(AudioOut &out) {
  std::vector<WaveBlock *> taken;
  while (WaveBlock *block = out.TakeDone()) taken.push_back(block);
  return taken;
}

class SilentOutput : public ::testing::Test {
 protected:
  SilentOutput() {
    for (size_t i = 0; i < blocks_.size(); ++i) {
      bytes_[i].assign(400, static_cast<uint8_t>(10 + i));
      blocks_[i].data = bytes_[i].data();
      blocks_[i].bytes = bytes_[i].size();
      blocks_[i].user = i;
    }
  }
  void TearDown() override { out_.reset(); }  // before the clock goes

  ScopedManualClock clock_;
  std::shared_ptr<AudioRecording> recording_ = std::make_shared<AudioRecording>();
  std::unique_ptr<AudioOut> out_ = CreateRecordingAudioOut(recording_);
  Event done_;
  std::array<std::vector<uint8_t>, 4> bytes_;
  std::array<WaveBlock, 4> blocks_;
};

TEST_F(SilentOutput, BlocksFinishInOrderAsTheClockPlaysThem) {
  ASSERT_EQ(AudioResult::kOk, out_->Open(kPreview, &done_));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[i]));
  EXPECT_EQ(nullptr, out_->TakeDone());

  clock_->Advance(49);
  EXPECT_FALSE(done_.IsSignalled());
  clock_->Advance(1);  // the first block's 50 ms
  EXPECT_TRUE(done_.Wait(0));
  EXPECT_TRUE(blocks_[0].done);
  EXPECT_FALSE(blocks_[1].done);
  EXPECT_EQ(std::vector<WaveBlock *>{&blocks_[0]}, TakeAll(*out_));

  clock_->Advance(100);  // the other two, one after the other
  EXPECT_EQ((std::vector<WaveBlock *>{&blocks_[1], &blocks_[2]}), TakeAll(*out_));
  // Idle, then a new block plays for its own 50 ms from now.
  clock_->Advance(500);
  ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[3]));
  clock_->Advance(49);
  EXPECT_EQ(nullptr, out_->TakeDone());
  clock_->Advance(1);
  EXPECT_EQ(&blocks_[3], out_->TakeDone());

  ASSERT_EQ(4u, recording_->BlockCount());
  EXPECT_EQ(bytes_[2], recording_->Blocks()[2].bytes);
  EXPECT_EQ(kPreview, recording_->Blocks()[2].format);
}

TEST_F(SilentOutput, ResetReturnsEveryQueuedBlockAndCloseWaitsForIt) {
  EXPECT_EQ(AudioResult::kNotOpen, out_->Write(&blocks_[0]));
  ASSERT_EQ(AudioResult::kOk, out_->Open(kPreview, &done_));
  EXPECT_EQ(AudioResult::kAlreadyOpen, out_->Open(kPreview, &done_));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[i]));
  EXPECT_EQ(AudioResult::kInvalid, out_->Write(&blocks_[1]));  // still queued
  EXPECT_EQ(AudioResult::kStillPlaying, out_->Close());

  EXPECT_EQ(AudioResult::kOk, out_->Reset());
  EXPECT_TRUE(done_.Wait(0));
  EXPECT_EQ((std::vector<WaveBlock *>{&blocks_[0], &blocks_[1], &blocks_[2]}), TakeAll(*out_));
  clock_->Advance(1000);  // the cancelled playing time finishes nothing
  EXPECT_EQ(nullptr, out_->TakeDone());

  // Playing starts again with the next write.
  ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[1]));
  clock_->Advance(50);
  EXPECT_EQ(&blocks_[1], out_->TakeDone());

  EXPECT_EQ(AudioResult::kOk, out_->Close());
  EXPECT_EQ(AudioResult::kNotOpen, out_->Close());
  EXPECT_EQ(AudioResult::kNotOpen, out_->Reset());
  EXPECT_EQ(1, recording_->Opens());
  EXPECT_EQ(1, recording_->Closes());
  EXPECT_EQ(1, recording_->Resets());
}

TEST_F(SilentOutput, FormatsAndWholeSampleFrames) {
  struct Case {
    WaveFormat format;
    AudioResult result;
  };
  const Case cases[] = {
      {{1, 8000, 8}, AudioResult::kOk},        {{2, 44100, 16}, AudioResult::kOk},
      {{3, 8000, 8}, AudioResult::kBadFormat}, {{1, 8000, 12}, AudioResult::kBadFormat},
      {{1, 500, 8}, AudioResult::kBadFormat},  {{0, 8000, 8}, AudioResult::kBadFormat},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, out_->QueryFormat(c.format)) << c.format.channels;
  EXPECT_EQ(AudioResult::kBadFormat, out_->Open({3, 8000, 8}, &done_));
  EXPECT_EQ(AudioResult::kNotOpen, out_->Write(&blocks_[0]));  // a refused format leaves it closed

  const WaveFormat stereo16{2, 8000, 16};  // 4 bytes a frame, 32000 bytes a second
  EXPECT_EQ(4, stereo16.BlockAlign());
  ASSERT_EQ(AudioResult::kOk, out_->Open(stereo16, &done_));
  blocks_[0].bytes = 3;
  EXPECT_EQ(AudioResult::kInvalid, out_->Write(&blocks_[0]));
  blocks_[0].bytes = 398;
  ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[0]));
  EXPECT_EQ(396u, blocks_[0].bytes);
  WaveFormat last;
  ASSERT_TRUE(recording_->LastFormat(last));
  EXPECT_EQ(stereo16, last);
  clock_->Advance(12);  // 396 / 32 = 12.4 ms, rounded up
  EXPECT_EQ(nullptr, out_->TakeDone());
  clock_->Advance(1);
  EXPECT_EQ(&blocks_[0], out_->TakeDone());
}

TEST_F(SilentOutput, VolumeIsKeptAndRecordedWithEachBlock) {
  ASSERT_EQ(AudioResult::kOk, out_->Open(kPreview, &done_));
  uint16_t left = 0, right = 0;
  out_->GetVolume(left, right);
  EXPECT_EQ(kFullVolume, left);
  EXPECT_EQ(kFullVolume, right);
  ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[0]));
  out_->SetVolume(0x8000, 0x1000);
  out_->GetVolume(left, right);
  EXPECT_EQ(0x8000, left);
  EXPECT_EQ(0x1000, right);
  ASSERT_EQ(AudioResult::kOk, out_->Write(&blocks_[1]));
  const auto blocks = recording_->Blocks();
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(kFullVolume, blocks[0].leftVolume);
  EXPECT_EQ(0x8000, blocks[1].leftVolume);
  EXPECT_EQ(0x1000, blocks[1].rightVolume);
}

TEST(AudioVolume, ScalesAroundTheSilentLevel) {
  std::vector<uint8_t> mono8{228, 28, 128, 255, 0};
  ApplyVolume({1, 8000, 8}, mono8.data(), mono8.size(), 0x8000, 0);  // right ignored for mono
  EXPECT_EQ((std::vector<uint8_t>{178, 78, 128, 191, 64}), mono8);

  // 16-bit stereo: left halved, right silenced; samples are signed little-endian.
  std::vector<uint8_t> stereo16{0x00, 0x40, 0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F};
  ApplyVolume({2, 8000, 16}, stereo16.data(), stereo16.size(), 0x8000, 0);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x20, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00}), stereo16);

  std::vector<uint8_t> full{1, 2, 3};
  ApplyVolume({1, 8000, 8}, full.data(), full.size(), kFullVolume, 0);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), full);
}

TEST(AudioFactory, ScopedRecordingMakesEveryDefaultOutputRecord) {
  ScopedManualClock clock;
  {
    ScopedAudioRecording scope;
    std::unique_ptr<AudioOut> out = CreateAudioOut();
    ASSERT_EQ(AudioBackend::kRecording, out->Backend());
    ASSERT_EQ(AudioResult::kOk, out->Open(kPreview, nullptr));
    uint8_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WaveBlock block;
    block.data = samples;
    block.bytes = sizeof samples;
    ASSERT_EQ(AudioResult::kOk, out->Write(&block));
    EXPECT_EQ(std::vector<uint8_t>(samples, samples + 8), scope.recording().Bytes());
  }
  EXPECT_NE(AudioBackend::kRecording, CreateAudioOut()->Backend());
}

// Closing with blocks queued hands them all back and closes the output; it waits for them on an
// event, so no timer of a test clock whose sleeps advance it runs on the closing thread (which
// holds the player's lock, and may hold its caller's).
TEST(WavePlayerClose, QueuedBlocksComeBackAndNoTimerRunsOnTheClosingThread) {
  ScopedManualClock clock;
  ScopedAudioRecording scope;
  std::atomic<int> fired{0};
  const TimerId timer = TimeSetEvent(1, false, [&](TimerId, uintptr_t) { ++fired; });
  {
    WavePlayer player(1, 8000, 8, 16);
    ASSERT_TRUE(player.Open());
    const std::vector<uint8_t> samples(400, 7);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(player.Write(samples.data(), samples.size()));
    EXPECT_EQ(3, player.QueuedBlocks());
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(0, player.QueuedBlocks());
  }
  EXPECT_EQ(0, fired.load());
  EXPECT_EQ(1, scope.recording().Resets());
  EXPECT_EQ(1, scope.recording().Closes());
  TimeKillEvent(timer);
}

// ---- ALSA ----------------------------------------------------------------------------------------

TEST(AlsaOutput, FallsBackToSilentWithoutTheSoundCard) {
  ScopedManualClock clock;
  std::unique_ptr<AudioOut> out = CreateAlsaAudioOut("hw:99");  // a card that is not there
  ASSERT_EQ(AudioBackend::kSilent, out->Backend());
  Event done;
  ASSERT_EQ(AudioResult::kOk, out->Open(kPreview, &done));
  std::vector<uint8_t> samples(400, 128);
  WaveBlock block;
  block.data = samples.data();
  block.bytes = samples.size();
  ASSERT_EQ(AudioResult::kOk, out->Write(&block));
  clock->Advance(50);
  EXPECT_EQ(&block, out->TakeDone());
}

TEST(AlsaOutput, DefaultDeviceIsSilentOnAMachineWithoutSound) {
  struct stat info {};
  if (stat("/dev/snd", &info) == 0) GTEST_SKIP() << "this machine has sound devices";
  EXPECT_EQ(AudioBackend::kSilent, CreateAlsaAudioOut()->Backend());
}

// ALSA's "null" device takes samples without a sound card, so the writer thread runs for real:
// blocks come back done in order, a reset returns the rest at once, and the output closes.
TEST(AlsaOutput, NullDevicePlaysBlocksThroughTheWriterThread) {
  std::unique_ptr<AudioOut> out = CreateAlsaAudioOut("null");
  ASSERT_EQ(AudioBackend::kAlsa, out->Backend());
  Event done;
  ASSERT_EQ(AudioResult::kOk, out->Open(kPreview, &done));
  out->SetVolume(0x4000, 0x4000);
  std::vector<uint8_t> samples(800, 200);
  std::array<WaveBlock, 3> blocks;
  for (WaveBlock &block : blocks) {
    block.data = samples.data();
    block.bytes = samples.size();
    ASSERT_EQ(AudioResult::kOk, out->Write(&block));
  }
  std::vector<WaveBlock *> finished;
  while (finished.size() < blocks.size()) {
    ASSERT_TRUE(done.Wait(10'000)) << "the writer thread returned " << finished.size() << " blocks";
    for (WaveBlock *b = out->TakeDone(); b; b = out->TakeDone()) finished.push_back(b);
  }
  EXPECT_EQ((std::vector<WaveBlock *>{&blocks[0], &blocks[1], &blocks[2]}), finished);
  EXPECT_EQ(200, samples[0]);  // the volume works on a copy

  for (WaveBlock &block : blocks) ASSERT_EQ(AudioResult::kOk, out->Write(&block));
  EXPECT_EQ(AudioResult::kOk, out->Reset());
  size_t returned = 0;
  while (out->TakeDone()) ++returned;
  EXPECT_EQ(3u, returned);
  EXPECT_EQ(AudioResult::kOk, out->Close());
}

}  // namespace
}  // namespace plat
