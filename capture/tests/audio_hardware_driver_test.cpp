// The audio-only driver: its frame completion splits interleaved mu-law samples, codes each
// captured channel and delivers ADPCM frames to the main and sub stream callbacks; its four
// outputs open on the default audio output and take 660-byte writes at their write position,
// wrapping at 16,000 bytes; without an audio output it has no outputs at all.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numeric>
#include <vector>

#include "audio_hardware_driver.h"
#include "channel_table.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "vexo_cap_app.h"
#include "vexohw.h"

namespace vexohw::test {
namespace {

struct Frame {
  int handle = 0;
  int length = 0;
  int type = 0;
  StreamFrameHeader header{};
  std::vector<uint8_t> payload;
};

class Collector {
 public:
  static void Collect(int handle, const uint8_t *frame, int length, int type, void *user) {
    auto *self = static_cast<Collector *>(user);
    Frame f;
    f.handle = handle;
    f.length = length;
    f.type = type;
    EXPECT_TRUE(ReadStreamFrameHeader(frame, static_cast<size_t>(length), f.header));
    f.payload.assign(frame + kStreamFrameHeaderBytes, frame + length);
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->frames_.push_back(std::move(f));
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::vector<Frame> frames_;
};

// The mu-law bytes of audio channel j at step i of buffer b: a different slow ramp per channel.
uint8_t Sample(int b, int j, int i) { return static_cast<uint8_t>(0x20 * j + ((i + 7 * b) / 5) % 64); }

void FillBuffer(CAudioBuffer &buffer, int b) {
  for (int i = 0; i < kAudioDriverSteps; ++i)
    for (int j = 0; j < kAudioDriverChannels; ++j) buffer.Data()[kAudioDriverChannels * i + j] = Sample(b, j, i);
  buffer.SetReadyMarker(1);
}

class AudioDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamDirectReadCallback(&Collector::Collect, &main_);
    RegisterSubStreamDirectReadCallback(&Collector::Collect, &sub_);
    RegisterSubQCIFStreamDirectReadCallback(&Collector::Collect, &qcif_);
  }
  void TearDown() override {
    RegisterStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubQCIFStreamDirectReadCallback(nullptr, nullptr);
  }

