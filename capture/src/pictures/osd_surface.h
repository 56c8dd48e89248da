// The text surface of one channel (COsd): a 24-bit picture of the channel's size into which texts
// are drawn white on black; the lit pixels of each drawn text's rectangle are then stamped into
// the channel's YUY2 picture as white (the word 0x80FF: luma 255, chroma 128). Only lit pixels
// change the picture; the picture shows through everywhere else.
//
// A picture's texts change rarely (the time once a second), so the surface remembers the draws made
// since it was last really cleared, each with the picture pixels its stamp lit. A clear only marks
// the surface; when the draws after it come again in the same order with the same arguments, each
// stamp's pixels are written straight into the new picture (a stamp depends only on the surface
// at that moment, which the same draws in the same order make the same). At the first draw that
// differs the surface is really cleared, the draws that matched are drawn into it again, and
// drawing goes on as usual. Every picture gets the same bytes as when each clear is real.
//
// Threads: one lock guards the whole object, so drawing and resizing never overlap. A surface is
// used by the completion thread of its device (and that device's stream hand-offs); the owner
// destroys it once those threads have stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osd_typeface.h"
#include "platform/sync.h"

namespace vexohw {

// Room for the formatted text of one draw; longer texts are cut.
inline constexpr int kOsdStringBytes = 128;

// The caption font's cell height and weight for a surface of the given width.
OsdFontStyle NoSignalFontFor(int surfaceWidth);

// Stamps the lit pixels of the rectangle (x0, y0)-(x1, y1) of a bottom-up 24-bit surface of
// width x height into a YUY2 picture of the same size (rows top to bottom): the range is widened
// to whole 8-pixel columns and 2-pixel rows (plus one more step of each) and cut at the picture's
// edges. A pixel is lit when its red byte is not 0.
void StampLitPixels(const uint8_t *surface, int width, int height, int x0, int y0, int x1, int y1, uint8_t *picture);

class COsd {
 public:
  // fonts: where the caption font comes from (the process's set unless a test gives another).
  explicit COsd(OsdFontSet &fonts = OsdFontSet::Process());
  virtual ~COsd();
  COsd(const COsd &) = delete;
  COsd &operator=(const COsd &) = delete;

  // Makes the surface width x height (cleared) and chooses the caption font and its centred
  // position. 1 on success; 0 on failure, with the surface released.
  int ResizeTextSurface(int width, int height);
  // Frees the surface and the caption font; the size becomes 0 x 0.
  void ReleaseTextSurface();
  // Every surface byte to 0 as the next draw and SurfaceRed see it. The bytes are written when a
  // later draw differs from the ones remembered, and then only the rows text was drawn into
  // since the last real clear (the others are 0 already).
  void ClearTextSurface();
  // Draws the zero-terminated UTF-8 text with font at (x, y) and stamps it into picture, a YUY2
  // picture of the surface's size. Nothing happens without a surface, a font or a picture.
  // Always 1.
  int DrawOsdText(const char *text, uint8_t *picture, const OsdTypeface *font, int x, int y);
  int DrawTimeText(const char *time, uint8_t *picture, const OsdTypeface *font, int x, int y);
  int DrawHdMarker(uint8_t *picture, const OsdTypeface *font, int x, int y);
  // The caption, centred, with the surface's caption font; nothing without that font.
  int DrawNoSignalText(const char *caption, uint8_t *picture);

  void Size(int &width, int &height) const;
  // The caption font (null after a release) and its position.
  const OsdTypeface *NoSignalFont() const;
  void NoSignalPosition(int &x, int &y) const;
  // Copies the surface's red byte of pixel (column, row from the top); 0 outside.
  uint8_t SurfaceRed(int column, int row) const;

 private:
  // Lit picture pixels [start, start + count), start = row * width + column.
  struct StampRun {
    size_t start;
    uint32_t count;
  };
  // One draw since the last real clear and what its stamp lit.
  struct RememberedDraw {
    std::string text;
    const OsdTypeface *font = nullptr;
    int x = 0, y = 0;
    std::vector<StampRun> runs;
  };

  // Caller holds lock_.
  void ReleaseLocked();
  void ChooseNoSignalFont();
  void ForgetDrawsLocked();
  // Writes 0 over the dirty rows.
  void EraseLocked() const;
  // Makes the bytes hold what the clear and the draws replayed since it give.
  void SettleLocked() const;
  // Draws into the bytes and widens the dirty rows.
  void DrawIntoSurfaceLocked(const char *text, const OsdTypeface &font, int x, int y) const;

  OsdFontSet &fonts_;
  mutable plat::CriticalSection lock_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t byteCount_ = 0;
  // Rows (from the top) that text may have been drawn into since the surface was last all 0.
  // Mutable with the draw memory: reading the surface settles a pending clear.
  mutable int dirtyTop_ = 0, dirtyBottom_ = 0;
  // The draws in the bytes since the last real clear, in order: the first remembered_ of draws_
  // (the rest is storage kept for reuse). Complete unless untracked_ (a draw went in without
  // being remembered: too many or too large), when the next clear is real.
  mutable std::vector<RememberedDraw> draws_;
  mutable size_t remembered_ = 0;
  mutable size_t rememberedRuns_ = 0;
  mutable bool untracked_ = false;
  // A clear not yet written, and how many remembered draws were replayed since it.
  mutable bool clearPending_ = false;
  mutable size_t replayed_ = 0;
  int width_ = 0;
  int height_ = 0;
  const OsdTypeface *noSignalFont_ = nullptr;
  int noSignalX_ = 120;
  int noSignalY_ = 120;
};

}  // namespace vexohw
