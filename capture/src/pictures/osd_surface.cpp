/*
 * Keeps a channel's text surface: a bottom-up 24-bit bitmap that texts are drawn into through
 * OsdTypeface. The lit pixels of each text's rectangle are then painted as white into the
 * channel's YUY2 picture. DrawOsdText is the single path for drawing. DrawTimeText, DrawHdMarker
 * and DrawNoSignalText first copy their text through a 128-byte buffer and then call it. The draws
 * made since the last real clear are remembered together with the picture runs they lit. After
 * ClearTextSurface, identical draws only repaint those runs. SettleLocked turns a pending clear
 * into a real erase plus redraw once the sequence diverges, or once SurfaceRed reads the bytes.
 */
#include "osd_surface.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "vexo_cap_app.h"

namespace vexohw {
namespace {

constexpr int kBytesPerSurfacePixel = 3;
constexpr int kColumnStep = 8;  // stamped ranges are whole steps of 8 columns and 2 rows
constexpr int kRowStep = 2;
// Each YUY2 pixel takes two bytes: its own luma, then its share of the pair's chroma. Setting the
// chroma to 128 keeps the colour neutral.
constexpr uint8_t kStampedLuma = 0xFF;    // the word 0x80FF, low byte first
constexpr uint8_t kStampedChroma = 0x80;
constexpr int kInitialCaptionHeight = 22;
constexpr int kInitialCaptionPosition = 120;
constexpr int kThinWeight = 100;
constexpr char kHdMarker[] = "HD";
// What a surface remembers of its draws (a channel's picture has two or three texts of some
// hundred runs each); past either bound a draw is not remembered and the next clear is real.
constexpr size_t kMaxRememberedDraws = 8;
constexpr size_t kMaxRememberedRuns = 16384;

// Copies text into out, cut to fit at a character boundary, zero-terminated.
void FormatOsdString(char (&out)[kOsdStringBytes], const char *text) {
  // A null text gives the empty string. If the text would fill the 128 bytes, it is cut to 127
  // bytes. The cut then moves back while the first dropped byte is a UTF-8 continuation byte, so a
  // character is never split. For example, a 3-byte character starting at byte 126 makes byte 127
  // a continuation, so 126 bytes are copied.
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
  // The checks run from narrow to wide. 200 gives 22, 300 gives 24, 340 gives 40, 352 and 704 give
  // 42, and 640 or 720 give 56 with the thin weight.
  if (surfaceWidth < 320) return {24, 0, 0};
  if (surfaceWidth < 352) return {40, 0, 0};
  if (surfaceWidth < 640 || surfaceWidth == 704) return {42, 0, 0};
  return {56, 0, kThinWeight};
}

namespace {

// Calls lit(start, count) for each run of lit surface pixels of the stamped range (see
// StampLitPixels), start being the picture pixel row * width + column. Runs end at row ends.
template <typename Lit>
void ForEachLitRun(const uint8_t *surface, int width, int height, int x0, int y0, int x1, int y1, Lit lit) {
  if (surface == nullptr || width <= 0 || height <= 0) return;
  // 64-bit, so no position a caller passes can overflow the widening; divisions truncate toward 0.
  int64_t xs = static_cast<int64_t>(x0) / kColumnStep * kColumnStep;
  int64_t xe = xs + (static_cast<int64_t>(x1) - xs) / kColumnStep * kColumnStep + kColumnStep;
  int64_t ys = static_cast<int64_t>(y0) / kRowStep * kRowStep;
  int64_t ye = ys + (static_cast<int64_t>(y1) - y0) / kRowStep * kRowStep + kRowStep;
  // Clipping: a range that starts past the right or bottom edge is dropped. The rest is cut to [0,
  // width) x [0, height).
  xs = std::max<int64_t>(xs, 0);
  if (xs > width) return;
  xe = std::clamp<int64_t>(xe, 0, width);
  ys = std::max<int64_t>(ys, 0);
  if (ys > height) return;
  ye = std::clamp<int64_t>(ye, 0, height);
  if (ys >= ye) return;
  const size_t surfaceRow = static_cast<size_t>(width) * kBytesPerSurfacePixel;
  for (int64_t r = ys; r < ye; ++r) {
    // The surface is stored bottom-up while the picture is top-down. Picture row r therefore reads
    // surface row height-1-r, so row 0 of a 240-row surface is surface row 239.
    const uint8_t *source = surface + static_cast<size_t>(height - 1 - r) * surfaceRow;
    const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int64_t c = xs; c < xe; ++c) {
      if (source[c * kBytesPerSurfacePixel + 2] == 0) continue;  // red byte: blue, green, red
      const int64_t first = c;
      while (c + 1 < xe && source[(c + 1) * kBytesPerSurfacePixel + 2] != 0) ++c;
      lit(rowStart + static_cast<size_t>(first), static_cast<uint32_t>(c + 1 - first));
    }
  }
}

void PaintStamped(uint8_t *picture, size_t start, uint32_t count) {
  // start counts pixels; at two bytes per YUY2 pixel the byte offset is start*2.
  uint8_t *target = picture + start * 2;
  for (uint32_t i = 0; i < count; ++i) {
    target[i * 2] = kStampedLuma;
    target[i * 2 + 1] = kStampedChroma;
  }
}

}  // namespace

void StampLitPixels(const uint8_t *surface, int width, int height, int x0, int y0, int x1, int y1, uint8_t *picture) {
  if (picture == nullptr) return;
  ForEachLitRun(surface, width, height, x0, y0, x1, y1,
                [picture](size_t start, uint32_t count) { PaintStamped(picture, start, count); });
}

// The caption font and position are available before the first resize, so NoSignalFont and
// NoSignalPosition have values. Drawing still needs ResizeTextSurface to make the bytes.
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
  // The old bytes are freed before the new ones are allocated, so both buffers are never held at
  // once.
  bytes_.reset();
  byteCount_ = 0;
  width_ = width;
  height_ = height;
  // A zero or negative size releases everything: the size becomes 0 x 0 and the caption font null.
  // DrawNoSignalText then draws nothing.
  if (width <= 0 || height <= 0) {
    ReleaseLocked();
    return 0;
  }
  // For example, 640 x 240 needs 640*240*3 = 460800 bytes; nothrow makes a failed allocation
  // return 0 instead of throwing.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerSurfacePixel;
  bytes_.reset(new (std::nothrow) uint8_t[count]);
  if (!bytes_) {
    ReleaseLocked();
    return 0;
  }
  byteCount_ = count;
  std::memset(bytes_.get(), 0, byteCount_);
  // The fresh buffer is all zero, so no rows are dirty and no earlier draw describes it.
  dirtyTop_ = dirtyBottom_ = 0;
  ForgetDrawsLocked();
  // Runs after width_ and height_ are set, because the font and the centring both depend on them.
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
  ForgetDrawsLocked();
  draws_.clear();
  // Unlike ForgetDrawsLocked, this also frees the storage kept for the remembered draws.
  draws_.shrink_to_fit();
  width_ = 0;
  height_ = 0;
  noSignalFont_ = nullptr;
}

