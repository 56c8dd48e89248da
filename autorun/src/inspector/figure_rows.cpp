// The inspector rows of the drawn-face kinds (Shape, Balloon, Note) and what their edits write.
// Each stored change tells the control, whose view renders the face anew before the repaint.
#include "autorun/figure_controls.h"
#include "autorun/inspector/group_rows.h"
#include "autorun/object_kinds.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

// Builds the inspector grid for Shape, Balloon and Note controls and writes each edited row back
// into the control. Each kind has four handlers, registered by RegisterFigureKindRows. Fill adds
// the rows in a fixed order. Change handles the choice rows, Validate the number rows and Edit the
// button rows, and each of the three picks its field by that fixed row number, so reordering a
// Fill must be matched in the other three. Each handler chains its row tests with ||, so the first
// test that stores a value ends the chain and at most one field is written per event. Face then
// tells the control and marks the page.
const std::vector<std::string> kFigureAlignment = {"Left", "Right", "Center"};
const std::vector<std::string> kFigureLayout = {"Top", "Center", "Bottom"};
const std::vector<std::string> kArrows = {"None",      "LeftDown",  "LeftUp",      "TopLeft",   "TopRight",
                                          "RightUp",   "RightDown", "BottomRight", "BottomLeft"};
const std::vector<std::string> kGraphics = {
    "ArrowLeftBottomCorner", "ArrowLeftBottom", "ArrowLeftTop",     "ArrowLeftTopCorner", "ArrowTopLeft",
    "ArrowTopRight",         "ArrowTopRightCorner", "ArrowRightTop", "ArrowRightBottom",  "ArrowRightBottmCorner",
    "ArrowBottomRight",      "ArrowBottomLeft",     "None",          "Bind",              "Pad"};

// Pairs a stored code with its shown name, for fields whose values do not run from zero without
// gaps, such as the shape and brush codes below.
struct Code {
  int32_t value;
  const char *name;
};
// The codes jump from 22 to 34. Every entry can be shown, but only the kShapePick names are
// offered in the choice. A stored RightArrow (14) therefore shows its name but cannot be picked
// again once it is changed.
const std::vector<Code> kShapes = {
    {-1, "None"},          {0, "Rectangle"},        {1, "RoundRect"},           {2, "Ellipse"},
    {3, "Diamond"},        {4, "Triangle1"},        {5, "Triangle2"},           {6, "Triangle3"},
    {7, "Triangle4"},      {8, "RightTriangle1"},   {9, "RightTriangle2"},      {10, "RightTriangle3"},
    {11, "RightTriangle4"}, {12, "Pentagon"},       {13, "Hexagon"},            {14, "RightArrow"},
    {15, "LeftArrow"},     {16, "UpArrow"},         {17, "DownArrow"},          {18, "FourPointStar"},
    {19, "FivePointStar"}, {20, "SixPointStar"},    {21, "LeftLightningBolt"},  {22, "RightLightningBolt"},
    {34, "HorizontalLine"}, {35, "VerticalLine"},   {36, "LeftTopRightBottomLine"}, {37, "RightTopLeftBottomLine"}};
const std::vector<std::string> kShapePick = {"None", "Rectangle", "RoundRect", "Ellipse", "Diamond",
                                             "HorizontalLine", "VerticalLine"};
// Solid is 0, the gradients are 1 to 8 and the hatch styles start at 1001, so the list order is
// not numeric order.
const std::vector<Code> kBrushes = {
    {0, "Solid"}, {1001, "Clear"}, {1002, "Horizontal"}, {1003, "Vertical"}, {1004, "FDiagonal"},
    {1005, "BDiagonal"}, {1006, "Cross"}, {1007, "DiagCross"}, {1, "GradientTopBottom"},
    {2, "GradientBottomTop"}, {3, "GradientLeftRight"}, {4, "GradientRightLeft"}, {5, "GradientMiddleTopBottom"},
    {6, "GradientTopBottomMiddle"}, {7, "GradientMiddleLeftRight"}, {8, "GradientLeftRightMiddle"}};
