// The inspector rows of the container and layout kinds (Panel, TabNotebook, TabSheet, GroupBox,
// ScrollBox, Splitter, Bevel), the buttons (Button, ImageButton, FadeButton) and the Image, and what
// their edits write. Every kind starts with "Name"; font and
// colour rows open the host's dialogs, picks and yes/no rows store at once, numbers when the cell
// is left.
#include "autorun/container_controls.h"
#include "autorun/figure_controls.h"
#include "autorun/inspector/group_rows.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

// Each list's position is the stored number: Text shows a stored integer as the entry at that
// position, and a pick is turned back into that position, so Alignment 2 shows "Center".
// Reordering an entry changes the meaning of values already stored.
const std::vector<std::string> kCaptionAlign = {"Left", "Right", "Center"};
const std::vector<std::string> kCaptionLayout = {"Top", "Center", "Bottom"};
// This list is what the Panel's GradientStyle row offers, while the stored number is read and
// written through kPanelGradientTexts.
const std::vector<std::string> kContainerGradientPick = {"None", "TopBottom", "BottomTop", "LeftRight", "RightLeft",
                                                "MiddleTopBottom", "TopBottomMiddle", "MiddleLeftRight",
                                                "LeftRightMiddle"};
const std::vector<std::string> kPainterBorder = {"None", "Box", "Frame", "LeftLine", "TopLine", "RightLine",
                                                 "BottomLine"};
// This is kPainterBorder with "Standard" inserted at position 1, so every pick from position 2 on
// is the painter position plus one.
const std::vector<std::string> kBorderPick = {"None", "Standard", "Box", "Frame", "LeftLine", "TopLine",
                                              "RightLine", "BottomLine"};
const std::vector<std::string> kPainterBorderStyle = {"Flat", "Lowered", "Raised"};
const std::vector<std::string> kResizeStyle = {"None", "Line", "Update", "Pattern"};
// The offered order differs from kResizeStyle and leaves out "None"; stored numbers always follow
// kResizeStyle.
const std::vector<std::string> kResizePick = {"Line", "Pattern", "Update"};
const std::vector<std::string> kBevelShape = {"Box", "Frame", "TopLine", "BottomLine", "LeftLine", "RightLine",
                                              "Spacer"};
// The same shapes as kBevelShape in a different order; the stored shape number always follows
// kBevelShape.
const std::vector<std::string> kBevelShapePick = {"Box", "Frame", "LeftLine", "TopLine", "RightLine",
                                                  "BottomLine", "Spacer"};
const std::vector<std::string> kBevelStyle = {"Lowered", "Raised"};

// ---- Panel ----

void FillPanel(Inspector &in, AuObject &object) {
  // Rows are numbered in the order they are added, and the Change and Edit functions below address
  // them by those numbers: Caption 2, the font from 3, Alignment 5, Layout 6, BackColor 7,
  // GradientStyle 8, GradientColor 9, BackImage 10, BackImageStyle 11, Border 12, BorderStyle 13,
  // BorderColor 14, ShadowColor 15. Inserting or moving a row here means renumbering both.
  AddName(in, object);
  PanelControl *p = As<PanelControl>(object);
  if (!p) return;
  in.AddRow("Caption", p->back.caption, RowEditor::Text);
  AddFont(in, p->font);
  in.AddRow("Alignment", Text(p->back.alignment, kCaptionAlign), RowEditor::Choice, kCaptionAlign);
  in.AddRow("Layout", Text(p->back.layout, kCaptionLayout), RowEditor::Choice, kCaptionLayout);
  AddColor(in, "BackColor", p->color);
  in.AddRow("GradientStyle", Text(p->back.gradientStyle, kPanelGradientTexts), RowEditor::Choice, kContainerGradientPick);
  AddColor(in, "GradientColor", p->back.gradientColor);
  in.AddRow("BackImage", PictureText(p->back.backImage), RowEditor::Button);
  in.AddRow("BackImageStyle", Text(p->back.backImageStyle, kPictureStyleTexts), RowEditor::Choice,
            kPictureStyleTexts);
  // borderStyle 1 takes precedence over the painter border: while it is set, the row shows
  // "Standard" whatever back.border holds.
  in.AddRow("Border", p->borderStyle == 1 ? "Standard" : Text(p->back.border, kPainterBorder), RowEditor::Choice,
            kBorderPick);
  in.AddRow("BorderStyle", Text(p->back.borderStyle, kPainterBorderStyle), RowEditor::Choice, kPainterBorderStyle);
  AddColor(in, "BorderColor", p->back.borderColor);
  AddColor(in, "ShadowColor", p->back.shadowColor);
}

