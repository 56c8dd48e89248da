#include "station/alarm/snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <set>

#include "picture/bmp_file.h"
#include "picture/jpeg_file.h"
#include "station/core/station_helpers.h"

namespace station {

namespace {

// ---- Conversions -------------------------------------------------------------------------------

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One YUY2 pixel as blue, green, red. In 64ths the factors are whole: 1.375 = 88/64,
// 0.34375 = 22/64, 0.703125 = 45/64, 1.734375 = 111/64; the shift floors, which equals
// truncation for every value that is not limited to 0 anyway.
void PixelToBgr(int y, int u, int v, uint8_t *bgr) {
  const int d = v - 128, e = u - 128;
  bgr[0] = Clamp((64 * y + 111 * e) >> 6);
  bgr[1] = Clamp((64 * y - 22 * e - 45 * d) >> 6);
  bgr[2] = Clamp((64 * y + 88 * d) >> 6);
}

// Converts picture into blue, green, red rows; bottomUp stores the bottom row first.
std::vector<uint8_t> ToBgr(const RawPicture &picture, bool bottomUp) {
  if (!picture.yuy2 || picture.width <= 0 || picture.height <= 0) return {};
  const size_t width = static_cast<size_t>(picture.width);
  std::vector<uint8_t> bgr(width * static_cast<size_t>(picture.height) * 3);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t *in = picture.yuy2 + static_cast<size_t>(y) * width * 2;
    const int outRow = bottomUp ? picture.height - 1 - y : y;
    uint8_t *out = bgr.data() + static_cast<size_t>(outRow) * width * 3;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t *pair = in + (x & ~size_t{1}) * 2;
      // An odd last column has no V of its own: grey.
      const int v = (x | 1) < width ? pair[3] : 128;
      PixelToBgr(in[x * 2], pair[1], v, out + x * 3);
    }
  }
  return bgr;
}

// ---- The BMP path: BT.601 planes, Lanczos resampling -----------------------------------------

struct Plane {
  int width = 0, height = 0;
  std::vector<uint8_t> samples;
  uint8_t &At(int x, int y) { return samples[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

double Lanczos3(double x) {
  const double ax = std::fabs(x);
  if (ax < 2.2e-16) return 1.0;
  if (ax >= 3.0) return 0.0;
  const double pi = std::numbers::pi;
  return std::sin(pi * x) * std::sin(pi * x / 3.0) / (pi * pi * x * x / 3.0);
}

// The six source indexes and integer weights (x 65536) of each destination index.
struct Taps {
  std::vector<std::array<int, 6>> index;
  std::vector<std::array<int, 6>> weight;
};

Taps MakeTaps(int source, int destination) {
  Taps t;
  t.index.resize(static_cast<size_t>(destination));
  t.weight.resize(static_cast<size_t>(destination));
  for (int i = 0; i < destination; ++i) {
    const double centre = (i + 0.5) * source / destination;
    const int first = static_cast<int>(std::floor(centre - 2.5));
    std::array<double, 6> w{};
    double sum = 0;
    for (int k = 0; k < 6; ++k) {
      const int j = first + k;
      w[static_cast<size_t>(k)] = Lanczos3(j + 0.5 - centre);
      sum += w[static_cast<size_t>(k)];
      t.index[static_cast<size_t>(i)][static_cast<size_t>(k)] = std::clamp(j, 0, source - 1);
    }
    for (int k = 0; k < 6; ++k)
      t.weight[static_cast<size_t>(i)][static_cast<size_t>(k)] = static_cast<int>(w[static_cast<size_t>(k)] / sum * 65536.0);
  }
  return t;
}

template <typename Sample>
int Filter(const Taps &t, int i, Sample sample) {
  int sum = 0;
  for (int k = 0; k < 6; ++k)
    sum += t.weight[static_cast<size_t>(i)][static_cast<size_t>(k)] * sample(t.index[static_cast<size_t>(i)][static_cast<size_t>(k)]);
  return std::clamp((sum + 32768) >> 16, 0, 255);
}

// The plane at width x height: along the lines first, then along the columns; a direction whose
// length does not change is copied.
Plane Resample(Plane in, int width, int height) {
  if (in.width != width) {
    const Taps taps = MakeTaps(in.width, width);
    Plane out{width, in.height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(in.height))};
    for (int y = 0; y < in.height; ++y)
      for (int x = 0; x < width; ++x) out.At(x, y) = static_cast<uint8_t>(Filter(taps, x, [&](int j) { return in.At(j, y); }));
    in = std::move(out);
  }
  if (in.height != height) {
    const Taps taps = MakeTaps(in.height, height);
    Plane out{in.width, height, std::vector<uint8_t>(static_cast<size_t>(in.width) * static_cast<size_t>(height))};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < in.width; ++x) out.At(x, y) = static_cast<uint8_t>(Filter(taps, y, [&](int j) { return in.At(x, j); }));
    in = std::move(out);
  }
  return in;
}

}  // namespace

