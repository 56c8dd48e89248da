// libFuzzer target of the USB stream reader: the bytes a capture device sends are outside input.
// The input picks a board (packet geometry, decoder kind, picture sizes), then feeds the rest to
// the reader in reads of varying length, with the consumers freeing buffers now and then.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "capture_buffers.h"
#include "stream_reader.h"

namespace {

using namespace vexohw;

// The input as choices and stream bytes: a choice takes the bytes it needs from the input's end,
// the stream from its front, so a mutation of the stream leaves the choices as they were.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  size_t Left() const { return size_; }
  // A value in [low, high]; low when the input is used up.
  size_t Choose(size_t low, size_t high) {
    const size_t range = high - low;
    size_t value = 0;
    for (size_t taken = 0; taken < sizeof(size_t) && (range >> (8 * taken)) != 0 && size_ > 0; ++taken)
      value = (value << 8) | data_[--size_];
    return range == SIZE_MAX ? value : low + value % (range + 1);
  }
  bool Flip() { return Choose(0, 1) == 1; }
  std::vector<uint8_t> Bytes(size_t count) {
    count = std::min(count, size_);
    std::vector<uint8_t> bytes(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return bytes;
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

class NullSink : public StreamSink {
 public:
  bool StreamStarted() override { return started; }
  void StartStream() override {
    started = true;
    refreshCounter = 0;
  }
  void PeriodicRefresh() override {}
  int RefreshCounter() override { return refreshCounter; }
  void SetRefreshCounter(int count) override { refreshCounter = count; }
  void RegisterReport(uint8_t, uint8_t, uint8_t) override {}
  void PictureReady(int) override {}
  void AudioReady() override {}
  int ExpectedPicturesPerSecond() override { return 200; }
  bool started = false;
  int refreshCounter = 0;
};

class FuzzSource : public ByteSource {
 public:
  bool QueueLength(uint32_t &bytes) override {
    bytes = static_cast<uint32_t>(std::min<size_t>(queue.size(), 1u << 20));
    return true;
  }
  bool Read(uint8_t *into, uint32_t count, uint32_t &got) override {
    got = std::min<uint32_t>(count, static_cast<uint32_t>(queue.size()));
    std::copy(queue.begin(), queue.begin() + got, into);
    queue.erase(queue.begin(), queue.begin() + got);
    return true;
  }
  std::deque<uint8_t> queue;
};

struct Board {
  uint8_t model;
  int packetSize, headerSize;
};
constexpr std::array<Board, 7> kBoards = {{{2, 536, 8}, {4, 488, 8}, {27, 328, 8}, {41, 360, 8}, {51, 648, 8},
                                           {53, 488, 8}, {0, 485, 5}}};
constexpr std::array<int, 7> kKinds = {84, 116, 117, 119, 120, 131, 0};
constexpr std::array<std::pair<int, int>, 9> kSizes = {
    {{352, 288}, {704, 288}, {320, 240}, {640, 360}, {1280, 720}, {960, 240}, {480, 288}, {640, 240}, {123, 45}}};

BufferSet &Buffers() {
  static BufferSet *set = [] {
    auto *s = new BufferSet;
    for (int ch = 0; ch < kBufferChannels; ++ch)
      for (int slot = 0; slot < kBuffersPerChannel; ++slot)
        (*s)[static_cast<size_t>(ch)][static_cast<size_t>(slot)] = std::make_unique<CVideoBuffer>(slot, ch);
    return s;
  }();
  return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  const Board board = kBoards[in.Choose(0, kBoards.size() - 1)];
  static CAudioBuffer audio0(0), audio1(1);
  StreamSetup setup;
  setup.packetSize = board.packetSize;
  setup.headerSize = board.headerSize;
  setup.boardModel = board.model;
  setup.decoderKind = kKinds[in.Choose(0, kKinds.size() - 1)];
  setup.capture = &Buffers();
  setup.audio = {&audio0, &audio1};
  for (auto &channel : Buffers()) {
    const auto [w, h] = kSizes[in.Choose(0, kSizes.size() - 1)];
    for (auto &buffer : channel) {
      buffer->SetPictureSize(w, h);
      buffer->SetReadyMarker(0);
    }
  }
  audio0.SetReadyMarker(0);
  audio1.SetReadyMarker(0);

  StreamReader reader;
  NullSink sink;
  FuzzSource source;
  while (in.Left() > 0) {
    const size_t chunk = in.Choose(0, 4 * static_cast<size_t>(board.packetSize));
    const std::vector<uint8_t> bytes = in.Bytes(chunk);
    source.queue.insert(source.queue.end(), bytes.begin(), bytes.end());
    if (in.Flip()) {  // a consumer frees what it took
      const int channel = static_cast<int>(in.Choose(0, kBufferChannels - 1));
      for (auto &buffer : Buffers()[static_cast<size_t>(channel)]) buffer->SetReadyMarker(0);
      audio0.SetReadyMarker(0);
    }
    reader.ReadPass(source, setup, sink);
  }
  while (reader.ReadPass(source, setup, sink) != StreamReader::Result::kNothing) {
  }
  return 0;
}
