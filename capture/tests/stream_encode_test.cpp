// The encoded streams: StreamFrameHeader bytes, the encoder settings, the hand-offs and encoder
// passes of one device driven picture by picture with the simulator's test pictures (rates,
// sequence numbers, consumers, re-creation, key frames, audio blocks), the delivered stream
// checked by a real MPEG-4 decoder, and ApplySettings' device programming on the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_api_fixture.h"
#include "capture_engine.h"
#include "capture_operations.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "osd_surface_service.h"
#include "stream_delivery.h"
#include "stream_encoders.h"
#include "stream_frame_header.h"
#include "stream_handoff.h"
#include "temp_folder.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"
#include "xvid_encoder.h"

namespace vexohw::test {
namespace {

// ---- StreamFrameHeader ----------------------------------------------------------------------------

std::array<uint8_t, 28> Bytes(const StreamFrameHeader &header) {
  std::array<uint8_t, 28> out;
  out.fill(0xAA);
  WriteStreamFrameHeader(header, out.data());
  return out;
}

TEST(StreamFrameHeaderTest, VideoAndAudioHeadersAreLaidOutLittleEndian) {
  const auto video = Bytes(VideoFrameHeader(972, FRAME_TYPE_P, 0x01020304, 0xA0B0C0D0, 640, 360, 360));
  const std::array<uint8_t, 28> videoBytes = {
      0x90, 0x01, 0, 0,        // magic 400
      0xE8, 0x03, 0, 0,        // length 28 + 972 = 1000
      0x50, 3, 0, 0,           // frameCheck (0x68 + 0xE8) & 0xFF, P frame, reserved 0
      0x04, 0x03, 0x02, 0x01,  // frameSeq
      0xD0, 0xC0, 0xB0, 0xA0,  // timestamp
      0x80, 0x02, 0x68, 0x01,  // 640 x 360
      0x68, 0x01, 1, 0};       // aux 360, kind video
  EXPECT_EQ(videoBytes, video);

  const auto audio = Bytes(AudioFrameHeader(396, 7, 1234));
  const std::array<uint8_t, 28> audioBytes = {
      0x90, 0x01, 0, 0,  0xA8, 0x01, 0, 0,     // magic, length 424
      0xDA, 4, 0, 0,                           // frameCheck (50 + 0xA8) & 0xFF, audio
      7, 0, 0, 0,        0xD2, 0x04, 0, 0,     // sequence, timestamp
      1, 8, 0x40, 0x1F,                        // mono, 8 bits, 8000 Hz
      50, 0, 2, 0};                            // 8-bit PCM, kind audio
  EXPECT_EQ(audioBytes, audio);

  StreamFrameHeader read;
  ASSERT_TRUE(ReadStreamFrameHeader(video.data(), video.size(), read));
  EXPECT_EQ(1000u, read.length);
  EXPECT_EQ(360, read.aux);
  EXPECT_FALSE(ReadStreamFrameHeader(video.data(), 27, read));
}

TEST(StreamFrameHeaderTest, CheckByteTypesAndSequenceRules) {
  // Length 1000 (byte 4 = 0xE8) with aux 50 checks as 0x1A.
  EXPECT_EQ(0x1A, VideoFrameHeader(972, FRAME_TYPE_I, 1, 0, 352, 288, kSubStreamAux).frameCheck);
  EXPECT_EQ(0x1A, FrameCheck(1000, 50));

  const std::map<int, uint8_t> kinds = {{1, 1}, {2, 3}, {3, 2}, {4, 10}, {0, 0}, {5, 0}, {-1, 0}};
  for (auto [kind, type] : kinds) EXPECT_EQ(type, FrameTypeOfKind(kind)) << kind;

  std::atomic<uint32_t> counter{0};
  EXPECT_EQ(1u, NextVideoSequence(counter));
  counter = 0xFFFFFFEF;
  EXPECT_EQ(0xFFFFFFF0u, NextVideoSequence(counter));
  EXPECT_EQ(0u, NextVideoSequence(counter));  // the increment to 0xFFFFFFF1 is sent as 0
  EXPECT_EQ(0u, counter.load());
  counter = 0xFFFFFFFF;
  EXPECT_EQ(0u, NextAudioSequence(counter));  // audio runs through 2^32
  counter = 0xFFFFFFF5;
  EXPECT_EQ(0xFFFFFFF6u, NextAudioSequence(counter));
}

// ---- Encoder settings ------------------------------------------------------------------------------

TEST(EncoderSettingsTest, BitRateFollowsTheQuality) {
  const std::map<int, int> rates = {{0, 2'097'152}, {12, 2'097'152}, {13, 1'048'576}, {16, 1'048'576},
                                    {17, 819'200},  {18, 819'200},   {20, 245'760},   {32, 0},
                                    {40, 163'840}};
  for (auto [quality, rate] : rates) EXPECT_EQ(rate, BitrateForQuality(quality)) << quality;
}

TEST(EncoderSettingsTest, SubStreamsUseKeyIntervalSixAndRatesFollowTheRecorderMode) {
  DeviceChannels channels;
  ChannelRecord record;
  record.ibpPattern = 75;
  record.bitrateControlMode = 1;
  channels.records[2] = &record;
  channels.recordDivisor[2] = 2;  // the recorder runs at 15 (or 12) pictures per second

  EXPECT_EQ(75, EncoderSettingsFor(&channels, StreamKind::kMain, 2).keyFrameInterval);
  for (StreamKind kind : {StreamKind::kSub, StreamKind::kQcif}) {
    EXPECT_EQ(6, EncoderSettingsFor(&channels, kind, 2).keyFrameInterval);
    EXPECT_EQ(1, EncoderSettingsFor(&channels, kind, 2).bitrateMode);
  }
  EXPECT_EQ(12.0, EncoderFrameRateFor(&channels, 2));
  channels.recordDivisor[2] = 1;
  EXPECT_EQ(25.0, EncoderFrameRateFor(&channels, 2));

  Xvid_Encoder encoder;
  encoder.SetSettings(EncoderSettingsFor(&channels, StreamKind::kSub, 2));
  encoder.SetQuality(20);
  ASSERT_TRUE(encoder.Configure(176, 144, 12.0));
  EXPECT_EQ(6, encoder.KeyFrameInterval());
  EXPECT_FALSE(encoder.RateControlOn());
  EXPECT_EQ(245'760, encoder.Bitrate());
  EXPECT_EQ(1, encoder.FrameIncrement());
  EXPECT_EQ(12, encoder.FrameBase());
  EXPECT_EQ(99, encoder.MacroblockCount());
  // Without settings the construction values stand (no picture yet: nothing encoded).
  Xvid_Encoder plain;
  ASSERT_TRUE(plain.Configure(352, 288, 25.0));
  EXPECT_EQ(7'000'000, plain.Bitrate());
  EXPECT_EQ(50, plain.KeyFrameInterval());
  EXPECT_TRUE(plain.RateControlOn());
}

// ---- Doubles of the modules the streams draw with ---------------------------------------------------

// The device's YUY2 field written out as it is (no de-interlacing).
class CopyingFilter : public DeinterlaceService {
 public:
  int FilterPicture(CVideoHardwareDriver &, int, const FilterJob &job) override {
    std::memcpy(job.output, job.raw, std::min({job.rawBytes, job.outputBytes, static_cast<size_t>(job.width) * job.height}));
    return 0;
  }
};

// One text surface for every index, remembering its size and what was drawn.
class RecordingOsd : public OsdTextService {
 public:
  struct Draw {
    int surface;
    std::string text;
    OsdFont font;
    int x, y;
  };
  void SurfaceSize(CVideoHardwareDriver &, int, int &w, int &h) override { w = width, h = height; }
  bool ResizeSurface(CVideoHardwareDriver &, int, int w, int h) override {
    width = w, height = h;
    return true;
  }
  void ClearSurface(CVideoHardwareDriver &, int) override { ++clears; }
  void DrawText(CVideoHardwareDriver &, int surface, const char *text, OsdFont font, int x, int y, uint8_t *) override {
    draws.push_back({surface, text, font, x, y});
  }
  void DrawNoSignalText(CVideoHardwareDriver &, int surface, const char *caption, uint8_t *) override {
    draws.push_back({surface, caption, OsdFont::kText, -1, -1});
  }
  int width = 0, height = 0, clears = 0;
  std::vector<Draw> draws;
};

// A no-signal picture with one version (width x height), filled with 0x55.
class OneVersionPicture : public PictureService {
 public:
  bool CopyNoSignalPicture(int w, int h, uint8_t *picture, size_t capacity) override {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    if (w != width || h != height || bytes > capacity) return false;
    std::memset(picture, 0x55, bytes);
    return true;
  }
  int width = 0, height = 0;
};

class FixedClock : public OsdClockService {
 public:
  bool TimeText(char *text, size_t capacity) override {
    std::snprintf(text, capacity, "%s", "2024-01-02 03:04:05");
    return true;
  }
};

// ---- The streams of one device, picture by picture -------------------------------------------------

struct Delivered {
  int channel = 0;
  int length = 0;
  int type = 0;
  std::vector<uint8_t> bytes;
  StreamFrameHeader header;
};

struct Collector {
  std::mutex mutex;
  std::vector<Delivered> frames;
  std::function<void(const Delivered &)> onFrame;

  static void Collect(int channel, const uint8_t *frame, int length, int type, void *user) {
    auto *self = static_cast<Collector *>(user);
    Delivered d{channel, length, type, std::vector<uint8_t>(frame, frame + length), {}};
    ReadStreamFrameHeader(frame, static_cast<size_t>(length), d.header);
    std::function<void(const Delivered &)> hook;
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->frames.push_back(d);
      hook = self->onFrame;
    }
    if (hook) hook(d);
  }
  std::vector<Delivered> Of(int channel) {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Delivered> out;
    for (auto &f : frames)
      if (f.channel == channel) out.push_back(f);
    return out;
  }
};

// What a decoder makes of a file: ffprobe's codec, size and frame count.
std::map<std::string, std::string> Probe(const std::string &path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames "
      "-of default=noprint_wrappers=1 '" + path + "'";
  std::map<std::string, std::string> out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto eq = text.find('=');
    if (eq != std::string::npos) out[text.substr(0, eq)] = text.substr(eq + 1);
  }
  pclose(pipe);
  return out;
}

// What ffprobe reads from the payloads of the frames, one after the other (an MPEG-4 Part 2
// elementary stream).
std::map<std::string, std::string> ProbeStream(const std::vector<Delivered> &frames, const std::string &name) {
  TempFolder folder;
  const std::string path = folder.File(name);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const auto &f : frames)
      file.write(reinterpret_cast<const char *>(f.bytes.data()) + kStreamFrameHeaderBytes,
                 static_cast<std::streamsize>(f.bytes.size() - kStreamFrameHeaderBytes));
  }
  return Probe(path);
}

constexpr int kWidth = 352;   // board model 41 streams 352 x 288 YUY2 pictures (576-line standard)
constexpr int kHeight = 288;
constexpr uint16_t kModel41MainAux = (360 - 8) * 3 / 4;

// One device's engine without threads: the test hands each picture to the streams as frame
// completion does and runs the encoder passes itself, so every step is deterministic.
class StreamBench : public DevsimTest {
 protected:
  void SetUp() override {
    DevsimTest::SetUp();
    sim_ = devsim::AddDevice(devsim::CaptureDevice(41, 4));
    device_.SetBoardModel(41);
    device_.SetChannelCount(4);
    device_.Decoder().packetSize = 360;
    device_.Decoder().packetHeaderSize = 8;
    TheApp().Tables().Reset();
    for (int ch = 0; ch < 4; ++ch) {
      ChannelRecord &record = TheApp().Tables().records[ch];
      record.handle = ch;
      channels_.records[static_cast<size_t>(ch)] = &record;
    }
    engine_ = std::make_unique<CaptureEngine>(device_, ops_, &channels_, table_);
    engine_->AllocateBuffers();
    TheApp().captureActive = 1;
    for (int k = 0; k < kStreamKinds; ++k) TheApp().streams[static_cast<size_t>(k)].Set(&Collector::Collect, &got_[k]);
  }
  void TearDown() override {
    for (auto &slot : TheApp().streams) slot.Set(nullptr, nullptr);
    engine_.reset();
    DropDeviceStreams(device_);
    TheApp().captureActive = 0;
    TheApp().Tables().Reset();
    DevsimTest::TearDown();
  }

