/*
 * Produces what a simulated capture device streams. The board model fixes the packet and header
 * sizes, each channel's capture size and the packets per picture. Start puts every channel's first
 * picture and the first audio block one period after the tick. Each Next call advances a 64-bit
 * microsecond clock from the 32-bit millisecond tick, skips what fell more than half a second
 * behind and emits at most one item: an audio block when it is due before every picture, otherwise
 * the earliest-due channel's picture. Each item goes out as whole packets stamped with successive
 * register reports.
 */
#include "stream_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devsim {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;
constexpr uint64_t kMaxLagUs = 500'000;  // a source further behind skips what it missed
constexpr int kSampleRate = 8000;
constexpr int kFirstLineDefault = 288;
constexpr uint8_t kSilence = 0x80;

struct PacketShape {
  int packetSize;
  int headerSize;
};

// Any model not listed gets 485-byte packets with a 5-byte header, a payload of 480.
PacketShape PacketShapeFor(uint8_t model) {
  switch (model) {
    case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 28: case 29: case 42: case 45: case 46:
      return {536, 8};
    case 3: case 4: case 5: case 10: case 11: case 17: case 26: case 44: case 53: case 54:
      return {488, 8};
    case 27: case 50: case 52:
      return {328, 8};
    case 41:
      return {360, 8};
    case 51:
      return {648, 8};
    default:
      return {485, 5};
  }
}

// The capture size the host records for a channel (capture mode 0 or 2), as the device's own
// firmware knows it.
void CaptureSize(int mode, uint8_t model, bool lines576, int &w, int &h) {
  // lines576 is true whenever settings.lines is not 480. Mode 2 uses the full frame height and
  // mode 0 the field height, except for the models with fixed sizes.
  const int frame = lines576 ? 576 : 480;
  const int field = lines576 ? 288 : 240;
  if (mode == 2) {
    switch (model) {
      case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 26: case 28: case 29: case 41: case 42:
      case 44: case 45: case 46:
        w = 704, h = frame; return;
      case 5: case 11: case 17:
        w = 960, h = frame; return;
      case 27: case 50: case 51: case 52: case 53: case 54:
        w = 1280, h = 720; return;
      default:
        w = 640, h = frame; return;
    }
  }
  switch (model) {
    case 0: case 1: case 3: case 26: case 44:
      w = 320, h = 240; return;
    case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 28: case 29: case 41: case 42: case 45: case 46:
      w = 352, h = field; return;
    case 5: case 11: case 17:
      w = 480, h = field; return;
    case 27: case 50: case 51: case 52: case 53: case 54:
      w = 640, h = 360; return;
    default:
      w = 320, h = 40; return;
  }
}

// Lines of one picture for a recorded size: what the host waits for.
int Lines(int w, int h, uint8_t model, int kind) {
  // A height not matched for the width falls back to kFirstLineDefault. For example, 352 wide and
  // 288 high gives 576 packets for model 41, 432 for model 51 and 288 for the rest.
  const int open = kFirstLineDefault;
  switch (w) {
    case 704: return h == 288 ? 576 : h == 240 ? 480 : open;
    case 352:
      if (h == 288) return model == 41 ? 576 : model == 51 ? 432 : 288;
      if (h == 240) return model == 41 ? 480 : model == 51 ? 360 : 240;
      return open;
    case 960: return h == 288 ? 864 : h == 240 ? 720 : open;
    case 480: return h == 288 ? 432 : h == 240 ? 360 : open;
    case 1280: return 2880;
    case 640:
      if (h == 240) return 480;
      if (h == 360) return (model == 51 || model == 53) ? 720 : model == 54 ? 722 : 1440;
      return open;
    case 320:
      if (h == 240) return kind == 116 ? 238 : kind == 117 ? 237 : 240;
      return open;
    default: return 239;
  }
}

}  // namespace

StreamSource::StreamSource(uint8_t boardModel, int decoderKind, int channels)
    : boardModel_(boardModel), decoderKind_(decoderKind), channelCount_(std::clamp(channels, 1, kStreamChannels)) {
  const PacketShape g = PacketShapeFor(boardModel);
  packetSize_ = g.packetSize;
  headerSize_ = g.headerSize;
}