  plat::ScopedManualClock clock_{5000};
  plat::ScopedAudioRecording recording_;
  Collector main_, sub_, qcif_;
};

TEST_F(AudioDriverTest, FrameCompletionDeliversAdpcmFramesOfTheCapturedChannels) {
  CAudioHardwareDriver driver;
  ASSERT_TRUE(driver.CreateBuffers());
  ChannelTables &tables = TheApp().Tables();
  // Audio channels 1 and 3 are captured (handles 21 and 23); channel 2 has a record without capture.
  const int handles[] = {-1, 21, 22, 23};
  for (int j = 1; j < kAudioDriverChannels; ++j) {
    ChannelStreamInfo &stream = tables.streams[static_cast<size_t>(handles[j])];
    stream.openIndex = handles[j];
    stream.captureOn = j != 2;
    driver.SetStreamInfo(j, &stream);
    tables.mainSequence[static_cast<size_t>(handles[j])] = 0;
    tables.subSequence[static_cast<size_t>(handles[j])] = 0;
  }

  // Two buffers of channel 5 are complete (slots 3 and 0, in take order from slot 0: 0 then 3);
  // slot 1 is still being filled.
  FillBuffer(*driver.Buffer(5, 0), 0);
  FillBuffer(*driver.Buffer(5, 3), 1);
  driver.Buffer(5, 1)->Data()[0] = 0x55;
  clock_->Advance(40);
  driver.CompleteFrame(5);

  // What a codec of its own makes of each captured channel, buffer after buffer.
  std::vector<std::vector<uint8_t>> expected[kAudioDriverChannels];
  for (int j : {1, 3}) {
    auto codec = AdpcmCodec::Create(kAdpcmMulawInput);
    for (int b = 0; b < 2; ++b) {
      std::vector<uint8_t> samples(CAudioCode::kSamplesPerCall);
      for (int i = 0; i < CAudioCode::kSamplesPerCall; ++i) samples[static_cast<size_t>(i)] = Sample(b, j, i);
      std::vector<uint8_t> block(CAudioCode::kOutputBytes);
      ASSERT_EQ(168, codec->Encode(samples, CAudioCode::kSamplesPerCall, block));
      expected[j].push_back(block);
    }
  }

  struct Stream {
    Collector *collector;
    uint8_t bits;
  };
  for (const Stream s : {Stream{&main_, 16}, Stream{&sub_, 8}}) {
    const auto frames = s.collector->Frames();
    ASSERT_EQ(4u, frames.size());
    // Buffer 0 (channels 1 then 3), then buffer 1.
    const int order[][2] = {{1, 0}, {3, 0}, {1, 1}, {3, 1}};
    for (size_t f = 0; f < frames.size(); ++f) {
      const int j = order[f][0], b = order[f][1];
      const Frame &frame = frames[f];
      EXPECT_EQ(handles[j], frame.handle);
      EXPECT_EQ(196, frame.length);
      EXPECT_EQ(FRAME_TYPE_AUDIO, frame.type);
      EXPECT_EQ(STREAM_FRAME_MAGIC, frame.header.magic);
      EXPECT_EQ(196u, frame.header.length);
      EXPECT_EQ((77 + 168) & 0xFF, frame.header.frameCheck);
      EXPECT_EQ(FRAME_TYPE_AUDIO, frame.header.frameType);
      EXPECT_EQ(static_cast<uint32_t>(b + 1), frame.header.frameSeq);
      EXPECT_EQ(5040u, frame.header.timestamp);
      EXPECT_EQ(1 | (s.bits << 8), frame.header.width) << "mono, bits per sample";
      EXPECT_EQ(8000, frame.header.height);
      EXPECT_EQ(AUDIO_CODEC_ADPCM, frame.header.aux);
      EXPECT_EQ(STREAM_KIND_AUDIO, frame.header.kind);
      EXPECT_EQ(expected[j][static_cast<size_t>(b)], frame.payload) << "frame " << f;
    }
  }
  EXPECT_TRUE(qcif_.Frames().empty()) << "the QCIF stream carries no ADPCM audio";

  // The taken buffers are the producer's again; the one still being filled was left alone.
  EXPECT_EQ(0, driver.Buffer(5, 0)->ReadyMarker());
  EXPECT_EQ(0, driver.Buffer(5, 3)->ReadyMarker());
  EXPECT_EQ(0, driver.Buffer(5, 0)->inUse.load());
  EXPECT_EQ(0x55, driver.Buffer(5, 1)->Data()[0]);
  driver.CompleteFrame(5);
  EXPECT_EQ(4u, main_.Frames().size()) << "nothing new to complete";

  // Capture turned off: the buffer is still given back, nothing is delivered.
  for (int j : {1, 3}) tables.streams[static_cast<size_t>(handles[j])].captureOn = 0;
  FillBuffer(*driver.Buffer(5, 4), 2);
  driver.CompleteFrame(5);
  EXPECT_EQ(0, driver.Buffer(5, 4)->ReadyMarker());
  EXPECT_EQ(4u, main_.Frames().size());
  for (int j = 1; j < kAudioDriverChannels; ++j) tables.streams[static_cast<size_t>(handles[j])].Reset(handles[j]);
}

TEST_F(AudioDriverTest, OutputsTake660ByteWritesAtTheirWritePositionAndWrap) {
  CAudioHardwareDriver driver;
  ASSERT_TRUE(driver.HasSoundOutput());
  plat::AudioRecording &rec = recording_.recording();
  ASSERT_EQ(kSoundOutputs, rec.Opens());
  plat::WaveFormat format;
  ASSERT_TRUE(rec.LastFormat(format));
  EXPECT_EQ((plat::WaveFormat{1, 8000, 8}), format);
  for (int o = 0; o < kSoundOutputs; ++o) ASSERT_NE(nullptr, driver.Output(o));
  EXPECT_EQ(kSoundOutputBytes, driver.Output(2)->Size());

  std::vector<uint8_t> written;
  std::vector<uint8_t> chunk(kSoundWriteBytes + 40);
  for (int w = 0; w < 25; ++w) {
    std::iota(chunk.begin(), chunk.end(), static_cast<uint8_t>(w * 3));
    ASSERT_TRUE(driver.WriteOutput(2, chunk)) << w;
    written.insert(written.end(), chunk.begin(), chunk.begin() + kSoundWriteBytes);
    clock_->Advance(100);  // 660 bytes play in 82.5 ms
  }
  // 24 writes fill 15,840 bytes; the 25th crosses the end: 160 bytes there, 500 from the start.
  const auto blocks = rec.Blocks();
  ASSERT_EQ(26u, blocks.size());
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(kSoundWriteBytes, blocks[i].bytes.size()) << i;
  EXPECT_EQ(160u, blocks[24].bytes.size());
  EXPECT_EQ(500u, blocks[25].bytes.size());
  EXPECT_EQ(plat::kFullVolume, blocks[0].leftVolume);
  EXPECT_EQ(written, rec.Bytes());
  EXPECT_EQ(500u, driver.Output(2)->WritePosition());

  EXPECT_FALSE(driver.WriteOutput(2, std::span(chunk).first(kSoundWriteBytes - 1))) << "fewer than 660 bytes";
  EXPECT_FALSE(driver.WriteOutput(kSoundOutputs, chunk));
  EXPECT_FALSE(driver.WriteOutput(-1, chunk));
  EXPECT_EQ(26u, rec.BlockCount());
}

TEST_F(AudioDriverTest, AnOutputThatFallsBehindRefusesWritesUntilItHasPlayed) {
  CAudioHardwareDriver driver;
  const std::vector<uint8_t> chunk(kSoundWriteBytes, 0x90);
  for (int w = 0; w < 24; ++w) ASSERT_TRUE(driver.WriteOutput(0, chunk)) << w;
  EXPECT_EQ(15'840u, driver.Output(0)->Unplayed());
  EXPECT_FALSE(driver.WriteOutput(0, chunk)) << "the write would overwrite bytes not played yet";
  EXPECT_TRUE(driver.WriteOutput(1, chunk)) << "the other outputs are their own";
  clock_->Advance(83);  // the first write has played
  EXPECT_TRUE(driver.WriteOutput(0, chunk));
  EXPECT_EQ(15'840u, driver.Output(0)->Unplayed());
}

TEST(AudioDriverWithoutSound, NoAudioOutputMeansNoOutputs) {
  plat::ScopedManualClock clock;
  int made = 0;
  const plat::AudioOutFactory previous = plat::SetAudioOutFactory([&made] {
    ++made;
    return plat::CreateRefusingAudioOut();
  });
  {
    CAudioHardwareDriver driver;
    EXPECT_FALSE(driver.HasSoundOutput());
    for (int o = 0; o < kSoundOutputs; ++o) EXPECT_EQ(nullptr, driver.Output(o));
    EXPECT_FALSE(driver.WriteOutput(0, std::vector<uint8_t>(kSoundWriteBytes)));
    EXPECT_EQ(1, made) << "the outputs are not even tried";
  }
  plat::SetAudioOutFactory(previous);
}

}  // namespace
}  // namespace vexohw::test
