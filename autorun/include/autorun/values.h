// The stored value forms of the menu program: strings, fonts, pictures, fade settings and text
// effects, each with its writer and reader. Every operation takes the stream positioned where the
// value starts, leaves it after the value and returns true on success; on a stream failure it shows
// the failure with its number (5201 to 5210) and returns false. A reader that fails leaves its
// target partly filled; callers abandon the whole record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "autorun/messages.h"
#include "autorun/stream.h"

namespace autorun {

// Colours are stored as 0x00BBGGRR, or 0xFF0000nn for system colour nn.
using Color = int32_t;
inline constexpr Color kClBtnFace = static_cast<Color>(0xFF00000F);
inline constexpr Color kClBtnHighlight = static_cast<Color>(0xFF000014);
inline constexpr Color kClBtnShadow = static_cast<Color>(0xFF000010);
inline constexpr Color kClWindowText = static_cast<Color>(0xFF000008);

struct Font {
  enum Style : uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
  std::string name = "Arial";
  Color color = kClWindowText;
  int32_t size = 8;        // points
  uint8_t charset = 1;     // the Windows charset number (1: default)
  uint8_t style = 0;       // Style bits
  bool operator==(const Font &) const = default;
};

// A picture holds one graphic as its own file image (GIF, PNG, JPEG, BMP, ICO or metafile bytes)
// under the class name it is stored with; decoding is the drawing side's business.
struct Picture {
  std::string className;       // "TPNGObject", "TBitmap", ...; empty: no graphic
  std::vector<uint8_t> bytes;  // the graphic's file image
  bool Empty() const { return className.empty() || bytes.empty(); }
  void Clear() {
    className.clear();
    bytes.clear();
  }
  bool operator==(const Picture &) const = default;
};

// The stored graphic class matching name without regard to case ("TPngObject" finds
// "TPNGObject"); empty when none matches.
std::string FindGraphicClass(std::string_view name);
// The graphic class whose file image bytes are (by their signature); empty when none.
std::string GraphicClassOfBytes(const std::vector<uint8_t> &bytes);
// "None" for an empty picture; otherwise the class name without its T, the PNG class as
// "PNGImage".
std::string GraphicTypeName(const Picture &picture);

struct FadeParams {
  int32_t alpha = 100;
  bool mouseAlphaEnabled = false;
  int32_t mouseOverAlpha = 100;
  int32_t mouseDownAlpha = 50;
  bool fade = true;
  int32_t fadeInStep = 10;
  int32_t fadeOutStep = 10;
  bool operator==(const FadeParams &) const = default;
};

// The settings of an effect text. The 8-bit properties of the effect (alpha, blur, noise, spray,
// the shadow's alpha and blur) are kept as the stored 32-bit values; the drawing side narrows them.
struct TextEffect {
  int32_t alpha = 100;
  int32_t angle = 0;
  int32_t blur = 0;
  bool horzMirror = false;
  int32_t noise = 0;
  bool outline = false;
  int32_t spray = 0;
  bool vertMirror = false;
  struct Gradual {
    bool enabled = false;
    Color endColor = 0x00FFFFFF;
    Color startColor = 0;
    uint8_t style = 0;
    bool operator==(const Gradual &) const = default;
  } gradual;
  struct Shadow {
    int32_t alpha = 70;
    int32_t blur = 1;
    Color color = 0x00808080;
    bool enabled = false;
    int32_t offsetX = 2;
    int32_t offsetY = 2;
    bool operator==(const Shadow &) const = default;
  } shadow;
  struct Texture {
    bool enabled = false;
    uint8_t mode = 0;
    Picture picture;
    bool operator==(const Texture &) const = default;
  } texture;
  bool operator==(const TextEffect &) const = default;
};

// Error numbers of the primitives.
enum PrimitiveError {
  kErrWriteFade = 5201, kErrReadFade = 5202, kErrWriteEffect = 5203, kErrReadEffect = 5204,
  kErrWritePicture = 5205, kErrReadPicture = 5206, kErrWriteFont = 5207, kErrReadFont = 5208,
  kErrWriteString = 5209, kErrReadString = 5210,
};

bool WriteStreamStr(Stream *stream, std::string_view text);
bool ReadStreamStr(Stream *stream, std::string &text);
bool WriteStreamFont(Stream *stream, const Font *font);
bool ReadStreamFont(Stream *stream, Font *font);
bool WriteStreamPicture(Stream *stream, const Picture *picture);
bool ReadStreamPicture(Stream *stream, Picture *picture);
bool WriteStreamFade(Stream *stream, const FadeParams *params);
bool ReadStreamFade(Stream *stream, FadeParams *params);
bool WriteStreamEffect(Stream *stream, const TextEffect *effect);
bool ReadStreamEffect(Stream *stream, TextEffect *effect);

// Runs body; a StreamError is shown with ShowLastError(number) and gives false.
template <typename Body>
bool Reported(int number, Body &&body) {
  try {
    return body();
  } catch (const StreamError &) {
    ShowLastError(number);
    return false;
  }
}

}  // namespace autorun