bool ParseOriginalImage(const uint8_t *buffer, size_t size, RawPicture &picture) {
  picture = RawPicture{};
  if (!buffer || size < 4) return false;
  uint16_t width = 0, height = 0;
  std::memcpy(&width, buffer, 2);
  std::memcpy(&height, buffer + 2, 2);
  if (width == 0 || height == 0) return false;
  if (size - 4 < size_t{width} * size_t{height} * 2) return false;
  picture = RawPicture{width, height, buffer + 4};
  return true;
}

int GrabOriginalImage(const CaptureApi &capture, int handle, std::vector<uint8_t> &buffer, size_t initialBytes) {
  if (!capture.GetOriginalImage) return -1;
  if (buffer.size() < initialBytes) buffer.resize(initialBytes);
  // The picture may grow between two calls (the channel's size changed): a few tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int written = 0;
    const int capacity = static_cast<int>(std::min<size_t>(buffer.size(), INT32_MAX));
    const int result = capture.GetOriginalImage(handle, buffer.data(), capacity, &written);
    if (result == 0) {
      buffer.resize(static_cast<size_t>(std::clamp(written, 0, capacity)));
      return 0;
    }
    if (written <= capacity) return result;  // not a question of room
    buffer.resize(static_cast<size_t>(written));
  }
  return -1;
}

std::vector<uint8_t> YuyvToBgr(const RawPicture &picture) { return ToBgr(picture, false); }

bool SaveBmp(const std::string &path, const uint8_t *bottomUpBgr, int width, int height) {
  if (!bottomUpBgr || width <= 0 || height <= 0) return false;
  const int outWidth = width <= 480 ? 704 : width;
  const int outHeight = height < 576 ? 576 : height;
  try {
    // The planes run top to bottom; chroma from the pixel at the even column and line of each
    // 2 x 2 block.
    Plane y{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    Plane u{width / 2, height / 2, std::vector<uint8_t>(static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2))};
    Plane v = u;
    for (int row = 0; row < height; ++row) {
      const uint8_t *in = bottomUpBgr + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 3;
      for (int x = 0; x < width; ++x) {
        const int b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
        y.At(x, row) = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        if ((x & 1) == 0 && (row & 1) == 0 && x / 2 < u.width && row / 2 < u.height) {
          u.At(x / 2, row / 2) = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
          v.At(x / 2, row / 2) = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
      }
    }
    y = Resample(std::move(y), outWidth, outHeight);
    if (u.width > 0 && u.height > 0) {
      u = Resample(std::move(u), outWidth / 2, outHeight / 2);
      v = Resample(std::move(v), outWidth / 2, outHeight / 2);
    }

    picture::RgbPicture rgb;
    rgb.width = outWidth;
    rgb.height = outHeight;
    rgb.rgb.resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 3);
    for (int row = 0; row < outHeight; ++row)
      for (int x = 0; x < outWidth; ++x) {
        const int luma = y.At(x, row);
        int cu = 128, cv = 128;
        if (u.width > 0 && u.height > 0) {
          const int cx = std::min(x / 2, u.width - 1), cy = std::min(row / 2, u.height - 1);
          cu = u.At(cx, cy);
          cv = v.At(cx, cy);
        }
        uint8_t *out = rgb.rgb.data() + (static_cast<size_t>(row) * static_cast<size_t>(outWidth) + static_cast<size_t>(x)) * 3;
        out[0] = Clamp((298 * luma + 409 * cv - 56992) >> 8);
        out[1] = Clamp((298 * luma - 100 * cu - 208 * cv + 34784) >> 8);
        out[2] = Clamp((298 * luma + 516 * cu - 70688) >> 8);
      }
    // The snapshot files carry no resolution and no image size.
    return picture::WriteBmpFile(path, rgb, picture::BmpWriteOptions{0, false});
  } catch (const std::bad_alloc &) {
    return false;
  }
}

