// Audio blocks and the audio preview: the split of a block per channel and its delivery behind the
// audio header (a device engine without threads, so each dispatch is one deterministic step); the
// simulator's tones through the real device threads to the stream callbacks and to the preview
// player, and a host late with one block; the player's queue limit, close and reopen; the codec
// sample rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "audio_capture.h"
#include "audio_preview.h"
#include "capture_api_fixture.h"
#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "platform/audio_out.h"
#include "reader_steps.h"
#include "stream_frame_header.h"

namespace vexohw::test {
namespace {

struct Frame {
  int handle = 0;
  int length = 0;
  int type = 0;
  StreamFrameHeader header;
  std::vector<uint8_t> samples;
};

// Collects what one stream's callback receives (any thread).
class Collector {
 public:
  static void Collect(int handle, const uint8_t *frame, int length, int type, void *user) {
    auto *self = static_cast<Collector *>(user);
    // A held block keeps the delivering thread here, as a slow host would, until released.
    if (type == FRAME_TYPE_AUDIO && self->holdNext_.exchange(false)) {
      self->holding_.Set();
      self->release_.Wait();
    }
    Frame f{handle, length, type, {}, {}};
    EXPECT_TRUE(ReadStreamFrameHeader(frame, static_cast<size_t>(length), f.header));
    if (length > static_cast<int>(kStreamFrameHeaderBytes))
      f.samples.assign(frame + kStreamFrameHeaderBytes, frame + length);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (type == FRAME_TYPE_AUDIO) self->frames_.push_back(std::move(f));
  }
  std::vector<Frame> Audio() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  void HoldNextAudio() { holdNext_ = true; }
  bool Holding() const { return holding_.IsSignalled(); }
  void Release() {
    holdNext_ = false;
    release_.Set();
  }

 private:
  std::mutex mutex_;
  std::vector<Frame> frames_;
  std::atomic<bool> holdNext_{false};
  plat::Event holding_{true}, release_{true};
};

void ExpectAudioHeader(const Frame &f, int samples) {
  EXPECT_EQ(samples + 28, f.length);
  EXPECT_EQ(FRAME_TYPE_AUDIO, f.type);
  EXPECT_EQ(STREAM_FRAME_MAGIC, f.header.magic);
  EXPECT_EQ(static_cast<uint32_t>(samples + 28), f.header.length);
  EXPECT_EQ(FRAME_TYPE_AUDIO, f.header.frameType);
  EXPECT_EQ(static_cast<uint8_t>(50 + ((samples + 28) & 0xFF)), f.header.frameCheck);
  EXPECT_EQ(1 | (8 << 8), f.header.width);  // mono, 8 bits
  EXPECT_EQ(8000, f.header.height);
  EXPECT_EQ(AUDIO_CODEC_PCM8, f.header.aux);
  EXPECT_EQ(STREAM_KIND_AUDIO, f.header.kind);
  EXPECT_EQ(static_cast<size_t>(samples), f.samples.size());
}

// Crossings of the silent level in a block of unsigned 8-bit samples: a tone of f Hz at 8000 Hz
// crosses it about 2 f / 8000 times a sample.
int Crossings(const std::vector<uint8_t> &samples) {
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i] >= 128) != (samples[i - 1] >= 128);
  return crossings;
}

// The simulator's tone of an audio channel (400 Hz + 200 Hz per channel, amplitude 60): its
// crossing count and level range fit that channel and no other.
void ExpectTone(const std::vector<uint8_t> &samples, int channel) {
  const double expected = 2.0 * (400 + 200 * channel) * static_cast<double>(samples.size()) / 8000.0;
  EXPECT_NEAR(expected, Crossings(samples), 4.0) << "channel " << channel;
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GE(*low, 128 - 61);
  EXPECT_LE(*high, 128 + 61);
  EXPECT_GT(*high - *low, 90);
}

