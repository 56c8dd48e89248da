#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "autorun/drawing.h"
#include "autorun/text_controls.h"

namespace autorun {
namespace {

// Windows-1252's characters 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

constexpr size_t kMaxDepth = 1000;         // deeper nesting is taken as plain characters
constexpr size_t kMaxTableEntries = 4096;  // fonts or colours; later entries are dropped
// Bytes of UTF-8 kept per font name; longer names are cut.
constexpr size_t kMaxFontName = 128;
constexpr int kMaxHalfPoints = 3276;       // 1638 points, the most a rich edit control takes

// Encodes one code point as UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four
// above. For example, U+00E9 gives C3 A9.
void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate half
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes 0x80 to 0x9F come from the table; every other byte stands for the same code point, so 0xE9
// gives U+00E9.
uint32_t FromCp1252(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Destinations whose groups hold no text of the document.
bool SkippedDestination(const std::string &word) {
  static const char *const kSkipped[] = {"stylesheet", "info", "pict", "object", "header", "footer", "headerl",
                                         "headerr", "footerl", "footerr", "listtable", "listoverridetable",
                                         "rsidtbl", "generator", "xmlnstbl", "themedata", "datastore",
                                         "latentstyles", "filetbl", "revtbl", "field", "fldinst", "pntext"};
  for (const char *name : kSkipped) {
    if (word == name) return true;
  }
  return false;
}

bool UnderlineWord(const std::string &word) {
  return word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulth" || word == "uldash" ||
         word == "ulwave";
}

enum class Dest : uint8_t { Text, Skip, FontTable, ColorTable };

// One open group: what its text is, the \uc count of fallback characters, the character format.
struct Group {
  Dest dest = Dest::Text;
  int uc = 1;
  RichFormat format;  // font and colour still as the document numbers them
};

class Reader {
 public:
  explicit Reader(const std::string &document) : d_(document), n_(document.size()) {}

  // Starts with one empty paragraph so paragraphs.back() always exists, then steps until the input
  // is used up.
  void Run(RichDocument &doc) {
    doc.paragraphs.emplace_back();
    while (i_ < n_) Step(doc);
    Resolve(doc);
  }

 private:
  Dest Where() const { return groups_.empty() ? Dest::Text : groups_.back().dest; }
  RichFormat Format() const { return groups_.empty() ? RichFormat{} : groups_.back().format; }

  void Step(RichDocument &doc) {
    const char c = d_[i_];
    if (c == '{') {
      ++i_;
      // Past kMaxDepth, the brace is consumed without a new group, so its contents belong to the
      // enclosing group.
      if (groups_.size() >= kMaxDepth) return;
      groups_.push_back(groups_.empty() ? Group{} : groups_.back());
      pendingFallback_ = 0;
    } else if (c == '}') {
      ++i_;
      if (!groups_.empty()) groups_.pop_back();
      pendingFallback_ = 0;
    } else if (c == '\\') {
      if (i_ + 1 >= n_) {
        i_ = n_;
        return;
      }
      const char next = d_[i_ + 1];
      if (std::isalpha(static_cast<unsigned char>(next))) {
        ControlWord(doc);
      } else if (next == '\'') {
        const int hi = i_ + 2 < n_ ? HexValue(d_[i_ + 2]) : -1;
        const int lo = i_ + 3 < n_ ? HexValue(d_[i_ + 3]) : -1;
        // For example, \'e9 consumes four bytes and gives U+00E9, while a cut \'e consumes three
        // bytes and gives nothing.
        i_ += hi < 0 ? 2 : lo < 0 ? 3 : 4;  // a cut escape drops what it has
        if (hi >= 0 && lo >= 0) Character(doc, FromCp1252(static_cast<uint8_t>(hi * 16 + lo)), true);
      } else {
        i_ += 2;
        if (next == '*' && !groups_.empty()) groups_.back().dest = Dest::Skip;  // an optional destination
        if (next == '\\' || next == '{' || next == '}') {
          // An escaped backslash or brace counts as a fallback character; \~ and \_ do not.
          Character(doc, static_cast<uint8_t>(next), true);
        } else if (next == '~') {
          Character(doc, 0xA0, false);
        } else if (next == '_') {
          Character(doc, '-', false);
        }
      }
    } else {
      ++i_;
      if (c == '\r' || c == '\n') return;
      Character(doc, FromCp1252(static_cast<uint8_t>(c)), true);
    }
  }

  // Reads a control word of up to 32 letters and an optional parameter of up to 10 digits, with an
  // optional leading minus, then applies it to the innermost group. on is true with no parameter
  // or a nonzero one, so \b turns bold on and \b0 turns it off.
  void ControlWord(RichDocument &doc) {
    size_t j = i_ + 1;
    while (j < n_ && std::isalpha(static_cast<unsigned char>(d_[j])) && j - i_ <= 32) ++j;
    const std::string word = d_.substr(i_ + 1, j - i_ - 1);
    bool hasParam = false;
    long param = 0;
    size_t k = j;
    if (k < n_ && (d_[k] == '-' || std::isdigit(static_cast<unsigned char>(d_[k])))) {
      const size_t digits = k + (d_[k] == '-' ? 1 : 0);
      size_t end = digits;
      while (end < n_ && std::isdigit(static_cast<unsigned char>(d_[end])) && end - digits < 10) ++end;
      if (end > digits) {
        param = std::strtol(d_.substr(k, end - k).c_str(), nullptr, 10);
        hasParam = true;
        k = end;
      }
    }
    if (k < n_ && d_[k] == ' ') ++k;  // the delimiting blank belongs to the word
    i_ = k;
    const bool on = !hasParam || param != 0;
    RichParagraph &para = doc.paragraphs.back();
    if (word == "pnlvlblt") para.bullet = true;  // inside the optional \pn group, so before the skip test
    if (word == "deff" && hasParam) defaultFont_ = static_cast<int>(std::clamp(param, 0L, 0x7FFFFFFFL));
    if (groups_.empty()) {
      Outside(doc, word);
      return;
    }
    Group &g = groups_.back();
    if (word == "fonttbl") {
      g.dest = Dest::FontTable;
      return;
    }
    if (word == "colortbl") {
      g.dest = Dest::ColorTable;
      return;
    }
    // A skipped destination word marks the rest of its group, and every group opened inside it,
    // since new groups inherit the destination.
    if (SkippedDestination(word)) g.dest = Dest::Skip;
    if (g.dest == Dest::Skip) return;
    if (g.dest == Dest::FontTable) {
      // In the font table, \f starts a new entry and empties the name being gathered; other words
      // there are ignored.
      if (word == "f" && hasParam) {
        fontNumber_ = static_cast<int>(std::clamp(param, 0L, 0x7FFFFFFFL));
        fontName_.clear();
      }
      return;
    }
    if (g.dest == Dest::ColorTable) {
      // A colour word without a parameter reads as 0; values are held to 0..255.
      const int value = static_cast<int>(std::clamp(param, 0L, 255L));
      if (word == "red") red_ = value, colorSeen_ = true;
      if (word == "green") green_ = value, colorSeen_ = true;
      if (word == "blue") blue_ = value, colorSeen_ = true;
      return;
    }
    RichFormat &f = g.format;
    if (word == "par" || word == "sect" || word == "page") {
      NewParagraph(doc);
    } else if (word == "line") {
      Text(doc, "\n");
    } else if (word == "tab") {
      Text(doc, "\t");
    } else if (word == "uc" && hasParam) {
      g.uc = static_cast<int>(std::clamp(param, 0L, 16L));
    } else if (word == "u" && hasParam) {
      Character(doc, static_cast<uint32_t>(param < 0 ? param + 65536 : param) & 0xFFFF, false);
      pendingFallback_ = g.uc;
    } else if (word == "emdash") {
      Character(doc, 0x2014, false);
    } else if (word == "endash") {
      Character(doc, 0x2013, false);
    } else if (word == "bullet") {
      Character(doc, 0x2022, false);
    } else if (word == "pard") {
      // \pard resets the alignment and bullet of the current paragraph only. -1 means no
      // alignment, which WriteRichText writes as none.
      para.alignment = -1;
      para.bullet = false;
    } else if (word == "ql" || word == "qj") {
      para.alignment = 0;
    } else if (word == "qr") {
      para.alignment = 1;
    } else if (word == "qc") {
      para.alignment = 2;
    } else if (word == "plain") {
      f = RichFormat{};
    } else if (word == "f" && hasParam) {
      f.font = static_cast<int>(std::clamp(param, 0L, 0x7FFFFFFFL));
    } else if (word == "fs" && hasParam) {
      f.halfPoints = static_cast<int>(std::clamp(param, 0L, static_cast<long>(kMaxHalfPoints)));
    } else if (word == "cf" && hasParam) {
      f.color = static_cast<int>(std::clamp(param, 0L, 0x7FFFFFFFL));
    } else if (word == "b") {
      SetStyle(f, Font::Bold, on);
    } else if (word == "i") {
      SetStyle(f, Font::Italic, on);
    } else if (UnderlineWord(word)) {
      SetStyle(f, Font::Underline, on);
    } else if (word == "ulnone") {
      SetStyle(f, Font::Underline, false);
    }
  }

  // Words before the first group: only the text-making ones count.
  void Outside(RichDocument &doc, const std::string &word) {
    if (word == "par") NewParagraph(doc);
  }

  static void SetStyle(RichFormat &f, uint8_t bit, bool on) {
    f.style = static_cast<uint8_t>(on ? (f.style | bit) : (f.style & ~bit));
  }

  // A character of the document: text of the current destination. fallback marks those that a
  // \u before may stand for (dropped then).
  void Character(RichDocument &doc, uint32_t c, bool fallback) {
    if (Where() == Dest::Skip) return;
    if (fallback && pendingFallback_ > 0) {
      --pendingFallback_;
      return;
    }
    // A font name gathers until ';', which stores the trimmed name under the last \f number. An
    // entry before any \f is dropped, and once kMaxTableEntries numbers are held no more are
    // stored.
    if (Where() == Dest::FontTable) {
      if (c == ';') {
        if (fontNumber_ >= 0 && fontNames_.size() < kMaxTableEntries) fontNames_[fontNumber_] = Trimmed(fontName_);
        fontName_.clear();
      } else if (fontName_.size() < kMaxFontName) {
        AppendUtf8(fontName_, c);
      }
      return;
    }
    if (Where() == Dest::ColorTable) {
      // Each ';' closes one colour entry; an entry with no red, green or blue word is the
      // automatic colour -1. So ;\red255\green0\blue0; gives the entries -1 and red, and \cf1
      // names the red one.
      if (c == ';' && colorTable_.size() < kMaxTableEntries) {
        colorTable_.push_back(colorSeen_ ? MakeColor(red_, green_, blue_) : -1);
        red_ = green_ = blue_ = 0;
        colorSeen_ = false;
      }
      return;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {  // a high half waits for its low half
      highSurrogate_ = c;
      return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF && highSurrogate_) c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
    highSurrogate_ = 0;
    std::string utf8;
    AppendUtf8(utf8, c);
    Text(doc, utf8);
  }

  // Appends to the last run of the last paragraph when its format matches, otherwise opens a new
  // run, so adjacent text of one format forms one run.
  void Text(RichDocument &doc, const std::string &text) {
    if (Where() != Dest::Text) return;
    std::vector<RichRun> &runs = doc.paragraphs.back().runs;
    const RichFormat format = Format();
    if (runs.empty() || !(runs.back().format == format)) runs.push_back({format, {}});
    runs.back().text += text;
  }

  void NewParagraph(RichDocument &doc) {
    if (Where() != Dest::Text) return;
    RichParagraph next;
    next.alignment = doc.paragraphs.back().alignment;  // paragraph formatting lasts until \pard
    next.bullet = doc.paragraphs.back().bullet;
    doc.paragraphs.push_back(std::move(next));
  }

  static std::string Trimmed(const std::string &s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
  }

  // The document's numbers of fonts and colours become indices into its tables.
  void Resolve(RichDocument &doc) {
    // Fonts with an empty name get no index, so runs that name them end with font -1. Runs without
    // \f use the \deff number. Colours map through colorIndex, which skips automatic entries: with
    // the entries -1 and red, \cf1 becomes 0, and \cf0 or any number past the table becomes -1.
    std::map<int, int> fontIndex;
    for (const auto &[number, name] : fontNames_) {
      if (name.empty()) continue;
      fontIndex[number] = static_cast<int>(doc.fonts.size());
      doc.fonts.push_back(name);
    }
    std::vector<int> colorIndex;
    for (Color c : colorTable_) {
      colorIndex.push_back(c < 0 ? -1 : static_cast<int>(doc.colors.size()));
      if (c >= 0) doc.colors.push_back(c);
    }
    for (RichParagraph &para : doc.paragraphs) {
      for (RichRun &run : para.runs) {
        const int number = run.format.font < 0 ? defaultFont_ : run.format.font;
        const auto font = fontIndex.find(number);
        run.format.font = font == fontIndex.end() ? -1 : font->second;
        const int color = run.format.color;
        run.format.color = color >= 0 && static_cast<size_t>(color) < colorIndex.size() ? colorIndex[color] : -1;
      }
    }
  }

  // d_ refers to the caller's string, which must outlive the Reader.
  const std::string &d_;
  const size_t n_;
  size_t i_ = 0;
  std::vector<Group> groups_;
  int pendingFallback_ = 0;  // characters still to drop after a \u
  uint32_t highSurrogate_ = 0;
  // The \f number of the font-table entry being gathered; -1 before the first.
  int fontNumber_ = -1;
  std::string fontName_;
  std::map<int, std::string> fontNames_;
  std::vector<Color> colorTable_;  // -1: the automatic colour
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSeen_ = false;
  int defaultFont_ = -1;  // \deff; without it, runs without \f take the control's font
};

// The Windows-1252 byte of a character; 0 when the code page has none.
uint8_t ToCp1252(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c && c != 0xFFFD) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

// The next character of UTF-8 text; a broken sequence gives U+FFFD for its first byte.
uint32_t NextUtf8(const std::string &s, size_t &i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t first = b(i);
  // extra is the number of continuation bytes the lead byte announces, or -1 for a byte that
  // cannot lead. For example, for C3 A9, C3 announces one, the lead byte gives 0x03, and the
  // result is (0x03 << 6) | 0x29 = 0xE9.
  int extra = first < 0x80 ? 0 : (first >> 5) == 6 ? 1 : (first >> 4) == 14 ? 2 : (first >> 3) == 30 ? 3 : -1;
  // A sequence that runs past the end of the text counts as broken; a single-byte character always
  // passes this test.
  if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return extra == 0 ? first : 0xFFFD;
  }
  uint32_t c = extra == 0 ? first : first & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

void WriteEscaped(std::string &out, const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = NextUtf8(text, i);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n' || c == 0x2028) {
      out += "\\line ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      continue;  // other control characters are no text
    } else if (const uint8_t b = ToCp1252(c)) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      // A \u code unit (signed 16-bit) with "?" for readers that do not know it.
      auto unit = [&](uint32_t u) { out += "\\u" + std::to_string(u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u)) + "?"; };
      if (c >= 0x10000) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit(c);
      }
    }
  }
}

}  // namespace

