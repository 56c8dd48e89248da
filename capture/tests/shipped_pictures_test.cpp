// Real pictures end to end: libvexohw.so loaded by path as a host loads it, with every stage the
// shipped library installs, on a simulated paged-decoder board (model 2: 352 x 288 fields in the
// device's 12-bit line format). The captured-picture callback and GetOriginalImage must give
// exactly the simulator's test picture converted to YUY2, every picture must report a signal
// (the decoder's status reaches the library), and the main stream, decoded by ffmpeg, must show
// the same pictures. Manual time, moved a millisecond at a time in step with the device threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deinterlace_reference.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "shipped_library.h"
#include "temp_folder.h"
#include "vexohw.h"

namespace {

constexpr uint8_t kBoardModel = 2;  // paged decoder 0x77 at 0x30
constexpr int kChannels = 8;
constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 2;
constexpr size_t kKept = 30;  // pictures of channel 0 checked
constexpr size_t kKeptWoven = 6;  // de-interlaced frames of channel 1 checked
// Main-stream pictures at the library's bit rate (about 2 Mbit/s for 352 x 288 at 25 pictures a
// second, some 0.8 bits a pixel) keep the simulator's smooth gradient almost exact and blur only
// the sharp edges of the block and the digits: about 55 dB luma here. 40 dB leaves room for the
// encoder's choices, while the picture of the next frame (the block 8 pixels further) gives
// about 27 dB, and lines shifted, chroma in the luma places or memory never written far less.
constexpr double kMinPsnrDb = 40.0;

using Library = vexohw::test::ShippedLibrary;
using vexohw::test::Drive;

struct Seen {
  Library *lib = nullptr;
  std::mutex mutex;
  bool collecting = false;
  int statusesOfChannel0 = 0;
  std::vector<int> recentStatuses;             // channel 0 while settling
  std::vector<std::vector<uint8_t>> pictures;  // channel 0's captured pictures
  std::vector<std::vector<uint8_t>> originals; // GetOriginalImage right after each of them
  std::vector<int> statuses;                   // channel 0's video status while collecting
  std::vector<std::vector<uint8_t>> frames;    // channel 0's main stream, headers included
  std::vector<std::vector<uint8_t>> woven;     // channel 1's de-interlaced frames
  int wrongSize = 0;
};

void OnPicture(int channel, const uint8_t *picture, int, int width, int height, void *user) {
  auto *seen = static_cast<Seen *>(user);
  std::lock_guard<std::mutex> hold(seen->mutex);
  if (channel == 1 && seen->collecting && seen->woven.size() < kKeptWoven) {
    if (width == kWidth && height == 2 * kHeight) seen->woven.emplace_back(picture, picture + 2 * kPictureBytes);
    else ++seen->wrongSize;
    return;
  }
  if (channel != 0 || !seen->collecting || seen->pictures.size() >= kKept) return;
  if (width != kWidth || height != kHeight) {
    ++seen->wrongSize;
    return;
  }
  seen->pictures.emplace_back(picture, picture + kPictureBytes);
}

// Runs on the completion thread right after the picture's captured-picture callback and after
// the picture was made the channel's last one.
void OnStatus(int channel, int lost, void *user) {
  auto *seen = static_cast<Seen *>(user);
  if (channel != 0) return;
  std::vector<uint8_t> image(kPictureBytes + 4);
  int size = 0;
  const int got = seen->lib->GetOriginalImage(0, image.data(), static_cast<int>(image.size()), &size);
  std::lock_guard<std::mutex> hold(seen->mutex);
  ++seen->statusesOfChannel0;
  seen->recentStatuses.push_back(lost);
  if (!seen->collecting || seen->originals.size() >= seen->pictures.size()) return;
  seen->statuses.push_back(lost);
  if (got == 0 && size == static_cast<int>(image.size()) && (image[0] | image[1] << 8) == kWidth &&
      (image[2] | image[3] << 8) == kHeight)
    seen->originals.emplace_back(image.begin() + 4, image.end());
  else
    seen->originals.emplace_back();
}

void OnMainFrame(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  auto *seen = static_cast<Seen *>(user);
  if (channel != 0 || frameType == FRAME_TYPE_AUDIO) return;
  std::lock_guard<std::mutex> hold(seen->mutex);
  // The decoder needs the stream from a key frame on (it carries the stream's headers).
  if (seen->frames.empty() && frameType != FRAME_TYPE_I) return;
  if (seen->collecting && seen->frames.size() < kKept) seen->frames.emplace_back(frame, frame + length);
}

// The simulator's picture of channel 0 as the library must deliver it: the 12-bit field made
// YUY2 (its last two lines black).
std::vector<uint8_t> Expected(devsim::DeviceId sim, uint32_t frame) {
  const std::vector<uint8_t> field = devsim::TestField(sim, 0, frame);
  return vexohw::reference::ConvertPacked(field.data(), kWidth, kHeight).px;
}

// Luma and chroma PSNR of a decoded 4:2:0 picture against a YUY2 one.
std::pair<double, double> Compare(const uint8_t *yuv420, const std::vector<uint8_t> &yuy2) {
  return vexohw::test::ComparePicture(yuv420, yuy2, kWidth, kHeight);
}

TEST(ShippedPictures, CallbackOriginalImageAndMainStreamShowTheSimulatorsPicture) {
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  plat::ScopedManualClock clock;
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(kBoardModel, kChannels));
  const devsim::PictureGeometry geometry = devsim::ChannelPicture(sim, 0);
  ASSERT_EQ(kWidth, geometry.width);
  ASSERT_EQ(kHeight, geometry.height);
  ASSERT_FALSE(geometry.yuy2);