void ChangePanel(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  PanelControl *p = As<PanelControl>(object);
  // ChangeText returns true once it has handled row 2, which ends the call there.
  if (!p || ChangeText(in, row, 2, p->back.caption)) return;
  bool stored = false;
  switch (row) {
    case 5: stored = PickInto(in, row, kCaptionAlign, p->back.alignment); break;
    case 6: stored = PickInto(in, row, kCaptionLayout, p->back.layout); break;
    case 8: stored = PickInto(in, row, kPanelGradientTexts, p->back.gradientStyle); break;
    case 11: stored = PickInto(in, row, kPictureStyleTexts, p->back.backImageStyle); break;
    case 12: {
      // "Standard" is the panel's own single border; the painter's borders leave the panel without.
      const int index = in.PickIndex(row, kBorderPick);
      if (index < 0) break;
      // Example: picking "LeftLine" gives index 4, so borderStyle becomes 0 and back.border
      // becomes 3, the position of "LeftLine" in kPainterBorder. "None" and "Standard" both clear
      // back.border.
      p->borderStyle = index == 1 ? 1 : 0;
      p->back.border = static_cast<uint8_t>(index <= 1 ? 0 : index - 1);
      stored = true;
      break;
    }
    case 13: stored = PickInto(in, row, kPainterBorderStyle, p->back.borderStyle); break;
    default: break;
  }
  // Only a pick that was stored marks the page modified and repaints. The colour, image and other
  // dialog rows fall through the switch with nothing stored.
  if (stored) Stored(in);
}

void EditPanel(Inspector &in, AuObject &object, int row) {
  PanelControl *p = As<PanelControl>(object);
  if (!p) return;
  // The || chain stops at the first helper that takes the row. Each helper is given the one row
  // number it serves, so a click opens at most one dialog.
  EditFont(in, row, 3, p->font) || EditColor(in, row, 7, p->color) || EditColor(in, row, 9, p->back.gradientColor) ||
      EditPictureRow(in, row, 10, p->back.backImage, false) || EditColor(in, row, 14, p->back.borderColor) ||
      EditColor(in, row, 15, p->back.shadowColor);
}

// ---- TabNotebook and TabSheet ----

std::vector<std::string> ChildNames(const AuObject &object) {
  // The names follow the order of the children, so a name's position is the sheet index that
  // defaultTabSheet stores.
  std::vector<std::string> names;
  for (const auto &child : object.children) names.push_back(child->name);
  return names;
}

void FillNotebook(Inspector &in, AuObject &object) {
  AddName(in, object);
  TabNotebookControl *n = As<TabNotebookControl>(object);
  if (!n) return;
  const std::vector<std::string> names = ChildNames(object);
  // The button cell only tells whether any sheets exist, not how many.
  in.AddRow("AddTabSheet", names.empty() ? "[None]" : "[Items]", RowEditor::Button);
  AddFont(in, n->font);
  in.AddRow("IconWidth", std::to_string(n->iconWidth), RowEditor::Text);
  in.AddRow("IconHeight", std::to_string(n->iconHeight), RowEditor::Text);
  in.AddRow("DefaultTabSheet", Text(n->defaultTabSheet, names), RowEditor::Choice, names);
  in.AddRow("TabStop", kBool[n->tabStop ? 1 : 0], RowEditor::YesNo);
  AddColor(in, "BackColor", n->color);
}

