#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "autorun/text_controls.h"

namespace autorun {
namespace {

// Windows-1252's characters 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate half
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendCp1252(std::string &out, uint8_t b) { AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Destinations whose groups hold no text of the document.
bool SkippedDestination(const std::string &word) {
  static const char *const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header",
                                         "footer", "headerl", "headerr", "footerl", "footerr", "listtable",
                                         "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
                                         "datastore", "latentstyles", "filetbl", "revtbl", "field", "fldinst"};
  for (const char *name : kSkipped) {
    if (word == name) return true;
  }
  return false;
}

}  // namespace

std::string RichTextPlainText(const std::string &document, bool *isRtf) {
  const bool rtf = document.rfind("{\\rtf", 0) == 0;
  if (isRtf) *isRtf = rtf;
  if (!rtf) return document;
  std::string out;
  // One entry per open group: skipped or not, and the \uc count of fallback characters.
  struct Group {
    bool skip;
    int uc;
  };
  std::vector<Group> groups;
  constexpr size_t kMaxDepth = 1000;  // deeper nesting is taken as plain characters
  int pendingFallback = 0;            // characters still to drop after a \u
  const size_t n = document.size();
  size_t i = 0;
  auto skipping = [&] { return !groups.empty() && groups.back().skip; };
  while (i < n) {
    const char c = document[i];
    if (c == '{') {
      if (groups.size() >= kMaxDepth) {
        ++i;
        continue;
      }
      groups.push_back(groups.empty() ? Group{false, 1} : groups.back());
      pendingFallback = 0;
      ++i;
    } else if (c == '}') {
      if (!groups.empty()) groups.pop_back();
      pendingFallback = 0;
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) break;
      const char next = document[i + 1];
      if (std::isalpha(static_cast<unsigned char>(next))) {
        size_t j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(document[j])) && j - i <= 32) ++j;
        const std::string word = document.substr(i + 1, j - i - 1);
        bool hasParam = false;
        long param = 0;
        size_t k = j;
        if (k < n && (document[k] == '-' || std::isdigit(static_cast<unsigned char>(document[k])))) {
          size_t digits = k + (document[k] == '-' ? 1 : 0);
          size_t end = digits;
          while (end < n && std::isdigit(static_cast<unsigned char>(document[end])) && end - digits < 10) ++end;
          if (end > digits) {
            param = std::strtol(document.substr(k, end - k).c_str(), nullptr, 10);
            hasParam = true;
            k = end;
          }
        }
        if (k < n && document[k] == ' ') ++k;  // the delimiting blank belongs to the word
        i = k;
        if (SkippedDestination(word) && !groups.empty()) groups.back().skip = true;
        if (skipping()) continue;
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
          out += '\n';
        } else if (word == "tab") {
          out += '\t';
        } else if (word == "uc" && hasParam && !groups.empty()) {
          groups.back().uc = static_cast<int>(std::max(0L, std::min(param, 16L)));
        } else if (word == "u" && hasParam) {
          AppendUtf8(out, static_cast<uint32_t>(param < 0 ? param + 65536 : param) & 0xFFFF);
          pendingFallback = groups.empty() ? 1 : groups.back().uc;
        } else if (word == "emdash") {
          AppendUtf8(out, 0x2014);
        } else if (word == "endash") {
          AppendUtf8(out, 0x2013);
        } else if (word == "bullet") {
          AppendUtf8(out, 0x2022);
        }
      } else if (next == '\'') {
        const int hi = i + 2 < n ? HexValue(document[i + 2]) : -1;
        const int lo = i + 3 < n ? HexValue(document[i + 3]) : -1;
        i += hi < 0 ? 2 : lo < 0 ? 3 : 4;  // a cut escape drops what it has
        if (skipping() || hi < 0 || lo < 0) continue;
        if (pendingFallback > 0) {
          --pendingFallback;
          continue;
        }
        AppendCp1252(out, static_cast<uint8_t>(hi * 16 + lo));
      } else {
        i += 2;
        if (next == '*' && !groups.empty()) groups.back().skip = true;  // an optional destination
        if (skipping()) continue;
        if (next == '\\' || next == '{' || next == '}') {
          if (pendingFallback > 0) {
            --pendingFallback;
          } else {
            out += next;
          }
        } else if (next == '~') {
          AppendUtf8(out, 0xA0);
        } else if (next == '_') {
          out += '-';
        }
      }
    } else {
      ++i;
      if (c == '\r' || c == '\n' || skipping()) continue;
      if (pendingFallback > 0) {
        --pendingFallback;
        continue;
      }
      AppendCp1252(out, static_cast<uint8_t>(c));
    }
  }
  return out;
}

}  // namespace autorun
