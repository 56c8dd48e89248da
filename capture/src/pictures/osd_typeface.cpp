/*
 * Renders UTF-8 text into bottom-up 24-bit bitmaps with FreeType. OsdFontSet opens a main face and
 * a fallback face, each found at a fixed path or through fontconfig. It hands out one cached
 * OsdTypeface per style and renders monochrome glyphs under a lock, because both faces are shared
 * by every style. OsdTypeface converts its pixel cell into FreeType 26.6 sizes once and caches
 * each rendered glyph. DrawText blackens the text's cell, sets glyph pixels to 0xFF and returns
 * the rows it touched, which COsd keeps as its dirty range.
 */
#include "osd_typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "debug_log.h"
#include "library_state.h"

namespace vexohw {
namespace {

constexpr char kMainFontFile[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr char kFallbackFontFile[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// fontconfig's own tool, for systems that keep the fonts elsewhere. Fixed commands: nothing from
// outside reaches the shell.
constexpr char kMainFontQuery[] = "fc-match -f '%{file}' 'Liberation Sans:style=Regular' 2>/dev/null";
constexpr char kFallbackFontQuery[] = "fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null";
constexpr char32_t kReplacement = 0xFFFD;
constexpr double kSubPixels = 64.0;  // FreeType's 26.6 fixed point

FT_Face AsFace(void *face) { return static_cast<FT_Face>(face); }

// The file at path when it can be read, else the file fontconfig names for the query.
std::string FindFontFile(const char *path, const char *query) {
  // A readable file at the fixed path wins. Otherwise all of the command's output is collected as
  // the path.
  if (access(path, R_OK) == 0) return path;
  std::string found;
  if (FILE *pipe = popen(query, "r")) {
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) found.append(buffer, n);
    pclose(pipe);
  }
  // Empty output from the query falls back to the fixed path, so opening it fails later and is
  // logged.
  return found.empty() ? std::string(path) : found;
}

// Sets one pixel of a bottom-up 24-bit bitmap; (column, row) counted from the top-left corner.
inline void PutPixel(const OsdBitmap24 &bitmap, int column, int row, uint8_t value) {
  // Pixels outside the bitmap are dropped, so text may be positioned partly off the surface.
  if (column < 0 || row < 0 || column >= bitmap.width || row >= bitmap.height) return;
  const size_t offset =
      (static_cast<size_t>(bitmap.height - 1 - row) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(column)) * 3;
  // All three bytes get the same value, so a lit pixel has a nonzero red byte, which the stamping
  // code tests.
  bitmap.bytes[offset] = value;
  bitmap.bytes[offset + 1] = value;
  bitmap.bytes[offset + 2] = value;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

char32_t NextCodePoint(const char *&text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char lead = p[0];
  // At the terminator, text is not advanced and 0 is returned. This ends the while loops that
  // decode text.
  if (lead == 0) return 0;
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++text;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte or an invalid lead byte gives U+FFFD. The pointer moves by one
    // byte, so decoding resumes at the next byte.
    ++text;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) {  // also stops at the terminating zero
      ++text;
      return kReplacement;
    }
    // Worked example: E2 82 AC decodes as 2, then (2<<6)|2 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF and surrogates all give
  // U+FFFD, and the pointer advances one byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++text;
    return kReplacement;
  }
  text += length;
  return value;
}

// ---- OsdFontSet -------------------------------------------------------------------------------

OsdFontSet::OsdFontSet(const std::string &mainFile, const std::string &fallbackFile) {
  FT_Library library = nullptr;
  // If the library cannot start, library_ stays null. Both OpenFace calls then fail, and every
  // typeface is unusable.
  if (FT_Init_FreeType(&library) != 0) {
    DebugLog("OSD: the font library cannot start; no on-screen text is drawn");
    return;
  }
  library_ = library;
  if (!OpenFace(mainFile, main_))
    DebugLog("OSD: font file %s cannot be opened; no on-screen text is drawn", mainFile.c_str());
  if (!OpenFace(fallbackFile, fallback_))
    DebugLog("OSD: font file %s cannot be opened; characters outside the main font are not drawn",
             fallbackFile.c_str());
}

OsdFontSet::~OsdFontSet() {
  // Typefaces refer to the faces, so they go first, then the faces, then the library.
  typefaces_.clear();
  if (main_.face) FT_Done_Face(AsFace(main_.face));
  if (fallback_.face) FT_Done_Face(AsFace(fallback_.face));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

OsdFontSet &OsdFontSet::Process() {
  // Library-lifetime state (library_state.h): device threads of a host that exits without
  // DeInitDSPs still draw during static destruction.
  return LibraryObject<OsdFontSet>([] {
    return new OsdFontSet(FindFontFile(kMainFontFile, kMainFontQuery),
                          FindFontFile(kFallbackFontFile, kFallbackFontQuery));
  });
}

bool OsdFontSet::OpenFace(const std::string &file, Face &face) {
  FT_Face opened = nullptr;
  if (!library_ || FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), 0, &opened) != 0) return false;
  // A face without outlines, or with zero units per em, is rejected because the size computations
  // divide by units per em.
  if (!FT_IS_SCALABLE(opened) || opened->units_per_EM == 0) {
    FT_Done_Face(opened);
    return false;
  }
  face.face = opened;
  face.unitsPerEm = opened->units_per_EM;
  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(opened, FT_SFNT_OS2));
  // The OS/2 Windows ascent and descent are preferred. Otherwise the hhea ascender is used, with
  // FreeType's negative descender negated.
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    face.ascent = os2->usWinAscent;
    face.descent = os2->usWinDescent;
  } else {
    face.ascent = opened->ascender;
    face.descent = -opened->descender;
  }
  face.averageWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face.unitsPerEm / 2;
  // A zero cell would make OsdTypeface divide by zero, so the em square stands in.
  if (face.ascent + face.descent <= 0) {
    face.ascent = face.unitsPerEm;
    face.descent = 0;
  }
  return true;
}