void StreamSource::Start(uint32_t now) {
  running_ = true;
  lastTick_ = now;
  // The tick counts milliseconds; the stream clock counts microseconds.
  now64_ = uint64_t{now} * 1000;
  // The first picture and block are ready one period after the engine starts.
  for (int ch = 0; ch < kStreamChannels; ++ch)
    channels_[static_cast<size_t>(ch)].nextDue = now64_ + kMicrosPerSecond / static_cast<uint64_t>(FrameRate(ch));
  // For 536-byte packets the payload is 528, a block is 396 samples, and at 8000 Hz a block falls
  // due every 49500 microseconds.
  audioDue_ = now64_ + static_cast<uint64_t>(BlockSamples()) * kMicrosPerSecond / kSampleRate;
}

int StreamSource::FrameRate(int channel) const {
  const int rate = settings.frameRate[static_cast<size_t>(channel)];
  // A configured rate is capped at 60. Unset, it is 30 for 480 lines and 25 otherwise.
  if (rate > 0) return std::min(rate, 60);
  return settings.lines == 480 ? 30 : 25;
}

uint64_t StreamSource::PicturePeriod(int channel, bool bothFields) const {
  // For example, 25 fps with both fields gives 1000000 / 50 = 20000 microseconds between pictures.
  return kMicrosPerSecond / static_cast<uint64_t>(FrameRate(channel) * (bothFields ? 2 : 1));
}

int StreamSource::BlockSamples() const {
  const int payload = packetSize_ - headerSize_;
  // With four audio channels, 3 * payload / 4 samples fill three payloads once interleaved; model
  // 53 has one channel and takes 3 * payload samples for the same bytes.
  return boardModel_ == 53 ? 3 * payload : 3 * payload / 4;
}

PictureGeometry StreamSource::Geometry(int channel, uint8_t sizeMask) const {
  PictureGeometry g;
  // Bit n of the mask selects mode 2 for channel n, e.g. mask 0b0010 puts only channel 1 in full
  // capture mode.
  const int mode = (sizeMask >> channel) & 1 ? 2 : 0;
  CaptureSize(mode, boardModel_, settings.lines != 480, g.width, g.height);
  g.packets = Lines(g.width, g.height, boardModel_, decoderKind_);
  g.payloadBytes = packetSize_ - headerSize_;
  g.yuy2 = boardModel_ == 41;
  return g;
}

std::vector<uint8_t> StreamSource::Field(int channel, uint32_t frame, uint8_t sizeMask) const {
  const auto ch = static_cast<size_t>(channel);
  return pictures_.Field(channel, frame, Geometry(channel, sizeMask), settings.signal[ch], settings.still[ch]);
}

void StreamSource::AppendPacket(std::vector<uint8_t> &out, int line, int channel, const ReportSource &nextReport,
                                const uint8_t *payload) const {
  const std::array<uint8_t, 3> report = nextReport();
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(packetSize_));
  uint8_t *p = out.data() + at;
  // The payload is copied before the header is written, so with a 5-byte header bytes 5 to 7 end
  // up holding the report rather than payload.
  std::memcpy(p + headerSize_, payload, static_cast<size_t>(packetSize_ - headerSize_));
  p[0] = 0xFF;
  p[1] = 0x00;
  p[2] = static_cast<uint8_t>(line >> 8);
  p[3] = static_cast<uint8_t>(line);
  p[4] = static_cast<uint8_t>(channel);
  // With a 5-byte header the report takes the first payload bytes, as the device sends it.
  p[5] = report[0];
  p[6] = report[1];
  p[7] = report[2];
}

