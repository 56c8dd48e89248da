// The picture files inside the capture library: the BMP reader against well-formed and broken
// files, the BMP writer against ffmpeg's decoder, the scaler and the colour conversions, the
// no-signal picture's versions and its lock, and the JPEG writer's failure paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "bmp_file.h"
#include "default_picture.h"
#include "jpeg_file.h"
#include "picture_convert.h"
#include "picture_test_support.h"
#include "platform/byte_order.h"

namespace vexohw::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kOffsetField = 10;
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kBitCountField = 28;
constexpr size_t kCompressionField = 30;

void Set32(Bytes &b, size_t at, uint32_t v) { plat::PutLe32(&b[at], v); }

// A picture whose every pixel differs from its neighbours, so row order, byte order and padding
// mistakes all show.
RgbPicture Gradient(int width, int height) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 11 + 3),
                                 static_cast<uint8_t>(x * 5 + y * 13 + 1)});
  return p;
}

struct BmpCase {
  const char *name;
  int width;
  int height;
  std::function<void(Bytes &)> damage;
  const char *status;  // "OK": the picture reads back unchanged
};

TEST(BmpReader, AcceptsWellFormedFilesAndRefusesBrokenOnesBeforeReadingPixels) {
  const BmpCase cases[] = {
      {"320 x 240", 320, 240, [](Bytes &) {}, "OK"},
      {"width 1: one padding byte per row", 1, 3, [](Bytes &) {}, "OK"},
      {"bytes between the headers and the pixels are skipped", 5, 2,
       [](Bytes &b) {
         b.insert(b.begin() + kBmpHeaderBytes, 6, 0xEE);
         Set32(b, kOffsetField, kBmpHeaderBytes + 6);
       },
       "OK"},
      {"empty file", 4, 4, [](Bytes &b) { b.clear(); }, "Not a valid BMP File"},
      {"wrong magic", 4, 4, [](Bytes &b) { b[1] = 'X'; }, "Not a valid BMP File"},
      {"headers cut short", 4, 4, [](Bytes &b) { b.resize(30); }, "Read Error!"},
      {"8 bits per pixel", 4, 4, [](Bytes &b) { plat::PutLe16(&b[kBitCountField], 8); }, "Not a 24-bit BMP File"},
      {"compression 1", 4, 4, [](Bytes &b) { Set32(b, kCompressionField, 1); }, "This is a compressed file."},
      {"pixel offset inside the headers", 4, 4, [](Bytes &b) { Set32(b, kOffsetField, 40); }, "Corrupt palette"},
      {"zero height", 4, 4, [](Bytes &b) { Set32(b, kHeightField, 0); }, "Bad picture size"},
      {"top-down rows (negative height)", 4, 4, [](Bytes &b) { Set32(b, kHeightField, static_cast<uint32_t>(-4)); },
       "Bad picture size"},
      {"huge width", 4, 4, [](Bytes &b) { Set32(b, kWidthField, 100000); }, "Bad picture size"},
      {"sides whose pixel count overflows 32 bits", 4, 4,
       [](Bytes &b) {
         Set32(b, kWidthField, 0x10000);
         Set32(b, kHeightField, 0x10000);
       },
       "Bad picture size"},
      {"largest sides, but the file holds one row", 4, 4,
       [](Bytes &b) {
         Set32(b, kWidthField, kBmpMaxSide);
         Set32(b, kHeightField, kBmpMaxSide);
       },
       "Read Error"},
      {"last row one byte short", 320, 240, [](Bytes &b) { b.pop_back(); }, "Read Error"},
      {"pixel offset past the end", 4, 4, [](Bytes &b) { Set32(b, kOffsetField, static_cast<uint32_t>(b.size() + 10)); },
       "Read Error"},
  };
  TempFolder folder;
  for (const BmpCase &c : cases) {
    SCOPED_TRACE(c.name);
    const RgbPicture source = Gradient(c.width, c.height);
    const std::string path = folder.File("case.bmp");
    ASSERT_TRUE(WriteBmpFile(path, source));
    Bytes bytes = ReadWholeFile(path);
    c.damage(bytes);
    ASSERT_TRUE(WriteWholeFile(path, bytes));

    RgbPicture read;
    std::string status;
    const bool ok = ReadBmpFile(path, read, &status);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(status == "OK", ok);
    if (ok) {
      EXPECT_EQ(source.width, read.width);
      EXPECT_EQ(source.height, read.height);
      EXPECT_EQ(source.rgb, read.rgb);
    } else {
      EXPECT_TRUE(read.rgb.empty());
    }
  }
}