void COsd::ChooseNoSignalFont() {
  // Worked example: a width of 640 picks the 56-pixel thin style. A caption measuring 300 pixels
  // then gets x = (640-300)/2 = 170. A 240-row surface with a 56-row cell gets y = 92.
  noSignalFont_ = &fonts_.Typeface(NoSignalFontFor(width_));
  const int textWidth = noSignalFont_->MeasureText(kNoSignalCaption);
  noSignalX_ = (width_ - textWidth) / 2;
  noSignalY_ = (height_ - noSignalFont_->CellHeight()) / 2;
}

void COsd::ForgetDrawsLocked() {
  // Only the counters reset; draws_ entries keep their strings and run vectors for reuse by later
  // draws.
  remembered_ = 0;
  rememberedRuns_ = 0;
  untracked_ = false;
  clearPending_ = false;
  replayed_ = 0;
}

void COsd::EraseLocked() const {
  if (bytes_ && dirtyTop_ < dirtyBottom_) {
    // Rows are stored bottom-up: text rows [top, bottom) are surface rows (height - bottom, height - top].
    const size_t row = static_cast<size_t>(width_) * kBytesPerSurfacePixel;
    // For example, with height 240 and dirty rows [10, 30), the erase starts at surface row 210
    // and zeroes 20 rows.
    std::memset(bytes_.get() + static_cast<size_t>(height_ - dirtyBottom_) * row, 0,
                static_cast<size_t>(dirtyBottom_ - dirtyTop_) * row);
  }
  dirtyTop_ = dirtyBottom_ = 0;
}

void COsd::DrawIntoSurfaceLocked(const char *text, const OsdTypeface &font, int x, int y) const {
  const auto [rowsTop, rowsBottom] = font.DrawText(OsdBitmap24{bytes_.get(), width_, height_}, text, x, y);
  if (rowsTop < rowsBottom) {
    // When no rows are dirty yet, the range is taken from the draw alone rather than taking the
    // minimum with a stale 0. For example, [0,0) plus a draw of [40,58) gives [40,58), and a later
    // draw of [10,28) widens it to [10,58).
    dirtyTop_ = dirtyTop_ < dirtyBottom_ ? std::min(dirtyTop_, rowsTop) : rowsTop;
    dirtyBottom_ = std::max(dirtyBottom_, rowsBottom);
  }
}

