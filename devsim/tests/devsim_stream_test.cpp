// The simulator's USB stream: pictures and audio paced by the clock, the packet layout the capture
// library parses, register reports in every packet, signal loss and the stream faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Packet {
  int line;
  int channel;
  uint8_t report[3];
  Bytes payload;
};

class DevsimStream : public ::testing::Test {
 protected:
  void SetUp() override { devsim::Reset(); }
  void TearDown() override { devsim::Reset(); }

  // Opens the device and starts its video engine as the capture library does.
  FT_HANDLE Start(const devsim::DeviceConfig &config) {
    device_ = devsim::AddDevice(config);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_Open(0, &handle), FT_OK);
    Command(handle, 0x20, 0, 17);
    return handle;
  }
  static void Command(FT_HANDLE handle, uint8_t chip, uint8_t reg, uint8_t value) {
    uint8_t bytes[5] = {0x55, 0xAA, chip, reg, value};
    uint32_t written = 0;
    ASSERT_EQ(FT_Write(handle, bytes, 5, &written), FT_OK);
  }
  static Bytes Drain(FT_HANDLE handle) {
    uint32_t rx = 0, tx = 0, events = 0;
    EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &events), FT_OK);
    Bytes bytes(rx);
    uint32_t got = 0;
    EXPECT_EQ(FT_Read(handle, bytes.data(), rx, &got), FT_OK);
    bytes.resize(got);
    return bytes;
  }
  // Splits whole packets of size P with header H.
  static std::vector<Packet> Split(const Bytes &bytes, size_t P, size_t H) {
    std::vector<Packet> packets;
    for (size_t at = 0; at + P <= bytes.size(); at += P) {
      const uint8_t *p = bytes.data() + at;
      EXPECT_EQ(0xFF, p[0]);
      EXPECT_EQ(0x00, p[1]);
      packets.push_back({p[2] * 256 + p[3], p[4], {p[5], p[6], p[7]}, Bytes(p + H, p + P)});
    }
    EXPECT_EQ(0u, bytes.size() % P);
    return packets;
  }

  plat::ScopedManualClock clock_;
  devsim::DeviceId device_ = devsim::kNoDevice;
};

TEST_F(DevsimStream, PicturesAndAudioArePacedByTheClock) {
  FT_HANDLE handle = Start(devsim::CaptureDevice(2, 4));  // 536-byte packets, 352 x 288 pictures
  EXPECT_TRUE(devsim::Streaming(device_));
  const devsim::PictureGeometry g = devsim::ChannelPicture(device_, 0);
  EXPECT_EQ(352, g.width);
  EXPECT_EQ(288, g.height);
  EXPECT_EQ(288, g.packets);
  EXPECT_EQ(528, g.payloadBytes);

  clock_->Advance(39);
  EXPECT_TRUE(Drain(handle).empty());
  clock_->Advance(1);  // 40 ms: one picture of each of the 4 channels, no audio block yet (49.5 ms)
  std::vector<Packet> packets = Split(Drain(handle), 536, 8);
  ASSERT_EQ(4u * 288, packets.size());
  for (int ch = 0; ch < 4; ++ch) {
    const Bytes field = devsim::TestField(device_, ch, 0);
    ASSERT_EQ(288u * 528, field.size());
    for (int line = 0; line < 288; ++line) {
      const Packet &p = packets[static_cast<size_t>(ch * 288 + line)];
      EXPECT_EQ(ch, p.channel);
      ASSERT_EQ(line, p.line);
      ASSERT_TRUE(std::equal(p.payload.begin(), p.payload.end(), field.begin() + line * 528));
    }
  }
  EXPECT_NE(devsim::TestField(device_, 1, 0), devsim::TestField(device_, 0, 0));  // the channel is drawn
  EXPECT_NE(devsim::TestField(device_, 0, 1), devsim::TestField(device_, 0, 0));  // so are counter and block
  // Bit 0 of a field's first byte marks its parity: top and bottom fields in turn.
  for (uint32_t frame = 0; frame < 4; ++frame) EXPECT_EQ(frame & 1, devsim::TestField(device_, 0, frame)[0] & 1u);
  // A still camera: every picture is picture 0 but for the parity bit.
  devsim::StreamSettings still = devsim::GetStreamSettings(device_);
  still.still[0] = true;
  devsim::SetStreamSettings(device_, still);
  Bytes odd = devsim::TestField(device_, 0, 7);
  EXPECT_EQ(1u, odd[0] & 1u);
  odd[0] &= 0xFE;
  EXPECT_EQ(devsim::TestField(device_, 0, 0), odd);
  EXPECT_EQ(devsim::TestField(device_, 0, 0), devsim::TestField(device_, 0, 30));
  EXPECT_NE(devsim::TestField(device_, 1, 0), devsim::TestField(device_, 1, 2));  // the others still move
  still.still[0] = false;
  devsim::SetStreamSettings(device_, still);

  clock_->Advance(10);  // the first audio block: lines 0 to 2, four channels interleaved
  packets = Split(Drain(handle), 536, 8);
  ASSERT_EQ(3u, packets.size());
  for (int pos = 0; pos < 3; ++pos) {
    EXPECT_EQ(8, packets[static_cast<size_t>(pos)].channel);
    EXPECT_EQ(pos, packets[static_cast<size_t>(pos)].line);
  }
  // Channel 0 carries a 400 Hz tone around the middle value.
  int low = 255, high = 0;
  for (size_t i = 0; i < 528; i += 4) low = std::min<int>(low, packets[0].payload[i]), high = std::max<int>(high, packets[0].payload[i]);
  EXPECT_LT(low, 100);
  EXPECT_GT(high, 156);

  clock_->Advance(50);  // the next block goes as lines 3 to 6
  std::map<int, std::vector<int>> lines;
  for (const Packet &p : Split(Drain(handle), 536, 8)) lines[p.channel].push_back(p.line);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), lines[8]);
  EXPECT_EQ(4u * 288, lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size());
  EXPECT_EQ(8u, devsim::StreamStats(device_).pictures[0] + devsim::StreamStats(device_).pictures[1] +
                    devsim::StreamStats(device_).pictures[2] + devsim::StreamStats(device_).pictures[3]);

  Command(handle, 0x20, 0, 16);  // engine off: the stream stops
  clock_->Advance(1000);
  EXPECT_FALSE(devsim::Streaming(device_));
  EXPECT_EQ((Bytes{0xFF, 0x00, 0xAC, 0x12, 0, 16}), Drain(handle));  // the answer, out of band again
  FT_Close(handle);
}