int SaveAlarmJpeg(const RawPicture &picture, const std::string &path) {
  if (!picture.yuy2 || picture.width <= 0 || picture.height <= 0) return 0;
  std::vector<uint8_t> rgb;
  try {
    rgb = ToBgr(picture, true);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
  if (!JpegFile::FlipRows(rgb.data(), rowBytes, picture.height)) return 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  return JpegFile::WriteRgbJpeg(path.c_str(), rgb.data(), picture.width, picture.height, 1, picture::kJpegQuality);
}

int JpegFile::FlipRows(uint8_t *buffer, size_t rowBytes, int rows) {
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
  if (!row) return 0;
  for (int i = 0; i < (rows + 1) / 2; ++i) {
    uint8_t *a = buffer + static_cast<size_t>(i) * rowBytes;
    uint8_t *b = buffer + static_cast<size_t>(rows - 1 - i) * rowBytes;
    if (a == b) continue;
    std::memcpy(row.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.get(), rowBytes);
  }
  return 1;
}

int JpegFile::WriteRgbJpeg(const char *path, const uint8_t *rgb, int width, int height, int colour, int quality) {
  if (colour != 1) return 0;
  std::string error;
  const int written = picture::WriteRgbJpeg(path, rgb, width, height, quality, &error);
  if (!written && !error.empty()) LogDebug("JpegFile :%s \n", error.c_str());
  return written;
}

void SnapshotImage::SetImage(int height, int width, const std::vector<uint8_t> &bgr) {
  pixels_.clear();
  width_ = height_ = 0;
  const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 3;
  if (width <= 0 || height <= 0 || bgr.size() < rowBytes * static_cast<size_t>(height)) return;
  pixels_.resize(rowBytes * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(pixels_.data() + static_cast<size_t>(height - 1 - row) * rowBytes, bgr.data() + static_cast<size_t>(row) * rowBytes,
                rowBytes);
  width_ = width;
  height_ = height;
}

bool SnapshotImage::SaveAs(const std::string &target) {
  const bool saved = SaveBmp(target, Pixels(), width_, height_);
  Free();
  return saved;
}

void SnapshotImage::Free() {
  std::vector<uint8_t>().swap(pixels_);
  width_ = height_ = 0;
}

SnapshotResult TakeSnapshot(const SnapshotPeers &peers, std::time_t now) {
  if (!peers.windows.CheckLogin()) return SnapshotResult::kNotLoggedIn;
  const int channel = peers.channels.current.load();
  const int handle = peers.channels.Handle(channel);
  if (handle == -1) return SnapshotResult::kNoChannel;
  std::vector<uint8_t> grab;
  RawPicture raw;
  try {
    if (GrabOriginalImage(peers.capture, handle, grab) != 0 || !ParseOriginalImage(grab.data(), grab.size(), raw)) {
      peers.windows.ShowMessage(kStringCaptureImageFail);
      return SnapshotResult::kGrabFailed;
    }
  } catch (const std::bad_alloc &) {
    return SnapshotResult::kNoChannel;  // no grab buffer: nothing happens
  }
  std::string path;
  if (!peers.storage.MakeSnapshotPath(path, channel, now, StorageWait::Wait)) {
    peers.windows.ShowMessage(kStringDiskFull);
    return SnapshotResult::kNoDrive;
  }
  auto image = std::make_unique<SnapshotImage>();
  image->SetImage(raw.height, raw.width, YuyvToBgr(raw));
  image->path = path;
  const bool saved = SaveBmp(path, image->Pixels(), image->Width(), image->Height());
  peers.windows.ShowSnapshotWindow(std::move(image));
  return saved ? SnapshotResult::kSaved : SnapshotResult::kNotSaved;
}

}  // namespace station
