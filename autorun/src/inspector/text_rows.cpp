// The inspector rows of the text kinds (SimpleText, ScrollText, Link, Label, Text) and what their
// edits write. Texts open the text editor, fonts and colours the host's pickers; picks and yes/no
// rows store at once, numbers when the cell is left. A font or font colour chosen for an effect
// text also becomes the start colour of its gradient.
#include "autorun/inspector/group_rows.h"
#include "autorun/object_kinds.h"
#include "autorun/text_controls.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

const std::vector<std::string> kAlignment = {"Left", "Right", "Center"};
// Indexed by the stored layout code: 0 Top, 1 Center, 2 Bottom.
const std::vector<std::string> kLayout = {"Top", "Center", "Bottom"};
// The Label's and Link's layout pick: in this order, stored as 0, 2, 1.
const std::vector<std::string> kLayoutPick = {"Top", "Bottom", "Center"};
const std::vector<std::string> kBackMode = {"Tile", "Stretch", "Center", "Normal"};
const std::vector<std::string> kAnimStyle = {"Input", "Scroll"};

bool PickLayout(Inspector &in, int row, uint8_t &layout) {
  // Maps a pick index to its stored code: "Bottom" is index 1 and stores 2, which kLayout shows as
  // "Bottom" again.
  static const uint8_t kCodes[3] = {0, 2, 1};
  const int index = in.PickIndex(row, kLayoutPick);
  // A text that is not in kLayoutPick leaves layout unchanged.
  if (index < 0) return false;
  layout = kCodes[index];
  return true;
}

// Font and colour rows of an effect text: the gradient starts at the font's colour.
bool EditEffectFont(Inspector &in, int row, int at, Font &font, TextEffect &effect) {
  if (!EditFont(in, row, at, font)) return false;
  effect.gradual.startColor = font.color;
  return true;
}

// The rows Label and Link open with: Name, Caption, Font, Alignment, Layout and Margin.
template <typename Control>
Control *FillCaptionHead(Inspector &in, AuObject &object) {
  // The rows placed here are Caption 2, Font from 3, Alignment 5, Layout 6 and Margin 7, so
  // callers add theirs from row 8.
  AddName(in, object);
  auto *c = As<Control>(object);
  if (!c) return nullptr;
  in.AddRow("Caption", c->caption, RowEditor::Text);
  AddFont(in, c->font);
  in.AddRow("Alignment", Text(c->effect.alignment, kAlignment), RowEditor::Choice, kAlignment);
  // The cell is named through kLayout by the stored code, while the choices come in kLayoutPick's
  // order.
  in.AddRow("Layout", Text(c->effect.layout, kLayout), RowEditor::Choice, kLayoutPick);
  in.AddRow("Margin", std::to_string(c->border), RowEditor::Text);
  return c;
}

// The picks and texts of those rows (Name, Caption, Alignment, Layout): true when row is one of
// them, or the object is not of the kind.
template <typename Control>
bool ChangeCaptionHead(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return true;
  auto *c = As<Control>(object);
  // A wrong kind also returns true, so a caller that gets false may use its own cast without a
  // null test.
  if (!c || ChangeText(in, row, 2, c->caption)) return true;
  if (row == 6) {
    // Layout goes through PickLayout for the 0, 2, 1 codes, and row 6 is claimed even when the
    // pick is not found.
    if (PickLayout(in, row, c->effect.layout)) Stored(in);
    return true;
  }
  // Margin at row 7 is a number, handled by the validate handlers rather than here.
  return Pick(in, row, 5, kAlignment, c->effect.alignment);
}

// The rows ScrollText and Text open with: Name, Text, Font and Alignment.
template <typename Control>
Control *FillLinesHead(Inspector &in, AuObject &object) {
  // The rows placed here are Text 2, Font from 3 and Alignment 5, so callers add theirs from row
  // 6.
  AddName(in, object);
  auto *t = As<Control>(object);
  if (!t) return nullptr;
  in.AddRow("Text", TextMarker(t->text.lines), RowEditor::Button);
  AddFont(in, t->font);
  in.AddRow("Alignment", Text(t->text.alignment, kAlignment), RowEditor::Choice, kAlignment);
  return t;
}

