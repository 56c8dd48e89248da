// The picture exports of libvexohw.so as a host calls them, the library loaded by path with the
// device simulator as its bridge: snapshots that djpeg decodes, BMP pictures read into YUV, and
// the no-signal picture on a simulated channel whose signal is off.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "devsim/devsim.h"
#include "picture_test_support.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "vexohw.h"

namespace vexohw::test {
namespace {

#define PICTURE_EXPORTS(X)                                                                                     \
  X(InitDSPs) X(DeInitDSPs) X(GetSystem_Version) X(ConfigSubChannelSplit) X(GetTotalChannels) X(ChannelOpen) X(StartDsp)           \
  X(RegisterStreamReadCallback) X(RegisterVideoStatusCallback) X(SetDefaultDisplayPicture) X(GetOriginalImage) \
  X(LoadYUVFromBmpFile) X(SaveYUVToBmpFile)

// The exports this test calls, resolved from the shipped library.
struct Library {
  void *handle = nullptr;
#define PICTURE_DECLARE(name) decltype(&::name) name = nullptr;
  PICTURE_EXPORTS(PICTURE_DECLARE)
#undef PICTURE_DECLARE

  bool Load() {
    handle = dlopen(plat::ProgramFile("libvexohw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    bool all = true;
#define PICTURE_RESOLVE(name)                                       \
  name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  all = all && name;
    PICTURE_EXPORTS(PICTURE_RESOLVE)
#undef PICTURE_RESOLVE
    return all;
  }
};

using Bytes = std::vector<uint8_t>;

class PictureLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    loaded_ = lib_.Load();
  }
  static void TearDownTestSuite() {
    if (lib_.handle) dlclose(lib_.handle);
    lib_ = Library{};
  }
  void SetUp() override { ASSERT_TRUE(loaded_) << dlerror(); }

 public:
  static Library &Lib() { return lib_; }

 protected:

  static Library lib_;
  static bool loaded_;
  TempFolder folder_;
};

Library PictureLibrary::lib_;
bool PictureLibrary::loaded_ = false;

// ---- SaveYUVToBmpFile --------------------------------------------------------------------------

// A YUY2 picture in four quadrants: red, green / blue, white (full-range YUV of each colour).
Bytes QuadrantPicture(int width, int height) {
  struct Yuv {
    uint8_t y, u, v;
  };
  const Yuv quadrants[2][2] = {{{76, 85, 255}, {150, 44, 21}}, {{29, 255, 107}, {255, 128, 128}}};
  Bytes yuy2(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      const Yuv &c = quadrants[y < height / 2 ? 0 : 1][x < width / 2 ? 0 : 1];
      uint8_t *pair = &yuy2[(static_cast<size_t>(y) * width + x) * 2];
      pair[0] = c.y;
      pair[1] = c.u;
      pair[2] = c.y;
      pair[3] = c.v;
    }
  return yuy2;
}

// Saves a YUY2 picture through the export and decodes the file with djpeg.
::testing::AssertionResult SaveAndDecode(const std::string &path, const Bytes &yuy2, int width, int height,
                                         RgbPicture &decoded) {
  const int result = PictureLibrary::Lib().SaveYUVToBmpFile(path.c_str(), yuy2.data(), width, height);
  if (result != 1) return ::testing::AssertionFailure() << "SaveYUVToBmpFile returned " << result;
  if (!DecodeJpeg(path, decoded)) return ::testing::AssertionFailure() << "djpeg cannot decode " << path;
  if (decoded.width != width || decoded.height != height)
    return ::testing::AssertionFailure() << "decoded " << decoded.width << "x" << decoded.height;
  return ::testing::AssertionSuccess();
}

TEST_F(PictureLibrary, SnapshotIsAJpegFileOfThePictureInItsColours) {
  const std::string path = folder_.File("snapshot.jpg");
  RgbPicture decoded;
  ASSERT_TRUE(SaveAndDecode(path, QuadrantPicture(64, 48), 64, 48, decoded));
  // Top to bottom, left to right, red and blue in their places.
  EXPECT_PRED3(Near, PixelAt(decoded, 16, 12), kRed, 12);
  EXPECT_PRED3(Near, PixelAt(decoded, 48, 12), kGreen, 12);
  EXPECT_PRED3(Near, PixelAt(decoded, 16, 36), kBlue, 12);
  EXPECT_PRED3(Near, PixelAt(decoded, 48, 36), kWhite, 12);

  // ffprobe agrees on the format and size.
  int exitCode = -1;
  const std::string probe = RunCommand(
      "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + path + "'", exitCode);
  EXPECT_EQ(0, exitCode);
  EXPECT_EQ("mjpeg,64,48\n", probe);
}

TEST_F(PictureLibrary, SnapshotOfOnePixel) {
  const std::string path = folder_.File("one.jpg");
  RgbPicture decoded;
  ASSERT_TRUE(SaveAndDecode(path, {128, 128}, 1, 1, decoded));
  EXPECT_PRED3(Near, PixelAt(decoded, 0, 0), (Rgb{128, 128, 128}), 3);
}

TEST_F(PictureLibrary, SnapshotReplacesAFileOfTheSameName) {
  const std::string path = folder_.File("again.jpg");
  ASSERT_TRUE(WriteWholeFile(path, Bytes(100000, 'x')));
  RgbPicture decoded;
  ASSERT_TRUE(SaveAndDecode(path, QuadrantPicture(64, 48), 64, 48, decoded));
  ASSERT_TRUE(SaveAndDecode(path, QuadrantPicture(16, 8), 16, 8, decoded));
}

TEST_F(PictureLibrary, SnapshotFailuresReturnZeroAndCreateNothing) {
  const Bytes picture = QuadrantPicture(16, 8);
  const std::string inMissing = folder_.File("missing/shot.jpg");
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(inMissing.c_str(), picture.data(), 16, 8));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("missing")));