// Leaves out the hatch styles from Horizontal to DiagCross; a stored hatch still shows its name
// through CodeText but is not offered.
const std::vector<std::string> kBrushPick = {
    "Solid", "Clear", "GradientTopBottom", "GradientBottomTop", "GradientLeftRight", "GradientRightLeft",
    "GradientMiddleTopBottom", "GradientTopBottomMiddle", "GradientMiddleLeftRight", "GradientLeftRightMiddle"};

// Linear search for the code's name; an unknown code shows as an empty text.
std::string CodeText(int32_t value, const std::vector<Code> &codes) {
  for (const Code &code : codes)
    if (code.value == value) return code.name;
  return {};
}

// Reverse of CodeText. It writes the code whose name equals the row's text exactly and returns
// true; a text not in codes leaves field unchanged and returns false.
bool PickCode(Inspector &in, int row, const std::vector<Code> &codes, int32_t &field) {
  const std::string text = in.Value(row);
  for (const Code &code : codes)
    if (text == code.name) {
      field = code.value;
      return true;
    }
  return false;
}

// A stored change of a face: the control renders anew, the page is marked and repainted.
bool Face(Inspector &in, WatchedControl &control, bool stored, bool repaint = true) {
  // An unchanged field leaves both the control and the page untouched.
  if (!stored) return false;
  control.Changed();
  Stored(in, repaint);
  return true;
}

// The row is tested before it is read, so the pick runs only on its own row; any other row returns
// false at once and the next test in the chain is tried.
template <typename T>
bool Picked(Inspector &in, int row, int at, const std::vector<std::string> &texts, T &field) {
  return row == at && PickInto(in, row, texts, field);
}

// ---- Shape ----

void FillShape(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *s = As<ShapeControl>(object);
  if (!s) return;
  // The other Shape handlers rely on this order: Text is row 2, the font rows start at 3,
  // Alignment is 5, Layout 6, Margin 7, Shape 8, PenColor 9, PenWidth 10, BrushColor 11,
  // BrushStyle 12, GradientColor 13, Round 14, Image 15 and WindowTitleBar 16.
  in.AddRow("Text", TextMarker(s->text), RowEditor::Button);
  AddFont(in, s->font);
  in.AddRow("Alignment", Text(s->alignment, kFigureAlignment), RowEditor::Choice, kFigureAlignment);
  in.AddRow("Layout", Text(s->layout, kFigureLayout), RowEditor::Choice, kFigureLayout);
  in.AddRow("Margin", std::to_string(s->margin), RowEditor::Text);
  // Records the index the Shape row is about to take (8) as the start of the shape group.
  in.starts.shape = in.Grid().RowCount();
  in.AddRow("Shape", CodeText(s->shape, kShapes), RowEditor::Choice, kShapePick);
  AddColor(in, "PenColor", s->penColor);
  in.AddRow("PenWidth", std::to_string(s->penWidth), RowEditor::Text);
  AddColor(in, "BrushColor", s->brushColor);
  in.AddRow("BrushStyle", CodeText(s->brushStyle, kBrushes), RowEditor::Choice, kBrushPick);
  AddColor(in, "GradientColor", s->gradientColor);
  in.AddRow("Round", std::to_string(s->round), RowEditor::Text);
  in.AddRow("Image", PictureText(s->image), RowEditor::Button);
  in.AddRow("WindowTitleBar", kBool[object.windowTitleBar], RowEditor::YesNo);
  AddFadeRows(in, s->fade);
}

