#include "station/app/idle_picture.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace station::app {

namespace {

constexpr int kMaxSide = 16384;

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

bool ReadLe(FILE *f, uint32_t &value, int bytes) {
  uint8_t b[4] = {};
  if (std::fread(b, 1, static_cast<size_t>(bytes), f) != static_cast<size_t>(bytes)) return false;
  value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[i];
  return true;
}

uint8_t Chroma(double value) { return value >= 128.0 ? 255 : static_cast<uint8_t>(static_cast<int>(value) + 128); }

// One pixel of YUY2 output: Y with U on the first of a pair, with V on the second.
void PutYuy2(uint8_t *&out, bool &first, int r, int g, int b) {
  *out++ = static_cast<uint8_t>(static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b));
  *out++ = first ? Chroma(0.436 * b - 0.289 * g - 0.147 * r) : Chroma(0.615 * r - 0.515 * g - 0.1 * b);
  first = !first;
}

}  // namespace

std::optional<RgbPicture> ReadBmpFile(const std::string &path) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::nullopt;
  uint8_t type[2];
  uint32_t fileSize, reserved, offset;
  if (std::fread(type, 1, 2, f.get()) != 2 || type[0] != 'B' || type[1] != 'M') return std::nullopt;
  if (!ReadLe(f.get(), fileSize, 4) || !ReadLe(f.get(), reserved, 4) || !ReadLe(f.get(), offset, 4)) return std::nullopt;
  uint32_t infoSize, width, height, planes, bits, compression, imageSize, xRes, yRes, used, important;
  if (!ReadLe(f.get(), infoSize, 4) || !ReadLe(f.get(), width, 4) || !ReadLe(f.get(), height, 4) ||
      !ReadLe(f.get(), planes, 2) || !ReadLe(f.get(), bits, 2) || !ReadLe(f.get(), compression, 4) ||
      !ReadLe(f.get(), imageSize, 4) || !ReadLe(f.get(), xRes, 4) || !ReadLe(f.get(), yRes, 4) ||
      !ReadLe(f.get(), used, 4) || !ReadLe(f.get(), important, 4))
    return std::nullopt;
  if (compression != 0 || bits != 24 || offset < 54) return std::nullopt;
  // Sizes come from the file: a negative (top-down) or huge picture is refused before allocating.
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
  if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return std::nullopt;

  RgbPicture picture;
  picture.width = w;
  picture.height = h;
  picture.rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  const size_t padding = (4 - rowBytes % 4) % 4;
  std::vector<uint8_t> row(rowBytes + padding);
  for (int k = 0; k < h; ++k) {
    // Pixels of a file cut short stay black: only the bytes that were read are used.
    const size_t got = std::fread(row.data(), 1, row.size(), f.get());
    uint8_t *out = picture.rgb.data() + static_cast<size_t>(h - 1 - k) * rowBytes;
    for (int x = 0; x < w && 3 * static_cast<size_t>(x) + 3 <= got; ++x) {
      out[3 * x] = row[3 * static_cast<size_t>(x) + 2];
      out[3 * x + 1] = row[3 * static_cast<size_t>(x) + 1];
      out[3 * x + 2] = row[3 * static_cast<size_t>(x)];
    }
  }
  return picture;
}

void RgbToYuy2(uint8_t *destination, const uint8_t *source, int pixels) {
  bool first = true;
  for (int i = 0; i < pixels; ++i, source += 3) PutYuy2(destination, first, source[0], source[1], source[2]);
}

void BgrxToYuy2(uint8_t *destination, const uint8_t *source, int pixels) {
  bool first = true;
  for (int i = 0; i < pixels; ++i, source += 4) PutYuy2(destination, first, source[2], source[1], source[0]);
}

std::vector<uint8_t> BuiltInIdlePicture() {
  // A quiet dark gradient with a lighter band, in the window's colours.
  std::vector<uint8_t> bgrx(static_cast<size_t>(kIdleWidth) * kIdleHeight * 4, 0);
  for (int y = 0; y < kIdleHeight; ++y) {
    for (int x = 0; x < kIdleWidth; ++x) {
      uint8_t *p = &bgrx[(static_cast<size_t>(y) * kIdleWidth + static_cast<size_t>(x)) * 4];
      const int shade = 20 + (y * 16) / kIdleHeight + ((y > 110 && y < 130) ? 14 : 0);
      p[0] = static_cast<uint8_t>(shade + 2);
      p[1] = static_cast<uint8_t>(shade + 4);
      p[2] = static_cast<uint8_t>(shade);
    }
  }
  return bgrx;
}

IdlePicture LoadIdlePicture(const std::string &folder, bool surfaceYuy2) {
  IdlePicture idle;
  idle.yuy2 = surfaceYuy2;
  const int pixels = kIdleWidth * kIdleHeight;
  if (auto file = ReadBmpFile(folder + kIdlePictureFile)) {
    if (file->width != kIdleWidth || file->height != kIdleHeight) return idle;
    if (surfaceYuy2) {
      RgbToYuy2(idle.buffer.data(), file->rgb.data(), pixels);
    } else {
      for (int i = 0; i < pixels; ++i) {
        idle.buffer[4 * static_cast<size_t>(i)] = file->rgb[3 * static_cast<size_t>(i) + 2];
        idle.buffer[4 * static_cast<size_t>(i) + 1] = file->rgb[3 * static_cast<size_t>(i) + 1];
        idle.buffer[4 * static_cast<size_t>(i) + 2] = file->rgb[3 * static_cast<size_t>(i)];
      }
    }
  } else {
    const std::vector<uint8_t> builtIn = BuiltInIdlePicture();
    if (surfaceYuy2) BgrxToYuy2(idle.buffer.data(), builtIn.data(), pixels);
    else std::memcpy(idle.buffer.data(), builtIn.data(), builtIn.size());
  }
  idle.width = kIdleWidth;
  idle.height = kIdleHeight;
  idle.loaded = true;
  return idle;
}

}  // namespace station::app