void ChangeNotebook(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  TabNotebookControl *n = As<TabNotebookControl>(object);
  if (!n) return;
  if (row == 7) {
    // Sheets may share a name: the last one of that name becomes the default.
    const std::string text = in.Value(row);
    // When no sheet carries the chosen text, defaultTabSheet keeps its old index.
    for (size_t i = 0; i < object.children.size(); ++i)
      if (object.children[i]->name == text) n->defaultTabSheet = static_cast<int32_t>(i);
    Stored(in);
  } else if (row == 8 && PickInto(in, row, kBool, n->tabStop)) {
    Stored(in);
  }
}

void ValidateNotebook(Inspector &in, AuObject &object, int row) {
  TabNotebookControl *n = As<TabNotebookControl>(object);
  // Only IconWidth (row 5) and IconHeight (row 6) are typed numbers in this kind.
  if (!n || (row != 5 && row != 6)) return;
  int32_t &field = row == 5 ? n->iconWidth : n->iconHeight;
  int32_t value = 0;
  // The arguments follow the shape of the effect angle's call, (true, 360, true, -360): here there
  // is no upper limit and a floor of 1. A false return leaves the field as it was.
  if (!in.NumberRow(row, field, value, false, 0, true, 1)) return;
  field = value;
  // The cell is rewritten with the accepted number, so the display matches what was stored.
  in.SetValue(row, std::to_string(value));
  Stored(in);
}

void EditNotebook(Inspector &in, AuObject &object, int row) {
  TabNotebookControl *n = As<TabNotebookControl>(object);
  if (!n) return;
  if (row == 2) {
    // The host adds the sheet and its node and selects it, which fills the sheet's rows.
    in.Host().AddTabSheet(object);
    return;
  }
  // Only row 3 (the font) and row 9 (BackColor) open dialogs here; every other row does nothing.
  EditFont(in, row, 3, n->font) || EditColor(in, row, 9, n->color);
}

void FillSheet(Inspector &in, AuObject &object) {
  AddName(in, object);
  TabSheetControl *s = As<TabSheetControl>(object);
  if (!s) return;
  in.AddRow("Caption", s->caption, RowEditor::Text);
  in.AddRow("Icon", PictureText(s->icon), RowEditor::Button);
}

void ChangeSheet(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  // The caption (row 2) is the only typed row; the Icon row (3) goes through EditSheet.
  if (TabSheetControl *s = As<TabSheetControl>(object)) ChangeText(in, row, 2, s->caption);
}

void EditSheet(Inspector &in, AuObject &object, int row) {
  if (TabSheetControl *s = As<TabSheetControl>(object)) EditPictureRow(in, row, 3, s->icon, true);
}

// ---- GroupBox, ScrollBox, Splitter, Bevel ----

void FillGroupBox(Inspector &in, AuObject &object) {
  AddName(in, object);
  GroupBoxControl *g = As<GroupBoxControl>(object);
  if (!g) return;
  in.AddRow("Caption", g->caption, RowEditor::Text);
  AddFont(in, g->font);
  AddColor(in, "BackColor", g->color);
}

void ChangeGroupBox(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  if (GroupBoxControl *g = As<GroupBoxControl>(object)) ChangeText(in, row, 2, g->caption);
}

void EditGroupBox(Inspector &in, AuObject &object, int row) {
  // A GroupBox has Caption at row 2, the font from row 3 and BackColor at row 5.
  if (GroupBoxControl *g = As<GroupBoxControl>(object)) EditFont(in, row, 3, g->font) || EditColor(in, row, 5, g->color);
}

void FillScrollBox(Inspector &in, AuObject &object) {
  AddName(in, object);
  ScrollBoxControl *s = As<ScrollBoxControl>(object);
  if (!s) return;
  AddFont(in, s->font);
  AddColor(in, "BackColor", s->color);
  // The row reads True only for borderStyle 1. A pick writes back the kBool position, 0 or 1, into
  // borderStyle at row 5.
  in.AddRow("Border", kBool[s->borderStyle == 1 ? 1 : 0], RowEditor::YesNo);
}

void ChangeScrollBox(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  ScrollBoxControl *s = As<ScrollBoxControl>(object);
  if (s && row == 5 && PickInto(in, row, kBool, s->borderStyle)) Stored(in);
}