const OsdTypeface &OsdFontSet::Typeface(const OsdFontStyle &style) {
  std::lock_guard<std::mutex> hold(typefacesLock_);
  // operator[] makes an empty slot on first use of a style. The typeface is built once and, being
  // owned by a unique_ptr, keeps its address for later calls.
  auto &slot = typefaces_[style];
  if (!slot) slot = std::make_unique<OsdTypeface>(*this, style);
  return *slot;
}

bool OsdFontSet::RenderGlyph(char32_t codePoint, long mainWidth26, long mainHeight26, long fallbackWidth26,
                             long fallbackHeight26, OsdGlyph &glyph) const {
  // The faces are shared by every typeface, and FT_Set_Char_Size changes them, so sizing and
  // loading must not interleave between threads.
  std::lock_guard<std::mutex> hold(freetypeLock_);
  FT_Face face = AsFace(main_.face);
  if (!face) return false;
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  long width26 = mainWidth26, height26 = mainHeight26;
  // The fallback face is used only when the main face lacks the character and the fallback has it.
  // Its own 26.6 sizes apply then.
  if (index == 0 && fallback_.face) {
    if (FT_UInt other = FT_Get_Char_Index(AsFace(fallback_.face), codePoint); other != 0) {
      face = AsFace(fallback_.face);
      index = other;
      width26 = fallbackWidth26;
      height26 = fallbackHeight26;
    }
  }
  // A character neither face has draws as the main face's missing-glyph box (index 0).
  if (FT_Set_Char_Size(face, width26, height26, 72, 72) != 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap &bitmap = slot->bitmap;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  // 26.6 rounded to whole pixels. For example, an advance of 650 gives (650+32)>>6 = 10.
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph.lit.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows), 0);
  const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  for (int r = 0; r < glyph.rows; ++r) {
    // A negative pitch means FreeType stored the rows bottom-up, so the rows are read in reverse
    // to keep glyph.lit top-down.
    const unsigned char *row = bitmap.buffer + static_cast<size_t>(bitmap.pitch < 0 ? glyph.rows - 1 - r : r) * pitch;
    for (int c = 0; c < glyph.width; ++c) {
      // Mono bitmaps pack eight pixels per byte, most significant bit first; a gray bitmap counts
      // as lit at 128 or above.
      const bool lit = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c / 8] & (0x80 >> (c % 8))) != 0
                                                               : row[c] >= 128;
      glyph.lit[static_cast<size_t>(r) * static_cast<size_t>(glyph.width) + static_cast<size_t>(c)] = lit ? 1 : 0;
    }
  }
  return true;
}

// ---- OsdTypeface ------------------------------------------------------------------------------

