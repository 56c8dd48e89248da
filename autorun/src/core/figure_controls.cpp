/*
 * Defines the drawn and button-like object kinds: standard, image and fade buttons, image, shape,
 * balloon, note and bevel. Each constructor sets a default size and fonts, and each kind's
 * WriteBlock and ReadBlock store its own fields in one fixed order that must match exactly. A
 * ReadBlock that succeeds calls Changed once all fields are in. ImageButtonControl picks its
 * picture and font for a state, ImageDestRect places a picture in an image object's client area,
 * and MakeFigureControl builds the right control for a kind byte.
 */
#include "autorun/figure_controls.h"

#include <cmath>

#include "autorun/globals.h"

namespace autorun {
namespace {

// A copy of the global default font with only its colour replaced, read from Globals when the
// control is constructed.
Font ColouredDefault(Color color) {
  Font font = Globals().defaultFont;
  font.color = color;
  return font;
}

// A fixed 10-point bold Arial, independent of the global default font.
Font ArialBold(Color color) {
  Font font;
  font.name = "Arial";
  font.size = 10;
  font.style = Font::Bold;
  font.color = color;
  return font;
}

}  // namespace

StandardButtonControl::StandardButtonControl() : NotifyingControl(kButton), font(Globals().defaultFont) {
  width = 97;
  height = 25;
}

// The four flags follow caption and font; if either of those fails, no flag is written.
bool StandardButtonControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, caption) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteBool(cancel);
  stream.WriteBool(isDefault);
  stream.WriteBool(tabStop);
  stream.WriteBool(wordWrap);
  return true;
}

bool StandardButtonControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, caption) || !ReadStreamFont(&stream, &font)) return false;
  cancel = stream.ReadBool();
  isDefault = stream.ReadBool();
  tabStop = stream.ReadBool();
  wordWrap = stream.ReadBool();
  // Changed runs only after a complete read; an early false return leaves some fields updated and
  // skips it.
  Changed();
  return true;
}

// The four state fonts are all the default font and differ only in colour.
ImageButtonControl::ImageButtonControl()
    : NotifyingControl(kImageButton),
      normalFont(ColouredDefault(0)),
      mouseOverFont(ColouredDefault(0x00FF0000)),
      mouseDownFont(ColouredDefault(0)),
      disabledFont(ColouredDefault(0x00808080)) {
  width = 129;
  height = 33;
}

// Disabled wins over pressed, and pressed over mouse-over. Any state without its own image falls
// back to the normal image, so hovering with no mouse-over image shows the normal one.
const Picture &ImageButtonControl::ImageFor(bool isEnabled, bool pressed, bool mouseOver) const {
  if (!isEnabled) return disabledImage.Empty() ? normalImage : disabledImage;
  if (pressed) return mouseDownImage.Empty() ? normalImage : mouseDownImage;
  if (mouseOver && !mouseOverImage.Empty()) return mouseOverImage;
  return normalImage;
}

// Fonts have no fallback: each state uses its own font.
const Font &ImageButtonControl::FontFor(bool isEnabled, bool pressed, bool mouseOver) const {
  if (!isEnabled) return disabledFont;
  if (pressed) return mouseDownFont;
  return mouseOver ? mouseOverFont : normalFont;
}

// The pressed state's font and picture come first in the stored block.
bool ImageButtonControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, caption)) return false;
  // The order is pressed, normal, mouse-over, disabled, and ReadBlock keeps the same order for
  // fonts and pictures.
  for (const Font *f : {&mouseDownFont, &normalFont, &mouseOverFont, &disabledFont}) {
    if (!WriteStreamFont(&stream, f)) return false;
  }
  for (const Picture *p : {&mouseDownImage, &normalImage, &mouseOverImage, &disabledImage}) {
    if (!WriteStreamPicture(&stream, p)) return false;
  }
  stream.WriteU8(buttonStyle);
  stream.WriteI32(margin);
  stream.WriteU8(imageLayout);
  stream.WriteI32(spacing);
  stream.WriteBool(downSlide);
  stream.WriteI32(groupIndex);
  stream.WriteBool(allowAllUp);
  stream.WriteBool(down);
  stream.WriteBool(flat);
  // onSelect is stored before selectActions, and both have to succeed.
  return WriteActions(&stream, onSelect) && WriteActions(&stream, selectActions);
}