  void Consume(int channel, std::initializer_list<StreamKind> kinds) {
    for (StreamKind kind : kinds) channels_.AddConsumer(kind, channel);
  }

  // Puts the simulator's test picture `frame` of a channel into a capture buffer as frame
  // completion leaves it (YUY2 in the second area), width x height cut from its top-left corner.
  StreamPicture Picture(int channel, uint32_t frame, int width = kWidth, int height = kHeight) {
    CVideoBuffer &buffer = *(*engine_->Set(BufferRole::kCapture))[static_cast<size_t>(channel)][0];
    const std::vector<uint8_t> field = devsim::TestField(sim_, channel, frame);
    EXPECT_EQ(static_cast<size_t>(kWidth * kHeight * 2), field.size());
    for (int y = 0; y < height; ++y)
      std::memcpy(buffer.SecondArea() + static_cast<size_t>(y) * width * 2, field.data() + static_cast<size_t>(y) * kWidth * 2,
                  static_cast<size_t>(width) * 2);
    return StreamPicture{channels_.records[static_cast<size_t>(channel)].load(), &buffer, width, height, 2};
  }

  // Frame completion's share for picture number n of a channel: QCIF and sub on every 2nd
  // picture, the main stream on each; then each encoder thread's pass.
  void Complete(int channel, uint32_t n, int width = kWidth, int height = kHeight) {
    const StreamPicture picture = Picture(channel, n, width, height);
    if (n % 2 == 1) HandOffToQcifStream(*engine_, channel, picture);
    if (n % 2 == 1) HandOffToSubStream(*engine_, channel, picture);
    HandOffToMainStream(*engine_, channel, picture);
    for (StreamKind kind : {StreamKind::kMain, StreamKind::kSub, StreamKind::kQcif}) EncodeStreamPass(*engine_, kind, channel);
  }

