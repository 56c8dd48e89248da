// The idle picture and the BMP reader, on files that ffmpeg writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST(IdlePicture, A320By240FileIsReadUprightAndOtherFilesFallBackOrAreIgnored) {
  TempProgramFolder folder;
  const std::string bk = folder.File(kIdlePictureFile);
  ASSERT_TRUE(WriteBmp(bk, kIdleWidth, kIdleHeight, "bgr24"));
  const auto file = ReadBmpFile(bk);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->rgb, FfmpegRgb(bk));  // rows flipped from the file's bottom-up order

  IdlePicture rgb = LoadIdlePicture(folder.Path() + "/", false);
  ASSERT_TRUE(rgb.loaded);
  EXPECT_EQ(rgb.buffer[0], file->rgb[2]);  // blue, green, red
  EXPECT_EQ(rgb.buffer[2], file->rgb[0]);
  IdlePicture yuy2 = LoadIdlePicture(folder.Path() + "/", true);
  std::vector<uint8_t> expected(kIdleWidth * kIdleHeight * 2);
  RgbToYuy2(expected.data(), file->rgb.data(), kIdleWidth * kIdleHeight);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), yuy2.buffer.begin()));

  ASSERT_TRUE(WriteBmp(bk, 640, 480, "bgr24"));
  EXPECT_FALSE(LoadIdlePicture(folder.Path() + "/", false).loaded);  // another size is not used

  const std::vector<uint8_t> builtIn = BuiltInIdlePicture();
  struct Case {
    const char *what;
    std::function<void()> write;
  };
  const Case fallBacks[] = {
      {"8-bit", [&] { ASSERT_TRUE(WriteBmp(bk, kIdleWidth, kIdleHeight, "pal8")); }},
      {"not a BMP", [&] { std::ofstream(bk) << "GIF89a and so on"; }},
      {"header cut short", [&] { std::ofstream(bk, std::ios::binary) << "BM\x10"; }},
      {"missing", [&] { std::filesystem::remove(bk); }},
  };
  for (const Case &c : fallBacks) {
    c.write();
    const IdlePicture idle = LoadIdlePicture(folder.Path() + "/", false);
    EXPECT_TRUE(idle.loaded) << c.what;
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), idle.buffer.begin())) << c.what;
  }
}

TEST(IdlePicture, SizesFromTheFileAreCheckedBeforeAnything) {
  TempProgramFolder folder;
  const std::string path = folder.File("huge.bmp");
  ASSERT_TRUE(WriteBmp(path, 16, 16, "bgr24"));
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  const auto put = [&](std::streamoff at, int32_t value) {
    f.seekp(at);
    f.write(reinterpret_cast<const char *>(&value), 4);
    f.flush();
  };
  put(18, 1 << 30);  // width
  EXPECT_FALSE(ReadBmpFile(path));
  put(18, 16);
  put(22, -16);  // a top-down picture
  EXPECT_FALSE(ReadBmpFile(path));
  put(22, 16);
  put(10, 20);  // pixel data inside the headers
  EXPECT_FALSE(ReadBmpFile(path));
  put(10, 54);
  EXPECT_TRUE(ReadBmpFile(path));
  std::filesystem::resize_file(path, 54 + 16 * 3 * 4);  // four rows of sixteen left
  const auto cut = ReadBmpFile(path);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->rgb[0], 0);  // the missing top rows stay black
}

TEST(IdlePicture, Yuy2ConversionOfKnownColours) {
  // White, black, red, blue: U rides on the first pixel of each pair and V on the second.
  const uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255};
  const std::vector<uint8_t> expected = {255, 128, 0, 128, 76, 91, 29, 103};
  uint8_t out[8];
  RgbToYuy2(out, rgb, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), expected);
  const uint8_t bgrx[] = {255, 255, 255, 0, 0, 0, 0, 9, 0, 0, 255, 9, 255, 0, 0, 9};
  BgrxToYuy2(out, bgrx, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), expected);
}

}  // namespace
}  // namespace station::app
