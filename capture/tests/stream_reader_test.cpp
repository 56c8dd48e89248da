// The USB stream reader: line reassembly into the right channel, row and buffer, picture
// completion, audio positions, register reports, carry and resynchronisation, malformed packets,
// and the simulator's stream read through the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "capture_buffers.h"
#include "devsim/devsim.h"
#include "devsim_fixture.h"
#include "picture_buffer_lengths.h"
#include "stream_reader.h"

namespace vexohw::test {
namespace {

using Bytes = std::vector<uint8_t>;

class RecordingSink : public StreamSink {
 public:
  bool StreamStarted() override { return started; }
  void StartStream() override {
    started = true;
    refreshCounter = 0;
    ++startCalls;
  }
  void PeriodicRefresh() override { ++refreshes; }
  int RefreshCounter() override { return refreshCounter; }
  void SetRefreshCounter(int count) override { refreshCounter = count; }
  void RegisterReport(uint8_t chip, uint8_t reg, uint8_t value) override { lastReport = {chip, reg, value}; }
  void PictureReady(int channel) override { pictures.push_back(channel); }
  void PictureDropped(int channel) override { dropped.push_back(channel); }
  void AudioReady() override { ++audioBlocks; }
  int ExpectedPicturesPerSecond() override { return 100; }