bool ImageButtonControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, caption)) return false;
  for (Font *f : {&mouseDownFont, &normalFont, &mouseOverFont, &disabledFont}) {
    if (!ReadStreamFont(&stream, f)) return false;
  }
  for (Picture *p : {&mouseDownImage, &normalImage, &mouseOverImage, &disabledImage}) {
    if (!ReadStreamPicture(&stream, p)) return false;
  }
  buttonStyle = stream.ReadU8();
  margin = stream.ReadI32();
  imageLayout = stream.ReadU8();
  spacing = stream.ReadI32();
  downSlide = stream.ReadBool();
  groupIndex = stream.ReadI32();
  allowAllUp = stream.ReadBool();
  down = stream.ReadBool();
  flat = stream.ReadBool();
  if (!ReadActions(&stream, onSelect) || !ReadActions(&stream, selectActions)) return false;
  Changed();
  return true;
}

FadeButtonControl::FadeButtonControl() : NotifyingControl(kFadeButton), font(Globals().defaultFont) {
  width = 193;
  height = 49;
  // A new fade button starts with alpha 10, and mouse alpha on at 50 over and 30 pressed.
  fade.alpha = 10;
  fade.mouseAlphaEnabled = true;
  fade.mouseOverAlpha = 50;
  fade.mouseDownAlpha = 30;
}

bool FadeButtonControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, caption) || !WriteStreamFont(&stream, &font) || !WriteStreamPicture(&stream, &image)) return false;
  stream.WriteI32(margin);
  stream.WriteU8(imageLayout);
  stream.WriteI32(spacing);
  stream.WriteI32(backColor);
  stream.WriteI32(borderColor);
  return WriteStreamFade(&stream, &fade);
}

bool FadeButtonControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, caption) || !ReadStreamFont(&stream, &font) || !ReadStreamPicture(&stream, &image)) return false;
  margin = stream.ReadI32();
  imageLayout = stream.ReadU8();
  spacing = stream.ReadI32();
  backColor = stream.ReadI32();
  borderColor = stream.ReadI32();
  // The fade settings are the last field, so Changed follows them.
  if (!ReadStreamFade(&stream, &fade)) return false;
  Changed();
  return true;
}

ImageControl::ImageControl() : NotifyingControl(kImage) { width = height = 193; }

void ImageControl::SetPicture(const Picture &p, int pictureWidth, int pictureHeight) {
  picture = p;
  // Auto-size needs it switched on, a non-empty picture and both sizes positive. Align 0 takes
  // both sizes, 1 and 2 only the height, 3 and 4 only the width, and any other value neither; with
  // align 1 and a 200 x 100 picture, only height becomes 100.
  if (autoSize && !p.Empty() && pictureWidth > 0 && pictureHeight > 0) {
    // Aligned objects keep the size their alignment gives them along that side.
    if (align == 0 || align == 3 || align == 4) width = pictureWidth;
    if (align == 0 || align == 1 || align == 2) height = pictureHeight;
  }
  // Changed runs whether or not the size changed.
  Changed();
}

// Version 1 added Proportional in front; a version 0 block starts with the picture.
bool ImageControl::WriteBlock(Stream &stream) {
  stream.WriteBool(proportional);
  if (!WriteStreamPicture(&stream, &picture)) return false;
  stream.WriteBool(autoSize);
  stream.WriteBool(center);
  stream.WriteBool(stretch);
  stream.WriteBool(transparent);
  return true;
}