  std::vector<Delivered> Main(int channel) { return got_[0].Of(channel); }
  std::vector<Delivered> Sub(int channel) { return got_[1].Of(channel); }
  std::vector<Delivered> Qcif(int channel) { return got_[2].Of(channel); }

  devsim::DeviceId sim_{};
  CVideoHardwareDriver device_{nullptr, 0};
  CaptureOperations ops_;
  DeviceChannels channels_;
  DeviceTable table_;
  std::unique_ptr<CaptureEngine> engine_;
  std::array<Collector, kStreamKinds> got_;
};

void ExpectSequence(const std::vector<Delivered> &frames, uint32_t first = 1) {
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(first + i, frames[i].header.frameSeq) << i;
}

TEST_F(StreamBench, EachStreamDeliversAtItsRateAndDecodesAsMpeg4) {
  Consume(0, {StreamKind::kMain, StreamKind::kSub, StreamKind::kQcif});
  for (uint32_t n = 0; n < 24; ++n) Complete(0, n);

  const auto main = Main(0), sub = Sub(0), qcif = Qcif(0);
  ASSERT_EQ(24u, main.size());  // every picture
  ASSERT_EQ(6u, sub.size());    // every 4th
  ASSERT_EQ(6u, qcif.size());   // every 4th, half size
  ExpectSequence(main);
  ExpectSequence(sub);
  ExpectSequence(qcif);
  for (const auto *frames : {&main, &sub, &qcif}) {
    const bool half = frames == &qcif;
    for (const Delivered &f : *frames) {
      EXPECT_EQ(STREAM_FRAME_MAGIC, f.header.magic);
      EXPECT_EQ(static_cast<uint32_t>(f.length), f.header.length);
      EXPECT_GT(f.length, 28);
      EXPECT_EQ(f.type, f.header.frameType);
      EXPECT_EQ(FrameCheck(f.header.length, f.header.aux), f.header.frameCheck);
      EXPECT_EQ(STREAM_KIND_VIDEO, f.header.kind);
      EXPECT_EQ(half ? kWidth / 2 : kWidth, f.header.width);
      EXPECT_EQ(half ? kHeight / 2 : kHeight, f.header.height);
      EXPECT_EQ(frames == &main ? kModel41MainAux : kSubStreamAux, f.header.aux);
    }
  }
  // Key frames: the main stream's first (interval 50), the sub streams' every 6th frame.
  EXPECT_EQ(FRAME_TYPE_I, main[0].type);
  for (size_t i = 1; i < main.size(); ++i) EXPECT_EQ(FRAME_TYPE_P, main[i].type) << i;
  EXPECT_EQ(FRAME_TYPE_I, sub[0].type);
  EXPECT_EQ(FRAME_TYPE_P, sub[1].type);

  // The QCIF picture is every 2nd pixel of every 2nd line, chroma alternating U and V: the last
  // one (picture 21) went into stream buffer 0 again.
  const CVideoBuffer &copy = *(*engine_->Set(BufferRole::kQcifCopy))[0][0];
  const std::vector<uint8_t> source = devsim::TestField(sim_, 0, 21);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {87, 71}, {175, 143}}) {
    const uint8_t *in = source.data() + static_cast<size_t>(2 * y) * kWidth * 2 + static_cast<size_t>(x) * 4;
    const uint8_t *out = copy.Data() + (static_cast<size_t>(y) * (kWidth / 2) + static_cast<size_t>(x)) * 2;
    EXPECT_EQ(in[0], out[0]);
    EXPECT_EQ(x % 2 == 0 ? in[1] : in[3], out[1]);
  }