// While the host de-interlaces (controller register 2 := 3) every frame goes out as both its
// fields, top and bottom in turn: twice the frame rate in pictures; any other value, one a frame.
TEST_F(DevsimStream, BothFieldsOfEveryFrameWhileTheHostDeinterlaces) {
  FT_HANDLE handle = Start(devsim::CaptureDevice(2, 4));
  const struct {
    uint8_t transfer;
    size_t pictures;  // per channel in a second
  } cases[] = {{3, 50}, {1, 25}, {0, 25}, {3, 50}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.transfer));
    Command(handle, 0x20, 2, c.transfer);
    clock_->Advance(1000);
    Drain(handle);  // what fell due under the value before
    std::map<int, std::vector<int>> parities;  // per channel, the parity of each picture's line 0
    for (int step = 0; step < 25; ++step) {
      clock_->Advance(40);
      for (const Packet &p : Split(Drain(handle), 536, 8))
        if (p.channel < 4 && p.line == 0) parities[p.channel].push_back(p.payload[0] & 1);
    }
    for (int ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE(ch);
      const std::vector<int> &seen = parities[ch];
      ASSERT_EQ(c.pictures, seen.size());
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i - 1], seen[i]);
    }
  }
  FT_Close(handle);
}

TEST_F(DevsimStream, StatusRequestIsReportedInEveryPacket) {
  FT_HANDLE handle = Start(devsim::CaptureDevice(14, 4));  // a paired decoder at 0x2C
  devsim::StreamSettings settings;
  settings.signal[2] = false;
  devsim::SetStreamSettings(device_, settings);
  Command(handle, 0x51, 0x20, 0);  // the status request of a paired decoder board
  clock_->Advance(40);
  std::vector<Packet> packets = Split(Drain(handle), 536, 8);
  ASSERT_GT(packets.size(), 1u);
  // The first packet carries the answer to the engine's start, every later one the status.
  EXPECT_EQ(0x20, packets[0].report[0]);
  EXPECT_EQ(0, packets[0].report[1]);
  packets.erase(packets.begin());
  for (const Packet &p : packets) {
    EXPECT_EQ(0x2C, p.report[0]);
    EXPECT_EQ(0x20, p.report[1]);
    ASSERT_EQ(0x04, p.report[2]);
  }
  // A write while streaming is reported the same way.
  Command(handle, 0x20, 75, 1);
  clock_->Advance(40);
  packets = Split(Drain(handle), 536, 8);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(0x20, packets.back().report[0]);
  EXPECT_EQ(75, packets.back().report[1]);
  FT_Close(handle);
}

// A paged decoder's status request sits between two page selects; the page select that follows
// at once must not wipe the status out before a packet carried it.
TEST_F(DevsimStream, AnswersThatComeTogetherAreEachCarriedInOrder) {
  FT_HANDLE handle = Start(devsim::CaptureDevice(4, 8));  // the paged decoder at 0x30
  devsim::StreamSettings settings;
  settings.signal[5] = false;
  devsim::SetStreamSettings(device_, settings);
  clock_->Advance(40);
  Drain(handle);
  Command(handle, 0x30, 0xFF, 0x11);
  Command(handle, 0x31, 0x20, 0);  // the status request
  Command(handle, 0x30, 0xFF, 0x11);
  clock_->Advance(40);
  std::vector<Packet> packets = Split(Drain(handle), 488, 8);
  ASSERT_GT(packets.size(), 3u);
  const std::vector<std::array<int, 3>> expected = {{0x30, 0xFF, 0x11}, {0x30, 0x20, 0x20}, {0x30, 0xFF, 0x11}};
  for (size_t i = 0; i < packets.size(); ++i) {
    const std::array<int, 3> &want = expected[std::min(i, expected.size() - 1)];
    EXPECT_EQ(want, (std::array<int, 3>{packets[i].report[0], packets[i].report[1], packets[i].report[2]})) << i;
  }
  FT_Close(handle);
}

