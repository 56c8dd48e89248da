// The USB stream: the library's stream reader (read, packet split, line reassembly into the
// capture buffers, audio blocks) on a recorded simulator stream of one 8-channel device, against
// the 40 MB/s a USB 2.0 link carries; and what producing that stream costs the simulator itself
// (its share of the whole-library figures, where it runs in the same process).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench.h"
#include "capture_buffers.h"
#include "d2xx.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "stream_reader.h"

namespace {

constexpr uint8_t kBoardModel = 45;   // the simulator's default 8-channel board
constexpr int kPacketSize = 536;
constexpr int kHeaderSize = 8;
constexpr int kDecoderKind = 116;
constexpr double kLinkMBps = 40.0;

// Records `seconds` of the stream of one simulated 8-channel device, paced by a manual clock.
std::vector<uint8_t> RecordStream(int seconds, double &simulatorCpu) {
  plat::ScopedManualClock clock;
  devsim::Reset();
  devsim::AddDevice(devsim::CaptureDevice(kBoardModel, 8));
  FT_HANDLE handle = nullptr;
  // Room for the whole recording, made and touched before the clock starts: growing it while
  // measuring put the vector's zero-filling, moves and page faults into the simulator's figure.
  constexpr size_t kDeviceBytesPerSecond = 40u << 20;  // above the 31 MB/s one device sends
  std::vector<uint8_t> stream(kDeviceBytesPerSecond * static_cast<size_t>(seconds));
  size_t at = 0;
  if (FT_Open(0, &handle) != FT_OK) return {};
  uint8_t start[5] = {0x55, 0xAA, 0x20, 0x00, 0x11};  // controller register 0: video engine on
  uint32_t written = 0;
  FT_Write(handle, start, sizeof start, &written);
  const double cpu0 = bench::ThreadCpuSeconds();
  for (int ms = 0; ms < seconds * 1000; ms += 20) {
    clock->Advance(20);
    uint32_t rx = 0, tx = 0, events = 0;
    FT_GetStatus(handle, &rx, &tx, &events);
    uint32_t got = 0;
    FT_Read(handle, stream.data() + at, static_cast<uint32_t>(std::min<size_t>(rx, stream.size() - at)), &got);
    at += got;
  }
  simulatorCpu = bench::ThreadCpuSeconds() - cpu0;
  stream.resize(at);
  FT_Close(handle);
  // The simulator is one library in the process: later lines load the capture library over it
  // and expect the devices VEXO_DEVSIM names, not this line's empty configuration.
  devsim::UseDefaultDevices();
  return stream;
}

// The recording, handed out as a bridge would: whatever is asked, up to what is left.
class Recording : public vexohw::ByteSource {
 public:
  explicit Recording(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  bool QueueLength(uint32_t &bytes) override {
    bytes = static_cast<uint32_t>(std::min<size_t>(bytes_.size() - at_, vexohw::kStreamReadBytes));
    return true;
  }
  bool Read(uint8_t *into, uint32_t count, uint32_t &got) override {
    got = static_cast<uint32_t>(std::min<size_t>(count, bytes_.size() - at_));
    std::memcpy(into, bytes_.data() + at_, got);
    at_ += got;
    return true;
  }
  bool Done() const { return at_ >= bytes_.size(); }

 private:
  const std::vector<uint8_t> &bytes_;
  size_t at_ = 0;
};

// Frees every completed picture and audio block at once, as a completion thread that keeps up.
class FreeingSink : public vexohw::StreamSink {
 public:
  FreeingSink(vexohw::BufferSet &buffers, std::array<vexohw::CAudioBuffer *, vexohw::kAudioBuffers> audio)
      : buffers_(buffers), audio_(audio) {}
  bool StreamStarted() override { return started_; }
  void StartStream() override { started_ = true; }
  void PeriodicRefresh() override {}
  int RefreshCounter() override { return refresh_; }
  void SetRefreshCounter(int count) override { refresh_ = count; }
  void RegisterReport(uint8_t, uint8_t, uint8_t) override {}
  void PictureReady(int channel) override {
    ++pictures;
    for (auto &buffer : buffers_[static_cast<size_t>(channel)]) buffer->SetReadyMarker(0);
  }
  void AudioReady() override {
    ++audioBlocks;
    for (auto *buffer : audio_) buffer->SetReadyMarker(0);
  }
  int ExpectedPicturesPerSecond() override { return 25; }
  long pictures = 0;
  long audioBlocks = 0;