void EditScrollBox(Inspector &in, AuObject &object, int row) {
  // There is no Caption row, so the font starts at row 2 and BackColor sits at row 4.
  if (ScrollBoxControl *s = As<ScrollBoxControl>(object)) EditFont(in, row, 2, s->font) || EditColor(in, row, 4, s->color);
}

void FillSplitter(Inspector &in, AuObject &object) {
  AddName(in, object);
  SplitterControl *s = As<SplitterControl>(object);
  if (!s) return;
  // "None" is shown when stored but not offered.
  in.AddRow("ResizeStyle", Text(s->resizeStyle, kResizeStyle), RowEditor::Choice, kResizePick);
  in.AddRow("Beveled", kBool[s->beveled ? 1 : 0], RowEditor::YesNo);
  AddColor(in, "Color", s->color);
}

void ChangeSplitter(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  SplitterControl *s = As<SplitterControl>(object);
  if (!s) return;
  // The choice is looked up in kResizeStyle, not kResizePick, so the stored number follows the
  // display list. "Pattern", second in the pick list, is kept as 3.
  if ((row == 2 && PickInto(in, row, kResizeStyle, s->resizeStyle)) || (row == 3 && PickInto(in, row, kBool, s->beveled)))
    Stored(in);
}

void EditSplitter(Inspector &in, AuObject &object, int row) {
  if (SplitterControl *s = As<SplitterControl>(object)) EditColor(in, row, 4, s->color);
}

void FillBevel(Inspector &in, AuObject &object) {
  AddName(in, object);
  BevelControl *b = As<BevelControl>(object);
  if (!b) return;
  in.AddRow("Shape", Text(b->shape, kBevelShape), RowEditor::Choice, kBevelShapePick);
  in.AddRow("Style", Text(b->style, kBevelStyle), RowEditor::Choice, kBevelStyle);
}

void ChangeBevel(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  BevelControl *b = As<BevelControl>(object);
  if (!b) return;
  // Shapes are looked up the same way in kBevelShape: "LeftLine", third in the pick list, is
  // stored as 4.
  if ((row == 2 && PickInto(in, row, kBevelShape, b->shape)) || (row == 3 && PickInto(in, row, kBevelStyle, b->style)))
    Stored(in);
}

// ---- Button, ImageButton, FadeButton, Image ----