StreamSource::Kind StreamSource::Next(uint32_t now, uint8_t sizeMask, bool bothFields, const ReportSource &report,
                                      std::vector<uint8_t> &out) {
  if (!running_) return Kind::kNone;
  // The unsigned 32-bit difference stays right across a tick wrap: from 0xFFFFFFF0 to 0x10 it is
  // 32 ms.
  now64_ += uint64_t{static_cast<uint32_t>(now - lastTick_)} * 1000;
  lastTick_ = now;

  // Sources that fell far behind (nobody read the stream) skip ahead.
  for (int ch = 0; ch < channelCount_; ++ch) {
    Channel &c = channels_[static_cast<size_t>(ch)];
    const uint64_t period = PicturePeriod(ch, bothFields);
    if (now64_ > c.nextDue + kMaxLagUs) {
      // Skips whole periods until the due time is back within the lag window. At 25 fps, nextDue
      // 1000000 and now64_ 2000000 give (2000000 - 500000 - 1000000) / 40000 + 1 = 13 missed, so
      // nextDue becomes 1520000.
      const uint64_t missed = (now64_ - kMaxLagUs - c.nextDue) / period + 1;
      c.nextDue += missed * period;
      c.frame += static_cast<uint32_t>(missed);
      counters.droppedPictures += static_cast<uint32_t>(missed);
    }
  }
  const uint64_t audioPeriod = static_cast<uint64_t>(BlockSamples()) * kMicrosPerSecond / kSampleRate;
  if (audioPeriod > 0 && now64_ > audioDue_ + kMaxLagUs) {
    const uint64_t missed = (now64_ - kMaxLagUs - audioDue_) / audioPeriod + 1;
    audioDue_ += missed * audioPeriod;
    audioBlock_ += missed;
    audioSample_ += missed * static_cast<uint64_t>(BlockSamples());
  }

  int earliest = -1;
  // Starting at now64_ + 1 keeps only items due by now. Strict comparison gives ties to the lower
  // channel.
  uint64_t due = now64_ + 1;
  for (int ch = 0; ch < channelCount_; ++ch)
    if (channels_[static_cast<size_t>(ch)].nextDue < due) due = channels_[static_cast<size_t>(ch)].nextDue, earliest = ch;
  // Audio goes first only when strictly earlier than every due picture, or when no picture is due.
  // Only one item goes out per call.
  if (audioPeriod > 0 && audioDue_ < due) {
    audioDue_ += audioPeriod;
    AudioBlock(report, out);
    return Kind::kAudio;
  }
  if (earliest < 0) return Kind::kNone;
  Channel &c = channels_[static_cast<size_t>(earliest)];
  // The due time moves by exactly one period, so a late source catches up over the following calls
  // rather than all at once.
  c.nextDue += PicturePeriod(earliest, bothFields);
  const std::vector<uint8_t> &field =
      pictures_.Field(earliest, c.frame, Geometry(earliest, sizeMask), settings.signal[static_cast<size_t>(earliest)],
                      settings.still[static_cast<size_t>(earliest)]);
  ++c.frame;
  const size_t payload = static_cast<size_t>(packetSize_ - headerSize_);
  // Reserves one whole packet per started payload, since every line goes out as a full packet.
  out.reserve(out.size() + (field.size() + payload - 1) / payload * static_cast<size_t>(packetSize_));
  for (size_t line = 0; line * payload < field.size(); ++line)
    AppendPacket(out, static_cast<int>(line), earliest, report, field.data() + line * payload);
  lastPictureChannel_ = earliest;
  return Kind::kPicture;
}

void StreamSource::AudioBlock(const ReportSource &report, std::vector<uint8_t> &out) {
  const size_t payload = static_cast<size_t>(packetSize_ - headerSize_);
  const int channels = AudioChannels();
  const int samples = BlockSamples();
  // For the four-channel case, samples * channels is exactly 3 * payload, so the tone fills the
  // first three payloads and the fourth stays at kSilence.
  std::vector<uint8_t> block(payload * 4, kSilence);  // three positions of tone, a fourth of silence
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(audioSample_ + static_cast<uint64_t>(i)) / kSampleRate;
    for (int j = 0; j < channels; ++j) {
      const double tone = 400.0 + 200.0 * j;
      // Samples are interleaved by channel, and each channel's tone is 200 Hz above the previous
      // one.
      const size_t at = static_cast<size_t>(i * channels + j);
      if (at < payload * 3) block[at] = static_cast<uint8_t>(128.0 + 60.0 * std::sin(2.0 * M_PI * tone * t));
    }
  }
  audioSample_ += static_cast<uint64_t>(samples);
  // Blocks go as lines 0-2 and lines 3-6 in turn.
  const bool second = audioBlock_++ & 1;
  const int positions = second ? 4 : 3;
  for (int pos = 0; pos < positions; ++pos)
    AppendPacket(out, (second ? 3 : 0) + pos, kAudioStreamChannel, report, block.data() + static_cast<size_t>(pos) * payload);
  ++counters.audioBlocks;
}

}  // namespace devsim