TEST(AudioBlockSize, FollowsThePacketGeometry) {
  struct Case {
    uint8_t model;
    int packet, header, samples, channels;
  };
  const Case cases[] = {
      {14, 536, 8, 396, 4},   // payload 528: 49.5 ms
      {4, 488, 8, 360, 4},    // payload 480: 45 ms
      {53, 488, 8, 1440, 1},  // one channel: 180 ms
      {16, 485, 5, 360, 4},
      {14, 8, 8, 0, 4},       // no payload
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.samples, AudioBlockSamples(c.model, c.packet, c.header)) << int(c.model);
    EXPECT_EQ(c.channels, AudioChannelsOf(c.model));
  }
}

// ---- One dispatch at a time ----------------------------------------------------------------------

class AudioBench : public DevsimTest {
 protected:
  void SetUp() override {
    DevsimTest::SetUp();
    TheApp().Tables().Reset();
    for (int ch = 0; ch < 4; ++ch) {
      ChannelStreamInfo &stream = TheApp().Tables().streams[ch];
      stream.openIndex = ch;
      stream.subChannel = ch;
      channels_.streams[static_cast<size_t>(ch)] = &stream;
    }
    Board(14, 536, 8);
    engine_ = std::make_unique<CaptureEngine>(device_, ops_, &channels_, table_);
    for (int k = 0; k < kStreamKinds; ++k) TheApp().streams[static_cast<size_t>(k)].Set(&Collector::Collect, &got_[k]);
  }
  void TearDown() override {
    for (auto &slot : TheApp().streams) slot.Set(nullptr, nullptr);
    CloseAudioOutput();
    engine_.reset();
    DropAudioCapture(device_);
    TheApp().Tables().Reset();
    DevsimTest::TearDown();
  }

  void Board(uint8_t model, int packet, int header) {
    device_.SetBoardModel(model);
    device_.Decoder().packetSize = packet;
    device_.Decoder().packetHeaderSize = header;
  }
  // Fills audio buffer `index` with byte i = pattern(i) and marks it ready, as the reader does.
  void FillBlock(int index, const std::function<uint8_t(size_t)> &pattern) {
    CAudioBuffer *buffer = engine_->Audio(index);
    for (size_t i = 0; i + 1 < kAudioBufferBytes; ++i) buffer->Data()[i] = pattern(i);
    buffer->SetReadyMarker(1);
  }
  void Dispatch() { AudioCaptureOf(device_)->Dispatch(*engine_); }
  ChannelStreamInfo &Stream(int ch) { return TheApp().Tables().streams[ch]; }
  static uint8_t Ramp(size_t i) { return static_cast<uint8_t>(i * 7 % 251); }

  CVideoHardwareDriver device_{nullptr, 0};
  CaptureOperations ops_;
  DeviceChannels channels_;
  DeviceTable table_;
  std::unique_ptr<CaptureEngine> engine_;
  std::array<Collector, kStreamKinds> got_;
};

TEST_F(AudioBench, CapturedChannelsGetTheirInterleavedSamplesOnEveryStream) {
  Stream(0).captureOn = 1;
  Stream(2).captureOn = 1;
  FillBlock(0, Ramp);
  Dispatch();

  for (int k = 0; k < kStreamKinds; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Frame> frames = got_[static_cast<size_t>(k)].Audio();
    ASSERT_EQ(2u, frames.size());  // channels 1 and 3 are not captured
    for (size_t f = 0; f < frames.size(); ++f) {
      const int channel = f == 0 ? 0 : 2;
      EXPECT_EQ(channel, frames[f].handle);
      ExpectAudioHeader(frames[f], 396);
      EXPECT_EQ(1u, frames[f].header.frameSeq);
      // The block of channel c holds bytes c, c + 4, c + 8, ... of the three packets' payload.
      for (size_t i = 0; i < 396; ++i) ASSERT_EQ(Ramp(4 * i + channel), frames[f].samples[i]) << i;
    }
  }
  EXPECT_EQ(0, engine_->Audio(0)->ReadyMarker());  // the reader may fill it again
  EXPECT_EQ(1, AudioCaptureOf(device_)->NextTake());
}

