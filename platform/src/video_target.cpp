#include "platform/video_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/aligned.h"

namespace plat {

namespace {

std::mutex g_displayMutex;
DisplayFacts g_display;

// The products of the conversion formula for each chroma byte, computed once. Using them gives
// bit for bit the values of evaluating the formula in double precision for every pixel.
struct ChromaTables {
  std::array<double, 256> redV, greenU, greenV, blueU;
  ChromaTables() {
    for (int c = 0; c < 256; ++c) {
      redV[c] = 1.402 * (c - 128);
      greenU[c] = 0.34414 * (c - 128);
      greenV[c] = 0.71414 * (c - 128);
      blueU[c] = 1.772 * (c - 128);
    }
  }
};

const ChromaTables &Tables() {
  static const ChromaTables tables;
  return tables;
}

// Truncation toward zero, then the 0..255 limits (the sums lie within -230..480).
inline uint8_t Limit(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); }

}  // namespace

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kYuy2: return 2;
    case PixelFormat::kBgrx32: return 4;
    case PixelFormat::kBgr24: return 3;
  }
  return 4;
}

DisplayFacts CurrentDisplayFacts() {
  std::lock_guard<std::mutex> hold(g_displayMutex);
  return g_display;
}

void SetDisplayFacts(const DisplayFacts &facts) {
  std::lock_guard<std::mutex> hold(g_displayMutex);
  g_display = facts;
}

void ConvertYuy2(const uint8_t *src, int srcPitch, int width, int height, uint8_t *dst, int dstPitch,
                 PixelFormat dstFormat) {
  if (!src || !dst || width < 2 || height < 1 || dstFormat == PixelFormat::kYuy2) return;
  const ChromaTables &t = Tables();
  const int step = BytesPerPixel(dstFormat);
  const int pairs = width / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t *in = src + static_cast<ptrdiff_t>(row) * srcPitch;
    uint8_t *out = dst + static_cast<ptrdiff_t>(row) * dstPitch;
    for (int pair = 0; pair < pairs; ++pair, in += 4) {
      const double red = t.redV[in[3]];
      const double greenU = t.greenU[in[1]];
      const double greenV = t.greenV[in[3]];
      const double blue = t.blueU[in[1]];
      for (int half = 0; half < 2; ++half, out += step) {
        const double y = in[half * 2];
        out[0] = Limit(y + blue);
        out[1] = Limit(y - greenU - greenV);
        out[2] = Limit(y + red);
      }
    }
  }
}

bool Surface::Create(int width, int height, PixelFormat format, Allocator allocate, Deallocator deallocate) {
  Release();
  if (width <= 0 || height <= 0) return false;
  if (!allocate || !deallocate) {
    allocate = AlignedAlloc;
    deallocate = AlignedFree;
  }
  // Rows start on 64-byte boundaries, as a display driver's surfaces do.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(format));
  const size_t pitch = (rowBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  pixels_ = static_cast<uint8_t *>(allocate(pitch * static_cast<size_t>(height)));
  if (!pixels_) return false;
  deallocate_ = deallocate;
  width_ = width;
  height_ = height;
  pitch_ = static_cast<int>(pitch);
  format_ = format;
  return true;
}

void Surface::Release() {
  if (pixels_) deallocate_(pixels_);
  pixels_ = nullptr;
  deallocate_ = nullptr;
  width_ = height_ = pitch_ = 0;
}

void FillSurface(Surface &surface, const uint8_t *picture, int pictureWidth, int width, int height) {
  uint8_t *pixels = surface.Lock();
  if (!pixels || !picture || width <= 0 || height <= 0) return;
  const int sourcePitch = pictureWidth * 2;
  if (surface.Format() == PixelFormat::kYuy2) {
    const auto rowBytes = static_cast<size_t>(width) * 2;
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels + static_cast<ptrdiff_t>(row) * surface.Pitch(),
                  picture + static_cast<ptrdiff_t>(row) * sourcePitch, rowBytes);
  } else {
    ConvertYuy2(picture, sourcePitch, width, height, pixels, surface.Pitch(), surface.Format());
  }
}

int CreateRendererSurface(Surface &surface, int width, int height, bool yuy2First,
                          const std::function<void(const char *line)> &log, Surface::Allocator allocate,
                          Surface::Deallocator deallocate) {
  const DisplayFacts facts = CurrentDisplayFacts();
  if (facts.colourDepth != 16 && facts.colourDepth != 24 && facts.colourDepth != 32) {
    log("Color depth  error \n");
    return 0;
  }
  uint32_t result = 1;  // 1: no YUY2 surface was tried
  if (yuy2First) {
    errno = 0;
    if (facts.yuy2Surfaces && surface.Create(width, height, PixelFormat::kYuy2, allocate, deallocate)) return 1;
    result = kSurfaceCreationFailed;
  }
  char line[96];
  std::snprintf(line, sizeof line, "[2]CreateSurface  Fail  =%X  Errors= %d \n", result, errno);
  log(line);
  errno = 0;
  if (surface.Create(width, height, PixelFormat::kBgrx32, allocate, deallocate)) return 2;
  std::snprintf(line, sizeof line, "[3]CreateSurface  Fail  =%X  Errors= %d\n", kSurfaceCreationFailed, errno);
  log(line);
  return -1;
}

}  // namespace plat