// The numbers Label and Text share: the margin at row 7, then the effect's and the fade's rows.
bool ValidateMarginEffectFade(Inspector &in, int row, int32_t &border, TextEffect &effect, FadeParams &fade) {
  // The margin has a lower bound of 0. (Stored(in), true) runs Stored after an effect or fade row
  // was validated and keeps the expression true; the fade rows also receive the effect's alpha.
  return NumberInto(in, row, 7, border, true, 0) ||
         ((ValidateEffectRows(in, effect, row) || ValidateFadeRows(in, fade, row, &effect.alpha)) && (Stored(in), true));
}

// ---- SimpleText ----

void FillSimpleText(Inspector &in, AuObject &object) {
  // Rows: Text 2, Font from 3, Alignment 5, Layout 6, BackColor 7, Transparent 8, WindowTitleBar
  // 9, Animated 10, AnimStyle 11, AnimInterval 12, AnimStep 13, AnimDelay 14, AnimFromBottom 15,
  // AnimRepeatCount 16.
  AddName(in, object);
  auto *t = As<SimpleTextControl>(object);
  if (!t) return;
  in.AddRow("Text", TextMarker(t->caption), RowEditor::Button);
  AddFont(in, t->font);
  in.AddRow("Alignment", Text(t->alignment, kAlignment), RowEditor::Choice, kAlignment);
  // SimpleText shows and stores the index in kLayout directly, unlike the 0, 2, 1 codes of Label
  // and Link.
  in.AddRow("Layout", Text(t->layout, kLayout), RowEditor::Choice, kLayout);
  AddColor(in, "BackColor", t->color);
  in.AddRow("Transparent", kBool[t->transparent], RowEditor::YesNo);
  // WindowTitleBar is a field of the object itself, not of the text control.
  in.AddRow("WindowTitleBar", kBool[object.windowTitleBar], RowEditor::YesNo);
  // Records the row where Animated is added, 10 here.
  in.starts.anim = in.Grid().RowCount();
  in.AddRow("Animated", kBool[t->animated], RowEditor::YesNo);
  in.AddRow("AnimStyle", Text(t->anim.style, kAnimStyle), RowEditor::Choice, kAnimStyle);
  in.AddRow("AnimInterval(ms)", std::to_string(t->anim.interval), RowEditor::Text);
  in.AddRow("AnimStep", std::to_string(t->anim.step), RowEditor::Text);
  in.AddRow("AnimDelay(ms)", std::to_string(t->anim.delay), RowEditor::Text);
  in.AddRow("AnimFromBottom", kBool[t->anim.fromBottom], RowEditor::YesNo);
  in.AddRow("AnimRepeatCount", std::to_string(t->anim.repeatCount), RowEditor::Text);
}

void ChangeSimpleText(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *t = As<SimpleTextControl>(object);
  if (!t) return;
  // Each pick or yes/no writes only at its own row, and the first match ends the chain.
  Pick(in, row, 5, kAlignment, t->alignment) || Pick(in, row, 6, kLayout, t->layout) ||
      YesNo(in, row, 8, t->transparent) || YesNo(in, row, 9, object.windowTitleBar, false) ||
      YesNo(in, row, 10, t->animated, false) || Pick(in, row, 11, kAnimStyle, t->anim.style, false) ||
      YesNo(in, row, 15, t->anim.fromBottom, false);
}

void ValidateSimpleText(Inspector &in, AuObject &object, int row) {
  // AnimInterval takes at least 1, AnimStep 1 to 9999, AnimDelay at least 1 and AnimRepeatCount at
  // least 0.
  if (auto *t = As<SimpleTextControl>(object))
    NumberInto(in, row, 12, t->anim.interval, true, 1) || NumberLimited(in, row, 13, t->anim.step, true, 9999, true, 1) ||
        NumberInto(in, row, 14, t->anim.delay, true, 1) || NumberInto(in, row, 16, t->anim.repeatCount, true, 0);
}

void EditSimpleText(Inspector &in, AuObject &object, int row) {
  // The Text button is at 2, Font at 3 and BackColor at 7.
  if (auto *t = As<SimpleTextControl>(object))
    EditTextRow(in, row, 2, t->caption) || EditFont(in, row, 3, t->font) || EditColor(in, row, 7, t->color);
}

// ---- ScrollText ----