TEST_F(AudioBench, BuffersAreTakenStrictlyInTurn) {
  Stream(1).captureOn = 1;
  FillBlock(1, [](size_t) { return 1; });  // buffer 0 is still being filled
  Dispatch();
  EXPECT_EQ(0u, got_[0].Count());
  EXPECT_EQ(1, engine_->Audio(1)->ReadyMarker());

  FillBlock(0, [](size_t) { return 0; });
  Dispatch();
  Dispatch();
  Dispatch();  // nothing left
  const std::vector<Frame> frames = got_[0].Audio();
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(0, frames[0].samples[0]);
  EXPECT_EQ(1, frames[1].samples[0]);
  EXPECT_EQ(2u, frames[1].header.frameSeq);
  EXPECT_EQ(0, AudioCaptureOf(device_)->NextTake());

  // Applying the settings starts the reader, and so the dispatch, at buffer 0 again.
  FillBlock(0, [](size_t) { return 7; });
  Dispatch();
  EXPECT_EQ(1, AudioCaptureOf(device_)->NextTake());
  ops_.ApplySettings(device_);
  EXPECT_EQ(0, AudioCaptureOf(device_)->NextTake());
}

TEST_F(AudioBench, AWakeTakesEveryReadyBlockInTurn) {
  // The event thread came late: the reader closed both buffers behind the one event it sets.
  Stream(0).captureOn = 1;
  FillBlock(0, [](size_t) { return 0; });
  FillBlock(1, [](size_t) { return 1; });
  Dispatch();
  const std::vector<Frame> frames = got_[0].Audio();
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(0, frames[0].samples[0]);
  EXPECT_EQ(1, frames[1].samples[0]);
  EXPECT_EQ(0, engine_->Audio(0)->ReadyMarker());
  EXPECT_EQ(0, engine_->Audio(1)->ReadyMarker());
  EXPECT_EQ(0, AudioCaptureOf(device_)->NextTake());
}

TEST_F(AudioBench, SingleChannelBoardDeliversTheWholeBlock) {
  Board(53, 488, 8);
  Stream(0).captureOn = 1;
  Stream(1).captureOn = 1;  // the board has no second audio channel
  FillBlock(0, Ramp);
  Dispatch();
  const std::vector<Frame> frames = got_[0].Audio();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(0, frames[0].handle);
  ExpectAudioHeader(frames[0], 1440);
  for (size_t i = 0; i < 1440; ++i) ASSERT_EQ(Ramp(i), frames[0].samples[i]) << i;
}

TEST_F(AudioBench, PreviewedChannelIsHeardButNotDeliveredWithoutCapture) {
  plat::ScopedAudioRecording speaker;
  ASSERT_TRUE(OpenAudioOutput(8000));
  Stream(3).audioPreviewOn = 1;
  FillBlock(0, Ramp);
  Dispatch();
  EXPECT_EQ(0u, got_[0].Count());
  const auto blocks = speaker.recording().Blocks();
  ASSERT_EQ(1u, blocks.size());
  EXPECT_EQ((plat::WaveFormat{1, 8000, 8}), blocks[0].format);
  ASSERT_EQ(396u, blocks[0].bytes.size());
  for (size_t i = 0; i < 396; ++i) ASSERT_EQ(Ramp(4 * i + 3), blocks[0].bytes[i]) << i;

  // Without a player nothing is written, and nothing breaks.
  CloseAudioOutput();
  FillBlock(1, Ramp);
  Dispatch();
  EXPECT_EQ(1u, speaker.recording().BlockCount());
}

// ---- The preview player --------------------------------------------------------------------------

class WavePlayer : public ::testing::Test {
 protected:
  plat::ScopedManualClock clock_;  // blocks play only when the test moves time
  plat::ScopedAudioRecording speaker_;
  std::vector<uint8_t> samples_ = std::vector<uint8_t>(396, 140);
};

TEST_F(WavePlayer, DropsBlocksBeyondElevenQueuedAndFreesEveryBlockOnClose) {
  CWaveOut player(1, 8000, 8);
  ASSERT_TRUE(player.Open());
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(player.Write(samples_.data(), samples_.size())) << i;
  EXPECT_EQ(11, player.QueuedBlocks());
  EXPECT_EQ(11u, speaker_.recording().BlockCount());  // the 12th is not played

  player.Close();  // reset: every block comes back and is freed
  EXPECT_FALSE(player.IsOpen());
  EXPECT_EQ(0, player.QueuedBlocks());
  EXPECT_EQ(1, speaker_.recording().Resets());
  EXPECT_EQ(1, speaker_.recording().Closes());
  EXPECT_FALSE(player.Write(samples_.data(), samples_.size()));

  // Open again: a fresh output that plays.
  ASSERT_TRUE(player.Open());
  EXPECT_TRUE(player.Write(samples_.data(), samples_.size()));
  EXPECT_EQ(12u, speaker_.recording().BlockCount());
  EXPECT_EQ(2, speaker_.recording().Opens());
}