const std::vector<std::string> kButtonStyle = {"Normal", "NormalFlat", "Themes", "ThemesFlat", "Transparent"};
// This list is shared by ImageButton and FadeButton; kFadeLayoutPick is its first five entries in
// the same order, so positions agree.
const std::vector<std::string> kImageLayout = {"Left", "Top", "Right", "Bottom", "Center", "Stretch"};
const std::vector<std::string> kFadeLayoutPick = {"Left", "Top", "Right", "Bottom", "Center"};
// The position is the group number: "NoGroup" is 0 and "3" is 3.
const std::vector<std::string> kGroupPick = {"NoGroup", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// This order is also the row order of kFlags in ChangeImage, which turns a pick into the four
// image flags.
const std::vector<std::string> kImageStyle = {"Proportional", "Stretch", "Center", "Normal", "AutoSize"};

void FillButton(Inspector &in, AuObject &object) {
  AddName(in, object);
  StandardButtonControl *b = As<StandardButtonControl>(object);
  if (!b) return;
  in.AddRow("Caption", b->caption, RowEditor::Text);
  AddFont(in, b->font);
  // kBool is indexed by a bool, so false reads "False" and true reads "True".
  in.AddRow("Default", kBool[b->isDefault], RowEditor::YesNo);
  in.AddRow("Cancel", kBool[b->cancel], RowEditor::YesNo);
  in.AddRow("TabStop", kBool[b->tabStop], RowEditor::YesNo);
  in.AddRow("WordWrap", kBool[b->wordWrap], RowEditor::YesNo);
}

void ChangeButton(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  StandardButtonControl *b = As<StandardButtonControl>(object);
  // Rows 5 to 8 are the four yes/no rows. The font rows are left to EditButton, and any other row
  // is ignored.
  if (!b || ChangeText(in, row, 2, b->caption) || row < 5 || row > 8) return;
  bool *fields[4] = {&b->isDefault, &b->cancel, &b->tabStop, &b->wordWrap};
  // The array order must match the rows Default, Cancel, TabStop, WordWrap. TabStop (row 7) is the
  // one stored without the repaint flag.
  if (PickInto(in, row, kBool, *fields[row - 5])) Stored(in, row != 7);
}

void EditButton(Inspector &in, AuObject &object, int row) {
  if (StandardButtonControl *b = As<StandardButtonControl>(object)) EditFont(in, row, 3, b->font);
}

void FillImageButton(Inspector &in, AuObject &object) {
  AddName(in, object);
  ImageButtonControl *b = As<ImageButtonControl>(object);
  if (!b) return;
  in.AddRow("Caption", b->caption, RowEditor::Text);
  // The two loops lay out rows 3 to 10 as a font and font-colour pair for each state, then rows 11
  // to 14 as the four images. EditImageButton decodes these positions by arithmetic on the row
  // number.
  const char *states[4] = {"Normal", "MouseOver", "MouseDown", "Disabled"};
  const Font *fonts[4] = {&b->normalFont, &b->mouseOverFont, &b->mouseDownFont, &b->disabledFont};
  const Picture *images[4] = {&b->normalImage, &b->mouseOverImage, &b->mouseDownImage, &b->disabledImage};
  for (int i = 0; i < 4; ++i) {
    in.AddRow(std::string(states[i]) + "Font", fonts[i]->name, RowEditor::Button);
    in.AddRow(std::string(states[i]) + "FontColor", in.Host().ColorDisplayName(fonts[i]->color), RowEditor::Button);
  }
  for (int i = 0; i < 4; ++i) in.AddRow(std::string(states[i]) + "Image", PictureText(*images[i]), RowEditor::TextButton);
  in.AddRow("ButtonStyle", Text(b->buttonStyle, kButtonStyle), RowEditor::Choice, kButtonStyle);
  // The rows after the images are ButtonStyle 15, Margin 16, Spacing 17, ImageLayout 18, DownSlide
  // 19, Group 20, Down 21 and AllowAllUp 22; the item event rows follow from 23.
  in.AddRow("Margin", std::to_string(b->margin), RowEditor::Text);
  in.AddRow("Spacing", std::to_string(b->spacing), RowEditor::Text);
  in.AddRow("ImageLayout", Text(b->imageLayout, kImageLayout), RowEditor::Choice, kImageLayout);
  in.AddRow("DownSlide", kBool[b->downSlide], RowEditor::YesNo);
  in.AddRow("Group", Text(b->groupIndex, kGroupPick), RowEditor::Choice, kGroupPick);
  in.AddRow("Down", kBool[b->down], RowEditor::YesNo);
  in.AddRow("AllowAllUp", kBool[b->allowAllUp], RowEditor::YesNo);
  in.AddItemEventRows(b->onSelect, b->selectActions);
}

void ChangeImageButton(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  ImageButtonControl *b = As<ImageButtonControl>(object);
  if (!b || ChangeText(in, row, 2, b->caption)) return;
  bool stored = false;
  switch (row) {
    case 15: stored = PickInto(in, row, kButtonStyle, b->buttonStyle); break;
    case 18: stored = PickInto(in, row, kImageLayout, b->imageLayout); break;
    case 19: stored = PickInto(in, row, kBool, b->downSlide); break;
    case 20: {
      // Leaving its group releases the button.
      const int index = in.PickIndex(row, kGroupPick);
      if (index < 0) break;
      // groupIndex is the pick position, so choosing "5" stores 5.
      b->groupIndex = index;
      if (index == 0) b->down = false;
      stored = true;
      break;
    }
    case 21: stored = PickInto(in, row, kBool, b->down); break;
    case 22: stored = PickInto(in, row, kBool, b->allowAllUp); break;
    default: break;
  }
  if (stored) Stored(in);
}

void ValidateImageButton(Inspector &in, AuObject &object, int row) {
  // Margin is row 16 and Spacing is row 17; the || stops at whichever call owns the row.
  if (ImageButtonControl *b = As<ImageButtonControl>(object))
    NumberInto(in, row, 16, b->margin, true, 0) || NumberInto(in, row, 17, b->spacing, false, 0);
}

void EditImageButton(Inspector &in, AuObject &object, int row) {
  ImageButtonControl *b = As<ImageButtonControl>(object);
  if (!b) return;
  Font *fonts[4] = {&b->normalFont, &b->mouseOverFont, &b->mouseDownFont, &b->disabledFont};
  Picture *images[4] = {&b->normalImage, &b->mouseOverImage, &b->mouseDownImage, &b->disabledImage};
  if (row >= 3 && row <= 10) {
    // Example: row 6 gives (6-3)/2 = 1, the mouse-over font, and its offset 3 is odd, so the
    // colour dialog opens. Row 7 gives 2 with an even offset, so the mouse-down font's face dialog
    // opens.
    Font &font = *fonts[(row - 3) / 2];
    if ((row - 3) % 2 == 0) {
      if (!in.Host().PickFont(font)) return;
      in.SetValue(row, font.name);
      // The colour cell is refreshed too, since PickFont is handed the whole Font, including its
      // colour.
      in.SetValue(row + 1, in.Host().ColorDisplayName(font.color));
      Stored(in, row != 5);  // the mouse-over font shows only under the mouse
    } else {
      // Passing row as its own target row makes EditColor claim this row.
      EditColor(in, row, row, font.color);
    }
  } else if (row >= 11 && row <= 14) {
    EditPictureRow(in, row, row, *images[row - 11], false);
  } else {
    // Every row outside 3 to 14 reaches this call, including the Name, Caption and number rows.
    in.EditItemEventRows(b->onSelect, b->selectActions, row);
  }
}

void FillFadeButton(Inspector &in, AuObject &object) {
  AddName(in, object);
  FadeButtonControl *b = As<FadeButtonControl>(object);
  if (!b) return;
  in.AddRow("Caption", b->caption, RowEditor::Text);
  AddFont(in, b->font);
  // The rows are Image 5, ImageLayout 6, Spacing 7, Margin 8, BackColor 9 and BorderColor 10; the
  // fade group starts at row 11.
  in.AddRow("Image", PictureText(b->image), RowEditor::Button);
  // "Stretch" is shown when stored but not offered.
  in.AddRow("ImageLayout", Text(b->imageLayout, kImageLayout), RowEditor::Choice, kFadeLayoutPick);
  in.AddRow("Spacing", std::to_string(b->spacing), RowEditor::Text);
  in.AddRow("Margin", std::to_string(b->margin), RowEditor::Text);
  AddColor(in, "BackColor", b->backColor);
  AddColor(in, "BorderColor", b->borderColor);
  AddFadeRows(in, b->fade);
}

void ChangeFadeButton(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  FadeButtonControl *b = As<FadeButtonControl>(object);
  // ChangeFadeRows finds the Fade and MouseAlphaEnabled rows by their offset from starts.fade,
  // which AddFadeRows set while filling.
  if (!b || ChangeText(in, row, 2, b->caption) || ChangeFadeRows(in, b->fade, row)) return;
  // kFadeLayoutPick matches the first five entries of kImageLayout, so storing through
  // kImageLayout gives the same number as the pick position.
  if (row == 6 && PickInto(in, row, kImageLayout, b->imageLayout)) Stored(in);
}

void ValidateFadeButton(Inspector &in, AuObject &object, int row) {
  // Spacing (row 7) and Margin (row 8) are tried first, then the fade group's number rows.
  if (FadeButtonControl *b = As<FadeButtonControl>(object))
    NumberInto(in, row, 7, b->spacing, false, 0) || NumberInto(in, row, 8, b->margin, true, 0) ||
        ValidateFadeRows(in, b->fade, row);
}

void EditFadeButton(Inspector &in, AuObject &object, int row) {
  if (FadeButtonControl *b = As<FadeButtonControl>(object))
    EditFont(in, row, 3, b->font) || EditPictureRow(in, row, 5, b->image, false) ||
        EditColor(in, row, 9, b->backColor) || EditColor(in, row, 10, b->borderColor);
}

std::string ImageStyleText(const ImageControl &image) {
  // The order of these checks matters. The Proportional style also sets stretch and center (see
  // ChangeImage), so proportional must be tested before those two for the row to read back as
  // "Proportional".
  if (image.autoSize) return "AutoSize";
  if (image.proportional) return "Proportional";
  if (image.stretch) return "Stretch";
  if (image.center) return "Center";
  return "Normal";
}

void FillImage(Inspector &in, AuObject &object) {
  AddName(in, object);
  ImageControl *image = As<ImageControl>(object);
  if (!image) return;
  in.AddRow("Image", PictureText(image->picture), RowEditor::Button);
  in.AddRow("ImageStyle", ImageStyleText(*image), RowEditor::Choice, kImageStyle);
  in.AddRow("Transparent", kBool[image->transparent], RowEditor::YesNo);
  // WindowTitleBar is a field of the base object, not of the ImageControl.
  in.AddRow("WindowTitleBar", kBool[object.windowTitleBar], RowEditor::YesNo);
}

void ChangeImage(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  ImageControl *image = As<ImageControl>(object);
  if (!image) return;
  if (row == 3) {
    // AutoSize, Stretch, Center, Proportional for each style.
    static const bool kFlags[5][4] = {{false, true, true, true}, {false, true, false, false},
                                      {false, false, true, false}, {false, false, false, false},
                                      {true, false, false, false}};
    // Example: "Proportional" is index 0, which sets stretch, center and proportional and clears
    // autoSize; ImageStyleText reads that back as "Proportional". "AutoSize" (index 4) leaves only
    // autoSize set.
    const int index = in.PickIndex(row, kImageStyle);
    if (index < 0) return;
    image->autoSize = kFlags[index][0];
    image->stretch = kFlags[index][1];
    image->center = kFlags[index][2];
    image->proportional = kFlags[index][3];
    Stored(in);
  } else if (row == 4 && PickInto(in, row, kBool, image->transparent)) {
    Stored(in);
  } else if (row == 5 && PickInto(in, row, kBool, object.windowTitleBar)) {
    // The title-bar flag is stored without repainting the design surface.
    Stored(in, false);
  }
}

void EditImage(Inspector &in, AuObject &object, int row) {
  if (ImageControl *image = As<ImageControl>(object)) EditPictureRow(in, row, 2, image->picture, false);
}

}  // namespace

