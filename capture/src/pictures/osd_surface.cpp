#include "osd_surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vexo_cap_app.h"

namespace vexohw {
namespace {

constexpr int kBytesPerSurfacePixel = 3;
constexpr int kColumnStep = 8;  // stamped ranges are whole steps of 8 columns and 2 rows
constexpr int kRowStep = 2;
constexpr uint8_t kStampedLuma = 0xFF;    // the word 0x80FF, low byte first
constexpr uint8_t kStampedChroma = 0x80;
constexpr int kInitialCaptionHeight = 22;
constexpr int kInitialCaptionPosition = 120;
constexpr int kThinWeight = 100;
constexpr char kHdMarker[] = "HD";

// Copies text into out, cut to fit at a character boundary, zero-terminated.
void FormatOsdString(char (&out)[kOsdStringBytes], const char *text) {
  size_t length = text ? std::strlen(text) : 0;
  if (length >= sizeof out) {
    length = sizeof out - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  if (length > 0) std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

OsdFontStyle NoSignalFontFor(int surfaceWidth) {
  // The caption grows with the picture. A full-width PAL/NTSC picture (704) keeps the 42-pixel
  // caption of the narrower sizes.
  if (surfaceWidth <= 200) return {22, 0, 0};
  if (surfaceWidth < 320) return {24, 0, 0};
  if (surfaceWidth < 352) return {40, 0, 0};
  if (surfaceWidth < 640 || surfaceWidth == 704) return {42, 0, 0};
  return {56, 0, kThinWeight};
}

void StampLitPixels(const uint8_t *surface, int width, int height, int x0, int y0, int x1, int y1, uint8_t *picture) {
  if (surface == nullptr || picture == nullptr || width <= 0 || height <= 0) return;
  // 64-bit, so no position a caller passes can overflow the widening; divisions truncate toward 0.
  int64_t xs = static_cast<int64_t>(x0) / kColumnStep * kColumnStep;
  int64_t xe = xs + (static_cast<int64_t>(x1) - xs) / kColumnStep * kColumnStep + kColumnStep;
  int64_t ys = static_cast<int64_t>(y0) / kRowStep * kRowStep;
  int64_t ye = ys + (static_cast<int64_t>(y1) - y0) / kRowStep * kRowStep + kRowStep;
  xs = std::max<int64_t>(xs, 0);
  if (xs > width) return;
  xe = std::clamp<int64_t>(xe, 0, width);
  ys = std::max<int64_t>(ys, 0);
  if (ys > height) return;
  ye = std::clamp<int64_t>(ye, 0, height);
  if (ys >= ye) return;
  const size_t surfaceRow = static_cast<size_t>(width) * kBytesPerSurfacePixel;
  const size_t pictureRow = static_cast<size_t>(width) * 2;
  for (int64_t r = ys; r < ye; ++r) {
    const uint8_t *source = surface + static_cast<size_t>(height - 1 - r) * surfaceRow;
    uint8_t *target = picture + static_cast<size_t>(r) * pictureRow;
    for (int64_t c = xs; c < xe; ++c) {
      if (source[c * kBytesPerSurfacePixel + 2] == 0) continue;  // red byte: blue, green, red
      target[c * 2] = kStampedLuma;
      target[c * 2 + 1] = kStampedChroma;
    }
  }
}

COsd::COsd(OsdFontSet &fonts)
    : fonts_(fonts),
      noSignalFont_(&fonts.Typeface({kInitialCaptionHeight, 0, 0})),
      noSignalX_(kInitialCaptionPosition),
      noSignalY_(kInitialCaptionPosition) {}

COsd::~COsd() {
  plat::CsLock hold(lock_);
  ReleaseLocked();
}

int COsd::ResizeTextSurface(int width, int height) {
  plat::CsLock hold(lock_);
  bytes_.reset();
  byteCount_ = 0;
  width_ = width;
  height_ = height;
  if (width <= 0 || height <= 0) {
    ReleaseLocked();
    return 0;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerSurfacePixel;
  bytes_.reset(new (std::nothrow) uint8_t[count]);
  if (!bytes_) {
    ReleaseLocked();
    return 0;
  }
  byteCount_ = count;
  std::memset(bytes_.get(), 0, byteCount_);
  dirtyTop_ = dirtyBottom_ = 0;
  ChooseNoSignalFont();
  return 1;
}

void COsd::ReleaseTextSurface() {
  plat::CsLock hold(lock_);
  ReleaseLocked();
}

void COsd::ReleaseLocked() {
  bytes_.reset();
  byteCount_ = 0;
  dirtyTop_ = dirtyBottom_ = 0;
  width_ = 0;
  height_ = 0;
  noSignalFont_ = nullptr;
}

void COsd::ChooseNoSignalFont() {
  noSignalFont_ = &fonts_.Typeface(NoSignalFontFor(width_));
  const int textWidth = noSignalFont_->MeasureText(kNoSignalCaption);
  noSignalX_ = (width_ - textWidth) / 2;
  noSignalY_ = (height_ - noSignalFont_->CellHeight()) / 2;
}

void COsd::ClearTextSurface() {
  plat::CsLock hold(lock_);
  if (bytes_ && dirtyTop_ < dirtyBottom_) {
    // Rows are stored bottom-up: text rows [top, bottom) are surface rows (height - bottom, height - top].
    const size_t row = static_cast<size_t>(width_) * kBytesPerSurfacePixel;
    std::memset(bytes_.get() + static_cast<size_t>(height_ - dirtyBottom_) * row, 0,
                static_cast<size_t>(dirtyBottom_ - dirtyTop_) * row);
  }
  dirtyTop_ = dirtyBottom_ = 0;
}

int COsd::DrawOsdText(const char *text, uint8_t *picture, const OsdTypeface *font, int x, int y) {
  plat::CsLock hold(lock_);
  if (!bytes_ || !picture || !font || !font->Usable() || !text) return 1;
  const auto [rowsTop, rowsBottom] = font->DrawText(OsdBitmap24{bytes_.get(), width_, height_}, text, x, y);
  if (rowsTop < rowsBottom) {
    dirtyTop_ = dirtyTop_ < dirtyBottom_ ? std::min(dirtyTop_, rowsTop) : rowsTop;
    dirtyBottom_ = std::max(dirtyBottom_, rowsBottom);
  }
  const int64_t right = static_cast<int64_t>(x) + font->MeasureText(text);
  const int64_t bottom = static_cast<int64_t>(y) + font->CellHeight();
  StampLitPixels(bytes_.get(), width_, height_, x, y, static_cast<int>(std::min<int64_t>(right, INT32_MAX)),
                 static_cast<int>(std::min<int64_t>(bottom, INT32_MAX)), picture);
  return 1;
}

int COsd::DrawTimeText(const char *time, uint8_t *picture, const OsdTypeface *font, int x, int y) {
  char text[kOsdStringBytes];
  FormatOsdString(text, time);
  return DrawOsdText(text, picture, font, x, y);
}

int COsd::DrawHdMarker(uint8_t *picture, const OsdTypeface *font, int x, int y) {
  char text[kOsdStringBytes];
  FormatOsdString(text, kHdMarker);
  return DrawOsdText(text, picture, font, x, y);
}

int COsd::DrawNoSignalText(const char *caption, uint8_t *picture) {
  char text[kOsdStringBytes];
  FormatOsdString(text, caption);
  plat::CsLock hold(lock_);
  if (!noSignalFont_) return 1;
  return DrawOsdText(text, picture, noSignalFont_, noSignalX_, noSignalY_);
}

void COsd::Size(int &width, int &height) const {
  plat::CsLock hold(lock_);
  width = width_;
  height = height_;
}

const OsdTypeface *COsd::NoSignalFont() const {
  plat::CsLock hold(lock_);
  return noSignalFont_;
}

void COsd::NoSignalPosition(int &x, int &y) const {
  plat::CsLock hold(lock_);
  x = noSignalX_;
  y = noSignalY_;
}

uint8_t COsd::SurfaceRed(int column, int row) const {
  plat::CsLock hold(lock_);
  if (!bytes_ || column < 0 || row < 0 || column >= width_ || row >= height_) return 0;
  return bytes_[(static_cast<size_t>(height_ - 1 - row) * static_cast<size_t>(width_) + static_cast<size_t>(column)) *
                    kBytesPerSurfacePixel +
                2];
}

}  // namespace vexohw