  const std::string path = folder_.File("shot.jpg");
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(path.c_str(), nullptr, 16, 8));
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(path.c_str(), picture.data(), 0, 8));
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(path.c_str(), picture.data(), 16, -8));
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(nullptr, picture.data(), 16, 8));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A folder of that name is never deleted to make room.
  std::filesystem::create_directory(path);
  EXPECT_EQ(0, lib_.SaveYUVToBmpFile(path.c_str(), picture.data(), 16, 8));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ---- LoadYUVFromBmpFile ------------------------------------------------------------------------

TEST_F(PictureLibrary, LoadYuvFromBmpFileResults) {
  const std::string path = folder_.File("picture.bmp");
  ASSERT_TRUE(WriteBmpFile(path, TwoColourPicture(4, 2, kRed, kBlue)));
  const Bytes untouched(32, 0xAB);
  Bytes buffer = untouched;
  int width = -7, height = -7;

  // A missing file: 0, and nothing changes.
  EXPECT_EQ(0, lib_.LoadYUVFromBmpFile(folder_.File("none.bmp").c_str(), buffer.data(), 32, &width, &height));
  EXPECT_EQ(untouched, buffer);
  EXPECT_EQ(-7, width);
  EXPECT_EQ(-7, height);

  // Too small a buffer (4 x 2 x 2 = 16 bytes needed), or none.
  EXPECT_EQ(-1, lib_.LoadYUVFromBmpFile(path.c_str(), buffer.data(), 15, &width, &height));
  EXPECT_EQ(-1, lib_.LoadYUVFromBmpFile(path.c_str(), nullptr, 32, &width, &height));
  EXPECT_EQ(untouched, buffer);

  // A file that is no 24-bit BMP.
  const std::string text = folder_.File("text.bmp");
  ASSERT_TRUE(WriteWholeFile(text, Bytes(200, 'x')));
  EXPECT_EQ(-1, lib_.LoadYUVFromBmpFile(text.c_str(), buffer.data(), 32, &width, &height));

  ASSERT_EQ(0, lib_.LoadYUVFromBmpFile(path.c_str(), buffer.data(), 16, &width, &height));
  EXPECT_EQ(4, width);
  EXPECT_EQ(2, height);
  // Y V Y U per pair of pixels: red, red, blue, blue on both rows.
  const Bytes row = {76, 255, 76, 91, 29, 103, 29, 239};
  Bytes expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  expected.insert(expected.end(), 16, 0xAB);
  EXPECT_EQ(expected, buffer);
}

// ---- The no-signal picture on a device -----------------------------------------------------------

constexpr int kChannels = 4;
constexpr int kWidth = 352;  // board model 41: pictures of 352 x 288
constexpr int kHeight = 288;
constexpr int kLostChannel = 1;

