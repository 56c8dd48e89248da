// The inspector rows of the ListBox and DropDownList and what their edits write: the items go
// through the host's list item editor, fonts and colours through its pickers.
#include "autorun/inspector/group_rows.h"
#include "autorun/list_controls.h"
#include "autorun/object_kinds.h"
#include "autorun/lookup.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

// Both FillEntryList and the return from the items editor write this marker, so the Items cell
// reads "[None]" for an empty list and "[Items]" otherwise.
std::string ItemsText(const EntryListControl &list) { return list.items.empty() ? "[None]" : "[Items]"; }

// The rows after SelectedIndex are one further down in a DropDownList.
int Shift(const AuObject &object) { return object.objectType == kDropDownList ? 1 : 0; }

// Rows go in a fixed order, and Change, Validate and Edit address them by number: Items 2, Font
// from 3, ItemHeight 5, IconWidth 6, IconHeight 7, SelectedIndex 8, then DropDownCount 9 in a
// DropDownList only, so TabStop is 9 + Shift and BackColor 10 + Shift; Border at 11 exists only in
// a ListBox.
void FillEntryList(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *l = As<EntryListControl>(object);
  if (!l) return;
  in.AddRow("Items", ItemsText(*l), RowEditor::Button);
  AddFont(in, l->font);
  in.AddRow("ItemHeight", std::to_string(l->itemHeight), RowEditor::Text);
  in.AddRow("IconWidth", std::to_string(l->iconWidth), RowEditor::Text);
  in.AddRow("IconHeight", std::to_string(l->iconHeight), RowEditor::Text);
  // An itemIndex that ValidIndex rejects is shown as -1, so the cell never shows an index that
  // names no item.
  in.AddRow("SelectedIndex", std::to_string(l->ValidIndex(l->itemIndex) ? l->itemIndex : -1), RowEditor::Text);
  // Only a DropDownList has this row, and it is the one that pushes every later row down by one.
  if (auto *d = As<DropDownListControl>(object))
    in.AddRow("DropDownCount", std::to_string(d->dropDownCount), RowEditor::Text);
  in.AddRow("TabStop", kBool[l->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", l->color);
  // A borderStyle of 1 reads Yes; any other value reads No.
  if (auto *b = As<ListBoxControl>(object)) in.AddRow("Border", kBool[b->borderStyle == 1], RowEditor::YesNo);
}

// Handles the pick rows: TabStop in both kinds, and Border only in a ListBox, because a
// DropDownList has no row 11.
void ChangeEntryList(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *l = As<EntryListControl>(object);
  if (!l) return;
  const int s = Shift(object);
  // If the TabStop pick fails, control falls through to the Border test, which never matches row 9
  // or 10, so nothing is written.
  if (row == 9 + s && PickInto(in, row, kBool, l->tabStop)) {
    Stored(in, false);
  } else if (auto *b = As<ListBoxControl>(object); b && row == 11) {
    // The Yes/No pick works on a bool copy, which is then mapped back to the stored 1 or 0.
    bool border = b->borderStyle == 1;
    if (PickInto(in, row, kBool, border)) {
      b->borderStyle = border ? 1 : 0;
      Stored(in);
    }
  }
}

// Number rows are checked when the cell is left, and each branch returns once its row matches, so
// one edit writes one field.
void ValidateEntryList(Inspector &in, AuObject &object, int row) {
  auto *l = As<EntryListControl>(object);
  if (!l) return;
  if (row == 6 || row == 7) {
    int32_t size = row == 6 ? l->iconWidth : l->iconHeight;
    // Icon sizes have no upper bound and a lower bound of 0, and the value goes through the
    // setters rather than straight into the field.
    if (!NumberLimited(in, row, row, size, false, 0, true, 0)) return;
    row == 6 ? l->SetIconWidth(size) : l->SetIconHeight(size);
    l->Changed();
    return;
  }
  if (row == 8) {
    int32_t index = l->itemIndex;
    // NumberRow reads the cell with -1 as the lowest value it accepts; a rejected entry changes
    // nothing.
    if (!in.NumberRow(row, index, index, false, 0, true, -1)) return;
    l->SetItemIndex(index);
    // The cell is rewritten from what the control kept, so an index that ValidIndex rejects reads
    // -1 instead of the typed number.
    in.SetValue(row, std::to_string(l->ValidIndex(l->itemIndex) ? l->itemIndex : -1));
    Stored(in);
    return;
  }
  // ItemHeight is at row 5 with a lower bound of 1; NumberInto returns false for any other row,
  // which lets the next test run.
  if (NumberInto(in, row, 5, l->itemHeight, true, 1)) {
    l->Changed();
    return;
  }
  // Row 9 is DropDownCount only in a DropDownList; in a ListBox row 9 is TabStop, which
  // ChangeEntryList handles, and this test is skipped.
  if (auto *d = As<DropDownListControl>(object)) NumberInto(in, row, 9, d->dropDownCount, true, 1);
}

void EditEntryList(Inspector &in, AuObject &object, int row) {
  auto *l = As<EntryListControl>(object);
  if (!l) return;
  if (row == 2) {
    // The selection survives the edit where it still names an item.
    const int32_t index = l->itemIndex;
    // A cancelled item editor leaves the cell, the selection and the stored state untouched.
    if (!in.Host().EditListItems(object)) return;
    in.SetValue(row, ItemsText(*l));
    l->SetItemIndex(index);
    Stored(in);
    return;
  }
  if (EditFont(in, row, 3, l->font)) {
    l->Changed();
    return;
  }
  // BackColor sits at row 10 in a ListBox and at row 11 in a DropDownList.
  if (EditColor(in, row, 10 + Shift(object), l->color)) l->Changed();
}

// ---- ListView and TreeView ----

const std::vector<std::string> kViewStyles = {"Icon", "SmallIcon", "List", "Report"};

// Rows: Items 2, Font from 3, IconWidth 5, IconHeight 6, HotTrack 7, ViewStyle 8, ReportColumns 9,
// ReportGridLines 10, ReportRowSelect 11, TabStop 12, BackColor 13, Border 14; the handlers below
// address rows by these numbers.
void FillListView(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *v = As<ListViewControl>(object);
  if (!v) return;
  in.AddRow("Items", v->items.empty() ? "[None]" : "[Items]", RowEditor::Button);
  AddFont(in, v->font);
  in.AddRow("IconWidth", std::to_string(v->iconWidth), RowEditor::Text);
  in.AddRow("IconHeight", std::to_string(v->iconHeight), RowEditor::Text);
  // HotTrack reads Yes whenever any hotTrackStyles bit is set.
  in.AddRow("HotTrack", kBool[v->hotTrackStyles != 0], RowEditor::YesNo);
  in.AddRow("ViewStyle", Text(v->viewStyle, kViewStyles), RowEditor::Choice, kViewStyles);
  in.AddRow("ReportColumns", v->columns.empty() ? "[None]" : "[Columns]", RowEditor::Button);
  in.AddRow("ReportGridLines", kBool[v->gridLines], RowEditor::YesNo);
  in.AddRow("ReportRowSelect", kBool[v->rowSelect], RowEditor::YesNo);
  in.AddRow("TabStop", kBool[v->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", v->color);
  in.AddRow("Border", kBool[v->borderStyle == 1], RowEditor::YesNo);
}

void ChangeListView(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *v = As<ListViewControl>(object);
  if (!v) return;
  if (row == 7) {
    bool hot = false;
    if (!PickInto(in, row, kBool, hot)) return;
    v->hotTrack = hot;
    // A Yes writes both the hotTrack flag and the style bits 1 | 4, which is 5; a No clears both.
    // This branch does not rebuild the items.
    v->hotTrackStyles = hot ? 1 | 4 : 0;
    Stored(in, false);
  } else if (row == 8 ? PickInto(in, row, kViewStyles, v->viewStyle) && (Stored(in), true)
                      : YesNo(in, row, 10, v->gridLines) || YesNo(in, row, 11, v->rowSelect, false) ||
                            YesNo(in, row, 12, v->tabStop, false) || Border(in, row, 14, v->borderStyle)) {
    // This is reached after the ViewStyle pick at row 8 (stored through the comma expression) or
    // after GridLines, RowSelect, TabStop or Border wrote a value, and it rebuilds the items with
    // the new setting.
    v->RebuildItems();
  }
}

// The icon sizes at rows 5 and 6 each have a lower bound of 1, and either change rebuilds the
// items.
void ValidateListView(Inspector &in, AuObject &object, int row) {
  if (auto *v = As<ListViewControl>(object))
    if (NumberInto(in, row, 5, v->iconWidth, true, 1) || NumberInto(in, row, 6, v->iconHeight, true, 1))
      v->RebuildItems();
}

void EditListView(Inspector &in, AuObject &object, int row) {
  auto *v = As<ListViewControl>(object);
  if (!v) return;
  // Items and ReportColumns each open a host editor and, on success, refresh the button's marker
  // and store; a cancelled editor changes nothing.
  if (row == 2) {
    if (!in.Host().EditViewItems(object)) return;
    in.SetValue(row, v->items.empty() ? "[None]" : "[Items]");
    Stored(in);
  } else if (row == 9) {
    if (!in.Host().EditListColumns(*v)) return;
    in.SetValue(row, v->columns.empty() ? "[None]" : "[Columns]");
    Stored(in);
  } else if (EditFont(in, row, 3, v->font) || EditColor(in, row, 13, v->color)) {
    // A change to the Font (row 3) or the BackColor (row 13) also rebuilds the items.
    v->RebuildItems();
  }
}

// Rows: Items 2, Font from 3, IconWidth 5, IconHeight 6, ShowRoot 7, ShowButtons 8, ShowLines 9,
// HotTrack 10, ExpandLevels 11, AssociatedListView 12, TabStop 13, BackColor 14, Border 15.
void FillTreeView(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *t = As<TreeViewControl>(object);
  if (!t) return;
  in.AddRow("Items", t->nodes.empty() ? "[None]" : "[Items]", RowEditor::Button);
  AddFont(in, t->font);
  // The icon rows show the stored size less 2; ValidateTreeView adds the 2 back.
  in.AddRow("IconWidth", std::to_string(t->iconWidth - 2), RowEditor::Text);
  in.AddRow("IconHeight", std::to_string(t->iconHeight - 2), RowEditor::Text);
  in.AddRow("ShowRoot", kBool[t->showRoot], RowEditor::YesNo);
  in.AddRow("ShowButtons", kBool[t->showButtons], RowEditor::YesNo);
  in.AddRow("ShowLines", kBool[t->showLines], RowEditor::YesNo);
  in.AddRow("HotTrack", kBool[t->hotTrack], RowEditor::YesNo);
  in.AddRow("ExpandLevels", std::to_string(t->expandLevels), RowEditor::Text);
  std::vector<std::string> lists;
  // The choices are the ListViews of the live page, gathered afresh on each fill.
  ListObjects(in.Host().LivePage(), PickList::ListViews, lists);
  // The stored link is shown only when its path resolves on the live page to a ListView; a
  // dangling path shows an empty cell but stays stored.
  AuObject *linked = FindObjectByPath(in.Host().LivePage(), t->associatedListView);
  in.AddRow("AssociatedListView", linked && linked->objectType == kListView ? t->associatedListView : std::string(),
            RowEditor::ChoiceText, lists);
  in.AddRow("TabStop", kBool[t->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", t->color);
  in.AddRow("Border", kBool[t->borderStyle == 1], RowEditor::YesNo);
}

void ChangeTreeView(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *t = As<TreeViewControl>(object);
  if (!t) return;
  if (row == 12) {
    // The text is stored as typed or picked, with no check that it names a ListView; only Fill
    // decides whether to show it.
    t->associatedListView = in.Value(row);
    Stored(in, false);
    return;
  }
  // Each YesNo writes only when row matches its position, and any write marks the tree changed.
  if (YesNo(in, row, 7, t->showRoot) || YesNo(in, row, 8, t->showButtons) || YesNo(in, row, 9, t->showLines) ||
      YesNo(in, row, 10, t->hotTrack, false) || YesNo(in, row, 13, t->tabStop, false) ||
      Border(in, row, 15, t->borderStyle))
    t->Changed();
}

void ValidateTreeView(Inspector &in, AuObject &object, int row) {
  auto *t = As<TreeViewControl>(object);
  if (!t) return;
  if (row == 5 || row == 6) {
    // The image list is two pixels larger than the icons: each is drawn inside a frame.
    int32_t &field = row == 5 ? t->iconWidth : t->iconHeight;
    // Example: a stored iconWidth of 18 shows as 16, and typing 20 stores 22; the lowest value
    // accepted is 1 shown, which is 3 stored.
    int32_t shown = field - 2, value = 0;
    if (!in.NumberRow(row, shown, value, false, 0, true, 1)) return;
    field = value + 2;
    in.SetValue(row, std::to_string(value));
    Stored(in);
    t->Changed();
    return;
  }
  // ExpandLevels is at row 11 with a lower bound of 0.
  if (NumberInto(in, row, 11, t->expandLevels, true, 0)) t->Changed();
}

void EditTreeView(Inspector &in, AuObject &object, int row) {
  auto *t = As<TreeViewControl>(object);
  if (!t) return;
  // The tree's nodes go through the same host editor as the ListView's items.
  if (row == 2) {
    if (!in.Host().EditViewItems(object)) return;
    in.SetValue(row, t->nodes.empty() ? "[None]" : "[Items]");
    Stored(in);
  } else if (EditFont(in, row, 3, t->font) || EditColor(in, row, 14, t->color)) t->Changed();
}

}  // namespace

// ListBox and DropDownList share one set of handlers, and Shift absorbs the extra DropDownCount
// row.
void RegisterListKindRows() {
  SetKindRows(kListView, {FillListView, ChangeListView, ValidateListView, EditListView});
  SetKindRows(kTreeView, {FillTreeView, ChangeTreeView, ValidateTreeView, EditTreeView});
  SetKindRows(kListBox, {FillEntryList, ChangeEntryList, ValidateEntryList, EditEntryList});
  SetKindRows(kDropDownList, {FillEntryList, ChangeEntryList, ValidateEntryList, EditEntryList});
}

}  // namespace autorun