  const auto mainProbe = ProbeStream(main, "main.m4v");
  EXPECT_EQ("mpeg4", mainProbe.at("codec_name"));
  EXPECT_EQ("352", mainProbe.at("width"));
  EXPECT_EQ("288", mainProbe.at("height"));
  EXPECT_EQ("24", mainProbe.at("nb_read_frames"));
  const auto qcifProbe = ProbeStream(qcif, "qcif.m4v");
  EXPECT_EQ("mpeg4", qcifProbe.at("codec_name"));
  EXPECT_EQ("176", qcifProbe.at("width"));
  EXPECT_EQ("144", qcifProbe.at("height"));
  EXPECT_EQ("6", qcifProbe.at("nb_read_frames"));
}

TEST_F(StreamBench, ConsumersGateTheStreams) {
  // Channel 1 has no consumer: its pictures are handed on and released, nothing is delivered.
  for (uint32_t n = 0; n < 12; ++n) Complete(1, n);
  EXPECT_TRUE(Main(1).empty());
  EXPECT_TRUE(Sub(1).empty());
  EXPECT_TRUE(Qcif(1).empty());
  EXPECT_EQ(0, engine_->Queue(StreamKind::kMain, 1).Count());
  for (const auto &copy : (*engine_->Set(BufferRole::kMainCopy))[1]) EXPECT_EQ(0, copy->ReadyMarker());
  // The main encoder is kept sized for the pictures even so.
  int w = 0, h = 0;
  EXPECT_TRUE(ops_.MainEncoderSize(device_, 1, w, h));
  EXPECT_EQ(kWidth, w);

  // A consumer of the sub stream alone: only sub frames.
  Consume(1, {StreamKind::kSub});
  for (uint32_t n = 12; n < 20; ++n) Complete(1, n);
  EXPECT_TRUE(Main(1).empty());
  EXPECT_EQ(2u, Sub(1).size());
  EXPECT_TRUE(Qcif(1).empty());

  // Removing a consumer at 0 leaves 0.
  channels_.RemoveConsumer(StreamKind::kQcif, 1);
  EXPECT_EQ(0, channels_.Consumers(StreamKind::kQcif, 1));

  // The main consumer leaves while a pass has delivered a frame: the rest of the pass repeats the
  // frame type as a bare header with the next sequence number.
  Consume(1, {StreamKind::kMain});
  got_[0].onFrame = [&](const Delivered &f) {
    if (f.length > 28) channels_.RemoveConsumer(StreamKind::kMain, 1);
  };
  for (uint32_t n = 20; n < 23; ++n) HandOffToMainStream(*engine_, 1, Picture(1, n));
  EncodeStreamPass(*engine_, StreamKind::kMain, 1);
  const auto main = Main(1);
  ASSERT_EQ(3u, main.size());
  EXPECT_EQ(FRAME_TYPE_I, main[0].type);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(28, main[i].length);
    EXPECT_EQ(FRAME_TYPE_I, main[i].type);
    EXPECT_EQ(28u, main[i].header.length);
  }
  ExpectSequence(main);
}