  std::vector<int> dropped;
  bool started = false;
  int startCalls = 0;
  int refreshes = 0;
  int refreshCounter = 0;
  std::vector<int> pictures;
  int audioBlocks = 0;
  std::array<uint8_t, 3> lastReport{};
};

// Bytes waiting on a link, taken in reads as the bridge would hand them out.
class QueueSource : public ByteSource {
 public:
  bool QueueLength(uint32_t &bytes) override {
    bytes = static_cast<uint32_t>(queue.size());
    return true;
  }
  bool Read(uint8_t *into, uint32_t count, uint32_t &got) override {
    got = std::min<uint32_t>(count, static_cast<uint32_t>(queue.size()));
    std::copy(queue.begin(), queue.begin() + got, into);
    queue.erase(queue.begin(), queue.begin() + got);
    return true;
  }
  void Add(const Bytes &bytes) { queue.insert(queue.end(), bytes.begin(), bytes.end()); }
  std::deque<uint8_t> queue;
};

// One packet: line, channel, report, and a payload whose bytes name line and channel.
Bytes Packet(int P, int H, int line, int channel, std::array<uint8_t, 3> report = {0, 0, 0}) {
  Bytes p(static_cast<size_t>(P));
  p[0] = 0xFF, p[1] = 0x00, p[2] = static_cast<uint8_t>(line >> 8), p[3] = static_cast<uint8_t>(line);
  p[4] = static_cast<uint8_t>(channel);
  for (int i = H; i < P; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(line * 7 + channel + i);
  p[5] = report[0], p[6] = report[1], p[7] = report[2];
  return p;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class StreamReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    capture_ = std::make_unique<BufferSet>();
    for (int ch = 0; ch < kBufferChannels; ++ch)
      for (int s = 0; s < kBuffersPerChannel; ++s)
        (*capture_)[static_cast<size_t>(ch)][static_cast<size_t>(s)] = std::make_unique<CVideoBuffer>(s, ch);
  }
  static void TearDownTestSuite() { capture_.reset(); }

  // A board: packet geometry and every capture buffer at one picture size, all free.
  void Board(uint8_t model, int P, int H, int width, int height) {
    setup_.boardModel = model;
    setup_.packetSize = P;
    setup_.headerSize = H;
    setup_.capture = capture_.get();
    setup_.audio = {&audio0_, &audio1_};
    for (auto &channel : *capture_)
      for (auto &buffer : channel) {
        buffer->SetPictureSize(width, height);
        buffer->SetReadyMarker(0);
      }
  }
  // Lines first..last of a channel's picture.
  Bytes Lines(int channel, int first, int last) const {
    Bytes all;
    for (int line = first; line <= last; ++line) {
      Bytes p = Packet(setup_.packetSize, setup_.headerSize, line, channel);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  }
  size_t Parse(const Bytes &bytes) { return reader_.ParsePackets(bytes.data(), bytes.size(), setup_, sink_); }
  CVideoBuffer &Buffer(int channel, int slot) { return *(*capture_)[static_cast<size_t>(channel)][static_cast<size_t>(slot)]; }

  static std::unique_ptr<BufferSet> capture_;
  CAudioBuffer audio0_{0}, audio1_{1};
  StreamSetup setup_;
  StreamReader reader_;
  RecordingSink sink_;
};

std::unique_ptr<BufferSet> StreamReaderTest::capture_;

TEST_F(StreamReaderTest, LinesLandInTheirChannelRowAndBufferUntilThePictureCompletes) {
  Board(2, 536, 8, 352, 288);  // 288 lines of 528 bytes
  // Channel 3's picture with channel 1's lines interleaved; channel 1 never completes.
  Bytes stream;
  for (int line = 0; line < 288; ++line) {
    stream = Cat({stream, Packet(536, 8, line, 3)});
    if (line < 100) stream = Cat({stream, Packet(536, 8, line, 1)});
  }
  EXPECT_EQ(388u, Parse(stream));
  EXPECT_TRUE(sink_.pictures.empty());  // complete only when the next picture begins
  EXPECT_EQ(1, sink_.startCalls);       // the first packet starts the stream, once
  EXPECT_EQ(0, Buffer(3, 0).ReadyMarker());

  Parse(Packet(536, 8, 0, 3));
  EXPECT_EQ((std::vector<int>{3}), sink_.pictures);
  EXPECT_EQ(1, Buffer(3, 0).ReadyMarker());
  EXPECT_EQ(1, reader_.Line(3).currentBuffer);
  for (int line : {0, 1, 143, 287}) {
    const Bytes expected = Packet(536, 8, line, 3);
    ASSERT_TRUE(std::equal(expected.begin() + 8, expected.end(), Buffer(3, 0).Data() + line * 528)) << line;
  }
  EXPECT_EQ(0, Buffer(1, 0).ReadyMarker());
  // The new picture's line 0 went to the next buffer.
  EXPECT_EQ(Packet(536, 8, 0, 3)[8], Buffer(3, 1).Data()[0]);
}

TEST_F(StreamReaderTest, AFullRingOverwritesInPlaceWithoutSignallingAndCountsTheDrop) {
  Board(2, 536, 8, 352, 288);
  for (int s = 1; s < kBuffersPerChannel; ++s) Buffer(0, s).SetReadyMarker(1);  // the consumer lags
  Parse(Cat({Lines(0, 0, 287), Lines(0, 0, 287), Lines(0, 0, 0)}));
  EXPECT_TRUE(sink_.pictures.empty());
  EXPECT_EQ((std::vector<int>{0, 0}), sink_.dropped);  // both whole pictures were lost
  EXPECT_EQ(0, reader_.Line(0).currentBuffer);
  Buffer(0, 1).SetReadyMarker(0);  // one is freed: the next picture is signalled
  Parse(Cat({Lines(0, 1, 287), Lines(0, 0, 0)}));
  EXPECT_EQ((std::vector<int>{0}), sink_.pictures);
  EXPECT_EQ(2u, sink_.dropped.size());
}

TEST_F(StreamReaderTest, RefreshEveryHalfSecondOfPictures) {
  Board(2, 536, 8, 352, 288);
  auto completePictures = [&](int count) {
    for (int picture = 0; picture < count; ++picture) {
      Parse(Cat({Lines(0, 0, 287), Lines(0, 0, 0)}));
      for (int s = 0; s < kBuffersPerChannel; ++s) Buffer(0, s).SetReadyMarker(0);
    }
  };
  // 100 expected pictures per second: a refresh after every 51 completed pictures.
  completePictures(52);
  EXPECT_EQ(1, sink_.refreshes);
  // The count belongs to the device: a StartStream from elsewhere (the paged decoder's bring-up
  // starts the stream itself) begins it again.
  completePictures(30);
  sink_.StartStream();
  completePictures(50);
  EXPECT_EQ(1, sink_.refreshes);
  completePictures(1);
  EXPECT_EQ(2, sink_.refreshes);
}

// Hand-made streams that a device could send by fault or a fuzzer by design.
TEST_F(StreamReaderTest, MalformedPacketsAreBoundedAndDropOnlyWhatTheyBreak) {
  struct Case {
    const char *name;
    uint8_t model;
    Bytes stream;
    size_t handled;  // packets parsed before the read ends
    std::vector<int> pictures;
  };
  const int P = 536, H = 8;
  Board(2, P, H, 352, 288);
  const Bytes picture = Lines(0, 0, 287);
  const std::vector<Case> cases = {
      {"channel 9 and 255 are skipped", 2, Cat({picture, Packet(P, H, 5, 9), Packet(P, H, 0, 255), Packet(P, H, 0, 0)}), 291, {0}},
      {"a lost line drops the picture and the rest of the read", 2,
       Cat({Lines(0, 0, 3), Packet(P, H, 5, 0), Lines(0, 6, 287), Packet(P, H, 0, 0)}), 4, {}},
      {"line 1 after a break starts a new picture", 2, Cat({Lines(0, 0, 3), Lines(0, 1, 287), Packet(P, H, 0, 0)}), 292, {0}},
      {"a repeated line breaks the picture", 2, Cat({Lines(0, 0, 3), Packet(P, H, 3, 0)}), 4, {}},
      {"the high byte counts only 3 bits", 2, Cat({Lines(0, 0, 255), Packet(P, H, 0xF8 * 256 + 256, 0)}), 257, {}},
      {"audio line 7 and above is skipped", 2, Cat({Packet(P, H, 7, 8), Packet(P, H, 0x700, 8)}), 2, {}},
      {"too few lines make no picture", 2, Cat({Lines(0, 0, 200), Packet(P, H, 0, 0)}), 202, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StreamReader reader;
    RecordingSink sink;
    Board(c.model, P, H, 352, 288);
    EXPECT_EQ(c.handled, reader.ParsePackets(c.stream.data(), c.stream.size(), setup_, sink));
    EXPECT_EQ(c.pictures, sink.pictures);
  }
}

TEST_F(StreamReaderTest, LineLimitsFollowThePayloadAndModel53UsesTheWholeHighByte) {
  Board(53, 488, 8, 640, 360);  // payload 480: lines below 3840 are accepted
  const Bytes at3839 = Packet(488, 8, 3839, 2);
  const Bytes at3840 = Packet(488, 8, 3840, 2);
  StreamReader reader;
  reader.ParsePackets(Lines(2, 0, 0).data(), 488, setup_, sink_);
  // Line 3840 is past the limit and skipped; line 3839 breaks the sequence (not line 1): the read ends.
  EXPECT_EQ(1u, reader.ParsePackets(at3840.data(), at3840.size(), setup_, sink_));
  EXPECT_EQ(0u, reader.ParsePackets(at3839.data(), at3839.size(), setup_, sink_));
  // On other models only 3 bits of the high byte count: 0x0F01 is line 0x701.
  Board(2, 536, 8, 352, 288);
  StreamReader other;
  const Bytes stream = Cat({Lines(0, 0, 0x700), Packet(536, 8, 0x0F01, 0)});
  EXPECT_EQ(0x702u, other.ParsePackets(stream.data(), stream.size(), setup_, sink_));
  EXPECT_EQ(0x701, other.Line(0).lastLine);
}

TEST_F(StreamReaderTest, AudioPositionsAndBufferHandOver) {
  Board(2, 536, 8, 352, 288);
  Parse(Cat({Packet(536, 8, 0, 8), Packet(536, 8, 1, 8), Packet(536, 8, 2, 8)}));
  EXPECT_EQ(1, sink_.audioBlocks);
  EXPECT_EQ(1, audio0_.ReadyMarker());  // closed at position 0 (empty)
  EXPECT_EQ(1, reader_.CurrentAudioBuffer());
  EXPECT_EQ(Packet(536, 8, 2, 8)[8], audio1_.Data()[2 * 528]);

  // Lines 3 to 6 fill positions 0 to 3; line 3 closes the previous block. Buffer 0 is still
  // waiting, so the new block is dropped: the closed block in buffer 1, which the event thread
  // may be reading, is left as it was.
  const std::vector<uint8_t> closedBlock(audio1_.Data(), audio1_.Data() + 4 * 528);
  Parse(Cat({Packet(536, 8, 3, 8), Packet(536, 8, 4, 8), Packet(536, 8, 5, 8), Packet(536, 8, 6, 8)}));
  EXPECT_EQ(2, sink_.audioBlocks);
  EXPECT_EQ(1u, reader_.DroppedAudioBlocks());
  EXPECT_EQ(closedBlock, std::vector<uint8_t>(audio1_.Data(), audio1_.Data() + 4 * 528));
  EXPECT_EQ(1, audio1_.ReadyMarker());
  // The next block goes to buffer 0 once the event thread took it; the dropped one closes nothing.
  audio0_.SetReadyMarker(0);
  Parse(Cat({Packet(536, 8, 0, 8), Packet(536, 8, 1, 8)}));
  EXPECT_EQ(0, reader_.CurrentAudioBuffer());
  EXPECT_EQ(2, sink_.audioBlocks);
  EXPECT_EQ(0, audio0_.ReadyMarker());
  EXPECT_EQ(Packet(536, 8, 1, 8)[8], audio0_.Data()[528]);
  EXPECT_EQ(1u, reader_.DroppedAudioBlocks());
}

// Applying settings resets the reader while frame completion, the preview or the audio dispatch
// may still read buffers whose markers the reset left set: the reader must not write into them.
TEST_F(StreamReaderTest, AResetStartsEachChannelInABufferNobodyHolds) {
  Board(2, 536, 8, 352, 288);
  constexpr size_t kPicture = 288 * 528;
  Buffer(0, 0).SetReadyMarker(1);
  Buffer(0, 1).SetReadyMarker(1);
  for (int s = 0; s < kBuffersPerChannel; ++s) Buffer(1, s).SetReadyMarker(1);
  audio0_.SetReadyMarker(1);
  auto contents = [&](const uint8_t *data, size_t bytes) { return std::vector<uint8_t>(data, data + bytes); };
  std::vector<std::vector<uint8_t>> held;
  held.push_back(contents(Buffer(0, 0).Data(), kPicture));
  for (int s = 0; s < kBuffersPerChannel; ++s) held.push_back(contents(Buffer(1, s).Data(), kPicture));
  const std::vector<uint8_t> heldAudio = contents(audio0_.Data(), 3 * 528);

  reader_.ResetForSettings(setup_);
  EXPECT_EQ(2, reader_.Line(0).currentBuffer);
  EXPECT_EQ(kNoBuffer, reader_.Line(1).currentBuffer);
  EXPECT_EQ(0, reader_.Line(2).currentBuffer);

  Parse(Cat({Lines(0, 0, 287), Lines(1, 0, 287), Packet(536, 8, 1, 8), Packet(536, 8, 2, 8)}));
  EXPECT_TRUE(sink_.pictures.empty());
  const Bytes line143 = Packet(536, 8, 143, 0);
  EXPECT_TRUE(std::equal(line143.begin() + 8, line143.end(), Buffer(0, 2).Data() + 143 * 528));
  EXPECT_EQ(held[0], contents(Buffer(0, 0).Data(), kPicture));
  for (int s = 0; s < kBuffersPerChannel; ++s)
    EXPECT_EQ(held[static_cast<size_t>(s) + 1], contents(Buffer(1, s).Data(), kPicture)) << s;
  EXPECT_EQ(heldAudio, contents(audio0_.Data(), 3 * 528));
  EXPECT_EQ(kNoBuffer, reader_.Line(1).currentBuffer);  // none came free by the last line 0

  // Once buffers come free, the next picture that begins goes to the first of them.
  Buffer(1, 3).SetReadyMarker(0);
  Buffer(1, 4).SetReadyMarker(0);
  Parse(Cat({Lines(0, 0, 0), Lines(1, 0, 287), Lines(1, 0, 0)}));
  EXPECT_EQ((std::vector<int>{0, 1}), sink_.pictures);
  EXPECT_EQ(1, Buffer(0, 2).ReadyMarker());
  EXPECT_EQ(1, Buffer(1, 3).ReadyMarker());
  EXPECT_EQ(4, reader_.Line(1).currentBuffer);
  const Bytes channel1Line143 = Packet(536, 8, 143, 1);
  EXPECT_TRUE(std::equal(channel1Line143.begin() + 8, channel1Line143.end(), Buffer(1, 3).Data() + 143 * 528));
}

TEST_F(StreamReaderTest, DecoderStatusComesOnlyFromTheDecodersStatusRegister) {
  struct Case {
    uint8_t model;
    int kind;
    uint8_t chip;
    uint8_t reg;
    int status;
  };
  for (const Case &c : {Case{14, 84, 0x2C, 0x20, 0x05}, Case{14, 84, 0x30, 0x20, -1}, Case{14, 84, 0x2C, 0x21, -1},
                        Case{4, 119, 0x30, 0x20, 0x05}, Case{14, 117, 0x2C, 0x20, 0x05}, Case{4, 117, 0x2C, 0x20, -1},
                        Case{27, 131, 0x30, 0x20, 0x05}, Case{4, 77, 0x30, 0x20, -1}, Case{1, 119, 0x30, 0x20, -1}}) {
    SCOPED_TRACE(testing::Message() << int{c.model} << "/" << c.kind << "/" << std::hex << int{c.chip});
    StreamReader reader;
    Board(c.model, 536, 8, 352, 288);
    setup_.decoderKind = c.kind;
    const Bytes p = Packet(536, 8, 0, 9, {c.chip, c.reg, 0x05});
    reader.ParsePackets(p.data(), p.size(), setup_, sink_);
    EXPECT_EQ(c.status, reader.DecoderStatus());
  }
}

TEST_F(StreamReaderTest, LostSyncIsCarriedAndCompletedByTheNextRead) {
  Board(2, 536, 8, 352, 288);
  QueueSource source;
  source.Add(Cat({Bytes{0x12, 0x34, 0x56}, Lines(0, 0, 9)}));  // 3 bytes of junk, then 10 packets
  EXPECT_EQ(StreamReader::Result::kResynchronised, reader_.ReadPass(source, setup_, sink_));
  EXPECT_TRUE(reader_.Carrying());
  EXPECT_EQ(10u * 536 - 3, reader_.CarryLength());
  EXPECT_EQ(3u, source.queue.size());
  EXPECT_EQ(StreamReader::Result::kNothing, reader_.ReadPass(source, setup_, sink_));  // less than a packet waits
  source.Add(Packet(536, 8, 10, 0));
  EXPECT_EQ(StreamReader::Result::kParsed, reader_.ReadPass(source, setup_, sink_));  // reads just the 3 bytes
  EXPECT_FALSE(reader_.Carrying());
  EXPECT_EQ(9, reader_.Line(0).lastLine);  // all 10 packets parsed
  EXPECT_EQ(536u, source.queue.size());
  source.queue.clear();

  source.Add(Bytes(5000, 0x5A));  // no sync pair at all: dropped
  EXPECT_EQ(StreamReader::Result::kResynchronised, reader_.ReadPass(source, setup_, sink_));
  EXPECT_FALSE(reader_.Carrying());
  source.Add(Bytes(100, 0x5A));  // less than a packet waits: nothing is read
  EXPECT_EQ(StreamReader::Result::kNothing, reader_.ReadPass(source, setup_, sink_));
}

TEST_F(StreamReaderTest, ReadsAreBoundedByTheStreamBuffer) {
  Board(2, 536, 8, 352, 288);
  QueueSource source;
  for (int i = 0; i < 3; ++i) source.Add(Lines(0, 0, 287));  // 463,104 bytes waiting
  source.queue.push_front(0x77);                            // and out of step by one byte
  EXPECT_EQ(StreamReader::Result::kResynchronised, reader_.ReadPass(source, setup_, sink_));
  EXPECT_EQ(477u * 536 - 1, reader_.CarryLength());  // one read: at most 256,000 bytes
  while (reader_.ReadPass(source, setup_, sink_) != StreamReader::Result::kNothing) {
  }
  EXPECT_EQ((std::vector<int>{0, 0}), sink_.pictures);
}

// The simulator's stream, read through the bridge as the device threads read it.
class SimulatedStream : public DevsimTest {};

class BridgeSource : public ByteSource {
 public:
  explicit BridgeSource(FT_HANDLE handle) : handle_(handle) {}
  bool QueueLength(uint32_t &bytes) override {
    uint32_t tx = 0, events = 0;
    return Bridge().GetStatus(handle_, &bytes, &tx, &events) == FT_OK;
  }
  bool Read(uint8_t *into, uint32_t count, uint32_t &got) override {
    return Bridge().Read(handle_, into, count, &got) == FT_OK;
  }

 private:
  FT_HANDLE handle_;
};

TEST_F(SimulatedStream, EveryChannelsPictureArrivesWholeAndTheStatusIsKept) {
  const devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice(14, 4));  // kind 84, 536 bytes
  devsim::StreamSettings settings;
  settings.signal[1] = false;
  devsim::SetStreamSettings(device, settings);
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_OK, Bridge().Open(0, &handle));
  const uint8_t engineOn[5] = {0x55, 0xAA, 0x20, 0, 17}, status[5] = {0x55, 0xAA, 0x51, 0x20, 0};
  uint32_t written = 0;
  Bridge().Write(handle, engineOn, 5, &written);
  Bridge().Write(handle, status, 5, &written);

  auto buffers = std::make_unique<BufferSet>();
  for (int ch = 0; ch < 4; ++ch)
    for (int s = 0; s < kBuffersPerChannel; ++s) {
      auto &b = (*buffers)[static_cast<size_t>(ch)][static_cast<size_t>(s)];
      b = std::make_unique<CVideoBuffer>(s, ch);
      b->SetPictureSize(352, 288);
      b->SetReadyMarker(0);
    }
  CAudioBuffer a0(0), a1(1);
  StreamSetup setup{536, 8, 14, 84, buffers.get(), {&a0, &a1}};
  StreamReader reader;
  RecordingSink sink;
  BridgeSource source(handle);
  for (int ms = 0; ms < 100; ms += 10) {  // 100 ms: two pictures per channel, two audio blocks
    clock_->Advance(10);
    while (reader.ReadPass(source, setup, sink) == StreamReader::Result::kParsed) {
    }
  }
  // The first picture of each channel is signalled when its second begins.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), sink.pictures);
  for (int ch = 0; ch < 4; ++ch) {
    const std::vector<uint8_t> field = devsim::TestField(device, ch, 0);
    ASSERT_EQ(288u * 528, field.size());
    EXPECT_TRUE(std::equal(field.begin(), field.end(), (*buffers)[static_cast<size_t>(ch)][0]->Data())) << ch;
  }
  EXPECT_EQ(2, sink.audioBlocks);
  EXPECT_EQ(0x02, reader.DecoderStatus());  // channel 1 without signal
  Bridge().Close(handle);
}

// A device that sends more lines than its board model's largest picture (up to the highest line
// the reader accepts): the lines beyond the buffer, sized for the model, are refused and counted,
// the picture record behind the raw picture keeps its size and marker, and the picture still
// completes with the lines that fit. AddressSanitizer watches the copies: the data area is an
// allocation of exactly its length.
TEST(RawLines, BeyondTheBuffersLengthAreRefusedNotWritten) {
  constexpr uint8_t kModel = 2;
  constexpr int kP = 536, kH = 8, kPayload = kP - kH;
  const PictureBufferLengths lengths = PictureBufferLengthsFor(BufferRole::kCapture, kModel);
  BufferSet set;
  for (int slot = 0; slot < kBuffersPerChannel; ++slot) {
    set[0][static_cast<size_t>(slot)] = std::make_unique<CVideoBuffer>(slot, 0, lengths.data, lengths.second);
    set[0][static_cast<size_t>(slot)]->SetPictureSize(352, 288);
  }
  StreamSetup setup;
  setup.packetSize = kP;
  setup.headerSize = kH;
  setup.boardModel = kModel;
  setup.capture = &set;
  StreamReader reader;
  RecordingSink sink;

  const int fitting = static_cast<int>(set[0][0]->DataRoom() / kPayload);
  // The reader's own limit, within the 11 bits a line number has on this model.
  const int highest = std::min(kMaxVideoBytes / kPayload - 1, 2047);
  ASSERT_LT(fitting, highest);
  Bytes stream;
  for (int line = 0; line <= highest + 1; ++line) {
    const Bytes p = Packet(kP, kH, line > highest ? 0 : line, 0);  // last: the next picture's line 0
    stream.insert(stream.end(), p.begin(), p.end());
  }

  const uint64_t refusedBefore = RefusedPictures();
  reader.ParsePackets(stream.data(), stream.size(), setup, sink);
  EXPECT_EQ(static_cast<uint64_t>(highest + 1 - fitting), RefusedPictures() - refusedBefore);
  const CVideoBuffer &filled = *set[0][0];
  const Bytes lastFitting = Packet(kP, kH, fitting - 1, 0);
  EXPECT_TRUE(std::equal(lastFitting.begin() + kH, lastFitting.end(),
                         filled.Data() + static_cast<size_t>(fitting - 1) * kPayload));
  EXPECT_EQ(352, filled.Width());
  EXPECT_EQ(1, filled.RecordByte(3));
  EXPECT_EQ(2, filled.RecordByte(4));
  // Completed and handed on at the next line 0: marker 1, the next buffer current.
  EXPECT_EQ(std::vector<int>{0}, sink.pictures);
  EXPECT_EQ(1, filled.ReadyMarker());
  EXPECT_EQ(Packet(kP, kH, 0, 0)[kH], set[0][1]->Data()[0]);
}

// Lines for a channel without buffers (beyond the device's count) go nowhere.
TEST(RawLines, ForAChannelWithoutBuffersAreDropped) {
  BufferSet set;  // no channel has buffers
  StreamSetup setup;
  setup.packetSize = 536;
  setup.headerSize = 8;
  setup.boardModel = 2;
  setup.capture = &set;
  StreamReader reader;
  RecordingSink sink;
  const Bytes stream = Cat({Packet(536, 8, 0, 6), Packet(536, 8, 1, 6), Packet(536, 8, 2, 6), Packet(536, 8, 0, 6)});
  EXPECT_EQ(4u, reader.ParsePackets(stream.data(), stream.size(), setup, sink));
  EXPECT_TRUE(sink.pictures.empty());
}

}  // namespace
}  // namespace vexohw::test