// doc is emptied first. Input not starting with {\rtf is refused and leaves doc empty.
bool ParseRichText(const std::string &document, RichDocument &doc) {
  doc = RichDocument{};
  if (document.rfind("{\\rtf", 0) != 0) return false;
  Reader(document).Run(doc);
  return true;
}

std::string WriteRichText(const RichDocument &doc) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl";
  // Fonts are numbered by their index in doc.fonts. Any ';' is removed from a name because it ends
  // a table entry.
  for (size_t f = 0; f < doc.fonts.size(); ++f) {
    std::string name;
    for (char c : doc.fonts[f])
      if (c != ';') name += c;
    out += "{\\f" + std::to_string(f) + "\\fnil ";
    WriteEscaped(out, name);
    out += ";}";
  }
  // The colour table opens with the automatic entry, so doc.colors[k] is written as \cf(k+1),
  // which Resolve maps back to k.
  out += "}\r\n{\\colortbl ;";
  for (Color c : doc.colors)
    out += "\\red" + std::to_string(RedOf(c)) + "\\green" + std::to_string(GreenOf(c)) + "\\blue" + std::to_string(BlueOf(c)) + ";";
  out += "}\r\n\\uc1";
  static const char *const kAlign[] = {"\\ql", "\\qr", "\\qc"};
  for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
    const RichParagraph &para = doc.paragraphs[p];
    // Each paragraph after the first is closed by \par before its own \pard, so each paragraph
    // states its own alignment and bullet.
    out += p == 0 ? "\r\n\\pard" : "\\par\r\n\\pard";
    if (para.alignment >= 0 && para.alignment <= 2) out += kAlign[para.alignment];
    // The bullet is written as a \pntext group plus an optional \pn group carrying \pnlvlblt,
    // which the reader spots even inside the skipped group.
    if (para.bullet) out += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}";
    for (const RichRun &run : para.runs) {
      const RichFormat &f = run.format;
      // Each run sits in its own group, so its formatting ends with it. A font or colour outside
      // the tables is left out, and the blank ends the last control word.
      out += '{';
      if (f.font >= 0 && static_cast<size_t>(f.font) < doc.fonts.size()) out += "\\f" + std::to_string(f.font);
      if (f.halfPoints > 0) out += "\\fs" + std::to_string(f.halfPoints);
      if (f.color >= 0 && static_cast<size_t>(f.color) < doc.colors.size()) out += "\\cf" + std::to_string(f.color + 1);
      if (f.style & Font::Bold) out += "\\b";
      if (f.style & Font::Italic) out += "\\i";
      if (f.style & Font::Underline) out += "\\ul";
      out += ' ';
      WriteEscaped(out, run.text);
      out += '}';
    }
  }
  out += "\r\n}\r\n";
  return out;
}

// Text that is not RTF comes back unchanged, with *isRtf false. Otherwise paragraphs are joined
// with '\n', and each bulleted paragraph that has text gets a bullet-and-tab prefix.
std::string RichTextPlainText(const std::string &document, bool *isRtf) {
  RichDocument doc;
  const bool rtf = ParseRichText(document, doc);
  if (isRtf) *isRtf = rtf;
  if (!rtf) return document;
  std::string out;
  for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
    if (p > 0) out += '\n';
    if (doc.paragraphs[p].bullet && !doc.paragraphs[p].runs.empty()) out += "\xE2\x80\xA2\t";
    for (const RichRun &run : doc.paragraphs[p].runs) out += run.text;
  }
  return out;
}

}  // namespace autorun