void RegisterContainerKindRows() {
  // Each entry is {fill, change, validate, edit}. nullptr appears where the kind has no
  // typed-number rows (validate) or, for the Bevel, no dialog rows (edit).
  SetKindRows(kButton, {FillButton, ChangeButton, nullptr, EditButton});
  SetKindRows(kImageButton, {FillImageButton, ChangeImageButton, ValidateImageButton, EditImageButton});
  SetKindRows(kFadeButton, {FillFadeButton, ChangeFadeButton, ValidateFadeButton, EditFadeButton});
  SetKindRows(kImage, {FillImage, ChangeImage, nullptr, EditImage});
  SetKindRows(kPanel, {FillPanel, ChangePanel, nullptr, EditPanel});
  SetKindRows(kTabNotebook, {FillNotebook, ChangeNotebook, ValidateNotebook, EditNotebook});
  SetKindRows(kTabSheet, {FillSheet, ChangeSheet, nullptr, EditSheet});
  SetKindRows(kGroupBox, {FillGroupBox, ChangeGroupBox, nullptr, EditGroupBox});
  SetKindRows(kScrollBox, {FillScrollBox, ChangeScrollBox, nullptr, EditScrollBox});
  SetKindRows(kSplitter, {FillSplitter, ChangeSplitter, nullptr, EditSplitter});
  SetKindRows(kBevel, {FillBevel, ChangeBevel, nullptr, nullptr});
}

}  // namespace autorun
