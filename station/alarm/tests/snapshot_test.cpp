// Snapshot pictures: BMP files at the recording size and alarm JPEG files, decoded back by ffprobe,
// ffmpeg and djpeg; the grab buffer sized from the picture; the snapshot command on the simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mail_test_support.h"
#include "recording_fixture.h"
#include "station/alarm/snapshot.h"

namespace station::test {
namespace {

struct Rgb {
  int r, g, b;
};

// Studio-range YUV of four colours, and what the station's conversion makes of each.
struct Colour {
  uint8_t y, u, v;
};
constexpr Colour kRed{82, 90, 240}, kBlue{41, 240, 110}, kGreen{145, 54, 34}, kWhite{235, 128, 128};

Rgb Expected(Colour c) {
  const double d = c.v - 128, e = c.u - 128;
  auto lim = [](double x) { return static_cast<int>(std::clamp(x, 0.0, 255.0)); };
  return {lim(c.y + 1.375 * d), lim(c.y - 0.34375 * e - 0.703125 * d), lim(c.y + 1.734375 * e)};
}

// A grabbed picture (u16 width, u16 height, YUY2) in quadrants: red, blue over green, white.
std::vector<uint8_t> Grabbed(int width, int height) {
  std::vector<uint8_t> buffer(4 + static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
  const uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
  std::memcpy(buffer.data(), &w, 2);
  std::memcpy(buffer.data() + 2, &h, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      const Colour c = y < height / 2 ? (x < width / 2 ? kRed : kBlue) : (x < width / 2 ? kGreen : kWhite);
      uint8_t *p = buffer.data() + 4 + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 2;
      p[0] = c.y, p[1] = c.u, p[2] = c.y, p[3] = c.v;
    }
  return buffer;
}

// A decoded picture: rgb24 rows top first.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const uint8_t *p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

// ffprobe's size and ffmpeg's pixels of a picture file.
Decoded DecodeWithFfmpeg(const std::string &path) {
  Decoded d;
  std::istringstream size(avi::test::RunCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "'"));
  char comma = 0;
  size >> d.width >> comma >> d.height;
  const std::string raw = avi::test::RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
  d.rgb.assign(raw.begin(), raw.end());
  return d;
}

// djpeg's PPM of a JPEG file.
Decoded DecodeWithDjpeg(const std::string &path) {
  Decoded d;
  const std::string ppm = avi::test::RunCommand("djpeg -pnm '" + path + "'");
  std::istringstream in(ppm);
  std::string magic;
  int maxValue = 0;
  in >> magic >> d.width >> d.height >> maxValue;
  if (magic != "P6" || maxValue != 255) return Decoded{};
  in.get();
  const size_t at = static_cast<size_t>(in.tellg());
  d.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  return d;
}

void ExpectColour(Rgb expected, Rgb actual, int tolerance, const std::string &where) {
  EXPECT_NEAR(expected.r, actual.r, tolerance) << where;
  EXPECT_NEAR(expected.g, actual.g, tolerance) << where;
  EXPECT_NEAR(expected.b, actual.b, tolerance) << where;
}

// The quadrants' centres of a decoded picture show the four colours, the right way up.
void ExpectQuadrants(const Decoded &d, int tolerance) {
  ASSERT_EQ(static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 3, d.rgb.size());
  const int x0 = d.width / 4, x1 = d.width * 3 / 4, y0 = d.height / 4, y1 = d.height * 3 / 4;
  ExpectColour(Expected(kRed), d.At(x0, y0), tolerance, "top left");
  ExpectColour(Expected(kBlue), d.At(x1, y0), tolerance, "top right");
  ExpectColour(Expected(kGreen), d.At(x0, y1), tolerance, "bottom left");
  ExpectColour(Expected(kWhite), d.At(x1, y1), tolerance, "bottom right");
}

uint32_t Le32(const std::string &bytes, size_t at) {
  const auto *b = reinterpret_cast<const uint8_t *>(bytes.data()) + at;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

TEST(SnapshotFiles, BmpAtTheRecordingSizeInItsColours) {
  struct Case {
    int width, height, fileWidth, fileHeight;
  };
  const std::vector<Case> cases = {
      {352, 288, 704, 576}, {704, 576, 704, 576}, {720, 480, 720, 576},
      {640, 480, 640, 576}, {1280, 720, 1280, 720}, {1920, 1080, 1920, 1080},
  };
  TempProgramFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> grabbed = Grabbed(c.width, c.height);
    RawPicture raw;
    ASSERT_TRUE(ParseOriginalImage(grabbed.data(), grabbed.size(), raw));
    SnapshotImage image;
    image.SetImage(raw.height, raw.width, YuyvToBgr(raw));
    const std::string path = folder.File("snap" + std::to_string(c.width) + ".bmp");
    ASSERT_TRUE(SaveBmp(path, image.Pixels(), image.Width(), image.Height()));

    const std::string file = ReadFileBytes(path);  // in one block: a character-wise read took seconds
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file.size(), Le32(file, 2)) << "the file-size field";
    EXPECT_EQ(54u + static_cast<size_t>(c.fileWidth) * static_cast<size_t>(c.fileHeight) * 3, file.size());
    EXPECT_EQ(0u, Le32(file, 34)) << "image size";
    EXPECT_EQ(0u, Le32(file, 38)) << "resolution";
    const Decoded d = DecodeWithFfmpeg(path);
    EXPECT_EQ(c.fileWidth, d.width);
    EXPECT_EQ(c.fileHeight, d.height);
    ExpectQuadrants(d, 4);
  }
}

TEST(SnapshotFiles, AlarmJpegTheRightWayUpWithRedAndBlueInPlace) {
  TempProgramFolder folder;
  for (auto [width, height] : std::vector<std::pair<int, int>>{{352, 288}, {704, 576}, {1920, 1080}}) {
    SCOPED_TRACE(width);
    const std::vector<uint8_t> grabbed = Grabbed(width, height);
    RawPicture raw;
    ASSERT_TRUE(ParseOriginalImage(grabbed.data(), grabbed.size(), raw));
    const std::string path = folder.File("alarm" + std::to_string(width) + ".jpg");
    ASSERT_EQ(1, SaveAlarmJpeg(raw, path));
    const Decoded d = DecodeWithDjpeg(path);
    EXPECT_EQ(width, d.width);
    EXPECT_EQ(height, d.height);
    ExpectQuadrants(d, 10);
    EXPECT_NE(std::string::npos, avi::test::RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'").find("mjpeg"));
  }
}

TEST(SnapshotFiles, FailuresWriteNothing) {
  TempProgramFolder folder;
  const std::vector<uint8_t> grabbed = Grabbed(352, 288);
  RawPicture raw;
  ASSERT_TRUE(ParseOriginalImage(grabbed.data(), grabbed.size(), raw));
  const std::string missing = folder.File("no/such/folder/x");
  EXPECT_EQ(0, SaveAlarmJpeg(RawPicture{}, folder.File("a.jpg")));
  EXPECT_EQ(0, SaveAlarmJpeg(raw, missing + ".jpg"));
  EXPECT_FALSE(SaveBmp(folder.File("a.bmp"), nullptr, 352, 288));
  const std::vector<uint8_t> bgr = YuyvToBgr(raw);
  EXPECT_FALSE(SaveBmp(missing + ".bmp", bgr.data(), 352, 288));
  EXPECT_EQ(0, JpegFile::WriteRgbJpeg(folder.File("b.jpg").c_str(), bgr.data(), 352, 288, 2, 75));
  EXPECT_TRUE(FilesUnder(folder.Path()).empty());
  EXPECT_TRUE(YuyvToBgr(RawPicture{}).empty());

  // A grabbed picture is read only as far as the buffer reaches.
  RawPicture parsed;
  EXPECT_FALSE(ParseOriginalImage(grabbed.data(), 3, parsed));
  EXPECT_FALSE(ParseOriginalImage(grabbed.data(), grabbed.size() - 1, parsed));
  std::vector<uint8_t> empty(8, 0);
  EXPECT_FALSE(ParseOriginalImage(empty.data(), empty.size(), parsed));

  // The viewer's save button writes the picture under the new name, then the picture is gone
  // (the window closes whether the user saved or cancelled).
  SnapshotImage image;
  image.SetImage(288, 352, bgr);
  EXPECT_TRUE(image.SaveAs(folder.File("saved as.bmp")));
  EXPECT_EQ(nullptr, image.Pixels());
  EXPECT_EQ(704, DecodeWithFfmpeg(folder.File("saved as.bmp")).width);
}

TEST(SnapshotFiles, FlipRowsSwapsAroundTheMiddle) {
  for (int rows : {1, 2, 3, 4, 5}) {
    std::vector<uint8_t> b;
    for (int r = 0; r < rows; ++r) b.insert(b.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(r)});
    ASSERT_EQ(1, JpegFile::FlipRows(b.data(), 2, rows));
    for (int r = 0; r < rows; ++r) EXPECT_EQ(rows - 1 - r, b[static_cast<size_t>(r) * 2]) << rows;
  }
}

// Stands in for a 1920 x 1080 camera, which the simulator does not have: GetOriginalImage as the
// library answers it, refusing a buffer that is too small.
int FullHdOriginalImage(int, uint8_t *buffer, int capacity, int *written) {
  static const std::vector<uint8_t> picture = Grabbed(1920, 1080);
  *written = static_cast<int>(picture.size());
  if (!buffer || capacity < *written) return -1;
  std::memcpy(buffer, picture.data(), picture.size());
  return 0;
}

TEST(SnapshotFiles, GrabBufferGrowsToAFullHdPicture) {
  CaptureApi api;
  api.GetOriginalImage = &FullHdOriginalImage;
  std::vector<uint8_t> buffer;
  ASSERT_EQ(0, GrabOriginalImage(api, 0, buffer));
  EXPECT_EQ(4147204u, buffer.size());
  RawPicture raw;
  ASSERT_TRUE(ParseOriginalImage(buffer.data(), buffer.size(), raw));
  EXPECT_EQ(1920, raw.width);
  EXPECT_EQ(1080, raw.height);
}

// Stands in for the main window (tested in the station's window tests): logged in, and keeps what
// it is shown.
class SnapshotWindowLog final : public SnapshotWindows {
 public:
  bool CheckLogin() override { return loggedIn; }
  void ShowMessage(int text) override { messages.push_back(text); }
  void ShowSnapshotWindow(std::unique_ptr<SnapshotImage> image) override { windows.push_back(std::move(image)); }
  bool loggedIn = true;
  std::vector<int> messages;
  std::vector<std::unique_ptr<SnapshotImage>> windows;
};

TEST(SnapshotOnTheSimulator, TheCurrentChannelsPictureBecomesABmpFileAndAWindow) {
  RecordingStation station(LocalMs(2024, 3, 5, 10, 20, 30));
  SnapshotWindowLog windows;
  const SnapshotPeers peers{station.Api(), station.Channels(), station.Storage(), windows};
  auto now = [] { return static_cast<std::time_t>(plat::CurrentClock().EpochMs() / 1000); };

  // Opened, but no picture captured yet.
  ASSERT_EQ(kCaptureReady, station.InitCapture({devsim::CaptureDevice(41, 4)}));
  station.Channels().current.store(1);
  EXPECT_EQ(SnapshotResult::kGrabFailed, TakeSnapshot(peers, now()));
  EXPECT_EQ(std::vector<int>{kStringCaptureImageFail}, windows.messages);
  station.StopCapture();

  ASSERT_EQ(kCaptureReady, station.StartCapture({devsim::CaptureDevice(41, 4)}));
  const int handle = station.Channels().Handle(1);
  std::vector<uint8_t> grab;
  ASSERT_TRUE(station.Drive([&] { return GrabOriginalImage(station.Api(), handle, grab, 64 * 1024) == 0; }, 5000));
  EXPECT_EQ(4u + 352u * 288u * 2u, grab.size()) << "grown from 64 KiB to the picture";

  ASSERT_EQ(SnapshotResult::kSaved, TakeSnapshot(peers, now()));
  ASSERT_EQ(1u, windows.windows.size());
  const SnapshotImage &image = *windows.windows[0];
  EXPECT_EQ(station.Drive() + "DVR_Record/Image/CH02/20240305/02CH20240305102030.bmp", image.path);
  EXPECT_EQ(352, image.Width());
  const Decoded d = DecodeWithFfmpeg(image.path);
  EXPECT_EQ(704, d.width);
  EXPECT_EQ(576, d.height);

  // The file shows the picture the library holds (time has not moved): its ramp, sampled away
  // from the block and the digits, at twice the size.
  ASSERT_EQ(0, GrabOriginalImage(station.Api(), handle, grab));
  RawPicture raw;
  ASSERT_TRUE(ParseOriginalImage(grab.data(), grab.size(), raw));
  const std::vector<uint8_t> bgr = YuyvToBgr(raw);
  for (int x : {100, 180, 260, 330}) {
    const uint8_t *p = &bgr[(static_cast<size_t>(60) * 352 + static_cast<size_t>(x)) * 3];
    ExpectColour(Rgb{p[2], p[1], p[0]}, d.At(x * 2, 120), 6, "x " + std::to_string(x));
  }

  // A channel that is not opened, and a station without a record drive.
  station.Channels().current.store(7);
  EXPECT_EQ(SnapshotResult::kNoChannel, TakeSnapshot(peers, now()));
  station.Channels().current.store(1);
  for (int row = 0; row < station.Config().global.nDriveCount; ++row) station.Config().global.DriveTable[row].bUse = 0;
  EXPECT_EQ(SnapshotResult::kNoDrive, TakeSnapshot(peers, now()));
  EXPECT_EQ((std::vector<int>{kStringCaptureImageFail, kStringDiskFull}), windows.messages);
  EXPECT_EQ(1u, windows.windows.size());
}

}  // namespace
}  // namespace station::test