// Cameras that lose their signal while streaming: configured per device, or for the default
// devices by VEXO_DEVSIM_LOSS (channels counted across the devices). The decoder status and the
// pictures follow the clock from the engine's start.
TEST_F(DevsimStream, SignalLossesFollowTheClockFromTheEngineStart) {
  const auto env = [](const char *name) {
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto set = [](const char *name, const std::optional<std::string> &value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  };
  const std::optional<std::string> devices = env("VEXO_DEVSIM"), losses = env("VEXO_DEVSIM_LOSS");
  set("VEXO_DEVSIM", "2x4@14");
  // Unreadable values are named once and change no camera.
  for (const char *bad : {"9@1", "7", "7@x", "7@3-2", "0@1", "7@1,"}) {
    SCOPED_TRACE(bad);
    set("VEXO_DEVSIM_LOSS", bad);
    plat::DebugCapture debug;
    devsim::UseDefaultDevices();
    uint32_t count = 0;
    ASSERT_EQ(FT_OK, FT_CreateDeviceInfoList(&count));
    EXPECT_TRUE(debug.Contains("VEXO_DEVSIM_LOSS")) << debug.Text();
  }
  set("VEXO_DEVSIM_LOSS", "7@1-2");  // the second device's channel 2, from 1 s to 2 s
  devsim::UseDefaultDevices();
  uint32_t count = 0;
  ASSERT_EQ(FT_OK, FT_CreateDeviceInfoList(&count));
  ASSERT_EQ(2u, count);
  set("VEXO_DEVSIM", devices);
  set("VEXO_DEVSIM_LOSS", losses);
  device_ = devsim::AttachedDevices()[1];
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_Open(1, &handle), FT_OK);
  Command(handle, 0x20, 0, 17);
  // The loss bits the packets carry after a status request, some time later.
  const auto lossBits = [&](uint32_t ms) {
    clock_->Advance(ms - 40);
    Drain(handle);
    Command(handle, 0x51, 0x20, 0);
    clock_->Advance(40);
    const std::vector<Packet> packets = Split(Drain(handle), 536, 8);
    return packets.empty() ? -1 : packets.back().report[2];
  };
  EXPECT_EQ(0x00, lossBits(960));  // 0.96 s
  EXPECT_EQ(0x04, lossBits(80));   // 1.04 s
  EXPECT_FALSE(devsim::GetStreamSettings(device_).signal[2]);
  EXPECT_EQ(0x04, lossBits(880));  // 1.92 s
  EXPECT_EQ(0x00, lossBits(120));  // 2.04 s
  EXPECT_TRUE(devsim::GetStreamSettings(device_).signal[2]);
  FT_Close(handle);
}

TEST_F(DevsimStream, FaultsTheReaderMustSurvive) {
  FT_HANDLE handle = Start(devsim::CaptureDevice(2, 1));
  devsim::InjectFault(device_, devsim::Fault::StreamJunk, 1, 3);
  devsim::InjectFault(device_, devsim::Fault::StreamLineLoss, 1, 5);
  clock_->Advance(40);
  Bytes bytes = Drain(handle);
  ASSERT_EQ(3u + 287 * 536, bytes.size());
  EXPECT_EQ((Bytes{0x5A, 0x5A, 0x5A, 0xFF, 0x00}), Bytes(bytes.begin(), bytes.begin() + 5));
  std::vector<Packet> packets = Split(Bytes(bytes.begin() + 3, bytes.end()), 536, 8);
  EXPECT_EQ(4, packets[4].line);
  EXPECT_EQ(6, packets[5].line);  // line 5 is lost

  // A picture longer than its size: its last packet again with the following line numbers.
  devsim::InjectFault(device_, devsim::Fault::StreamLongPicture, 1, 300);
  clock_->Advance(40);
  packets = Split(Drain(handle), 536, 8);
  std::erase_if(packets, [](const Packet &p) { return p.channel != 0; });  // the audio block in between
  ASSERT_EQ(288u + 300u, packets.size());
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(static_cast<int>(i), packets[i].line) << i;
  EXPECT_EQ(packets[287].payload, packets[587].payload);

  // Nobody reads: the bridge's buffer fills and later pictures are lost, not queued without end.
  clock_->Advance(400);
  clock_->Advance(400);
  clock_->Advance(400);
  const devsim::StreamCounters counters = devsim::StreamStats(device_);
  EXPECT_GT(counters.droppedPictures + counters.pictures[0], 29u);

  // A pulled cable powers the device off: it streams again only when the host starts it.
  devsim::DropLink(device_);
  devsim::RestoreLink(device_);
  EXPECT_FALSE(devsim::Streaming(device_));
  FT_Close(handle);
}

}  // namespace
