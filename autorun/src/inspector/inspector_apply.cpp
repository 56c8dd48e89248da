// Applying inspector edits: the shared object groups (common, cursor, position, events, item
// actions), the page's rows and the project's rows.
#include "autorun/inspector/inspector.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"

namespace autorun {

namespace {

// The desktop's split cursors: a splitter aligned to the top or bottom drags up and down.
constexpr int16_t kCrVSplit = -15;

// The pick index of these texts converts straight to a bool: 0 is False and 1 is True.
const std::vector<std::string> kBoolTexts = {"False", "True"};
// The order must match the order of the object's ActionLists, because EditEventRows pairs label i
// with list i.
const std::vector<std::string> kEventLabels = {"OnClick", "OnDoubleClick", "OnMouseEnter",
                                               "OnMouseLeave", "OnMouseDown", "OnMouseUp"};

// Returns null when the page's root has no control or its control is not a PanelControl; callers
// then skip the background rows.
PanelControl *RootPanel(PageForm &page) { return dynamic_cast<PanelControl *>(page.rootObject.control.get()); }

// A group recorded as kAbsent never matches. For example, start 10 and count 4 cover rows 10 to
// 13.
bool InGroup(int row, int start, int count) { return start != GroupStarts::kAbsent && row >= start && row < start + count; }

}  // namespace

// ---- Objects: the shared groups ----

void Inspector::ApplyCommonRows(AuObject &object, int row) {
  // The four rows follow AddCommonRows' order: Align, Enabled, Visible and Locked.
  if (!InGroup(row, starts.common, 4)) return;
  const int offset = row - starts.common;
  if (offset == 0) {
    // A splitter's cursor follows its align: align 1 or 2 gives the vertical-split cursor, and any
    // other align gives the horizontal one.
    const int align = PickIndex(row, kAlignTexts);
    if (align >= 0) {
      object.align = static_cast<uint8_t>(align);
      // The control is kept in step with the record so that the design surface shows the new
      // align.
      if (object.control) object.control->align = object.align;
      if (object.objectType == kSplitter) {
        object.cursor = align == 1 || align == 2 ? kCrVSplit : kCrHSplit;
        if (object.control) object.control->cursor = object.cursor;
      }
    }
  } else {
    // The three rows after Align are yes/no rows, so the index is 0 or 1, or negative when the
    // text matches neither.
    const int value = PickIndex(row, kBoolTexts);
    if (value >= 0) {
      if (offset == 1) {
        object.enabled = value;
        if (object.control) object.control->enabled = object.enabled;
      } else if (offset == 2) {
        object.visible = value;  // the control stays visible in the designer
      } else {
        object.locked = value;
      }
    }
  }
  // The page is marked modified whenever the row is in the group, even when the text matched no
  // pick.
  host_.SetPageModified(true);
  // Visible changes only the record and leaves the control alone, so the surface has nothing new
  // to draw.
  if (offset != 2) host_.RefreshDesignSurface();
}

void Inspector::ApplyHint(AuObject &object, int row) {
  // Hint is the second row of the cursor group, after Cursor and before PopupMenu.
  if (!InGroup(row, starts.cursor + 1, 1)) return;
  object.hint = Value(row);
  if (object.control) object.control->hint = object.hint;
  host_.SetPageModified(true);
}

void Inspector::ValidateBounds(AuObject *object, int row) {
  // The four rows are Left, Top, Width and Height, in AddBoundsRows' order.
  if (!InGroup(row, starts.bounds, 4)) return;
  const int offset = row - starts.bounds;
  // Width and height get the lower limit 2; left and top get no limits.
  const bool size = offset >= 2;
  if (object) {
    ObjectControl *c = object->control.get();
    // When a control exists, the edit goes to the control first; otherwise it goes straight to the
    // object's record.
    int32_t *fields[4] = {c ? &c->left : &object->left, c ? &c->top : &object->top,
                          c ? &c->width : &object->width, c ? &c->height : &object->height};
    int32_t value = 0;
    // When NumberRow refuses the text, nothing is stored or marked.
    if (!NumberRow(row, *fields[offset], value, false, 0, size, 2)) return;
    *fields[offset] = value;
    // The control's own limits may change what it takes.
    if (c && offset == 2 && c->width < c->minWidth) c->width = c->minWidth;
    // For example, a control with minWidth 20 that is given width 10 keeps 20, and the row then
    // shows 20.
    if (c && offset == 3 && c->height < c->minHeight) c->height = c->minHeight;
    // The record copies what the control actually took, so the stored value and the shown value
    // agree.
    int32_t *records[4] = {&object->left, &object->top, &object->width, &object->height};
    *records[offset] = *fields[offset];
    SetValue(row, std::to_string(*fields[offset]));
    host_.SetPageModified(true);
    host_.RefreshDesignSurface();
  } else {
    // With no object, the rows are the page's own position and size.
    PageForm &page = host_.LivePage();
    // The designed position is stored; the live window stays parked, only its size changes.
    int32_t *fields[4] = {&page.pageLeft, &page.pageTop, &page.width, &page.height};
    int32_t value = 0;
    if (!NumberRow(row, *fields[offset], value, false, 0, size, 2)) return;
    *fields[offset] = value;
    SetValue(row, std::to_string(value));
    host_.SetPageModified(true);
    // The page's bounds go through TakePageFrame instead of a design-surface repaint.
    host_.TakePageFrame();
  }
}

void Inspector::EditCursorRows(AuObject &object, int row) {
  // The group holds Cursor, Hint and PopupMenu; Hint is edited as text in ApplyHint, so only the
  // two button rows are handled here.
  if (!InGroup(row, starts.cursor, 3)) return;
  if (row == starts.cursor) {
    int16_t cursor = object.cursor;
    // A cancelled cursor dialog leaves the object and the row unchanged.
    if (!host_.SelectCursor(cursor)) return;
    object.cursor = cursor;  // the control keeps the designer's cursor
    SetValue(row, host_.CursorName(cursor));
    host_.SetPageModified(true);
  } else if (row == starts.cursor + 2) {
    // An empty menu is created so that the menu editor has something to work on.
    if (!object.popupMenu) object.popupMenu = std::make_unique<MenuItems>();
    if (host_.EditMenu(*object.popupMenu)) {
      // A menu left empty is dropped, so a null popupMenu stands for no menu.
      if (object.popupMenu->empty()) object.popupMenu.reset();
      host_.SetPageModified(true);
    }
    // The row's text follows whether a menu object exists after the edit, whether or not the edit
    // was accepted.
    SetValue(row, object.popupMenu ? "[Items]" : "[None]");
  }
}

void Inspector::EditEventRows(AuObject *object, int row, bool project) {
  // There are eight slots: up to two page or project lists, followed by the six mouse events.
  AuActions *lists[8] = {};
  std::vector<std::string> labels;
  // The project has only its two lists.
  if (project) {
    lists[0] = &Project().onStart;
    lists[1] = &Project().onExit;
    labels = {"OnStart", "OnExit"};
  } else {
    // For a selected page, the page's own two lists come first, then its root object's six events,
    // as in AddEventRows.
    if (!object) {
      PageForm &page = host_.LivePage();
      lists[0] = &page.onShow;
      lists[1] = &page.onClose;
      labels = {"OnShow", "OnClose"};
      object = &page.rootObject;
    }
    for (int i = 0; i < 6; ++i) {
      // Each list lands right after the ones already placed: at 2 + i for a page and at i for an
      // object.
      lists[labels.size()] = object->ActionLists[i];
      labels.push_back(kEventLabels[i]);
    }
  }
  // The group holds 2, 6 or 8 rows, depending on whether a project, an object or a page is
  // selected.
  if (!InGroup(row, starts.events, static_cast<int>(labels.size()))) return;
  const int offset = row - starts.events;
  // A cancelled editor leaves the row and the modified flag untouched.
  if (!host_.EditActions(*lists[offset], "Actions (" + labels[offset] + ")", project)) return;
  SetValue(row, ActionsText(*lists[offset]));
  host_.SetPageModified(true);
}

void Inspector::EditItemEventRows(AuActions &onSelect, AuActions &selectActions, int row) {
  // The two rows are OnSelect and then SelectActions, as AddItemEventRows adds them.
  if (!InGroup(row, starts.itemEvents, 2)) return;
  AuActions &list = row == starts.itemEvents ? onSelect : selectActions;
  if (!host_.EditActions(list, row == starts.itemEvents ? "Actions (OnSelect)" : "Actions (SelectActions)", false))
    return;
  SetValue(row, ActionsText(list));
  host_.SetPageModified(true);
}

// ---- The project ----

void Inspector::ChangeProjectRows(int row) {
  // The row numbers follow AddProjectRows counted from 1: 1 title, 4 CD label, 5 password, 6
  // splash page, 8 background page and 9 exit page. Rows 7 and 10 are numbers and go to
  // ValidateProjectRows.
  MenuProject &p = Project();
  std::string *field = nullptr;
  switch (row) {
    case 1: field = &p.applicationTitle; break;
    case 4: field = &p.cdLabel; break;
    case 5: field = &p.projectPassword; break;
    case 6: field = &p.splashScreen; break;
    case 8: field = &p.fullScreenBackground; break;
    case 9: field = &p.exitPage; break;
    // Button rows and number rows are handled elsewhere.
    default: return;
  }
  *field = Value(row);  // page names are stored as typed, also one that names no page
  // The title is also the project node's text in the tree.
  if (row == 1) host_.SetProjectNodeText(p.applicationTitle);
  // Naming a special page changes the page captions the host shows.
  if (row == 6 || row == 8 || row == 9) host_.UpdatePageCaptions();
  host_.SetProjectModified(true);
}

void Inspector::ValidateProjectRows(int row) {
  if (row != 7 && row != 10) return;
  int32_t &field = row == 7 ? Project().splashScreenTime : Project().exitPageTime;
  int32_t value = 0;
  // Both times are limited to 500 through 99999 milliseconds.
  if (!NumberRow(row, field, value, true, 99999, true, 500)) return;
  field = value;
  SetValue(row, std::to_string(value));
  host_.SetProjectModified(true);
}

void Inspector::EditProjectRows(int row) {
  // Both rows keep their fixed texts; the dialogs change files, not the project.
  if (row == 2) host_.EditFileInfo();
  else if (row == 3) host_.SelectCdIcon();
}

// ---- A page ----

void Inspector::ChangePageRows(int row) {
  // The page rows follow AddPageRows counted from 1: 1 name, 2 caption, 3 icon, then the picks and
  // numbers from 4 to 11, and 12 the transparent colour.
  PageForm &page = host_.LivePage();
  if (row == 1) {
    // The name lives on the project's page entry, not on the live form, so it is the project that
    // is marked modified.
    host_.SelectedPage()->name = Value(row);
    host_.UpdatePageCaptions();
    host_.SetProjectModified(true);
    return;
  }
  if (row == 2) {
    page.caption = Value(row);
    host_.SetPageModified(true);
    host_.TakePageFrame();
    return;
  }
  if (row >= 4 && row <= 11) {
    int index = -1;
    switch (row) {
      case 4: {
        // The texts map to icon bits: Basic 1, All 7, Minimize 3 and Maximize 5. For example,
        // picking Minimize stores 3, which BorderIconsText shows again as Minimize.
        static const uint8_t kIcons[] = {0, 1, 7, 3, 5};
        index = PickIndex(row, {"None", "Basic", "All", "Minimize", "Maximize"});
        // Bit 8 is kept from the old value, except that None clears every bit.
        if (index >= 0) page.borderIcons = index == 0 ? 0 : static_cast<uint8_t>((page.borderIcons & 8) | kIcons[index]);
        break;
      }
      case 5: {
        // The texts map to stored codes, so picking ToolWindow stores 4, which is its place in
        // kBorderStyleTexts.
        static const uint8_t kStyles[] = {1, 0, 2, 4, 5};
        index = PickIndex(row, {"Single", "None", "Sizeable", "ToolWindow", "SizeToolWin"});
        if (index >= 0) page.borderStyle = kStyles[index];
        break;
      }
      case 6:
        index = PickIndex(row, {"Normal", "Minimized", "Maximized"});
        if (index >= 0) page.pageWindowState = static_cast<uint8_t>(index);
        break;
      case 7:
        index = PickIndex(row, {"Screen", "WorkArea", "Desktop"});
        if (index >= 0) page.positionBy = static_cast<uint8_t>(index);
        break;
      case 9:
        index = PickIndex(row, {"Designed", "Center", "LeftCenter", "TopCenter", "RightCenter", "BottomCenter",
                                "Left", "Top", "Right", "Bottom", "LeftTopCorner", "TopRightCorner",
                                "RightBottomCorner", "BottomLeftCorner"});
        if (index >= 0) page.position = static_cast<uint8_t>(index);
        break;
      case 10:
        index = PickIndex(row, kBoolTexts);
        // StayOnTop is stored as form style 3 and its absence as 0; AddPageRows shows True only
        // for 3.
        if (index >= 0) page.formStyle = index ? 3 : 0;
        break;
      case 11:
        index = PickIndex(row, kBoolTexts);
        if (index >= 0) page.transparentColor = index;
        break;
      default: return;  // 8 is a number row
    }
    host_.SetPageModified(true);
    // Border changes reshape the frame, a window-state change redraws the surface, and the other
    // picks only mark the page.
    if (row == 4 || row == 5) host_.TakePageFrame();
    else if (row == 6) host_.RefreshDesignSurface();
    return;
  }
  // The remaining pick rows are GradientStyle and BackImageStyle, which need a panel root, and the
  // Fade yes/no row.
  PanelControl *panel = RootPanel(page);
  if (panel && row == starts.background + 3) {
    const int index = PickIndex(row, {"None", "TopBottom", "BottomTop", "LeftRight", "RightLeft",
                                      "MiddleTopBottom", "MiddleLeftRight", "TopBottomMiddle", "LeftRightMiddle"});
    if (index >= 0) panel->back.gradientStyle = static_cast<uint8_t>(index);
    // The page is marked modified and redrawn even when the text matched no pick.
    host_.SetPageModified(true);
    host_.RefreshDesignSurface();
  } else if (panel && row == starts.background + 6) {
    const int index = PickIndex(row, kPictureStyleTexts);
    if (index >= 0) panel->back.backImageStyle = static_cast<uint8_t>(index);
    host_.SetPageModified(true);
    host_.RefreshDesignSurface();
  } else if (row == starts.fade + 1) {
    const int index = PickIndex(row, kBoolTexts);
    if (index >= 0) page.fade = index;
    host_.SetPageModified(true);
  }
}

void Inspector::ValidatePageRows(int row) {
  PageForm &page = host_.LivePage();
  int32_t *field = nullptr;
  bool useMax = false, useMin = false, frame = false;
  int32_t max = 0, min = 0;
  // The position margin takes any number.
  if (row == 8) {
    field = &page.positionMargin;
  } else if (row == starts.fade || row == starts.fade + 2 || row == starts.fade + 3) {
    field = row == starts.fade ? &page.alpha : row == starts.fade + 2 ? &page.fadeInStep : &page.fadeOutStep;
    useMax = useMin = true;
    max = 100;
    // For example, alpha may be 0 to 100, while a fade step of 0 is refused because steps start at
    // 1.
    min = row == starts.fade ? 0 : 1;
  } else if (row == starts.bars + 4) {
    field = &page.statusBarHeight;
    // The status bar height needs at least 1 and reshapes the frame.
    useMin = frame = true;
    min = 1;
  } else {
    return;
  }
  int32_t value = 0;
  if (!NumberRow(row, *field, value, useMax, max, useMin, min)) return;
  *field = value;
  SetValue(row, std::to_string(value));
  host_.SetPageModified(true);
  if (frame) host_.TakePageFrame();
}

void Inspector::EditPageRows(int row) {
  PageForm &page = host_.LivePage();
  PanelControl *panel = RootPanel(page);
  bool frame = false;
  // The page icon dialog is limited to icons, and a new icon reshapes the frame.
  if (row == 3) {
    if (!host_.EditPicture(page.icon, true)) return;
    SetValue(row, PictureText(page.icon));
    frame = true;
  } else if (row == 12) {
    if (!host_.SelectColor(page.transparentColorValue)) return;
    SetValue(row, host_.ColorDisplayName(page.transparentColorValue));
    host_.SetPageModified(true);
    host_.RefreshDesignSurface();
    return;
  } else if (panel && InGroup(row, starts.background, 7)) {
    const int offset = row - starts.background;
    if (offset == 0) {
      if (!host_.PickFont(panel->font)) return;
      SetValue(row, panel->font.name);
    } else if (offset == 1 || offset == 2 || offset == 4) {
      Color &color = offset == 1 ? panel->font.color : offset == 2 ? panel->color : panel->back.gradientColor;
      if (!host_.SelectColor(color)) return;
      SetValue(row, host_.ColorDisplayName(color));
    } else if (offset == 5) {
      if (!host_.EditPicture(panel->back.backImage, false)) return;
      SetValue(row, PictureText(panel->back.backImage));
    } else {
      return;
    }
    host_.SetPageModified(true);
    host_.RefreshDesignSurface();
    return;
  } else if (InGroup(row, starts.bars, 4)) {
    const int offset = row - starts.bars;
    if (offset == 0) {
      if (!host_.EditMenu(page.mainMenu)) return;
      SetValue(row, page.mainMenu.empty() ? "[None]" : "[Items]");
    } else if (offset == 1) {
      if (!host_.EditStatusBar(page.statusPanels)) return;
      // The status bar is shown exactly when it has panels.
      page.statusBarVisible = !page.statusPanels.empty();
      SetValue(row, page.statusPanels.empty() ? "[None]" : "[Panels]");
    } else if (offset == 2) {
      if (!host_.PickFont(page.statusBarFont)) return;
      SetValue(row, page.statusBarFont.name);
    } else {
      // The status bar font colour redraws the surface and leaves the frame alone.
      if (!host_.SelectColor(page.statusBarFont.color)) return;
      SetValue(row, host_.ColorDisplayName(page.statusBarFont.color));
      host_.SetPageModified(true);
      host_.RefreshDesignSurface();
      return;
    }
    frame = true;
  } else {
    return;
  }
  host_.SetPageModified(true);
  if (frame) host_.TakePageFrame();
}

}  // namespace autorun