 private:
  vexohw::BufferSet &buffers_;
  std::array<vexohw::CAudioBuffer *, vexohw::kAudioBuffers> audio_;
  bool started_ = false;
  int refresh_ = 0;
};

}  // namespace

namespace bench {

double SimulatorCpuMsPerChannelSecond(int seconds) {
  double simulatorCpu = 0;
  if (RecordStream(seconds, simulatorCpu).empty()) return 0;
  return simulatorCpu * 1000 / (8.0 * seconds);
}

}  // namespace bench

VEXO_BENCH_LINE(StreamReader, 20) {
  const int seconds = options.quick ? 1 : 4;
  const int passes = options.quick ? 2 : 10;
  bench::Table &t = report.Add("USB stream reading (one 8-channel device, 352 x 288 fields at 25/s, audio; " +
                                   std::to_string(seconds) + " s of stream read " + std::to_string(passes) + " times)",
                               {"what", "MB/s per core", "vs the 40 MB/s link", "CPU ms per channel-second"});
  t.Note("anchor: the 40 MB/s a USB 2.0 link carries");
  double simulatorCpu = 0;
  const std::vector<uint8_t> stream = RecordStream(seconds, simulatorCpu);
  if (stream.empty()) {
    t.Note("the simulator gave no stream");
    return;
  }
  const double megabytes = static_cast<double>(stream.size()) / 1e6;

  vexohw::BufferSet buffers;
  for (int ch = 0; ch < vexohw::kBufferChannels; ++ch)
    for (int slot = 0; slot < vexohw::kBuffersPerChannel; ++slot) {
      auto buffer = std::make_unique<vexohw::CVideoBuffer>(slot, ch);
      buffer->SetPictureSize(352, 288);
      buffers[static_cast<size_t>(ch)][static_cast<size_t>(slot)] = std::move(buffer);
    }
  vexohw::CAudioBuffer audio0(0), audio1(1);
  vexohw::StreamSetup setup;
  setup.packetSize = kPacketSize;
  setup.headerSize = kHeaderSize;
  setup.boardModel = kBoardModel;
  setup.decoderKind = kDecoderKind;
  setup.capture = &buffers;
  setup.audio = {&audio0, &audio1};

  FreeingSink sink(buffers, {&audio0, &audio1});
  double cpu = 0;
  for (int pass = 0; pass < passes; ++pass) {
    vexohw::StreamReader reader;
    Recording source(stream);
    const double start = bench::ThreadCpuSeconds();
    while (!source.Done() && reader.ReadPass(source, setup, sink) == vexohw::StreamReader::Result::kParsed) {
    }
    cpu += bench::ThreadCpuSeconds() - start;
  }
  const double readerMBps = megabytes * passes / cpu;
  const double channelSeconds = 8.0 * seconds;
  t.Row({"library stream reader", bench::Fixed(readerMBps, 0), bench::Fixed(readerMBps / kLinkMBps, 1) + "x",
         bench::Fixed(cpu / passes * 1000 / channelSeconds, 2)});
  t.Row({"simulator producing the stream", bench::Fixed(megabytes / simulatorCpu, 0),
         bench::Fixed(megabytes / simulatorCpu / kLinkMBps, 1) + "x", bench::Fixed(simulatorCpu * 1000 / channelSeconds, 2)});
  t.Note(bench::Fixed(megabytes / seconds, 1) + " MB/s of stream per device; pictures completed per pass: " +
         std::to_string(sink.pictures / passes) + " of " + std::to_string(8 * 25 * seconds) + " sent");
}