void FillScrollText(Inspector &in, AuObject &object) {
  // After the head rows come WordWrap 6, RowPitch 7, RepeatCount 8, RepeatDelay 9, ScrollStep 10,
  // ScrollDelay 11, HeadSpace 12, TailSpace 13, FadeHeight 14, BackColor 15, BackImage 16,
  // BackImageStyle 17, and then the effect rows.
  auto *t = FillLinesHead<ScrollTextControl>(in, object);
  if (!t) return;
  in.AddRow("WordWrap", kBool[t->text.wordWrap], RowEditor::YesNo);
  in.AddRow("RowPitch", std::to_string(t->text.rowPitch), RowEditor::Text);
  in.AddRow("RepeatCount", std::to_string(t->repeatCount), RowEditor::Text);
  in.AddRow("RepeatDelay (ms)", std::to_string(t->repeatDelay), RowEditor::Text);
  in.AddRow("ScrollStep", std::to_string(t->scrollStep), RowEditor::Text);
  in.AddRow("ScrollDelay (ms)", std::to_string(t->scrollDelay), RowEditor::Text);
  in.AddRow("HeadSpace", std::to_string(t->headSpace), RowEditor::Text);
  in.AddRow("TailSpace", std::to_string(t->tailSpace), RowEditor::Text);
  in.AddRow("FadeHeight", std::to_string(t->fadeHeight), RowEditor::Text);
  AddColor(in, "BackColor", t->text.backColor);
  in.AddRow("BackImage", PictureText(t->text.backGround), RowEditor::Button);
  in.AddRow("BackImageStyle", Text(t->text.backGroundMode, kBackMode), RowEditor::Choice, kBackMode);
  AddEffectRows(in, t->text.fontEffect);
}

void ChangeScrollText(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *t = As<ScrollTextControl>(object);
  if (!t) return;
  // The effect rows store through the comma expression only when ChangeEffectRows claims the row.
  Pick(in, row, 5, kAlignment, t->text.alignment) || YesNo(in, row, 6, t->text.wordWrap) ||
      Pick(in, row, 17, kBackMode, t->text.backGroundMode) || (ChangeEffectRows(in, t->text.fontEffect, row) && (Stored(in), true));
}

// A number kept in 16 bits: signed, or unsigned (0..65535).
bool Number16(Inspector &in, int row, int at, int32_t &field, bool isSigned) {
  int32_t value = 0;
  // Signed fields take any value; unsigned ones have a lower bound of 0 and no upper bound.
  if (row != at || !in.NumberRow(row, field, value, false, 0, !isSigned, 0)) return false;
  // The value is then cut to 16 bits, and the cell shows what was kept: 70000 typed into an
  // unsigned row becomes 70000 - 65536 = 4464.
  field = isSigned ? static_cast<int16_t>(value) : static_cast<uint16_t>(value);
  in.SetValue(row, std::to_string(field));
  Stored(in);
  return true;
}

void ValidateScrollText(Inspector &in, AuObject &object, int row) {
  auto *t = As<ScrollTextControl>(object);
  if (!t) return;
  // rowPitch is worked on through an int32_t copy and narrowed back to int16_t afterwards.
  int32_t pitch = t->text.rowPitch;
  if (Number16(in, row, 7, pitch, true)) {
    t->text.rowPitch = static_cast<int16_t>(pitch);
    return;
  }
  // FadeHeight's upper bound is the control's height at the moment the cell is left; with a height
  // of 100 it takes 2 to 100.
  const int32_t height = t->height;
  // RepeatCount takes at least 0, RepeatDelay and ScrollDelay are unsigned 16-bit, ScrollStep is
  // unbounded, and HeadSpace and TailSpace take 0 to 150.
  NumberInto(in, row, 8, t->repeatCount, true, 0) || Number16(in, row, 9, t->repeatDelay, false) ||
      NumberInto(in, row, 10, t->scrollStep, false, 0) || Number16(in, row, 11, t->scrollDelay, false) ||
      NumberLimited(in, row, 12, t->headSpace, true, 150, true, 0) ||
      NumberLimited(in, row, 13, t->tailSpace, true, 150, true, 0) ||
      NumberLimited(in, row, 14, t->fadeHeight, true, height, true, 2) ||
      (ValidateEffectRows(in, t->text.fontEffect, row) && (Stored(in), true));
}

void EditScrollText(Inspector &in, AuObject &object, int row) {
  auto *t = As<ScrollTextControl>(object);
  if (!t) return;
  // The font at 3 also sets the gradient's start colour; BackColor is at 15 and BackImage at 16.
  EditTextRow(in, row, 2, t->text.lines) || EditEffectFont(in, row, 3, t->font, t->text.fontEffect) ||
      EditColor(in, row, 15, t->text.backColor) || EditPictureRow(in, row, 16, t->text.backGround, false) ||
      (EditEffectRows(in, t->text.fontEffect, row) && (Stored(in), true));
}