struct NoSignalWatch {
  std::mutex mutex;
  int signalStatuses = 0;  // statuses of channel 0, which has its signal
  bool reported = false;   // the decoder's status arrived: channel 0 shows its signal
  bool lost = false;       // the last status of the channel without signal
  bool showed = false;     // a picture after its loss showed the no-signal picture
};

// The left part red, the right part blue, as the 320 x 240 file shows it, in YUY2.
bool ShowsNoSignalPicture(const uint8_t *picture) {
  auto at = [&](int x, int y) { return picture + (static_cast<size_t>(y) * kWidth + x) * 2; };
  auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  const uint8_t *red = at(10, 144), *blue = at(340, 144);
  return near(red[0], 81) && near(red[1], 90) && near(red[3], 240) && near(blue[0], 40) && near(blue[1], 240) &&
         near(blue[3], 109);
}

void OnPicture(int channel, const uint8_t *picture, int, int width, int height, void *user) {
  auto *watch = static_cast<NoSignalWatch *>(user);
  if (channel != kLostChannel || width != kWidth || height != kHeight) return;
  std::lock_guard<std::mutex> hold(watch->mutex);
  if (watch->reported && watch->lost && ShowsNoSignalPicture(picture)) watch->showed = true;
}

// Until the decoder's first status report every channel counts as lost from its third picture
// on: channel 0 with its signal from the fourth on means the report tells the channels apart.
void OnStatus(int channel, int lost, void *user) {
  auto *watch = static_cast<NoSignalWatch *>(user);
  std::lock_guard<std::mutex> hold(watch->mutex);
  if (channel == 0) watch->reported = ++watch->signalStatuses >= 4 && !lost;
  if (channel == kLostChannel) watch->lost = lost != 0;
}

TEST_F(PictureLibrary, ChannelWithoutSignalShowsTheNoSignalPicture) {
  const std::string path = folder_.File("NoSignal.dll");
  ASSERT_TRUE(WriteBmpFile(path, TwoColourPicture(320, 240, kRed, kBlue)));
  plat::ScopedManualClock clock;
  devsim::Reset();
  const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(41, kChannels));
  devsim::StreamSettings settings = devsim::GetStreamSettings(sim);
  settings.signal[kLostChannel] = false;
  devsim::SetStreamSettings(sim, settings);

  lib_.ConfigSubChannelSplit(16, 2);
  ASSERT_EQ(1, lib_.InitDSPs());
  ASSERT_EQ(kChannels, lib_.GetTotalChannels());
  for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(ch, lib_.ChannelOpen(ch));
  EXPECT_EQ(41, lib_.GetSystem_Version(0));  // as a host asks: from now on pictures are completed
  // One picture serves every channel: it is set through channel 0.
  EXPECT_EQ(1, lib_.SetDefaultDisplayPicture(0, path.c_str()));
  NoSignalWatch watch;
  lib_.RegisterStreamReadCallback(&OnPicture, &watch);
  lib_.RegisterVideoStatusCallback(&OnStatus, &watch);
  for (int ch = 0; ch < kChannels; ++ch) EXPECT_EQ(1, lib_.StartDsp(ch));

  // Manual time moves on a millisecond at a time, each once the device threads rest again.
  auto showed = [&] {
    std::lock_guard<std::mutex> hold(watch.mutex);
    return watch.showed;
  };
  constexpr int kMaxMs = 60000;
  for (int ms = 0; ms < kMaxMs && !showed(); ++ms) {
    clock->Advance(1);
    ASSERT_TRUE(clock->AwaitIdle(std::chrono::seconds(20)));
  }
  EXPECT_TRUE(showed());

  // The channel's last picture is the no-signal picture as well.
  Bytes image(kWidth * kHeight * 2 + 4);
  int size = 0;
  EXPECT_EQ(0, lib_.GetOriginalImage(kLostChannel, image.data(), static_cast<int>(image.size()), &size));
  EXPECT_EQ(static_cast<int>(image.size()), size);
  EXPECT_TRUE(ShowsNoSignalPicture(image.data() + 4));

  EXPECT_EQ(1, lib_.DeInitDSPs());
  lib_.RegisterStreamReadCallback(nullptr, nullptr);
  lib_.RegisterVideoStatusCallback(nullptr, nullptr);
  devsim::Reset();
}

}  // namespace
}  // namespace vexohw::test