void COsd::SettleLocked() const {
  if (!clearPending_) return;
  clearPending_ = false;
  // Every remembered draw was matched, so the bytes already hold the cleared-and-redrawn state.
  if (replayed_ == remembered_) return;  // the bytes hold exactly the replayed draws already
  // Worked example: three draws were remembered and two were replayed before a differing text
  // arrived. The dirty rows are erased and the two matched draws are drawn again. The surface then
  // holds exactly those two, and their stored runs stay valid because the surface content they
  // came from is reproduced.
  EraseLocked();
  remembered_ = replayed_;
  rememberedRuns_ = 0;
  for (size_t i = 0; i < remembered_; ++i) {
    const RememberedDraw &draw = draws_[i];
    DrawIntoSurfaceLocked(draw.text.c_str(), *draw.font, draw.x, draw.y);
    rememberedRuns_ += draw.runs.size();
  }
}

void COsd::ClearTextSurface() {
  plat::CsLock hold(lock_);
  // With an untracked draw, the remembered list cannot reproduce the bytes, so the clear happens
  // now. With nothing remembered, erasing costs only the dirty rows, if any.
  if (untracked_ || remembered_ == 0) {
    EraseLocked();
    ForgetDrawsLocked();
    return;
  }
  // The erase is deferred: the next draws are compared with draws_ starting from the first.
  clearPending_ = true;
  replayed_ = 0;
}

int COsd::DrawOsdText(const char *text, uint8_t *picture, const OsdTypeface *font, int x, int y) {
  plat::CsLock hold(lock_);
  // Missing bytes, picture, font or text, or an unusable font, leave both the surface and the
  // picture unchanged. The return value is still 1.
  if (!bytes_ || !picture || !font || !font->Usable() || !text) return 1;
  if (clearPending_) {
    if (replayed_ < remembered_) {
      const RememberedDraw &next = draws_[replayed_];
      // A replay needs the same font object (compared by pointer), the same position and the same
      // text. The font pointer is stable because OsdFontSet::Typeface hands back one object per
      // style.
      if (next.font == font && next.x == x && next.y == y && next.text == text) {
        // On a match the surface is not touched. Only the stored runs are painted into the new
        // picture.
        for (const StampRun &run : next.runs) PaintStamped(picture, run.start, run.count);
        ++replayed_;
        return 1;
      }
    }
    // A differing draw, or one beyond the remembered count, makes the pending clear real before
    // drawing.
    SettleLocked();
  }
  DrawIntoSurfaceLocked(text, *font, x, y);
  const int64_t right = static_cast<int64_t>(x) + font->MeasureText(text);
  const int64_t bottom = static_cast<int64_t>(y) + font->CellHeight();
  // The end corner is computed in 64 bits and capped, so a position near INT32_MAX does not wrap
  // when converted back to int.
  const int x1 = static_cast<int>(std::min<int64_t>(right, INT32_MAX));
  const int y1 = static_cast<int>(std::min<int64_t>(bottom, INT32_MAX));
  // Once eight draws are remembered, or one draw was untracked, further draws are stamped without
  // being recorded. This keeps untracked_ set, so the next clear is a real one.
  if (untracked_ || remembered_ == kMaxRememberedDraws) {
    untracked_ = true;
    StampLitPixels(bytes_.get(), width_, height_, x, y, x1, y1, picture);
    return 1;
  }
  // Entries past the remembered ones keep their storage for the next texts.
  if (remembered_ == draws_.size()) draws_.emplace_back();
  RememberedDraw &draw = draws_[remembered_];
  draw.text.assign(text);
  draw.font = font;
  draw.x = x;
  draw.y = y;
  draw.runs.clear();
  bool remembering = true;
  // Every run is painted. Recording stops once the runs of all remembered draws would exceed
  // 16384. In that case the draw is not counted in remembered_ and the surface becomes untracked.
  ForEachLitRun(bytes_.get(), width_, height_, x, y, x1, y1, [&](size_t start, uint32_t count) {
    PaintStamped(picture, start, count);
    if (!remembering) return;
    if (rememberedRuns_ + draw.runs.size() == kMaxRememberedRuns) {
      remembering = false;
      return;
    }
    draw.runs.push_back({start, count});
  });
  if (remembering) {
    rememberedRuns_ += draw.runs.size();
    ++remembered_;
  } else {
    untracked_ = true;
  }
  return 1;
}

int COsd::DrawTimeText(const char *time, uint8_t *picture, const OsdTypeface *font, int x, int y) {
  char text[kOsdStringBytes];
  // The time passes through the 128-byte buffer, so the text that is remembered and compared is
  // the cut copy.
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
  // After a release the caption font is null, and the caption is skipped.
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
  // Settles a pending clear first, so a reader sees zeros rather than the deferred bytes.
  SettleLocked();
  return bytes_[(static_cast<size_t>(height_ - 1 - row) * static_cast<size_t>(width_) + static_cast<size_t>(column)) *
                    kBytesPerSurfacePixel +
                2];
}

}  // namespace vexohw