  Library lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();
  Seen seen;
  seen.lib = &lib;
  lib.RegisterStreamReadCallback(&OnPicture, &seen);
  lib.RegisterVideoStatusCallback(&OnStatus, &seen);
  lib.RegisterStreamDirectReadCallback(&OnMainFrame, &seen);
  lib.ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, lib.InitDSPs());
  const int kChannelsSeen = lib.GetTotalChannels();
  ASSERT_GT(kChannelsSeen, 0);
  for (int ch = 0; ch < kChannelsSeen; ++ch) ASSERT_EQ(ch, lib.ChannelOpen(ch));
  ASSERT_EQ(kBoardModel, lib.GetSystem_Version(0));  // as a host asks: pictures are completed from now on
  lib.Set_DeInterlace_Enable(1, 1);
  for (int ch = 0; ch < kChannelsSeen; ++ch) EXPECT_EQ(1, lib.StartDsp(ch));
  lib.SetRecoderFrameRate(0, 25);  // every picture to the main stream
  lib.StartVideoCapture(0);
  lib.Set_Main_Enable(0, 0);

  // Until the decoder's first status report every channel counts as lost from its third picture
  // on; the report must come, and channel 0 must then report its signal on picture after picture.
  ASSERT_TRUE(Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    const auto &s = seen.recentStatuses;
    return s.size() >= 10 && std::all_of(s.end() - 10, s.end(), [](int lost) { return lost == 0; });
  }, 20000)) << "channel 0 never reported a signal";
  {
    std::lock_guard<std::mutex> hold(seen.mutex);
    seen.collecting = true;
  }
  ASSERT_TRUE(Drive(clock.clock(), [&] {
    std::lock_guard<std::mutex> hold(seen.mutex);
    return seen.pictures.size() >= kKept && seen.frames.size() >= kKept && seen.originals.size() >= kKept &&
           seen.woven.size() >= kKeptWoven;
  }, 20000));
  lib.RegisterStreamReadCallback(nullptr, nullptr);
  lib.RegisterVideoStatusCallback(nullptr, nullptr);
  lib.RegisterStreamDirectReadCallback(nullptr, nullptr);
  EXPECT_EQ(1, lib.DeInitDSPs());

  std::lock_guard<std::mutex> hold(seen.mutex);
  EXPECT_EQ(0, seen.wrongSize);
  for (int lost : seen.statuses) EXPECT_EQ(0, lost);

  // Every captured picture is one the simulator streamed, converted exactly; frames advance; and
  // GetOriginalImage returned the picture of its callback.
  const devsim::StreamCounters counters = devsim::StreamStats(sim);
  const uint32_t last = std::max(counters.pictures[0], counters.pictures[1]) + counters.droppedPictures + 1;
  std::vector<uint32_t> shown;
  uint32_t next = 0;
  for (size_t i = 0; i < seen.pictures.size(); ++i) {
    SCOPED_TRACE(i);
    uint32_t frame = next;
    while (frame <= last && Expected(sim, frame) != seen.pictures[i]) ++frame;
    ASSERT_LE(frame, last) << "not a converted test picture";
    shown.push_back(frame);
    next = frame + 1;
    EXPECT_EQ(seen.pictures[i], seen.originals[i]);
  }

  // Channel 1 is de-interlaced: frames of twice the field's lines in which the lines of the older
  // field of the two are that field converted, on the lines of its parity (the field's marker).
  const size_t line = size_t{kWidth} * 2;
  uint32_t nextField = 0;
  for (size_t i = 0; i < seen.woven.size(); ++i) {
    SCOPED_TRACE("woven " + std::to_string(i));
    const std::vector<uint8_t> &frame = seen.woven[i];
    auto holds = [&](uint32_t f) {
      const std::vector<uint8_t> field = vexohw::reference::ConvertPacked(devsim::TestField(sim, 1, f).data(), kWidth, kHeight).px;
      for (int k = 0; k < kHeight; ++k)
        if (!std::equal(field.begin() + k * line, field.begin() + (k + 1) * line, frame.begin() + (2 * k + (f & 1)) * line))
          return false;
      return true;
    };
    uint32_t f = nextField;
    while (f <= last && !holds(f)) ++f;
    ASSERT_LE(f, last) << "no converted field on the lines of its parity";
    nextField = f + 1;
  }

  // The main stream: the payloads one after the other are an MPEG-4 elementary stream; ffmpeg's
  // decoded pictures each match one of the pictures above.
  vexohw::test::TempFolder folder;
  const std::string stream = folder.File("shipped_main.m4v");
  const std::string decoded = folder.File("shipped_main.yuv");
  {
    std::ofstream file(stream, std::ios::binary | std::ios::trunc);
    for (const auto &f : seen.frames)
      file.write(reinterpret_cast<const char *>(f.data()) + STREAM_FRAME_HEADER_SIZE,
                 static_cast<std::streamsize>(f.size() - STREAM_FRAME_HEADER_SIZE));
  }
  const std::string command = "ffmpeg -v error -y -f m4v -i '" + stream + "' -f rawvideo -pix_fmt yuv420p '" + decoded + "'";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  std::ifstream in(decoded, std::ios::binary);
  const std::vector<uint8_t> yuv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t pictureBytes = size_t{kWidth} * kHeight * 3 / 2;
  ASSERT_EQ(seen.frames.size(), yuv.size() / pictureBytes);
  // Decoded pictures follow the stream's order: the first (the stream begins at a key frame) is
  // looked for among every frame since collecting began, each later one among the next few.
  uint32_t from = shown.front();
  for (size_t k = 0; k < seen.frames.size(); ++k) {
    SCOPED_TRACE(k);
    double bestLuma = 0, bestChroma = 0;
    uint32_t best = from;
    for (uint32_t frame = from; frame <= (k == 0 ? last : std::min(last, from + 6)); ++frame) {
      const auto [luma, chroma] = Compare(yuv.data() + k * pictureBytes, Expected(sim, frame));
      if (luma > bestLuma) bestLuma = luma, bestChroma = chroma, best = frame;
    }
    EXPECT_GT(bestLuma, kMinPsnrDb);
    EXPECT_GT(bestChroma, kMinPsnrDb);
    from = best + 1;
  }
  devsim::Reset();
}

}  // namespace