TEST(BmpReader, MissingFileNamesThePath) {
  TempFolder folder;
  RgbPicture read;
  std::string status;
  EXPECT_FALSE(ReadBmpFile(folder.File("none.bmp"), read, &status));
  EXPECT_EQ("Can't open file for reading :\n" + folder.File("none.bmp"), status);
}

TEST(BmpWriter, PaddedBottomUpRowsThatFfmpegDecodes) {
  TempFolder folder;
  const RgbPicture source = Gradient(5, 3);  // 15 bytes a row: one padding byte
  const std::string path = folder.File("gradient.bmp");
  ASSERT_TRUE(WriteBmpFile(path, source));
  EXPECT_EQ(kBmpHeaderBytes + 3 * 16, std::filesystem::file_size(path));

  int exitCode = -1;
  const std::string raw =
      RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null", exitCode);
  ASSERT_EQ(0, exitCode);
  EXPECT_EQ(std::string(source.rgb.begin(), source.rgb.end()), raw);

  EXPECT_FALSE(WriteBmpFile(path, RgbPicture{}));
  RgbPicture inconsistent = source;
  inconsistent.rgb.pop_back();
  EXPECT_FALSE(WriteBmpFile(path, inconsistent));
  EXPECT_FALSE(WriteBmpFile(folder.File("no/such/folder.bmp"), source));
}

// ---- Scaling and colour conversions ------------------------------------------------------------