void ChangeShape(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *s = As<ShapeControl>(object);
  if (!s) return;
  // The title bar flag is a field of the object, not of the drawn face, so it is stored without
  // telling the control and without a repaint.
  if (row == 16) {
    if (PickInto(in, row, kBool, object.windowTitleBar)) Stored(in, false);
    return;
  }
  // The chain stops at the first test that stores. For example, row 8 with the text Ellipse writes
  // shape 2 and skips the brush and fade tests, and Face then renders the face.
  Face(in, *s,
       Picked(in, row, 5, kFigureAlignment, s->alignment) || Picked(in, row, 6, kFigureLayout, s->layout) ||
           (row == 8 && PickCode(in, row, kShapes, s->shape)) ||
           (row == 12 && PickCode(in, row, kBrushes, s->brushStyle)) || ChangeFadeRows(in, s->fade, row));
}

void ValidateShape(Inspector &in, AuObject &object, int row) {
  auto *s = As<ShapeControl>(object);
  if (!s) return;
  // Only the number rows are handled here: Margin 7, PenWidth 10, Round 14, then the fade rows.
  Face(in, *s,
       NumberInto(in, row, 7, s->margin, true, 0) || NumberInto(in, row, 10, s->penWidth, true, 0) ||
           NumberInto(in, row, 14, s->round, true, 0) || ValidateFadeRows(in, s->fade, row));
}

void EditShape(Inspector &in, AuObject &object, int row) {
  auto *s = As<ShapeControl>(object);
  if (!s) return;
  // Button rows open an editor: Text 2, Font 3, the three colours 9, 11 and 13, and Image 15,
  // whose editor is called with false.
  Face(in, *s,
       EditTextRow(in, row, 2, s->text) || EditFont(in, row, 3, s->font) || EditColor(in, row, 9, s->penColor) ||
           EditColor(in, row, 11, s->brushColor) || EditColor(in, row, 13, s->gradientColor) ||
           EditPictureRow(in, row, 15, s->image, false));
}

// ---- Balloon ----

void FillBalloon(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *b = As<BalloonControl>(object);
  if (!b) return;
  // Balloon rows: Text 2, font from 3, Alignment 5, Layout 6, Margin 7, Arrow 8, BackColor 9,
  // BorderColor 10, then the fade rows.
  in.AddRow("Text", TextMarker(b->text), RowEditor::Button);
  AddFont(in, b->font);
  in.AddRow("Alignment", Text(b->alignment, kFigureAlignment), RowEditor::Choice, kFigureAlignment);
  in.AddRow("Layout", Text(b->layout, kFigureLayout), RowEditor::Choice, kFigureLayout);
  in.AddRow("Margin", std::to_string(b->margin), RowEditor::Text);
  in.AddRow("Arrow", Text(b->arrow, kArrows), RowEditor::Choice, kArrows);
  AddColor(in, "BackColor", b->backColor);
  AddColor(in, "BorderColor", b->borderColor);
  AddFadeRows(in, b->fade);
}

void ChangeBalloon(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *b = As<BalloonControl>(object);
  if (!b) return;
  // The choice rows are Alignment 5, Layout 6 and Arrow 8; any row those tests do not claim falls
  // through to ChangeFadeRows.
  Face(in, *b,
       Picked(in, row, 5, kFigureAlignment, b->alignment) || Picked(in, row, 6, kFigureLayout, b->layout) ||
           Picked(in, row, 8, kArrows, b->arrow) || ChangeFadeRows(in, b->fade, row));
}

void ValidateBalloon(Inspector &in, AuObject &object, int row) {
  // Margin on row 7 is the balloon's only number row outside the fade group.
  if (auto *b = As<BalloonControl>(object))
    Face(in, *b, NumberInto(in, row, 7, b->margin, true, 0) || ValidateFadeRows(in, b->fade, row));
}

void EditBalloon(Inspector &in, AuObject &object, int row) {
  if (auto *b = As<BalloonControl>(object))
    Face(in, *b,
         EditTextRow(in, row, 2, b->text) || EditFont(in, row, 3, b->font) || EditColor(in, row, 9, b->backColor) ||
             EditColor(in, row, 10, b->borderColor));
}

// ---- Note ----

