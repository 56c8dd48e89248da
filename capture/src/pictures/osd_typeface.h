// The fonts of the on-screen texts: FreeType over the fonts the system ships, drawn without
// anti-aliasing, because a text surface pixel is either lit (stamped white into the picture) or
// not.
//
// Faces: Liberation Sans (the same advance widths as the face the texts were laid out for) for
// everything it covers, WenQuanYi Micro Hei for the characters it lacks (Chinese channel names).
// A font is asked for in the terms of a Windows logical font (OsdFontStyle) and mapped the way the
// Windows text renderer maps it: a positive height is the cell height (ascent + descent), a
// positive width the average character width (the face is scaled horizontally to it). Liberation
// has no thin face: weight 100 draws with the regular face.
//
// Threads: everything here may be used from any thread. FreeType calls are serialised by one lock
// per font set; glyphs are rendered once per typeface and kept, so drawing a text that was drawn
// before takes only a shared lock and allocates nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexohw {

struct OsdFontStyle {
  int height = 0;  // cell height in pixels; 0 or below draws nothing
  int width = 0;   // average character width in pixels; 0 keeps the face's proportions
  int weight = 0;  // 0 = normal; kept for the caller, every weight draws with the regular face
  bool operator<(const OsdFontStyle &other) const {
    if (height != other.height) return height < other.height;
    if (width != other.width) return width < other.width;
    return weight < other.weight;
  }
  bool operator==(const OsdFontStyle &other) const = default;
};

// A 24-bit picture as the text surfaces keep it: rows of width x 3 bytes, blue, green, red, the
// bottom row first, no padding.
struct OsdBitmap24 {
  uint8_t *bytes = nullptr;
  int width = 0;
  int height = 0;
};

// One glyph as lit pixels.
struct OsdGlyph {
  int left = 0;     // from the pen position to the first column
  int top = 0;      // from the first row to the baseline (rows above it)
  int width = 0;
  int rows = 0;
  int advance = 0;  // pen movement in whole pixels
  std::vector<uint8_t> lit;  // rows x width, 1 = lit
};

class OsdFontSet;

// A font of one size. Made by its font set and kept as long as the set; never copied.
class OsdTypeface {
 public:
  OsdTypeface(const OsdFontSet &set, const OsdFontStyle &style);
  OsdTypeface(const OsdTypeface &) = delete;
  OsdTypeface &operator=(const OsdTypeface &) = delete;

  const OsdFontStyle &Style() const { return style_; }
  // False when the set has no usable face or the height is not positive: nothing is drawn.
  bool Usable() const { return usable_; }
  int CellHeight() const { return usable_ ? style_.height : 0; }
  int Ascent() const { return ascent_; }

  // Width in pixels of the UTF-8 text up to its first zero byte (the sum of the advances).
  int MeasureText(const char *utf8) const;
  // Draws the text with its cell's top-left corner at (x, y) of the bitmap (rows counted from the
  // top): the cell behind the text becomes black, the glyphs white. Pixels outside the bitmap are
  // cut. Invalid UTF-8 bytes draw as the replacement character. Returns the rows it may have
  // written, [first, second) within the bitmap (empty when none).
  std::pair<int, int> DrawText(const OsdBitmap24 &bitmap, const char *utf8, int x, int y) const;

 private:
  const OsdGlyph *Glyph(char32_t codePoint) const;

  const OsdFontSet &set_;
  OsdFontStyle style_;
  bool usable_ = false;
  int ascent_ = 0;
  // FreeType character sizes (26.6 pixels) of the main face and of the fallback face.
  long mainWidth26_ = 0, mainHeight26_ = 0;
  long fallbackWidth26_ = 0, fallbackHeight26_ = 0;
  mutable std::shared_mutex glyphsLock_;
  mutable std::unordered_map<char32_t, OsdGlyph> glyphs_;
};

// Two font files (the main face and the fallback face) opened once, and the typefaces made from
// them. A file that cannot be opened is logged once, when the set is made.
class OsdFontSet {
 public:
  OsdFontSet(const std::string &mainFile, const std::string &fallbackFile);
  ~OsdFontSet();
  OsdFontSet(const OsdFontSet &) = delete;
  OsdFontSet &operator=(const OsdFontSet &) = delete;

  // The process's set: Liberation Sans and WenQuanYi Micro Hei, found at their Debian paths or
  // through fontconfig. Made at first use; library-lifetime state (library_state.h).
  static OsdFontSet &Process();

  bool HasMainFace() const { return main_.face != nullptr; }
  // The typeface for style, made at first use and kept with the set.
  const OsdTypeface &Typeface(const OsdFontStyle &style);

 private:
  friend class OsdTypeface;
  struct Face {
    void *face = nullptr;  // FT_Face
    int unitsPerEm = 0;
    int ascent = 0;        // design units of the Windows cell (ascent + descent = the cell)
    int descent = 0;
    int averageWidth = 0;  // design units
  };
  bool OpenFace(const std::string &file, Face &face);
  // Renders a glyph of the code point at the given sizes; the fallback face is used when the main
  // face lacks the character.
  bool RenderGlyph(char32_t codePoint, long mainWidth26, long mainHeight26, long fallbackWidth26,
                   long fallbackHeight26, OsdGlyph &glyph) const;

  void *library_ = nullptr;  // FT_Library
  Face main_;
  Face fallback_;
  mutable std::mutex freetypeLock_;
  std::mutex typefacesLock_;
  std::map<OsdFontStyle, std::unique_ptr<OsdTypeface>> typefaces_;
};

// Reads one code point from UTF-8 text and moves text past it; 0 at the terminating zero. A byte
// that does not start a valid sequence gives U+FFFD and is skipped alone.
char32_t NextCodePoint(const char *&text);

}  // namespace vexohw