TEST(PictureConvert, ScalerInterpolatesWithEightBitFractionsAndRepeatsTheLastColumnAndRow) {
  // One channel shown: all three carry the same value.
  auto grey = [](std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.insert(out.end(), 3, static_cast<uint8_t>(v));
    return out;
  };
  struct Case {
    const char *name;
    int w, h, W, H;
    Bytes src, expected;
  };
  const Case cases[] = {
      // step 128: positions 0, 0.5, 1, 1.5 (the last column repeats itself)
      {"2 -> 4 wide", 2, 1, 4, 1, grey({0, 200}), grey({0, 100, 200, 200})},
      // step 170: rows at 0, 170/256 (66.4 truncated) and 1 + 84/256 (the last row repeats)
      {"2 -> 3 high", 1, 2, 1, 3, grey({0, 100}), grey({0, 66, 100})},
      {"same size", 2, 2, 2, 2, grey({1, 2, 3, 4}), grey({1, 2, 3, 4})},
      // step 512: every second source column
      {"4 -> 2 wide", 4, 1, 2, 1, grey({10, 20, 30, 40}), grey({10, 30})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(static_cast<size_t>(c.W) * c.H * 3);
    ScaleRgb(c.src.data(), c.w, c.h, out.data(), c.W, c.H);
    EXPECT_EQ(c.expected, out);
  }
}

struct ColourCase {
  const char *name;
  Rgb colour;
  uint8_t y, u, v;
};

// Two pixels of the case's colour through a conversion.
Bytes ConvertPair(void (*convert)(const uint8_t *, size_t, uint8_t *), Rgb colour) {
  const Bytes rgb = {colour.r, colour.g, colour.b, colour.r, colour.g, colour.b};
  Bytes out(4);
  convert(rgb.data(), 2, out.data());
  return out;
}

// True colours: the reader's first byte is red and both conversions weight it as red.
TEST(PictureConvert, NoSignalFormIsStudioRangeYuy2WithChromaFromEachPixel) {
  const ColourCase cases[] = {
      {"black", {0, 0, 0}, 16, 128, 128},
      {"red", kRed, 81, 90, 240},
      {"green", kGreen, 144, 53, 34},
      {"blue", kBlue, 40, 240, 109},
  };
  for (const ColourCase &c : cases)  // U on the even pixel, V on the odd one
    EXPECT_EQ((Bytes{c.y, c.u, c.y, c.v}), ConvertPair(RgbToYuy2, c.colour)) << c.name;
}

TEST(PictureConvert, LoadFormIsFullRangeWithVFirstAndChromaClampedAtBothEnds) {
  const ColourCase cases[] = {
      {"black", {0, 0, 0}, 0, 128, 128},
      {"red: V above 255", kRed, 76, 91, 255},
      {"green: V below 0", kGreen, 149, 55, 0},
      {"blue", kBlue, 29, 239, 103},
  };
  for (const ColourCase &c : cases) EXPECT_EQ((Bytes{c.y, c.v, c.y, c.u}), ConvertPair(RgbToYvyu, c.colour)) << c.name;
  // The alternation runs over the whole picture: in a 3 x 2 picture the second row starts on U.
  Bytes red;
  for (int i = 0; i < 6; ++i) red.insert(red.end(), {255, 0, 0});
  Bytes yvyu(12);
  RgbToYvyu(red.data(), 6, yvyu.data());
  EXPECT_EQ((Bytes{76, 255, 76, 91, 76, 255, 76, 91, 76, 255, 76, 91}), yvyu);
}

TEST(PictureConvert, Yuy2ToRgbSharesThePairsChromaAndClamps) {
  struct Case {
    const char *name;
    int width, height;
    Bytes yuy2;
    Bytes rgb;
  };
  const Case cases[] = {
      {"grey pair", 2, 1, {128, 128, 60, 128}, {128, 128, 128, 60, 60, 60}},
      // Full-range red: R = 76 + 1.402 x 127 = 254; G (0.1) truncates and B (-0.2) clamps to 0.
      {"red pair", 2, 1, {76, 85, 76, 255}, {254, 0, 0, 254, 0, 0}},
      {"white overflows to 255", 2, 1, {255, 128, 255, 255}, {255, 164, 255, 255, 164, 255}},
      // An odd last column has no V byte: neutral red-difference chroma, on every row.
      {"single pixel", 1, 1, {100, 128}, {100, 100, 100}},
      {"odd width", 3, 2, {60, 128, 60, 128, 100, 255, 60, 128, 60, 128, 100, 128},
       {60, 60, 60, 60, 60, 60, 100, 56, 255, 60, 60, 60, 60, 60, 60, 100, 100, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rgb(static_cast<size_t>(c.width) * c.height * 3);
    Yuy2ToRgb(c.yuy2.data(), c.width, c.height, rgb.data());
    EXPECT_EQ(c.rgb, rgb);
  }
}

// ---- The no-signal picture ---------------------------------------------------------------------

class DefaultPictureTest : public ::testing::Test {
 protected:
  // A 320 x 240 file, left half `left`, right half `right`.
  std::string WritePicture(const std::string &name, Rgb left, Rgb right, int width = 320, int height = 240) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(WriteBmpFile(path, TwoColourPicture(width, height, left, right)));
    return path;
  }
  // The luma and chroma of the version's pixel (x, y).
  static void ExpectPixel(const uint8_t *version, int width, int x, int y, uint8_t luma, uint8_t u, uint8_t v) {
    const size_t pair = (static_cast<size_t>(y) * width + (x & ~1)) * 2;
    EXPECT_NEAR(luma, version[pair + (x & 1) * 2], 1) << x << "," << y;
    EXPECT_NEAR(u, version[pair + 1], 1) << x << "," << y;
    EXPECT_NEAR(v, version[pair + 3], 1) << x << "," << y;
  }

  TempFolder folder_;
  CDefaultPicture picture_;
};

TEST_F(DefaultPictureTest, EverySupportedSizeGetsAVersionMadeOnceAndReused) {
  const std::string path = WritePicture("NoSignal.dll", kRed, kBlue);
  EXPECT_EQ(nullptr, picture_.Version(352, 288));  // no path yet
  picture_.SetPath(path);
  const uint8_t *cif = picture_.Version(352, 288);
  ASSERT_NE(nullptr, cif);
  // Left quarter red, right quarter blue (the file's colours, not swapped).
  ExpectPixel(cif, 352, 10, 144, 81, 90, 240);
  ExpectPixel(cif, 352, 340, 144, 40, 240, 109);
  const Bytes first(cif, cif + 352 * 288 * 2);

  // Reused: the file is gone, and the same block comes back unchanged.
  std::filesystem::remove(path);
  EXPECT_EQ(cif, picture_.Version(352, 288));
  EXPECT_EQ(first, Bytes(cif, cif + first.size()));
  EXPECT_EQ(nullptr, picture_.Version(320, 240));  // not made yet, and the file cannot be read now

  WritePicture("NoSignal.dll", kRed, kBlue);
  for (const auto &size : CDefaultPicture::kSupportedSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const uint8_t *version = picture_.Version(size.width, size.height);
    ASSERT_NE(nullptr, version);
    ExpectPixel(version, size.width, 0, size.height - 1, 81, 90, 240);
    ExpectPixel(version, size.width, size.width - 1, 0, 40, 240, 109);
  }
  for (auto [w, h] : {std::pair{704, 576}, {0, 0}, {-352, 288}, {352, 289}})
    EXPECT_EQ(nullptr, picture_.Version(w, h)) << w << "x" << h;
}

TEST_F(DefaultPictureTest, OnlyA320By240FileMakesVersionsAndAFailedAttemptIsRepeated) {
  const std::string path = WritePicture("NoSignal.dll", kRed, kBlue, 640, 480);
  picture_.SetPath(path);
  EXPECT_EQ(nullptr, picture_.Version(352, 288));
  EXPECT_EQ(nullptr, picture_.Version(640, 480));
  // The next request reads the file again.
  WritePicture("NoSignal.dll", kGreen, kGreen);
  const uint8_t *version = picture_.Version(352, 288);
  ASSERT_NE(nullptr, version);
  ExpectPixel(version, 352, 100, 100, 144, 53, 34);
}

TEST_F(DefaultPictureTest, SamePathKeepsTheVersionsANewFileDropsThemAMissingOneChangesNothing) {
  const std::string red = WritePicture("red.bmp", kRed, kRed);
  const std::string blue = WritePicture("blue.bmp", kBlue, kBlue);
  picture_.SetPath(red);
  const uint8_t *version = picture_.Version(176, 144);
  ASSERT_NE(nullptr, version);
  const Bytes redVersion(version, version + 176 * 144 * 2);

  // The same path again: the version is kept, though the file now shows another picture.
  WritePicture("red.bmp", kGreen, kGreen);
  picture_.SetPath(red);
  EXPECT_EQ(redVersion, Bytes(picture_.Version(176, 144), picture_.Version(176, 144) + redVersion.size()));

  picture_.SetPath(folder_.File("missing.bmp"));
  EXPECT_EQ(red, picture_.Path());
  EXPECT_EQ(redVersion, Bytes(picture_.Version(176, 144), picture_.Version(176, 144) + redVersion.size()));
  picture_.SetPath(folder_.File(""));  // the folder exists, but it is no file
  EXPECT_EQ(red, picture_.Path());

  picture_.SetPath(blue);
  EXPECT_EQ(blue, picture_.Path());
  ExpectPixel(picture_.Version(176, 144), 176, 50, 50, 40, 240, 109);
}

TEST_F(DefaultPictureTest, CopyFitsTheCallersCapacity) {
  picture_.SetPath(WritePicture("NoSignal.dll", kRed, kBlue));
  const size_t bytes = 352 * 240 * 2;
  Bytes out(bytes + 8, 0xAB);
  EXPECT_FALSE(picture_.CopyVersion(352, 240, out.data(), bytes - 1));
  EXPECT_EQ(Bytes(bytes + 8, 0xAB), out);
  EXPECT_FALSE(picture_.CopyVersion(352, 240, nullptr, bytes));
  EXPECT_FALSE(picture_.CopyVersion(704, 576, out.data(), out.size()));
  ASSERT_TRUE(picture_.CopyVersion(352, 240, out.data(), bytes));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + bytes, picture_.Version(352, 240)));
  EXPECT_EQ(0xAB, out[bytes]);  // nothing past the picture
}