void FillNote(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *n = As<NoteControl>(object);
  if (!n) return;
  // Note rows: Text 2, font from 3, Alignment 5, RowPitch 6, Margin 7, Graphic 8, Flat 9, Shadow
  // 10, Round 11, BackColor 12, then the effect and fade rows. A Note has no Layout row, so from
  // row 6 on its numbers differ from Shape and Balloon.
  in.AddRow("Text", TextMarker(n->text), RowEditor::Button);
  AddFont(in, n->font);
  in.AddRow("Alignment", Text(n->alignment, kFigureAlignment), RowEditor::Choice, kFigureAlignment);
  in.AddRow("RowPitch", std::to_string(n->rowPitch), RowEditor::Text);
  in.AddRow("Margin", std::to_string(n->margin), RowEditor::Text);
  in.AddRow("Graphic", Text(n->graphic, kGraphics), RowEditor::Choice, kGraphics);
  in.AddRow("Flat", kBool[n->flat], RowEditor::YesNo);
  in.AddRow("Shadow", kBool[n->shadow], RowEditor::YesNo);
  in.AddRow("Round", std::to_string(n->round), RowEditor::Text);
  AddColor(in, "BackColor", n->backColor);
  AddEffectRows(in, n->effect);
  AddFadeRows(in, n->fade);
}

void ChangeNote(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *n = As<NoteControl>(object);
  if (!n) return;
  Face(in, *n,
       Picked(in, row, 5, kFigureAlignment, n->alignment) || Picked(in, row, 8, kGraphics, n->graphic) ||
           Picked(in, row, 9, kBool, n->flat) || Picked(in, row, 10, kBool, n->shadow) ||
           ChangeEffectRows(in, n->effect, row) || ChangeFadeRows(in, n->fade, row));
}

void ValidateNote(Inspector &in, AuObject &object, int row) {
  auto *n = As<NoteControl>(object);
  if (!n) return;
  // RowPitch is parsed with no upper or lower limit. NumberRow returns false for text that is
  // invalid or equal to the stored pitch, and it has already written the stored value back into
  // the row.
  if (row == 6) {
    int32_t pitch = n->rowPitch, value = 0;
    if (!in.NumberRow(row, pitch, value, false, 0, false, 0)) return;
    // The field is 16-bit, so the value is cast. The row is then rewritten from the stored field,
    // so the grid shows exactly what was kept.
    n->rowPitch = static_cast<int16_t>(value);
    in.SetValue(row, std::to_string(n->rowPitch));
    // The pitch was already stored above, so Face is passed true directly.
    Face(in, *n, true);
    return;
  }
  Face(in, *n,
       NumberInto(in, row, 7, n->margin, true, 0) || NumberInto(in, row, 11, n->round, true, 0) ||
           ValidateEffectRows(in, n->effect, row) || ValidateFadeRows(in, n->fade, row));
}

void EditNote(Inspector &in, AuObject &object, int row) {
  auto *n = As<NoteControl>(object);
  if (!n) return;
  // A font or its colour also starts the effect's gradient.
  if (EditFont(in, row, 3, n->font)) {
    // Runs only after the font row has stored a change; the face is then rendered once for both
    // fields.
    n->effect.gradual.startColor = n->font.color;
    Face(in, *n, true);
    return;
  }
  Face(in, *n,
       EditTextRow(in, row, 2, n->text) || EditColor(in, row, 12, n->backColor) || EditEffectRows(in, n->effect, row));
}

}  // namespace

void RegisterFigureKindRows() {
  // Each entry lists the fill, change, validate and edit-button handlers, in that order.
  SetKindRows(kShape, {FillShape, ChangeShape, ValidateShape, EditShape});
  SetKindRows(kBalloon, {FillBalloon, ChangeBalloon, ValidateBalloon, EditBalloon});
  SetKindRows(kNote, {FillNote, ChangeNote, ValidateNote, EditNote});
}

}  // namespace autorun