TEST_F(StreamBench, EncodersAreCreatedAgainForNewSizesAndSettings) {
  Consume(0, {StreamKind::kMain});
  for (uint32_t n = 0; n < 3; ++n) Complete(0, n);
  // A picture of another size: a new encoder for it, starting with a key frame.
  for (uint32_t n = 3; n < 6; ++n) Complete(0, n, 176, 144);
  auto main = Main(0);
  ASSERT_EQ(6u, main.size());
  EXPECT_EQ(kWidth, main[2].header.width);
  EXPECT_EQ(176, main[3].header.width);
  EXPECT_EQ(144, main[3].header.height);
  EXPECT_EQ(FRAME_TYPE_P, main[2].type);
  EXPECT_EQ(FRAME_TYPE_I, main[3].type);
  EXPECT_EQ(FRAME_TYPE_P, main[4].type);
  ExpectSequence(main);
  int w = 0, h = 0;
  ASSERT_TRUE(ops_.MainEncoderSize(device_, 0, w, h));
  EXPECT_EQ(176, w);
  EXPECT_EQ(144, h);

  // A key-frame request makes exactly the next main frame an intra frame.
  ops_.RequestKeyFrame(device_, 0);
  Complete(0, 6, 176, 144);
  Complete(0, 7, 176, 144);
  main = Main(0);
  EXPECT_EQ(FRAME_TYPE_I, main[6].type);
  EXPECT_EQ(FRAME_TYPE_P, main[7].type);

  // New quality: the encoder is created again with the bit rate of the quality.
  channels_.quality[0] = 20;
  ops_.InvalidateEncoder(device_, 0, StreamKind::kMain);
  Complete(0, 8, 176, 144);
  EXPECT_EQ(FRAME_TYPE_I, Main(0)[8].type);
  EXPECT_EQ(245'760, FindStreams(device_)->Current(StreamKind::kMain, 0)->Bitrate());

  // Released encoders (device shutdown) are gone until the next picture.
  ops_.ReleaseEncoders(device_);
  EXPECT_FALSE(ops_.MainEncoderSize(device_, 0, w, h));
  // A channel beyond the device's channel count gets no encoder and delivers nothing.
  device_.SetChannelCount(2);
  channels_.records[3].load()->handle = 3;
  Consume(3, {StreamKind::kMain});
  Complete(3, 0);
  EXPECT_TRUE(Main(3).empty());
  EXPECT_EQ(0, (*engine_->Set(BufferRole::kMainCopy))[3][0]->ReadyMarker());
}

TEST_F(StreamBench, AudioBlocksShareTheStreamCountersAndSkipUnregisteredStreams) {
  Consume(0, {StreamKind::kMain});
  Complete(0, 0);  // main video frame 1
  TheApp().streams[static_cast<size_t>(StreamKind::kQcif)].Set(nullptr, nullptr);
  std::vector<uint8_t> block(28 + 396, 0x80);
  EXPECT_TRUE(DeliverAudioBlock(0, block.data(), 396));

  const auto main = Main(0), sub = Sub(0);
  ASSERT_EQ(2u, main.size());
  ASSERT_EQ(1u, sub.size());
  EXPECT_TRUE(Qcif(0).empty());
  EXPECT_EQ(2u, main[1].header.frameSeq);  // follows the video frame
  EXPECT_EQ(1u, sub[0].header.frameSeq);
  for (const Delivered *f : {&main[1], &sub[0]}) {
    EXPECT_EQ(28 + 396, f->length);
    EXPECT_EQ(FRAME_TYPE_AUDIO, f->type);
    EXPECT_EQ(STREAM_KIND_AUDIO, f->header.kind);
    EXPECT_EQ(AUDIO_CODEC_PCM8, f->header.aux);
    EXPECT_EQ(0x80, f->bytes.back());
  }
  EXPECT_FALSE(DeliverAudioBlock(-1, block.data(), 396));
}

TEST_F(StreamBench, LaggingEncoderDropsPicturesAndNothingOversizedIsCopied) {
  Consume(0, {StreamKind::kMain});
  // Five pictures wait for the encoder: the sixth finds its stream buffer busy and is dropped.
  for (uint32_t n = 0; n < 6; ++n) HandOffToMainStream(*engine_, 0, Picture(0, n));
  EXPECT_EQ(5, engine_->Queue(StreamKind::kMain, 0).Count());
  ChannelRecord &record = *channels_.records[0].load();
  EXPECT_EQ(1u, record.droppedMainStream.load());  // counted for the host
  EXPECT_EQ(0u, record.droppedCaptured.load());
  EncodeStreamPass(*engine_, StreamKind::kMain, 0);
  EXPECT_EQ(5u, Main(0).size());
  HandOffToMainStream(*engine_, 0, Picture(0, 6));  // room again: nothing more dropped
  EXPECT_EQ(1u, record.droppedMainStream.load());
  EncodeStreamPass(*engine_, StreamKind::kMain, 0);
  EXPECT_EQ(6u, Main(0).size());

  // A picture larger than a stream buffer (the size comes from the device) is not copied.
  StreamPicture huge = Picture(0, 7);
  huge.width = 1920;
  huge.height = 1080;
  HandOffToMainStream(*engine_, 0, huge);
  EXPECT_EQ(0, engine_->Queue(StreamKind::kMain, 0).Count());
}

TEST_F(StreamBench, SubAndQcifPicturesCarryTheirTextsAndTheQcifNoSignalPicture) {
  RecordingOsd osd;
  FixedClock clock;
  OneVersionPicture noSignal;
  SetOsdTextService(&osd);
  SetOsdClockService(&clock);
  SetPictureService(&noSignal);
  ChannelRecord &record = *channels_.records[0].load();
  record.osdOn = 1;
  record.SetOsdText("Gate", 10, 20);
  record.SetTimePosition(5, 5);
  Consume(0, {StreamKind::kSub, StreamKind::kQcif});

  const StreamPicture picture = Picture(0, 1);
  HandOffToSubStream(*engine_, 0, picture);
  HandOffToQcifStream(*engine_, 0, picture);
  ASSERT_EQ(4u, osd.draws.size());
  EXPECT_EQ(2, osd.clears);
  // Sub stream, 352 x 288: the time at the sub table's place, the text at the record's.
  EXPECT_EQ(kSubStreamTextSurface, osd.draws[0].surface);
  EXPECT_EQ("2024-01-02 03:04:05", osd.draws[0].text);
  EXPECT_EQ(OsdFont::kTime, osd.draws[0].font);
  EXPECT_EQ(std::make_pair(180, 255), std::make_pair(osd.draws[0].x, osd.draws[0].y));
  EXPECT_EQ("Gate", osd.draws[1].text);
  EXPECT_EQ(std::make_pair(10, 20), std::make_pair(osd.draws[1].x, osd.draws[1].y));
  // QCIF, 176 x 144.
  EXPECT_EQ(kQcifStreamTextSurface, osd.draws[2].surface);
  EXPECT_EQ(std::make_pair(65, 130), std::make_pair(osd.draws[2].x, osd.draws[2].y));
  EXPECT_EQ(176, osd.width);

  // Without signal the QCIF stream shows the no-signal picture of its size, else the caption.
  record.osdOn = 0;
  record.videoLost = 1;
  noSignal.width = 176;
  noSignal.height = 144;
  for (int call = 0; call < 2; ++call) HandOffToQcifStream(*engine_, 0, picture);  // every other call
  const CVideoBuffer &copy = *(*engine_->Set(BufferRole::kQcifCopy))[0][1];
  EXPECT_EQ(0x55, copy.Data()[0]);
  EXPECT_EQ(0x55, copy.Data()[176 * 144 * 2 - 1]);
  for (int n = 0; n < 2; ++n) EncodeStreamPass(*engine_, StreamKind::kQcif, 0);
  // Without the no-signal picture each QCIF picture is built afresh: the caption (drawn by nobody
  // here) on black, whatever the copy held (memory no picture wrote, a halved picture, the
  // no-signal picture), as the texts stamped after it only light pixels.
  noSignal.width = 0;
  for (int slot = 2; slot < kBuffersPerChannel + 2; ++slot) {
    SCOPED_TRACE(slot);
    CVideoBuffer &copy = *(*engine_->Set(BufferRole::kQcifCopy))[0][slot % kBuffersPerChannel];
    if (slot < kBuffersPerChannel) std::memset(copy.Data(), 0x33, copy.DataRoom());
    for (int call = 0; call < 2; ++call) HandOffToQcifStream(*engine_, 0, picture);
    EXPECT_EQ("No Signal", osd.draws.back().text);
    int notBlack = 0;
    for (size_t i = 0; i < static_cast<size_t>(176) * 144 * 2; i += 2)
      notBlack += copy.Data()[i] != 0 || copy.Data()[i + 1] != 128;
    EXPECT_EQ(0, notBlack);
    EncodeStreamPass(*engine_, StreamKind::kQcif, 0);
  }
  EXPECT_EQ(static_cast<size_t>(2 + kBuffersPerChannel), Qcif(0).size());

  SetOsdTextService(nullptr);
  SetOsdClockService(nullptr);
  SetPictureService(nullptr);
}

// ---- The whole device on the simulator --------------------------------------------------------------

// The exported API with the capture pipeline's threads: frame completion hands the simulator's
// pictures on, the encoder threads deliver. Time is the manual clock, moved by the reader.
class StreamsOnDevice : public CaptureApiTest {
 protected:
  void SetUp() override {
    CaptureApiTest::SetUp();
    SetDeviceOperations(&pipeline_);
    SetDeinterlaceService(&filter_);
    SetOsdTextService(&surfaces_);  // texts and the no-signal caption on the pictures
    RegisterStreamDirectReadCallback(&Collector::Collect, &got_[0]);
    RegisterSubStreamDirectReadCallback(&Collector::Collect, &got_[1]);
    RegisterSubQCIFStreamDirectReadCallback(&Collector::Collect, &got_[2]);
    RegisterStreamReadCallback(&OnPicture, this);
  }
  void TearDown() override {
    DeInitDSPs();
    RegisterStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubStreamDirectReadCallback(nullptr, nullptr);
    RegisterSubQCIFStreamDirectReadCallback(nullptr, nullptr);
    RegisterStreamReadCallback(nullptr, nullptr);
    SetOsdTextService(nullptr);
    SetDeinterlaceService(nullptr);
    CaptureApiTest::TearDown();
  }
  static void OnPicture(int channel, const uint8_t *, int, int, int, void *user) {
    auto *self = static_cast<StreamsOnDevice *>(user);
    if (channel == 0) ++self->pictures_;
  }
  // Moves manual time on, a millisecond at a time once every thread the last step woke rests
  // again, until done() holds (at most a minute of manual time).
  bool WaitFor(const std::function<bool()> &done) {
    const uint32_t start = plat::TickCount();
    while (true) {
      if (!clock_->AwaitIdle(std::chrono::seconds(20))) return false;
      if (done()) return true;
      if (plat::TickElapsed(plat::TickCount(), start) > 60000) return false;
      clock_->Advance(1);
    }
  }

  CaptureOperations pipeline_;
  CopyingFilter filter_;
  OsdSurfaceService surfaces_;
  std::array<Collector, kStreamKinds> got_;
  std::atomic<int> pictures_{0};
};

// The video frames among the frames of a stream (the captured channels' audio blocks come too).
std::vector<Delivered> VideoOnly(const std::vector<Delivered> &frames) {
  std::vector<Delivered> out;
  for (const auto &f : frames)
    if (f.type != FRAME_TYPE_AUDIO) out.push_back(f);
  return out;
}

TEST_F(StreamsOnDevice, SimulatorPicturesReachTheThreeStreamsOfTheConsumedChannel) {
  devices_.push_back(devsim::AddDevice(devsim::CaptureDevice(41, 4)));
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, InitDSPs());
  for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(ch, ChannelOpen(ch));
  EXPECT_EQ(41, GetSystem_Version(0));  // switches picture completion on
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(1, StartDsp(ch));
    EXPECT_EQ(-1, StartVideoCapture(ch));
  }
  // Channel 0 is watched on every stream; channel 1 by nobody. A remove at 0 stays at 0.
  EXPECT_EQ(0, Set_Sub_Enable(0, 1));
  EXPECT_EQ(0, Set_Main_Enable(0, 0));
  EXPECT_EQ(0, Set_Sub_Enable(0, 0));
  EXPECT_EQ(0, Set_Sub_QCIF_Enable(0, 0));
  EXPECT_EQ(1, Channels(0).Consumers(StreamKind::kSub, 0));

  ASSERT_TRUE(WaitFor([&] { return VideoOnly(got_[0].Of(0)).size() >= 16 && VideoOnly(got_[2].Of(0)).size() >= 3; }));
  EXPECT_EQ(-1, StopVideoCapture(0));
  EXPECT_EQ(-1, StopVideoCapture(1));
  EXPECT_EQ(1, StopDsp(0));

  const int pictures = pictures_.load();
  for (int k = 0; k < kStreamKinds; ++k) {
    SCOPED_TRACE(k);
    // Video frames and audio blocks of a stream share its numbers: no gap, no repeat.
    const auto all = got_[static_cast<size_t>(k)].Of(0);
    ExpectSequence(all);
    const auto video = VideoOnly(all);
    ASSERT_FALSE(video.empty());
    // Every picture at most once on the main stream; the sub and QCIF streams take every 4th.
    EXPECT_LE(static_cast<int>(video.size()), k == 0 ? pictures : pictures / 4 + 1);
    EXPECT_EQ(FRAME_TYPE_I, video[0].type);
    EXPECT_EQ(k == 0 ? kModel41MainAux : kSubStreamAux, video[0].header.aux);
    EXPECT_EQ(k == 2 ? 176 : 352, video[0].header.width);
    // Nobody watches channel 1: its audio arrives, its pictures do not.
    EXPECT_TRUE(VideoOnly(got_[static_cast<size_t>(k)].Of(1)).empty());
  }

  const auto main = VideoOnly(got_[0].Of(0));
  const auto probe = ProbeStream(main, "device_main.m4v");
  EXPECT_EQ("mpeg4", probe.at("codec_name"));
  EXPECT_EQ("352", probe.at("width"));
  EXPECT_EQ("288", probe.at("height"));
  EXPECT_EQ(std::to_string(main.size()), probe.at("nb_read_frames"));
}

