// The idle picture, on files that ffmpeg writes and damaged copies of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "station/app/idle_picture.h"
#include "temp_program_folder.h"

namespace station::app {
namespace {

// ffmpeg's test pattern as a BMP file of the size and pixel format given; true when written.
bool WriteBmp(const std::string &path, int w, int h, const char *pixelFormat) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=s=" + std::to_string(w) + "x" +
                              std::to_string(h) + " -frames:v 1 -c:v bmp -pix_fmt " + pixelFormat + " -f image2 '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// The same picture as raw red-green-blue rows from the top, decoded by ffmpeg.
std::vector<uint8_t> FfmpegRgb(const std::string &bmp) {
  const std::string raw = bmp + ".rgb";
  const std::string command = "ffmpeg -v error -y -f bmp_pipe -i '" + bmp + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The idle picture as red-green-blue rows from the top, from its blue-green-red-x buffer.
std::vector<uint8_t> RgbOf(const IdlePicture &idle) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < idle.buffer.size(); i += 4) rgb.insert(rgb.end(), {idle.buffer[i + 2], idle.buffer[i + 1], idle.buffer[i]});
  return rgb;
}

TEST(IdlePicture, A320By240FileIsShownUprightAndOtherSizesAreIgnored) {
  TempProgramFolder folder;
  const std::string bk = folder.File(kIdlePictureFile);
  ASSERT_TRUE(WriteBmp(bk, kIdleWidth, kIdleHeight, "bgr24"));
  const std::vector<uint8_t> rgb = FfmpegRgb(bk);
  ASSERT_EQ(rgb.size(), size_t{kIdleWidth} * kIdleHeight * 3);

  const IdlePicture bgrx = LoadIdlePicture(folder.Path() + "/", false);
  ASSERT_TRUE(bgrx.loaded);
  EXPECT_EQ(RgbOf(bgrx), rgb);  // rows flipped from the file's bottom-up order
  const IdlePicture yuy2 = LoadIdlePicture(folder.Path() + "/", true);
  std::vector<uint8_t> expected(kIdleWidth * kIdleHeight * 2);
  RgbToYuy2(expected.data(), rgb.data(), kIdleWidth * kIdleHeight);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), yuy2.buffer.begin()));

  ASSERT_TRUE(WriteBmp(bk, 640, 480, "bgr24"));
  EXPECT_FALSE(LoadIdlePicture(folder.Path() + "/", false).loaded);  // another size is not used
}

// Writes a 32-bit little-endian header field of the file in place.
void PutField(const std::string &path, std::streamoff at, int32_t value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(reinterpret_cast<const char *>(&value), 4);
}

TEST(IdlePicture, AFileThatIsNotAWhole24BitBmpGivesTheBuiltInPicture) {
  TempProgramFolder folder;
  const std::string bk = folder.File(kIdlePictureFile);
  const std::vector<uint8_t> builtIn = BuiltInIdlePicture();
  struct Case {
    const char *what;
    std::function<void()> write;
  };
  const auto fresh = [&] { ASSERT_TRUE(WriteBmp(bk, kIdleWidth, kIdleHeight, "bgr24")); };
  const auto changed = [&](std::streamoff at, int32_t value) {
    return [&, at, value] {
      fresh();
      PutField(bk, at, value);
    };
  };
  const Case cases[] = {
      {"8-bit", [&] { ASSERT_TRUE(WriteBmp(bk, kIdleWidth, kIdleHeight, "pal8")); }},
      {"not a BMP", [&] { std::ofstream(bk) << "GIF89a and so on"; }},
      {"header cut short", [&] { std::ofstream(bk, std::ios::binary) << "BM\x10"; }},
      // Only the headers, claiming an 8192 x 8192 picture: refused before anything is allocated.
      {"headers only, big sides", [&] {
         fresh();
         PutField(bk, 18, 8192);
         PutField(bk, 22, 8192);
         std::filesystem::resize_file(bk, 54);
       }},
      {"width beyond any picture", changed(18, 1 << 30)},
      {"top-down rows", changed(22, -kIdleHeight)},
      {"pixels inside the headers", changed(10, 20)},
      {"compressed", changed(30, 1)},
      {"rows cut short", [&] {
         fresh();
         std::filesystem::resize_file(bk, 54 + kIdleWidth * 3 * 4);
       }},
      {"missing", [&] { std::filesystem::remove(bk); }},
  };
  for (const Case &c : cases) {
    c.write();
    const IdlePicture idle = LoadIdlePicture(folder.Path() + "/", false);
    EXPECT_TRUE(idle.loaded) << c.what;
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), idle.buffer.begin())) << c.what;
  }
}

TEST(IdlePicture, Yuy2ConversionOfKnownColours) {
  // White, black, red, blue, then green twice: U rides on the first pixel of each pair and V on
  // the second. Green's V lies below -128 and stays at 0 (not wrapped to a red-orange 253).
  const uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0};
  const std::vector<uint8_t> expected = {255, 128, 0, 128, 76, 91, 29, 103, 149, 55, 149, 0};
  uint8_t out[12];
  RgbToYuy2(out, rgb, 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), expected);
  const uint8_t bgrx[] = {255, 255, 255, 0, 0, 0, 0, 9, 0, 0, 255, 9, 255, 0, 0, 9, 0, 255, 0, 9, 0, 255, 0, 9};
  BgrxToYuy2(out, bgrx, 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), expected);
}

}  // namespace
}  // namespace station::app
