// The picture the channel views show while they have no live preview ("bk.dll", a BMP file in
// the program folder, else the built-in one), read by the suite's BMP reader (picture/bmp_file.h),
// which checks every size the file gives against the file before it allocates.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace station::app {

inline constexpr int kIdleWidth = 320, kIdleHeight = 240;
inline constexpr const char *kIdlePictureFile = "bk.dll";
inline constexpr const char *kSplashPictureFile = "mlogin.dll";

// Colour conversion to YUY2 over `pixels` pixels (Y, U for the first of each pair, Y, V for the
// second), from red-green-blue (3 bytes) or blue-green-red-x (4 bytes) pixels. U and V are kept
// within 0..255.
void RgbToYuy2(uint8_t *destination, const uint8_t *source, int pixels);
void BgrxToYuy2(uint8_t *destination, const uint8_t *source, int pixels);

// The idle picture in the pixel format of the surface that draws it: 320 x 240 pixels, YUY2
// (2 bytes each) or 32-bit blue-green-red-x (4 bytes each) in a buffer of 307200 bytes.
struct IdlePicture {
  bool loaded = false;
  bool yuy2 = false;
  int width = 0, height = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kIdleWidth * kIdleHeight * 4, 0);
};
// "bk.dll" in folder (with its trailing '/'); when it is missing or not a whole uncompressed 24-bit
// BMP file, the built-in picture. A picture of another size is not used (loaded stays false).
IdlePicture LoadIdlePicture(const std::string &folder, bool surfaceYuy2);
// The built-in idle picture: 320 x 240, blue-green-red-x.
std::vector<uint8_t> BuiltInIdlePicture();

}  // namespace station::app
