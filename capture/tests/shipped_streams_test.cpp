// Every board family the simulator offers, through the shipped libvexohw.so with its buffers
// sized for the board model: the captured-picture callback gives exactly the simulator's test
// picture, and the main, sub and QCIF streams, decoded by ffmpeg, show it at full and at half
// size, for the 576-line and the 480-line standard. Manual time, moved a millisecond at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "deinterlace_reference.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "shipped_library.h"
#include "temp_folder.h"
#include "vexohw.h"

namespace vexohw::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Streams at the library's bit rates keep the simulator's smooth ramp well above this; a shifted
// line, the wrong picture or memory never written falls far below it.
constexpr double kMinPsnrDb = 32.0;
constexpr size_t kRawKept = 3;
constexpr size_t kFramesKept = 4;  // per stream, from its first key frame
constexpr int kMaxMs = 30000;

struct Board {
  uint8_t model;
  int channels;
  int lines;  // 576: standard 2; 480: standard 0
  const char *family;
};

struct Stream {
  std::vector<Bytes> frames;  // payloads, from the first key frame
  int width = 0, height = 0;  // of the frames' headers
};

struct Seen {
  std::mutex mutex;
  std::vector<Bytes> raw;  // channel 0's captured pictures once its signal showed
  int rawWidth = 0, rawHeight = 0;
  std::vector<int> statuses;
  bool collecting = false;
  Stream streams[3];  // main, sub, QCIF
};

void OnRaw(int channel, const uint8_t *picture, int, int width, int height, void *user) {
  auto *seen = static_cast<Seen *>(user);
  std::lock_guard<std::mutex> hold(seen->mutex);
  if (channel != 0 || !seen->collecting || seen->raw.size() >= kRawKept) return;
  seen->rawWidth = width, seen->rawHeight = height;
  seen->raw.emplace_back(picture, picture + static_cast<size_t>(width) * height * 2);
}

void OnStatus(int channel, int lost, void *user) {
  auto *seen = static_cast<Seen *>(user);
  std::lock_guard<std::mutex> hold(seen->mutex);
  if (channel == 0) seen->statuses.push_back(lost);
}

template <int kStream>
void OnFrame(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  auto *seen = static_cast<Seen *>(user);
  if (channel != 0 || frameType == FRAME_TYPE_AUDIO || length <= STREAM_FRAME_HEADER_SIZE) return;
  std::lock_guard<std::mutex> hold(seen->mutex);
  Stream &s = seen->streams[kStream];
  if (!seen->collecting || s.frames.size() >= kFramesKept) return;
  if (s.frames.empty() && frameType != FRAME_TYPE_I) return;  // the decoder starts at a key frame
  s.width = frame[20] | frame[21] << 8;
  s.height = frame[22] | frame[23] << 8;
  s.frames.emplace_back(frame + STREAM_FRAME_HEADER_SIZE, frame + length);
}

// The simulator's picture number `frame` of channel 0 as the library delivers it: the 12-bit field
// made YUY2 (its last two lines black), or the YUY2 field as it came.
Bytes Expected(devsim::DeviceId sim, uint32_t frame) {
  const devsim::PictureGeometry g = devsim::ChannelPicture(sim, 0);
  const Bytes field = devsim::TestField(sim, 0, frame);
  if (g.yuy2) return Bytes(field.begin(), field.begin() + static_cast<long>(g.width) * g.height * 2);
  return reference::ConvertPacked(field.data(), g.width, g.height).px;
}