OsdTypeface::OsdTypeface(const OsdFontSet &set, const OsdFontStyle &style) : set_(set), style_(style) {
  const OsdFontSet::Face &main = set.main_;
  // Without a main face or with a height of 0 or less, the typeface measures 0 and draws nothing.
  usable_ = style.height > 0 && main.face != nullptr;
  if (!usable_) return;
  // The cell (ascent + descent of the face's Windows metrics) is scaled to the height; a width
  // scales the face's average character width to it.
  const double cell = main.ascent + main.descent;
  // Worked example: units per em 2048, ascent 1800, descent 400 and height 18. The cell is 2200
  // units, the em is 16.76 pixels, mainHeight26_ is 1072 and ascent_ is round(14.73) = 15. With
  // width 10 and an average width of 1000, the em width is 20.48, giving 1311.
  const double emHeight = style.height * main.unitsPerEm / cell;
  const double emWidth = style.width > 0 ? style.width * static_cast<double>(main.unitsPerEm) / main.averageWidth : emHeight;
  ascent_ = static_cast<int>(std::lround(main.ascent * style.height / cell));
  mainHeight26_ = std::lround(emHeight * kSubPixels);
  mainWidth26_ = std::lround(emWidth * kSubPixels);
  const OsdFontSet::Face &fallback = set.fallback_;
  if (fallback.face) {
    // The fallback face fills the same cell, stretched as the main face is.
    const double fallbackHeight = style.height * fallback.unitsPerEm / static_cast<double>(fallback.ascent + fallback.descent);
    fallbackHeight26_ = std::lround(fallbackHeight * kSubPixels);
    // The fallback keeps the main face's width-to-height ratio, so glyphs from either face are
    // stretched alike.
    fallbackWidth26_ = std::lround(fallbackHeight * emWidth / emHeight * kSubPixels);
  }
}

const OsdGlyph *OsdTypeface::Glyph(char32_t codePoint) const {
  {
    std::shared_lock<std::shared_mutex> read(glyphsLock_);
    auto it = glyphs_.find(codePoint);
    if (it != glyphs_.end()) return &it->second;
  }
  // The render happens outside glyphsLock_. If another thread stored the same character meanwhile,
  // emplace keeps that entry and this one is discarded.
  OsdGlyph glyph;
  // A glyph that cannot be rendered is kept empty, so it is not tried again for every picture.
  if (!set_.RenderGlyph(codePoint, mainWidth26_, mainHeight26_, fallbackWidth26_, fallbackHeight26_, glyph))
    glyph = OsdGlyph{};
  std::unique_lock<std::shared_mutex> write(glyphsLock_);
  return &glyphs_.emplace(codePoint, std::move(glyph)).first->second;
}

int OsdTypeface::MeasureText(const char *utf8) const {
  if (!usable_ || utf8 == nullptr) return 0;
  int width = 0;
  while (char32_t cp = NextCodePoint(utf8)) width += Glyph(cp)->advance;
  return width;
}

std::pair<int, int> OsdTypeface::DrawText(const OsdBitmap24 &bitmap, const char *utf8, int x, int y) const {
  if (!usable_ || utf8 == nullptr || bitmap.bytes == nullptr) return {0, 0};
  // Opaque: the text's cell is black first.
  const int width = MeasureText(utf8);
  // The cell is blackened over the measured width and style_.height rows. Old text is erased only
  // where the new cell covers it.
  for (int r = y; r < y + style_.height; ++r)
    for (int c = x; c < x + width; ++c) PutPixel(bitmap, c, r, 0);
  int top = y, bottom = y + style_.height;
  int pen = x;
  const int baseline = y + ascent_;
  while (char32_t cp = NextCodePoint(utf8)) {
    const OsdGlyph &glyph = *Glyph(cp);
    for (int r = 0; r < glyph.rows; ++r)
      for (int c = 0; c < glyph.width; ++c)
        if (glyph.lit[static_cast<size_t>(r) * static_cast<size_t>(glyph.width) + static_cast<size_t>(c)])
          PutPixel(bitmap, pen + glyph.left + c, baseline - glyph.top + r, 0xFF);
    // The returned range starts as the cell rows and widens for glyphs that reach above or below
    // them. Empty glyphs do not count.
    if (glyph.rows > 0) {
      top = std::min(top, baseline - glyph.top);
      bottom = std::max(bottom, baseline - glyph.top + glyph.rows);
    }
    pen += glyph.advance;
  }
  // The range is clamped to the bitmap. For example, y = -5 with height 18 gives [0, 13), and an
  // unusable font returns [0,0), which COsd treats as no rows.
  top = std::clamp(top, 0, bitmap.height);
  bottom = std::clamp(bottom, top, bitmap.height);
  return {top, bottom};
}

}  // namespace vexohw