// ---- Label and Text ----

void FillLabel(Inspector &in, AuObject &object) {
  // Label adds WindowTitleBar at 8, followed by the effect rows and the fade rows.
  auto *l = FillCaptionHead<LabelControl>(in, object);
  if (!l) return;
  in.AddRow("WindowTitleBar", kBool[object.windowTitleBar], RowEditor::YesNo);
  AddEffectRows(in, l->effect.fontEffect);
  AddFadeRows(in, l->fade);
}

void ChangeLabel(Inspector &in, AuObject &object, int row) {
  if (ChangeCaptionHead<LabelControl>(in, object, row)) return;
  // l is non-null here, because ChangeCaptionHead returns true for any other kind.
  auto *l = As<LabelControl>(object);
  if (YesNo(in, row, 8, object.windowTitleBar, false)) return;
  // Effect or fade rows store only when one of them claimed the row.
  if (ChangeEffectRows(in, l->effect.fontEffect, row) || ChangeFadeRows(in, l->fade, row)) Stored(in);
}

void ValidateLabel(Inspector &in, AuObject &object, int row) {
  // Covers the Margin at 7 and the effect and fade numbers.
  if (auto *l = As<LabelControl>(object)) ValidateMarginEffectFade(in, row, l->border, l->effect.fontEffect, l->fade);
}

void EditLabel(Inspector &in, AuObject &object, int row) {
  auto *l = As<LabelControl>(object);
  if (!l) return;
  // Only the font and the effect's button rows open editors here; the caption is a plain text row.
  EditEffectFont(in, row, 3, l->font, l->effect.fontEffect) ||
      (EditEffectRows(in, l->effect.fontEffect, row) && (Stored(in), true));
}

void FillTextKind(Inspector &in, AuObject &object) {
  // Text adds RowPitch at 6 and Margin at 7, then the effect and fade rows; having Margin at 7 is
  // what lets it share ValidateMarginEffectFade with Label.
  auto *t = FillLinesHead<TextControl>(in, object);
  if (!t) return;
  in.AddRow("RowPitch", std::to_string(t->text.rowPitch), RowEditor::Text);
  in.AddRow("Margin", std::to_string(t->border), RowEditor::Text);
  AddEffectRows(in, t->text.fontEffect);
  AddFadeRows(in, t->fade);
}

void ChangeTextKind(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *t = As<TextControl>(object);
  if (!t || Pick(in, row, 5, kAlignment, t->text.alignment)) return;
  if (ChangeEffectRows(in, t->text.fontEffect, row) || ChangeFadeRows(in, t->fade, row)) Stored(in);
}

void ValidateTextKind(Inspector &in, AuObject &object, int row) {
  auto *t = As<TextControl>(object);
  if (!t) return;
  int32_t pitch = t->text.rowPitch;
  // RowPitch is signed 16-bit, as in ScrollText.
  if (Number16(in, row, 6, pitch, true)) {
    t->text.rowPitch = static_cast<int16_t>(pitch);
    return;
  }
  ValidateMarginEffectFade(in, row, t->border, t->text.fontEffect, t->fade);
}

void EditTextKind(Inspector &in, AuObject &object, int row) {
  auto *t = As<TextControl>(object);
  if (!t) return;
  EditTextRow(in, row, 2, t->text.lines) || EditEffectFont(in, row, 3, t->font, t->text.fontEffect) ||
      (EditEffectRows(in, t->text.fontEffect, row) && (Stored(in), true));
}

// ---- Link ----