TEST_F(WavePlayer, RefusedFormatLeavesThePlayerClosed) {
  CWaveOut player(3, 8000, 8);
  EXPECT_FALSE(player.Open());
  EXPECT_EQ(plat::AudioResult::kBadFormat, player.LastResult());
  EXPECT_FALSE(player.Write(samples_.data(), samples_.size()));
  player.Close();
  EXPECT_EQ(0, speaker_.recording().Opens());
  EXPECT_EQ(0u, speaker_.recording().BlockCount());
}

// ---- Through the device threads ------------------------------------------------------------------

class AudioThroughDevice : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&capture_);
    SetAudioOutputService(&AudioPreviewService());
    RegisterStreamDirectReadCallback(&Collector::Collect, &got_[0]);
    RegisterSubStreamDirectReadCallback(&Collector::Collect, &got_[1]);
    RegisterSubQCIFStreamDirectReadCallback(&Collector::Collect, &got_[2]);
  }
  void TearDown() override {
    for (auto &collector : got_) collector.Release();  // a failed check must not leave a host held
    RegisterStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubQCIFStreamDirectReadCallback(nullptr, nullptr);
    CaptureApiTest::TearDown();
    SetAudioOutputService(nullptr);
  }
  void Start(uint8_t model) {
    devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(model, 4)));
    ConfigSubChannelSplit(16, 2);
    ASSERT_EQ(1, InitDSPs());
    for (int ch = 0; ch < 4; ++ch) {
      ASSERT_EQ(ch, ChannelOpen(ch));
      EXPECT_EQ(1, StartDsp(ch));
    }
  }
  // Runs the device on manual time, in step with its reader, until done() holds.
  bool RunUntil(const std::function<bool()> &done) {
    CaptureEngine *engine = capture_.EngineOf(Driver(0));
    return engine && DriveUntil(clock_.clock(), {engine}, done);
  }
  // Runs until the main stream received `more` further audio blocks: every dispatch that began
  // before the call has ended by then.
  bool Dispatched(size_t more) {
    const size_t target = got_[0].Count() + more;
    return RunUntil([&] { return got_[0].Count() >= target; });
  }

  CaptureOperations capture_;
  plat::ScopedAudioRecording speaker_;
  std::array<Collector, kStreamKinds> got_;
};

TEST_F(AudioThroughDevice, TonesReachTheStreamsAndThePreviewOfTheChosenChannel) {
  Start(14);
  EXPECT_EQ(1, speaker_.recording().Opens());  // InitDSPs opened the player at 8000 Hz
  EXPECT_EQ(-1, StartVideoCapture(2));
  EXPECT_EQ(0, SetAudioPreview(1, 1));  // heard, not captured
  ASSERT_TRUE(Dispatched(4));

  for (int k = 0; k < kStreamKinds; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Frame> frames = got_[static_cast<size_t>(k)].Audio();
    ASSERT_GE(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(2, frames[i].handle);  // only the captured channel is delivered
      ExpectAudioHeader(frames[i], 396);
      EXPECT_EQ(i + 1, frames[i].header.frameSeq);
    }
    ExpectTone(frames.back().samples, 2);
  }
  const auto heard = speaker_.recording().Blocks();
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(396u, heard.back().bytes.size());
  ExpectTone(heard.back().bytes, 1);

  // Another channel is chosen: from the next block on, that one is heard.
  EXPECT_EQ(0, SetAudioPreview(3, 1));
  ASSERT_TRUE(Dispatched(1));
  speaker_.recording().Clear();
  ASSERT_TRUE(Dispatched(2));
  // The player takes its blocks on its own turn: wait for them rather than assume they are there.
  ASSERT_TRUE(RunUntil([&] { return speaker_.recording().BlockCount() >= 2u; }));
  for (const auto &block : speaker_.recording().Blocks()) ExpectTone(block.bytes, 3);

  // Preview off: nothing more is written.
  EXPECT_EQ(0, SetAudioPreview(3, 0));
  ASSERT_TRUE(Dispatched(1));
  const size_t before = speaker_.recording().BlockCount();
  ASSERT_TRUE(Dispatched(2));
  EXPECT_EQ(before, speaker_.recording().BlockCount());

  EXPECT_EQ(-1, StopVideoCapture(2));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(1, StopDsp(ch));
  EXPECT_EQ(1, DeInitDSPs());
  EXPECT_EQ(1, speaker_.recording().Closes());  // the player goes with the library
  EXPECT_EQ(nullptr, CurrentWaveOut());
}