// Every 2nd pixel of every 2nd line, the luma of the source pair with its U (even pixels) or its
// V (odd pixels): the QCIF stream's picture.
Bytes Halved(const Bytes &yuy2, int width, int height) {
  const int w = width / 2, h = height / 2;
  Bytes out(static_cast<size_t>(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *pair = &yuy2[(static_cast<size_t>(2 * y) * width + 2 * x) * 2];
      out[(static_cast<size_t>(y) * w + x) * 2] = pair[0];
      out[(static_cast<size_t>(y) * w + x) * 2 + 1] = x % 2 == 0 ? pair[1] : pair[3];
    }
  return out;
}

// The test pictures of channel 0, each made once: full size, and halved as the QCIF stream has it.
class TestPictures {
 public:
  TestPictures(devsim::DeviceId sim, int width, int height) : sim_(sim), width_(width), height_(height) {}
  const Bytes &Full(uint32_t frame) {
    Bytes &full = full_[frame];
    if (full.empty()) full = Expected(sim_, frame);
    return full;
  }
  const Bytes &Half(uint32_t frame) {
    Bytes &half = half_[frame];
    if (half.empty()) half = Halved(Full(frame), width_, height_);
    return half;
  }
  // The index of the first captured picture that is no test picture up to `last` (each one later
  // than the one before), or -1 when all are.
  int FirstStranger(const std::vector<Bytes> &captured, uint32_t last) {
    uint32_t frame = 0;
    for (size_t i = 0; i < captured.size(); ++i, ++frame) {
      while (frame <= last && Full(frame) != captured[i]) ++frame;
      if (frame > last) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  devsim::DeviceId sim_;
  int width_, height_;
  std::map<uint32_t, Bytes> full_, half_;
};

// Decodes a stream's payloads with ffmpeg into 4:2:0 pictures of width x height.
std::vector<Bytes> Decode(const Stream &s, const std::string &name) {
  TempFolder folder;
  const std::string stream = folder.File(name + ".m4v");
  const std::string decoded = folder.File(name + ".yuv");
  {
    std::ofstream file(stream, std::ios::binary | std::ios::trunc);
    for (const Bytes &f : s.frames) file.write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  const std::string command = "ffmpeg -v error -y -f m4v -i '" + stream + "' -f rawvideo -pix_fmt yuv420p '" + decoded + "'";
  EXPECT_EQ(0, std::system(command.c_str())) << command;
  std::ifstream in(decoded, std::ios::binary);
  const Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t pictureBytes = static_cast<size_t>(s.width) * s.height * 3 / 2;
  std::vector<Bytes> pictures;
  for (size_t at = 0; pictureBytes > 0 && at + pictureBytes <= all.size(); at += pictureBytes)
    pictures.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + pictureBytes));
  return pictures;
}

// Starts the simulated board as the station does: every channel opened, the version query (which
// switches picture completion on), the standard, StartDsp, then capture of channel 0.
void StartBoard(ShippedLibrary &lib, const Board &board) {
  lib.ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, lib.InitDSPs());
  ASSERT_EQ(board.channels, lib.GetTotalChannels());
  for (int ch = 0; ch < board.channels; ++ch) ASSERT_EQ(ch, lib.ChannelOpen(ch));
  ASSERT_EQ(board.model, lib.GetSystem_Version(0));
  for (int ch = 0; ch < board.channels; ++ch) {
    if (board.lines == 480) lib.SetVideoStandard(ch, 0);
    EXPECT_EQ(1, lib.StartDsp(ch));
  }
  lib.StartVideoCapture(0);
}

class ShippedStreams : public ::testing::TestWithParam<Board> {};

TEST_P(ShippedStreams, CapturedPicturesAndAllThreeStreamsShowTheSimulatorsPicture) {
  const Board board = GetParam();
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  plat::ScopedManualClock clock;
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(board.model, static_cast<uint8_t>(board.channels)));
  devsim::StreamSettings settings = devsim::GetStreamSettings(sim);
  settings.lines = board.lines;
  devsim::SetStreamSettings(sim, settings);
  const devsim::PictureGeometry geometry = devsim::ChannelPicture(sim, 0);
  const int width = geometry.width, height = geometry.height;
  plat::DebugCapture log;

  ShippedLibrary lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();
  Seen seen;
  lib.RegisterStreamReadCallback(&OnRaw, &seen);
  lib.RegisterVideoStatusCallback(&OnStatus, &seen);
  lib.RegisterStreamDirectReadCallback(&OnFrame<0>, &seen);
  lib.RegisterSubStreamDirectReadCallback(&OnFrame<1>, &seen);
  lib.RegisterSubQCIFStreamDirectReadCallback(&OnFrame<2>, &seen);
  StartBoard(lib, board);
  if (::testing::Test::HasFatalFailure()) return;
  lib.SetRecoderFrameRate(0, 25);
  lib.Set_Main_Enable(0, 0);
  lib.Set_Sub_Enable(0, 0);
  lib.Set_Sub_QCIF_Enable(0, 0);

  // Until the decoder's first status report a channel counts as lost from its third picture on.
  const bool settled = Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    const auto &s = seen.statuses;
    if (s.size() < 5 || std::any_of(s.end() - 5, s.end(), [](int lost) { return lost != 0; })) return false;
    seen.collecting = true;
    return true;
  }, kMaxMs);
  const bool collected = settled && Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    for (const Stream &s : seen.streams)
      if (s.frames.size() < kFramesKept) return false;
    return seen.raw.size() >= kRawKept;
  }, kMaxMs);
  for (auto *unregister : {lib.RegisterStreamDirectReadCallback, lib.RegisterSubStreamDirectReadCallback,
                           lib.RegisterSubQCIFStreamDirectReadCallback})
    unregister(nullptr, nullptr);
  lib.RegisterStreamReadCallback(nullptr, nullptr);
  lib.RegisterVideoStatusCallback(nullptr, nullptr);
  EXPECT_EQ(1, lib.DeInitDSPs());
  ASSERT_TRUE(settled) << "channel 0 never showed its signal";
  ASSERT_TRUE(collected);
  // The buffers of every role hold every picture the board sends.
  EXPECT_EQ(0u, log.Count("refused")) << log.Text();

  std::lock_guard<std::mutex> hold(seen.mutex);
  const uint32_t last = devsim::StreamStats(sim).pictures[0] + 1;
  TestPictures pictures(sim, width, height);
  // Captured pictures: exactly a test picture each, in order.
  EXPECT_EQ(width, seen.rawWidth);
  EXPECT_EQ(height, seen.rawHeight);
  EXPECT_EQ(-1, pictures.FirstStranger(seen.raw, last)) << "not a converted test picture";

  // The streams: their frames carry the picture's size (half of it on QCIF), and each decoded
  // picture is one of the test pictures.
  const char *names[3] = {"main", "sub", "qcif"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    const Stream &s = seen.streams[k];
    const bool half = k == 2;
    EXPECT_EQ(half ? width / 2 : width, s.width);
    EXPECT_EQ(half ? height / 2 : height, s.height);
    const std::vector<Bytes> decoded = Decode(s, std::string("shipped_") + names[k] + "_" + std::to_string(board.model) + "_" +
                                                      std::to_string(board.lines));
    ASSERT_EQ(s.frames.size(), decoded.size());
    // The first decoded picture is looked for among every test picture, each later one among the
    // next few (the sub and QCIF streams take every 4th picture).
    uint32_t next = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      double bestLuma = 0, bestChroma = 0;
      uint32_t best = next;
      for (uint32_t frame = next; frame <= (i == 0 ? last : std::min(last, next + 12)); ++frame) {
        const Bytes &want = half ? pictures.Half(frame) : pictures.Full(frame);
        const auto [luma, chroma] = ComparePicture(decoded[i].data(), want, s.width, s.height);
        if (luma > bestLuma) bestLuma = luma, bestChroma = chroma, best = frame;
      }
      EXPECT_GT(bestLuma, kMinPsnrDb) << "picture " << i;
      EXPECT_GT(bestChroma, kMinPsnrDb) << "picture " << i;
      next = best + 1;
    }
  }
  devsim::Reset();
}

