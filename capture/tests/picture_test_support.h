// Test support for the picture files: a temporary folder, BMP fixtures with coloured areas, and
// djpeg (Debian's libjpeg-turbo-progs) as the independent decoder of the JPEG snapshots.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "temp_folder.h"

namespace vexohw::test {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb &) const = default;
};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};

// A picture whose left half is `left` and right half `right`.
inline RgbPicture TwoColourPicture(int width, int height, Rgb left, Rgb right) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = x < width / 2 ? left : right;
      uint8_t *px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
    }
  return p;
}

inline Rgb PixelAt(const RgbPicture &p, int x, int y) {
  const uint8_t *px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  return {px[0], px[1], px[2]};
}

inline std::vector<uint8_t> ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Runs a shell command; its standard output, and the exit code (-1 when it did not run).
inline std::string RunCommand(const std::string &command, int &exitCode) {
  exitCode = -1;
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return output;
}

// Decodes a JPEG file with djpeg into an RGB picture; false when djpeg refuses the file.
inline bool DecodeJpeg(const std::string &path, RgbPicture &picture) {
  int exitCode = -1;
  const std::string ppm = RunCommand("djpeg -ppm '" + path + "' 2>/dev/null", exitCode);
  if (exitCode != 0) return false;
  std::istringstream in(ppm);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  in.get();  // the single white-space byte before the samples
  if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
  const size_t bytes = static_cast<size_t>(picture.width) * picture.height * 3;
  const auto start = static_cast<size_t>(in.tellg());
  if (ppm.size() - start != bytes) return false;
  picture.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end());
  return true;
}

inline bool Near(Rgb actual, Rgb expected, int tolerance) {
  return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
         std::abs(actual.b - expected.b) <= tolerance;
}

inline std::ostream &operator<<(std::ostream &os, Rgb c) {
  return os << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
}

}  // namespace vexohw::test