// A host that takes its time with one block (a station under load) costs the blocks the reader
// closes meanwhile, and no more: once it is back, every block is delivered again.
TEST_F(AudioThroughDevice, ALateHostLosesTheBlocksOfItsDelayOnly) {
  Start(14);
  EXPECT_EQ(-1, StartVideoCapture(2));
  ASSERT_TRUE(Dispatched(2));
  const StreamReader &reader = capture_.EngineOf(Driver(0))->Reader();
  const uint64_t droppedBefore = reader.DroppedAudioBlocks();

  got_[0].HoldNextAudio();
  ASSERT_TRUE(RunUntil([&] { return got_[0].Holding() && reader.DroppedAudioBlocks() > droppedBefore; }));
  got_[0].Release();
  const uint64_t droppedWhileHeld = reader.DroppedAudioBlocks();
  ASSERT_TRUE(Dispatched(8));
  EXPECT_EQ(droppedWhileHeld, reader.DroppedAudioBlocks());

  EXPECT_EQ(-1, StopVideoCapture(2));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(1, StopDsp(ch));
  EXPECT_EQ(1, DeInitDSPs());
}

TEST_F(AudioThroughDevice, SampleRateChangeProgramsTheCodecAndReopensThePlayer) {
  struct Case {
    uint8_t model;
    int requested;
    int effective;
    uint8_t codec;         // 0: no codec
    uint8_t rateRegister;  // register 0 of the codec, on page 4
  };
  const Case cases[] = {
      {14, 44100, 44100, 0x2C, 0x0C},
      {14, 22050, 8000, 0x2C, 9},
      {10, 22050, 8000, 0x3C, 9},
      {2, 44100, 8000, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << int(c.model) << " rate " << c.requested);
    devices_.clear();
    devsim::Reset();
    speaker_.recording().Clear();
    Start(c.model);
    devsim::ClearRegisterWrites(devices_[0]);

    EXPECT_EQ(0, ChangeAudioSampleRate(0, c.requested));
    int rate = 0;
    EXPECT_EQ(0, GetAudioSampleRate(0, &rate));
    EXPECT_EQ(c.effective, rate);
    // The player was closed and opened again at the rate in effect.
    EXPECT_EQ(2, speaker_.recording().Opens());
    EXPECT_EQ(1, speaker_.recording().Closes());
    plat::WaveFormat format;
    ASSERT_TRUE(speaker_.recording().LastFormat(format));
    EXPECT_EQ((plat::WaveFormat{1, static_cast<uint32_t>(c.effective), 8}), format);
    ASSERT_NE(nullptr, CurrentWaveOut());
    EXPECT_TRUE(CurrentWaveOut()->IsOpen());

    std::vector<std::vector<int>> codecWrites, expected;
    for (const auto &w : devsim::RegisterWrites(devices_[0]))
      if (c.codec && w.chip == c.codec) codecWrites.push_back({w.reg, w.value});
    if (c.codec) expected = {{0xFF, 4}, {0, c.rateRegister}};
    EXPECT_EQ(expected, codecWrites);

    for (int ch = 0; ch < 4; ++ch) StopDsp(ch);
    EXPECT_EQ(1, DeInitDSPs());
  }
}

}  // namespace
}  // namespace vexohw::test
