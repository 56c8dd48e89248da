// The settings and class blocks of the button kinds (Button, ImageButton, FadeButton) and of the
// picture and figure kinds (Image, Shape, Balloon, Note, Bevel), without drawing: the views of the
// user-interface layer draw them and render the faces of the fading kinds.
//
// A view that shows one of these controls installs `onChanged`; a setter or an action that changes
// what the view shows calls Changed(), and the view repaints (the fading kinds render their face
// again). User-interface thread only; a control is owned by its object record.
#pragma once

#include "autorun/list_controls.h"
#include "autorun/object_kinds.h"
#include "autorun/records.h"
#include "autorun/values.h"

namespace autorun {

// The part every control of this header shares: the change notice to its view (WatchedControl)
// and a setter that notifies only when the value changed.
class NotifyingControl : public WatchedControl {
 public:
  using WatchedControl::WatchedControl;
  // Stores value into field and notifies the view when it differs.
  template <typename T>
  void Set(T &field, const T &value) {
    if (field == value) return;
    field = value;
    Changed();
  }
};

// Layout of a button's picture and caption.
enum ImageLayout : uint8_t { kLayoutLeft = 0, kLayoutTop, kLayoutRight, kLayoutBottom, kLayoutCenter, kLayoutStretch };

class StandardButtonControl : public NotifyingControl {
 public:
  StandardButtonControl();
  std::string caption;
  Font font;
  bool cancel = false, isDefault = false, tabStop = true, wordWrap = false;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class ImageButtonControl : public NotifyingControl {
 public:
  ImageButtonControl();
  std::string caption = "New ImageButton";
  Font normalFont, mouseOverFont, mouseDownFont, disabledFont;
  Picture normalImage, mouseOverImage, mouseDownImage, disabledImage;
  uint8_t buttonStyle = 2;  // 0 Normal, 1 NormalFlat, 2 Themes, 3 ThemesFlat, 4 Transparent
  uint8_t imageLayout = kLayoutLeft;
  int32_t margin = 10, spacing = 0;
  bool downSlide = true;
  int32_t groupIndex = 0;  // 0 no group, 1-9
  bool allowAllUp = false, down = false, flat = false;
  AuActions onSelect, selectActions;

  bool FlatStyle() const { return buttonStyle == 1 || buttonStyle == 3 || buttonStyle == 4; }
  // The picture and font of a state: disabled, pressed (or down), mouse over, normal.
  const Picture &ImageFor(bool enabled, bool pressed, bool mouseOver) const;
  const Font &FontFor(bool enabled, bool pressed, bool mouseOver) const;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class FadeButtonControl : public NotifyingControl {
 public:
  FadeButtonControl();
  std::string caption;
  Font font;
  Picture image;
  uint8_t imageLayout = kLayoutLeft;
  int32_t margin = 5, spacing = 5;
  Color backColor = MakeRgb(128, 192, 255);
  Color borderColor = MakeRgb(221, 238, 255);
  FadeParams fade;

  static constexpr Color MakeRgb(int r, int g, int b) { return static_cast<Color>(r | (g << 8) | (b << 16)); }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class ImageControl : public NotifyingControl {
 public:
  ImageControl();
  Picture picture;
  bool proportional = false, autoSize = false, center = false, stretch = false, transparent = false;

  // The picture becomes a copy of p; with AutoSize the control takes the size of a picture of
  // positive width and height (given by the drawing side, which decodes it).
  void SetPicture(const Picture &p, int pictureWidth, int pictureHeight);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// Where an Image draws a picture of pw x ph in a client of cw x ch.
struct DestRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DestRect &) const = default;
};
DestRect ImageDestRect(const ImageControl &image, int32_t pw, int32_t ph, int32_t cw, int32_t ch);

// The fading figure kinds keep a content change back while they fade out (the fade swap); the
// marks say what to apply once the fade-out is done.
struct PendingContent {
  bool hasText = false, hasFile = false, hasPicture = false;
  std::string text, file;
  const Picture *picture = nullptr;  // the action's own picture, not a copy; null: no graphic
  bool Any() const { return hasText || hasFile || hasPicture; }
  void Clear() { *this = PendingContent(); }
};

class ShapeControl : public NotifyingControl {
 public:
  ShapeControl();
  Color brushColor = 0x0000FFFF;
  int32_t brushStyle = 0;  // 0 Solid, 1-8 gradients, 1001 Clear
  Color gradientColor = 0;
  int32_t round = 30;
  int32_t shape = 0;
  int32_t penWidth = 4;
  Color penColor = FadeButtonControl::MakeRgb(253, 197, 2);
  std::string text;
  Font font;
  uint8_t alignment = 2, layout = 1;
  int32_t margin = 10;
  FadeParams fade;
  Picture image;
  PendingContent pending;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class BalloonControl : public NotifyingControl {
 public:
  BalloonControl();
  Font font;
  std::string text = "New Balloon";
  uint8_t alignment = 2, layout = 1;
  int32_t margin = 12;
  int32_t arrow = 7;  // 0 None, 1 LeftDown ... 8 BottomLeft
  Color borderColor = 0;
  Color backColor = FadeButtonControl::MakeRgb(253, 197, 2);
  FadeParams fade;
  PendingContent pending;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class NoteControl : public NotifyingControl {
 public:
  NoteControl();
  Font font;
  std::string text = "New Note";  // lines separated by CR LF
  uint8_t alignment = 0;
  int16_t rowPitch = 0;  // -100 to 150
  int32_t margin = 20;
  int32_t graphic = 13;  // 0-11 tails, 12 none, 13 Bind, 14 Pad
  int32_t round = 3;
  Color backColor = FadeButtonControl::MakeRgb(0, 62, 255);
  bool flat = false, shadow = true;
  TextEffect effect;
  FadeParams fade;
  PendingContent pending;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class BevelControl : public NotifyingControl {
 public:
  BevelControl();
  uint8_t style = 0;  // 0 lowered, 1 raised
  uint8_t shape = 0;  // 0 box, 1 frame, 2 top, 3 bottom, 4 left, 5 right line, 6 spacer
  Color highlightColor = kClBtnHighlight;
  Color shadowColor = kClBtnShadow;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The controls of this header for the factory (MakeControl); null for other kinds.
std::unique_ptr<ObjectControl> MakeFigureControl(uint8_t kind);

}  // namespace autorun