// ---- ApplySettings' device programming on the simulator ---------------------------------------------

// The exports run with recording operations (no device threads); the capture operations apply the
// settings to the simulated device directly.
class DeviceProgramming : public CaptureApiTest {
 protected:
  // Writes to controller registers 0 to 3 since the last clear, as (register, value).
  std::vector<std::pair<int, int>> SettingsWrites() {
    std::vector<std::pair<int, int>> out;
    for (auto &w : ControllerWrites(0))
      if (w.reg <= 3) out.emplace_back(w.reg, w.value);
    return out;
  }
  CaptureOperations capture_;
};

TEST_F(DeviceProgramming, ApplySettingsProgramsEngineGroupsSizesAndTransferModes) {
  ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, InitWith({4}));  // board model 4: a paged decoder, the rates of all 8 channels
  Channels(0).captureMode[1] = 2;
  Channels(0).deinterlace[2] = 1;
  devsim::ClearRegisterWrites(devices_[0]);
  capture_.ApplySettings(Driver(0));

  const std::vector<std::pair<int, int>> expected = {
      {0, 16},                                    // EnableVideo(0)
      {0, 0},          {0, 16},                   // the video engine pulse
      {2, 0},          {2, 1},  {2, 1},  {2, 0},  // group transfer modes 0..3
      {3, 0x41},       {3, 0x41}, {3, 0x41}, {3, 0x41},
      {1, 0x02},                                  // channel 1 captures full size
      {2, 0},          {2, 1},  {2, 3},  {2, 1},  // per channel: parity, or 3 de-interlaced
  };
  const auto writes = SettingsWrites();
  ASSERT_GE(writes.size(), expected.size());
  const std::vector<std::pair<int, int>> first(writes.begin(), writes.begin() + static_cast<long>(expected.size()));
  EXPECT_EQ(expected, first);
  EXPECT_EQ(std::make_pair(0, 17), writes.back());  // video on at the end

  // A commit applies the settings again only while a change is pending.
  devsim::ClearRegisterWrites(devices_[0]);
  capture_.CommitPendingSettings(Driver(0));
  EXPECT_TRUE(SettingsWrites().empty());
  Channels(0).settingsPending = 1;
  capture_.CommitPendingSettings(Driver(0));
  EXPECT_EQ(0, Channels(0).settingsPending.load());
  EXPECT_EQ(std::make_pair(0, 0), SettingsWrites().at(1));
}

}  // namespace
}  // namespace vexohw::test