void FillLink(Inspector &in, AuObject &object) {
  // Link rows: the head 0 to 7, 19 link effect rows 8 to 26, BackColor 27, BackImage 28,
  // BackImageStyle 29, Transparent 30, Hot_FontColor 31, Hot_Fade 32, Hot_FadeDelay 33,
  // Hot_UnderLine 34, 19 hover effect rows 35 to 53, Hot_BackColor 54, Hot_BackImage 55,
  // Hot_BackImageStyle 56, Hot_Transparent 57. The handlers' fixed numbers hold only while
  // AddLinkEffectRows adds 19 rows.
  auto *l = FillCaptionHead<LinkControl>(in, object);
  if (!l) return;
  AddLinkEffectRows(in, l->effect.fontEffect, false);
  // starts.linkBack, starts.hover and starts.hoverBack record where the back, hover and hover-back
  // groups begin: 27, 31 and 54.
  in.starts.linkBack = in.Grid().RowCount();
  AddColor(in, "BackColor", l->effect.backColor);
  in.AddRow("BackImage", PictureText(l->effect.backGround), RowEditor::Button);
  in.AddRow("BackImageStyle", Text(l->effect.backGroundMode, kBackMode), RowEditor::Choice, kBackMode);
  in.AddRow("Transparent", kBool[l->effect.transparent], RowEditor::YesNo);
  in.starts.hover = in.Grid().RowCount();
  HotLinkParams &h = l->hotLink;
  AddColor(in, "Hot_FontColor", h.color);
  in.AddRow("Hot_Fade", kBool[h.fade], RowEditor::YesNo);
  in.AddRow("Hot_FadeDelay (ms)", std::to_string(h.fadeDelay), RowEditor::Text);
  in.AddRow("Hot_UnderLine", kBool[h.underLine], RowEditor::YesNo);
  AddLinkEffectRows(in, h.fontEffect, true);
  in.starts.hoverBack = in.Grid().RowCount();
  AddColor(in, "Hot_BackColor", h.backColor);
  in.AddRow("Hot_BackImage", PictureText(h.backGround), RowEditor::Button);
  in.AddRow("Hot_BackImageStyle", Text(h.backGroundMode, kBackMode), RowEditor::Choice, kBackMode);
  in.AddRow("Hot_Transparent", kBool[h.transparent], RowEditor::YesNo);
}

void ChangeLink(Inspector &in, AuObject &object, int row) {
  if (ChangeCaptionHead<LinkControl>(in, object, row)) return;
  auto *l = As<LinkControl>(object);
  // l is non-null here, because ChangeCaptionHead returned false.
  HotLinkParams &h = l->hotLink;
  if (Pick(in, row, 29, kBackMode, l->effect.backGroundMode) ||
      YesNo(in, row, 30, l->effect.transparent) || YesNo(in, row, 32, h.fade, false) ||
      YesNo(in, row, 34, h.underLine, false) || Pick(in, row, 56, kBackMode, h.backGroundMode, false) ||
      YesNo(in, row, 57, h.transparent, false))
    return;
  // The same effect handler serves the normal and the hover effect, told apart by its last
  // argument, and either match stores.
  if (ChangeEffectRows(in, l->effect.fontEffect, row, true, false) ||
      ChangeEffectRows(in, h.fontEffect, row, true, true))
    Stored(in);
}

void ValidateLink(Inspector &in, AuObject &object, int row) {
  auto *l = As<LinkControl>(object);
  if (!l) return;
  // Margin at 7 and Hot_FadeDelay at 33 take at least 0, and the effect numbers store through the
  // comma expression.
  NumberInto(in, row, 7, l->border, true, 0) || NumberInto(in, row, 33, l->hotLink.fadeDelay, true, 0) ||
      ((ValidateEffectRows(in, l->effect.fontEffect, row, true, false) ||
        ValidateEffectRows(in, l->hotLink.fontEffect, row, true, true)) &&
       (Stored(in), true));
}

void EditLink(Inspector &in, AuObject &object, int row) {
  auto *l = As<LinkControl>(object);
  if (!l) return;
  HotLinkParams &h = l->hotLink;
  // The font at 3 goes through plain EditFont, so no gradient start colour is set here; the back
  // and hover colours and pictures sit at 27, 28, 31, 54 and 55.
  EditFont(in, row, 3, l->font) || EditColor(in, row, 27, l->effect.backColor) ||
      EditPictureRow(in, row, 28, l->effect.backGround, false) || EditColor(in, row, 31, h.color) ||
      EditColor(in, row, 54, h.backColor) || EditPictureRow(in, row, 55, h.backGround, false) ||
      ((EditEffectRows(in, l->effect.fontEffect, row, true, false) ||
        EditEffectRows(in, h.fontEffect, row, true, true)) &&
       (Stored(in), true));
}

}  // namespace

void RegisterTextKindRows() {
  SetKindRows(kSimpleText, {FillSimpleText, ChangeSimpleText, ValidateSimpleText, EditSimpleText});
  SetKindRows(kScrollText, {FillScrollText, ChangeScrollText, ValidateScrollText, EditScrollText});
  SetKindRows(kLabel, {FillLabel, ChangeLabel, ValidateLabel, EditLabel});
  SetKindRows(kText, {FillTextKind, ChangeTextKind, ValidateTextKind, EditTextKind});
  SetKindRows(kLink, {FillLink, ChangeLink, ValidateLink, EditLink});
}

}  // namespace autorun