bool ImageControl::ReadBlock(Stream &stream, int32_t version) {
  // A version 0 block has no flag and reads as false; WriteBlock writes the version 1 layout.
  proportional = version >= 1 ? stream.ReadBool() : false;
  if (!ReadStreamPicture(&stream, &picture)) return false;
  autoSize = stream.ReadBool();
  center = stream.ReadBool();
  stretch = stream.ReadBool();
  transparent = stream.ReadBool();
  Changed();
  return true;
}

DestRect ImageDestRect(const ImageControl &image, int32_t pw, int32_t ph, int32_t cw, int32_t ch) {
  DestRect r{0, 0, pw, ph};
  // The picture is scaled when stretch is on, or when proportional is on and the picture is wider
  // or taller than the client area; otherwise it keeps its own size.
  if (image.stretch || (image.proportional && (pw > cw || ph > ch))) {
    // Proportional with a zero or negative size falls through to filling the whole client area.
    if (image.proportional && pw > 0 && ph > 0) {
      const double ratio = double(pw) / double(ph);
      // A wide picture is fitted to the width first, then capped by the height. With pw 400, ph
      // 200, cw 300 and ch 100, the ratio is 2, so w becomes 300 and h 150, then h is capped at
      // 100 and w becomes 200.
      if (pw > ph) {
        r.w = cw;
        r.h = int32_t(std::trunc(cw / ratio));
        if (r.h > ch) {
          r.h = ch;
          r.w = int32_t(std::trunc(ch * ratio));
        }
      } else {
        r.h = ch;
        r.w = int32_t(std::trunc(ch * ratio));
        if (r.w > cw) {
          r.w = cw;
          r.h = int32_t(std::trunc(cw / ratio));
        }
      }
    } else {
      r.w = cw;
      r.h = ch;
    }
  }
  // Centring happens after scaling and rounds toward zero; a picture larger than the client area
  // gets a negative x or y. With cw 300 and w 200, x is 50.
  if (image.center) {
    r.x = (cw - r.w) / 2;
    r.y = (ch - r.h) / 2;
  }
  // Without centring, the picture sits at the top-left corner.
  return r;
}

// The shape's text font is bold Arial in kClWindowText, not the global default.
ShapeControl::ShapeControl() : NotifyingControl(kShape), font(ArialBold(kClWindowText)) { width = height = 193; }

bool ShapeControl::WriteBlock(Stream &stream) {
  stream.WriteI32(brushColor);
  stream.WriteI32(brushStyle);
  stream.WriteI32(gradientColor);
  stream.WriteI32(round);
  stream.WriteI32(shape);
  stream.WriteI32(penWidth);
  stream.WriteI32(penColor);
  // Text and font come after the seven numeric fields, then alignment, layout and margin, then
  // fade and picture last.
  if (!WriteStreamStr(&stream, text) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(alignment);
  stream.WriteU8(layout);
  stream.WriteI32(margin);
  return WriteStreamFade(&stream, &fade) && WriteStreamPicture(&stream, &image);
}

bool ShapeControl::ReadBlock(Stream &stream, int32_t) {
  brushColor = stream.ReadI32();
  brushStyle = stream.ReadI32();
  gradientColor = stream.ReadI32();
  round = stream.ReadI32();
  shape = stream.ReadI32();
  penWidth = stream.ReadI32();
  penColor = stream.ReadI32();
  if (!ReadStreamStr(&stream, text) || !ReadStreamFont(&stream, &font)) return false;
  alignment = stream.ReadU8();
  layout = stream.ReadU8();
  margin = stream.ReadI32();
  if (!ReadStreamFade(&stream, &fade) || !ReadStreamPicture(&stream, &image)) return false;
  Changed();
  return true;
}

BalloonControl::BalloonControl() : NotifyingControl(kBalloon), font(ArialBold(kClWindowText)) {
  width = 193;
  height = 65;
}

bool BalloonControl::WriteBlock(Stream &stream) {
  // The balloon stores its font before its text, the reverse of the shape's order.
  if (!WriteStreamFont(&stream, &font) || !WriteStreamStr(&stream, text)) return false;
  stream.WriteU8(alignment);
  stream.WriteU8(layout);
  stream.WriteI32(margin);
  stream.WriteI32(arrow);
  stream.WriteI32(borderColor);
  stream.WriteI32(backColor);
  return WriteStreamFade(&stream, &fade);
}

bool BalloonControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font) || !ReadStreamStr(&stream, text)) return false;
  alignment = stream.ReadU8();
  layout = stream.ReadU8();
  margin = stream.ReadI32();
  arrow = stream.ReadI32();
  borderColor = stream.ReadI32();
  backColor = stream.ReadI32();
  if (!ReadStreamFade(&stream, &fade)) return false;
  Changed();
  return true;
}