// Completion threads copy versions while the host switches pictures: every copy is one whole
// picture of one file (under AddressSanitizer a freed version would show at once).
TEST_F(DefaultPictureTest, CopiesStayWholeWhileTheHostSwitchesPictures) {
  const std::string paths[] = {WritePicture("a.bmp", kRed, kRed), WritePicture("b.bmp", kBlue, kBlue)};
  constexpr size_t kBytes = 176 * 120 * 2;
  Bytes whole[2];
  for (int i : {0, 1}) {
    picture_.SetPath(paths[i]);
    whole[i].resize(kBytes);
    ASSERT_TRUE(picture_.CopyVersion(176, 120, whole[i].data(), kBytes));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, copies{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      Bytes out(kBytes);
      while (!stop) {
        if (!picture_.CopyVersion(176, 120, out.data(), out.size())) continue;
        ++copies;
        if (out != whole[0] && out != whole[1]) ++torn;
      }
    });
  for (int i = 0; i < 40 || copies < 40; ++i) picture_.SetPath(paths[i % 2]);
  stop = true;
  for (auto &t : threads) t.join();
  EXPECT_EQ(0, torn.load());
}

// ---- The JPEG writer ---------------------------------------------------------------------------

TEST(JpegWriter, FailuresReturnZeroAndLeaveNoFile) {
  TempFolder folder;
  const RgbPicture picture = TwoColourPicture(8, 8, kRed, kBlue);
  const uint8_t *pixels = picture.rgb.data();
  const std::string path = folder.File("shot.jpg");
  EXPECT_EQ(0, WriteJpegFile(path.c_str(), nullptr, 8, 8));
  EXPECT_EQ(0, WriteJpegFile(path.c_str(), pixels, 0, 8));
  EXPECT_EQ(0, WriteJpegFile(path.c_str(), pixels, 8, 0));
  EXPECT_EQ(0, WriteJpegFile(nullptr, pixels, 8, 8));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A folder that does not exist: nothing is created.
  EXPECT_EQ(0, WriteJpegFile(folder.File("none/shot.jpg").c_str(), pixels, 8, 8));
  EXPECT_FALSE(std::filesystem::exists(folder.File("none")));

  // The library refuses a side beyond its limit after the file was opened: its error exit
  // returns to the writer, which removes the empty file.
  const Bytes wide(size_t{kJpegMaxSide + 1} * 3, 0x80);
  EXPECT_EQ(0, WriteJpegFile(path.c_str(), wide.data(), kJpegMaxSide + 1, 1));
  EXPECT_FALSE(std::filesystem::exists(path));

  // A device that takes no bytes fails inside the library's file destination; the device stays.
  const RgbPicture large = TwoColourPicture(256, 256, kRed, kBlue);
  EXPECT_EQ(0, WriteJpegFile("/dev/full", large.rgb.data(), 256, 256));
  struct stat info {};
  EXPECT_EQ(0, stat("/dev/full", &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace vexohw::test