struct Arrivals {
  std::mutex mutex;
  std::vector<uint32_t> ticks;  // manual time of each captured picture of channel 0
};

void OnArrival(int channel, const uint8_t *, int, int, int, void *user) {
  auto *arrivals = static_cast<Arrivals *>(user);
  if (channel != 0) return;
  std::lock_guard<std::mutex> hold(arrivals->mutex);
  arrivals->ticks.push_back(plat::TickCount());
}

// A host re-initialises a running device (as the station does after a settings change): the
// device is detected again and its pictures come back within a few picture periods. (The
// kind-131 board's programme writes a block over the decoder page that holds its identifier; the
// identifier must survive it, or the second detection finds no decoder and the device never
// streams again.)
class ShippedRestart : public ::testing::TestWithParam<Board> {};

TEST_P(ShippedRestart, PicturesComeBackRightAfterReInitVideoDerive) {
  const Board board = GetParam();
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  plat::ScopedManualClock clock;
  devsim::Reset();
  devsim::AddDevice(devsim::CaptureDevice(board.model, static_cast<uint8_t>(board.channels)));
  ShippedLibrary lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();
  Arrivals arrivals;
  lib.RegisterStreamReadCallback(&OnArrival, &arrivals);
  StartBoard(lib, board);
  if (::testing::Test::HasFatalFailure()) return;
  auto pictures = [&] {
    std::lock_guard<std::mutex> hold(arrivals.mutex);
    return arrivals.ticks.size();
  };
  const bool started = Drive(clock.clock(), [&] { return pictures() >= 10; }, 3000);

  const int reinit = lib.ReInit_Video_Derive(0);
  const uint32_t reinitialised = plat::TickCount();
  const size_t before = pictures();
  // 5 pictures at 25 per second take 200 ms; a second is plenty (the supervisor's recovery
  // would take more than 20).
  const bool resumed = started && Drive(clock.clock(), [&] { return pictures() >= before + 5; }, 1000);
  lib.RegisterStreamReadCallback(nullptr, nullptr);
  EXPECT_EQ(1, lib.DeInitDSPs());
  ASSERT_TRUE(started);
  EXPECT_EQ(1, reinit);
  EXPECT_TRUE(resumed) << "no pictures within 1000 ms of manual time after ReInit_Video_Derive";
  std::lock_guard<std::mutex> hold(arrivals.mutex);
  if (resumed) {
    EXPECT_LT(arrivals.ticks[before] - reinitialised, 500u);
  }
  devsim::Reset();
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedRestart,
                         ::testing::Values(Board{45, 8, 576, "two paired"}, Board{41, 4, 576, "paired YUY2"},
                                           Board{2, 8, 576, "paged"}, Board{53, 1, 576, "kind 131"}),
                         [](const ::testing::TestParamInfo<Board> &info) {
                           return "Model" + std::to_string(info.param.model);
                         });

