// Filling the inspector: the order of the row groups for the project, a page and an object, the
// shared groups, and the project's and a page's rows.
#include <QColor>
#include <QFont>

#include "autorun/drawing.h"
#include "autorun/inspector/inspector.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"

namespace autorun {

namespace {

const std::vector<std::string> kBoolPick = {"False", "True"};

std::string BoolValue(bool value) { return kBoolPick[value ? 1 : 0]; }

// The text of a stored number in a table of texts; empty when the table has none for it.
std::string EnumText(int value, const std::vector<std::string> &texts) {
  // A stored code outside the table, or on one of its empty entries, shows as empty; for example,
  // border style 3 gives "".
  return value >= 0 && value < static_cast<int>(texts.size()) ? texts[value] : std::string();
}

std::string ListText(bool hasContent, const char *marker) { return hasContent ? marker : "[None]"; }

PanelControl *RowsRootPanel(PageForm &page) { return dynamic_cast<PanelControl *>(page.rootObject.control.get()); }

// After ResolveColor, the low byte is red, the next is green and the third is blue. For example,
// 0x0000FF gives full red.
QColor ToQColor(Color color) {
  const Color rgb = ResolveColor(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Only the face name and the four style bits are carried over; the size stays at the Qt default.
QFont ToQFont(const Font &font) {
  QFont shown(QString::fromStdString(font.name));
  shown.setBold(font.style & Font::Bold);
  shown.setItalic(font.style & Font::Italic);
  shown.setUnderline(font.style & Font::Underline);
  shown.setStrikeOut(font.style & Font::StrikeOut);
  return shown;
}

// This table is indexed by the stored code and leaves code 3 blank; kBorderStylePick below is the
// list offered, without that blank.
const std::vector<std::string> kBorderStyleTexts = {"None", "Single", "Sizeable", "", "ToolWindow", "SizeToolWin"};
const std::vector<std::string> kBorderStylePick = {"None", "Single", "Sizeable", "ToolWindow", "SizeToolWin"};
const std::vector<std::string> kWindowStateTexts = {"Normal", "Minimized", "Maximized"};
const std::vector<std::string> kPositionByTexts = {"Screen", "WorkArea", "Desktop"};
const std::vector<std::string> kPositionTexts = {
    "Designed", "Center", "LeftCenter", "TopCenter", "RightCenter", "BottomCenter", "Left",
    "Top", "Right", "Bottom", "LeftTopCorner", "TopRightCorner", "RightBottomCorner", "BottomLeftCorner"};
const std::vector<std::string> kBorderIconsPick = {"None", "Basic", "Minimize", "Maximize", "All"};

// Without bit 1 the text is None, whatever the other bits. For example, 7 gives All, 5 gives
// Maximize, 1 gives Basic and 6 gives None.
std::string BorderIconsText(uint8_t icons) {
  if (!(icons & 1)) return "None";
  const bool minimize = icons & 2, maximize = icons & 4;
  if (minimize && maximize) return "All";
  if (minimize) return "Minimize";
  if (maximize) return "Maximize";
  return "Basic";
}

}  // namespace

// Button, Choice and YesNo rows are read-only, so their value changes only through the dialog or
// the pick list. The returned number is the grid row.
int Inspector::AddRow(const std::string &label, const std::string &value, RowEditor editor,
                      const std::vector<std::string> &pickList) {
  ValueListEditor::ItemProp prop;
  using Style = ValueListEditor::EditStyle;
  switch (editor) {
    case RowEditor::Text: break;
    case RowEditor::Button: prop.readOnly = true; prop.editStyle = Style::Ellipsis; break;
    case RowEditor::TextButton: prop.editStyle = Style::Ellipsis; break;
    case RowEditor::Choice: prop.readOnly = true; prop.editStyle = Style::PickList; break;
    case RowEditor::ChoiceText: prop.editStyle = Style::PickList; break;
    case RowEditor::YesNo: prop.readOnly = true; prop.editStyle = Style::PickList; break;
  }
  // A YesNo row always offers False and True, whatever pickList holds.
  const std::vector<std::string> &pick = editor == RowEditor::YesNo ? kBoolPick : pickList;
  for (const std::string &text : pick) prop.pickList << QString::fromStdString(text);
  return grid_.InsertRow(QString::fromStdString(label), QString::fromStdString(value), prop);
}

void Inspector::FillInspector() {
  // The flag is set for the whole fill and cleared on each way out.
  inspectorFilling = true;
  // The grid stays hidden while its rows are rebuilt and is shown only after the values are
  // painted.
  grid_.hide();
  host_.TakeSelection();
  // Level 0 is the project, 1 a page, and 2 or more an object.
  const int level = host_.SelectedLevel();
  AuObject *object = level >= 2 ? host_.SelectedObject() : nullptr;
  // When the selection names nothing, the function returns with the grid hidden and its old rows
  // kept.
  if (level < 0 || (level == 1 && !host_.SelectedPage()) || (level >= 2 && !object)) {
    inspectorFilling = false;
    return;
  }
  grid_.Clear();
  // The starts are reset before any group records its first row, so each group's offsets count
  // from this fill.
  starts = GroupStarts{};
  if (level == 0) {
    AddProjectRows();
    AddEventRows(nullptr, true);
  } else if (level == 1) {
    AddPageRows();
    AddCursorRows(host_.LivePage().rootObject);
    AddBoundsRows(nullptr);
    AddEventRows(nullptr);
  } else {
    // The kind's own rows come first, so a kind's Name lands on row 1, where kindrows::ChangeName
    // expects it.
    if (const auto fill = KindRowsOf(object->objectType).fill) fill(*this, *object);
    const uint8_t kind = object->objectType;
    // Embedded kinds get the common and bounds rows but no cursor or event rows, and a tab sheet
    // gets only cursor and event rows.
    const bool embedded = kind == kBrowser || kind == kFlashPlayer || kind == kPDFReader;
    if (kind == kTabSheet) {
      AddCursorRows(*object);
      AddEventRows(object);
    } else {
      AddCommonRows(*object);
      if (!embedded) AddCursorRows(*object);
      AddBoundsRows(object);
      if (!embedded) AddEventRows(object);
    }
  }
  PaintValues();
  grid_.show();
  grid_.viewport()->update();
  inspectorFilling = false;
}

void Inspector::AddCommonRows(AuObject &object) {
  starts.common = grid_.RowCount();
  // The control's align is shown when a control exists, matching where ApplyCommonRows writes.
  const uint8_t align = object.control ? object.control->align : object.align;
  AddRow("Align", EnumText(align, kAlignTexts), RowEditor::Choice,
         {"None", "Left", "Top", "Right", "Bottom", "Client"});
  AddRow("Enabled", BoolValue(object.enabled), RowEditor::YesNo);
  AddRow("Visible", BoolValue(object.visible), RowEditor::YesNo);
  AddRow("Locked", BoolValue(object.locked), RowEditor::YesNo);
}

void Inspector::AddCursorRows(AuObject &object) {
  starts.cursor = grid_.RowCount();
  AddRow("Cursor", host_.CursorName(object.cursor), RowEditor::Button);
  AddRow("Hint", object.hint, RowEditor::Text);
  // A null menu and an empty menu both show [None].
  AddRow("PopupMenu", ListText(object.popupMenu && !object.popupMenu->empty(), "[Items]"), RowEditor::Button);
}

void Inspector::AddBoundsRows(AuObject *object) {
  starts.bounds = grid_.RowCount();
  int32_t bounds[4];
  // The control's bounds take precedence over the record, as in ValidateBounds.
  if (object) {
    const ObjectControl *c = object->control.get();
    bounds[0] = c ? c->left : object->left;
    bounds[1] = c ? c->top : object->top;
    bounds[2] = c ? c->width : object->width;
    bounds[3] = c ? c->height : object->height;
  } else {
    const PageForm &page = host_.LivePage();
    bounds[0] = page.pageLeft;
    bounds[1] = page.pageTop;
    bounds[2] = page.width;
    bounds[3] = page.height;
  }
  const char *labels[4] = {"Left", "Top", "Width", "Height"};
  for (int i = 0; i < 4; ++i) AddRow(labels[i], std::to_string(bounds[i]), RowEditor::Text);
}

void Inspector::AddEventRows(AuObject *object, bool project) {
  // The row order here must match the list order in EditEventRows, which maps an offset to its
  // list.
  starts.events = grid_.RowCount();
  if (project) {
    AddRow("OnStart", ActionsText(Project().onStart), RowEditor::Button);
    AddRow("OnExit", ActionsText(Project().onExit), RowEditor::Button);
    return;
  }
  if (!object) {
    PageForm &page = host_.LivePage();
    AddRow("OnShow", ActionsText(page.onShow), RowEditor::Button);
    AddRow("OnClose", ActionsText(page.onClose), RowEditor::Button);
    object = &page.rootObject;
  }
  const char *labels[6] = {"OnClick", "OnDoubleClick", "OnMouseEnter", "OnMouseLeave", "OnMouseDown", "OnMouseUp"};
  for (int i = 0; i < 6; ++i) AddRow(labels[i], ActionsText(*object->ActionLists[i]), RowEditor::Button);
}

void Inspector::AddItemEventRows(AuActions &onSelect, AuActions &selectActions) {
  starts.itemEvents = grid_.RowCount();
  AddRow("OnSelect", ActionsText(onSelect), RowEditor::Button);
  AddRow("SelectActions", ActionsText(selectActions), RowEditor::Button);
}

void Inspector::AddProjectRows() {
  const MenuProject &p = Project();
  std::vector<std::string> pages;
  // The page names are offered, but ChoiceText rows also accept typed text.
  ListPageNames(pages);
  AddRow("ApplicationTitle", p.applicationTitle, RowEditor::Text);
  AddRow("ExecutableFile", "[FileInformation]", RowEditor::Button);
  AddRow("CDIcon", "[autorun.ico]", RowEditor::Button);
  AddRow("CDLabel", p.cdLabel, RowEditor::Text);
  AddRow("ProjectPassword", p.projectPassword, RowEditor::Text);
  // The special-page rows start at SplashScreen.
  starts.specialPages = grid_.RowCount();
  AddRow("SplashScreen", p.splashScreen, RowEditor::ChoiceText, pages);
  AddRow("SplashScreenTime(ms)", std::to_string(p.splashScreenTime), RowEditor::Text);
  AddRow("FullScreenBackground", p.fullScreenBackground, RowEditor::ChoiceText, pages);
  AddRow("ExitPage", p.exitPage, RowEditor::ChoiceText, pages);
  AddRow("ExitPageTime(ms)", std::to_string(p.exitPageTime), RowEditor::Text);
}

void Inspector::AddPageRows() {
  PageForm &page = host_.LivePage();
  AddRow("PageName", host_.SelectedPage()->name, RowEditor::Text);
  AddRow("Caption", page.caption, RowEditor::Text);
  AddRow("PageIcon", PictureText(page.icon), RowEditor::Button);
  // The shown text is derived from the icon bits, not from an index into the pick list.
  AddRow("BorderIcons", BorderIconsText(page.borderIcons), RowEditor::Choice, kBorderIconsPick);
  // The shown text is looked up by stored code, while the offered list has no blank entry.
  AddRow("BorderStyle", EnumText(page.borderStyle, kBorderStyleTexts), RowEditor::Choice, kBorderStylePick);
  AddRow("WindowState", EnumText(page.pageWindowState, kWindowStateTexts), RowEditor::Choice, kWindowStateTexts);
  AddRow("PositionBy", EnumText(page.positionBy, kPositionByTexts), RowEditor::Choice, kPositionByTexts);
  AddRow("PositionMargin", std::to_string(page.positionMargin), RowEditor::Text);
  AddRow("Position", EnumText(page.position, kPositionTexts), RowEditor::Choice, kPositionTexts);
  AddRow("StayOnTop", BoolValue(page.formStyle == 3), RowEditor::YesNo);
  AddRow("Transparent", BoolValue(page.transparentColor), RowEditor::YesNo);
  AddRow("TransparentColor", host_.ColorDisplayName(page.transparentColorValue), RowEditor::Button);
  // These groups follow the twelve fixed rows, and each records its own start.
  AddPageBackgroundRows();
  AddPageFadeRows();
  AddBarRows();
}

void Inspector::AddPageBackgroundRows() {
  starts.background = grid_.RowCount();
  const PanelControl *panel = RowsRootPanel(host_.LivePage());
  // A root that is not a panel shows a new panel's settings; edits to these rows are then ignored
  // by the apply code.
  const PanelControl fallback;  // a root that is not a panel shows a new panel's settings
  const PanelControl &p = panel ? *panel : fallback;
  AddRow("Font", p.font.name, RowEditor::Button);
  AddRow("FontColor", host_.ColorDisplayName(p.font.color), RowEditor::Button);
  AddRow("BackColor", host_.ColorDisplayName(p.color), RowEditor::Button);
  AddRow("GradientStyle", EnumText(p.back.gradientStyle, kPanelGradientTexts), RowEditor::Choice,
         {"None", "TopBottom", "BottomTop", "LeftRight", "RightLeft", "MiddleTopBottom", "TopBottomMiddle",
          "MiddleLeftRight", "LeftRightMiddle"});
  AddRow("GradientColor", host_.ColorDisplayName(p.back.gradientColor), RowEditor::Button);
  AddRow("BackImage", PictureText(p.back.backImage), RowEditor::Button);
  AddRow("BackImageStyle", EnumText(p.back.backImageStyle, kPictureStyleTexts), RowEditor::Choice,
         kPictureStyleTexts);
}

void Inspector::AddPageFadeRows() {
  starts.fade = grid_.RowCount();
  const PageForm &page = host_.LivePage();
  AddRow("Alpha (%)", std::to_string(page.alpha), RowEditor::Text);
  AddRow("Fade", BoolValue(page.fade), RowEditor::YesNo);
  AddRow("FadeInStep (%)", std::to_string(page.fadeInStep), RowEditor::Text);
  AddRow("FadeOutStep (%)", std::to_string(page.fadeOutStep), RowEditor::Text);
}

void Inspector::AddBarRows() {
  starts.bars = grid_.RowCount();
  const PageForm &page = host_.LivePage();
  AddRow("MenuBarItems", ListText(!page.mainMenu.empty(), "[Items]"), RowEditor::Button);
  AddRow("StatusBarPanels", ListText(!page.statusPanels.empty(), "[Panels]"), RowEditor::Button);
  AddRow("StatusBarFont", page.statusBarFont.name, RowEditor::Button);
  AddRow("StatusBarFontColor", host_.ColorDisplayName(page.statusBarFont.color), RowEditor::Button);
  AddRow("StatusBarHeight", std::to_string(page.statusBarHeight), RowEditor::Text);
}

// The swatches of the page's colour rows and the faces of its font rows; the kinds' colour and
// font rows are painted by their own fillers.
void Inspector::PaintValues() {
  // Only a page's rows are painted here; row 12 is TransparentColor.
  if (host_.SelectedLevel() != 1) return;
  PageForm &page = host_.LivePage();
  grid_.SetValueColor(12, ToQColor(page.transparentColorValue));
  if (const PanelControl *panel = RowsRootPanel(page)) {
    // Offsets from b are 0 Font, 1 FontColor, 2 BackColor and 4 GradientColor.
    const int b = starts.background;
    grid_.SetValueFont(b, ToQFont(panel->font), ToQColor(panel->font.color));
    grid_.SetValueColor(b + 1, ToQColor(panel->font.color));
    grid_.SetValueColor(b + 2, ToQColor(panel->color));
    grid_.SetValueColor(b + 4, ToQColor(panel->back.gradientColor));
  }
  // The status bar font face is painted at bars + 2 and its colour swatch at bars + 3.
  grid_.SetValueFont(starts.bars + 2, ToQFont(page.statusBarFont), ToQColor(page.statusBarFont.color));
  grid_.SetValueColor(starts.bars + 3, ToQColor(page.statusBarFont.color));
}

}  // namespace autorun