// The note starts with white bold Arial, and with shadow and texture effects on.
NoteControl::NoteControl() : NotifyingControl(kNote), font(ArialBold(0x00FFFFFF)) {
  width = height = 193;
  effect.shadow.enabled = true;
  effect.texture.enabled = true;
  // The gradual effect's start colour is copied from the font colour once, at construction.
  effect.gradual.startColor = font.color;
}

bool NoteControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font) || !WriteStreamStr(&stream, text)) return false;
  stream.WriteU8(alignment);
  stream.WriteI32(rowPitch);
  stream.WriteI32(margin);
  stream.WriteI32(graphic);
  stream.WriteI32(round);
  stream.WriteI32(backColor);
  stream.WriteBool(flat);
  stream.WriteBool(shadow);
  // The effect is stored before the fade, and both have to succeed.
  return WriteStreamEffect(&stream, &effect) && WriteStreamFade(&stream, &fade);
}

bool NoteControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font) || !ReadStreamStr(&stream, text)) return false;
  alignment = stream.ReadU8();
  // The text object keeps a 16-bit row pitch; the stored value is that number sign-extended.
  rowPitch = static_cast<int16_t>(stream.ReadI32());
  margin = stream.ReadI32();
  graphic = stream.ReadI32();
  round = stream.ReadI32();
  backColor = stream.ReadI32();
  flat = stream.ReadBool();
  shadow = stream.ReadBool();
  if (!ReadStreamEffect(&stream, &effect) || !ReadStreamFade(&stream, &fade)) return false;
  Changed();
  return true;
}

BevelControl::BevelControl() : NotifyingControl(kBevel) { width = height = 193; }

bool BevelControl::WriteBlock(Stream &stream) {
  // The two style bytes come first, then the highlight and shadow colours.
  stream.WriteU8(style);
  stream.WriteU8(shape);
  stream.WriteI32(highlightColor);
  stream.WriteI32(shadowColor);
  return true;
}

bool BevelControl::ReadBlock(Stream &stream, int32_t) {
  style = stream.ReadU8();
  shape = stream.ReadU8();
  highlightColor = stream.ReadI32();
  shadowColor = stream.ReadI32();
  Changed();
  return true;
}

std::unique_ptr<ObjectControl> MakeFigureControl(uint8_t kind) {
  switch (kind) {
    case kButton: return std::make_unique<StandardButtonControl>();
    case kImageButton: return std::make_unique<ImageButtonControl>();
    case kFadeButton: return std::make_unique<FadeButtonControl>();
    case kImage: return std::make_unique<ImageControl>();
    case kShape: return std::make_unique<ShapeControl>();
    case kBalloon: return std::make_unique<BalloonControl>();
    case kNote: return std::make_unique<NoteControl>();
    case kBevel: return std::make_unique<BevelControl>();
    // An unknown kind gives null, as in the container factory.
    default: return nullptr;
  }
}

}  // namespace autorun