// A device that sends pictures longer than their size: the lines beyond the capture buffer (sized
// for the board model) are refused and logged, never written past it (AddressSanitizer watches),
// and every captured picture is still exactly a test picture.
TEST(ShippedOversize, LinesBeyondTheBufferAreRefusedAndThePicturesStayRight) {
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  plat::ScopedManualClock clock;
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(2, 8));
  plat::DebugCapture log;
  ShippedLibrary lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();
  Seen seen;
  lib.RegisterStreamReadCallback(&OnRaw, &seen);
  lib.RegisterVideoStatusCallback(&OnStatus, &seen);
  StartBoard(lib, Board{2, 8, 576, "paged"});
  if (::testing::Test::HasFatalFailure()) return;
  const bool settled = Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    const auto &s = seen.statuses;
    return s.size() >= 5 && std::all_of(s.end() - 5, s.end(), [](int lost) { return lost == 0; });
  }, kMaxMs);
  // The next 24 pictures (three of each channel) go on to line 1987: 1988 payloads of 528 bytes,
  // five times what a 352 x 288 field of this board fills.
  devsim::InjectFault(sim, devsim::Fault::StreamLongPicture, 24, 1700);
  {
    std::lock_guard<std::mutex> hold(seen.mutex);
    seen.collecting = true;
  }
  const bool collected = settled && Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    return seen.raw.size() >= kRawKept && log.Contains("video line of channel 0 refused");
  }, kMaxMs);
  lib.RegisterStreamReadCallback(nullptr, nullptr);
  lib.RegisterVideoStatusCallback(nullptr, nullptr);
  EXPECT_EQ(1, lib.DeInitDSPs());
  ASSERT_TRUE(settled);
  EXPECT_TRUE(collected) << log.Text();

  std::lock_guard<std::mutex> hold(seen.mutex);
  TestPictures pictures(sim, 352, 288);
  EXPECT_EQ(-1, pictures.FirstStranger(seen.raw, devsim::StreamStats(sim).pictures[0] + 1))
      << "not a converted test picture";
  devsim::Reset();
}

// One board of each family the simulator offers: paged decoder (12-bit 352 x 288, and 320 x 240),
// paired decoder (YUY2 on model 41, 480 wide on model 5), two paired decoders (8 channels), the
// kind-131 decoder (640 x 360).
INSTANTIATE_TEST_SUITE_P(
    Boards, ShippedStreams,
    ::testing::Values(Board{2, 8, 576, "paged"}, Board{2, 8, 480, "paged"}, Board{3, 8, 576, "paged 320"},
                      Board{41, 4, 576, "paired YUY2"}, Board{41, 4, 480, "paired YUY2"},
                      Board{5, 4, 576, "paired 480"}, Board{5, 4, 480, "paired 480"},
                      Board{45, 8, 576, "two paired"}, Board{45, 8, 480, "two paired"},
                      Board{53, 1, 576, "kind 131"}),
    [](const ::testing::TestParamInfo<Board> &info) {
      return "Model" + std::to_string(info.param.model) + (info.param.lines == 576 ? "Pal" : "Ntsc");
    });

}  // namespace
}  // namespace vexohw::test
