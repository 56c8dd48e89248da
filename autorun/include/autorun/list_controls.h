// The list kinds of a menu page: ListBox, DropDownList, ListView and TreeView, without drawing.
// Their entries are the program's own item records (ListBoxItem, ListViewItem), each with an icon
// and two action lists: OnSelect, run by the page window when the user selects the entry, and
// SelectActions, run for the selected entries by the action DoSelectActions. A TreeView's nodes
// carry the list items its associated ListView shows while the node is selected (FillListView).
//
// The controls here hold the selection as the user left it (the views keep it current), so that
// the writers store it and the object actions read and set it. A view that shows one of these
// controls installs `onChanged`; an operation that changes what the view shows calls it.
// User-interface thread only; a control is owned by its object record and owns its item records.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autorun/object_kinds.h"
#include "autorun/records.h"
#include "autorun/values.h"

namespace autorun {

// The system colour of a window's background (clWindow).
inline constexpr Color kClWindowColor = static_cast<Color>(0xFF000005);

// Error numbers of the nested records.
enum ListRecordError {
  kErrWriteListBoxItem = 5437, kErrReadListBoxItem = 5438,
  kErrWriteListViewItem = 5443, kErrReadListViewItem = 5444,
  kErrWriteListColumn = 5445, kErrReadListColumn = 5446,
  kErrWriteTreeNode = 5449, kErrReadTreeNode = 5450,
};

// An entry of a ListBox or DropDownList.
struct ListBoxItem {
  std::string name;
  std::string caption;
  Picture icon;
  bool selected = false;
  AuActions onSelect, selectActions;
};
bool WriteListBoxItem(Stream *stream, const ListBoxItem &item);
bool ReadListBoxItem(Stream *stream, ListBoxItem &item);

struct TreeNode;

// An entry of a ListView, or the record of a TreeView node.
struct ListViewItem {
  std::string name;
  std::string caption;
  Picture icon;
  bool selected = false;     // stored; loading does not apply it
  std::string subItems;      // CR LF separated: the further columns of the report view
  AuActions onSelect, selectActions;
  std::vector<std::unique_ptr<ListViewItem>> children;  // a node's list items
  TreeNode *linkedNode = nullptr;  // not stored: the tree node a list item stands for
  bool selectedInView = false;     // not stored: the list item is selected in the control
};
bool WriteListViewItem(Stream *stream, const ListViewItem &item);
bool ReadListViewItem(Stream *stream, ListViewItem &item);
// A deep copy through the stored form (the link is not copied); null when it failed (shown).
std::unique_ptr<ListViewItem> CopyListViewItem(const ListViewItem &item);

struct ListColumn {
  uint8_t alignment = 0;  // 0 left, 1 right, 2 centre
  bool autoSize = false;
  std::string caption;
  int32_t imageIndex = -1;
  int32_t maxWidth = 0, minWidth = 0;
  int32_t tag = 0;
  int32_t width = 50;
  bool operator==(const ListColumn &) const = default;
};
bool WriteListColumn(Stream *stream, const ListColumn &column);
bool ReadListColumn(Stream *stream, ListColumn &column);

// A node of a TreeView: its record and its sub-nodes.
struct TreeNode {
  std::unique_ptr<ListViewItem> item;  // null: a node without a record
  std::vector<std::unique_ptr<TreeNode>> nodes;
  TreeNode *parent = nullptr;
  bool expanded = false;
  int Level() const;
  std::string Text() const { return item ? item->caption : std::string(); }
};
bool WriteTreeNode(Stream *stream, const TreeNode &node);
bool ReadTreeNode(Stream *stream, TreeNode &node);

// Where an owner-drawn entry of a ListBox or DropDownList puts its icon and text.
struct EntryLayout {
  bool drawIcon = false;
  int32_t iconLeft = 0, iconTop = 0, iconRight = 0, iconBottom = 0;
  int32_t textX = 0, textY = 0;
  int32_t clipLeft = 0;  // the text is clipped to (clipLeft, top, right, bottom)
};
EntryLayout LayOutEntry(int32_t left, int32_t top, int32_t itemHeight, int32_t iconWidth, int32_t iconHeight,
                        int32_t textHeight);

class WatchedControl : public ObjectControl {
 public:
  using ObjectControl::ObjectControl;
  std::function<void()> onChanged;
  void Changed() {
    if (onChanged) onChanged();
  }
};

// What a ListBox and a DropDownList share: owner-drawn entries with an icon before the text.
class EntryListControl : public WatchedControl {
 public:
  explicit EntryListControl(uint8_t kind);
  Font font;
  int32_t itemHeight = 16, iconWidth = 16, iconHeight = 16;
  std::vector<std::unique_ptr<ListBoxItem>> items;
  int32_t itemIndex = -1;
  Color color = kClWindowColor;
  bool tabStop = true;

  // Empties the lines and frees every record with its icon and both action lists.
  void ClearItems();
  void SetIconWidth(int32_t value);
  void SetIconHeight(int32_t value);
  // -1 or an index outside the items: none.
  virtual void SetItemIndex(int32_t index);
  bool ValidIndex(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < items.size(); }

 protected:
  // Font, ItemHeight, IconWidth, IconHeight: the head of both class blocks.
  bool WriteHead(Stream &stream);
  bool ReadHead(Stream &stream);
  bool WriteItems(Stream &stream);
  // Clears the items first; a failing item stops the list, the items before it stay.
  bool ReadItems(Stream &stream);
};

class ListBoxControl : public EntryListControl {
 public:
  ListBoxControl();
  bool multiSelect = false;
  uint8_t borderStyle = 1;
  int32_t lastItemIndex = -1;  // not stored: the index whose OnSelect ran last

  // ItemIndex as the list sets it: a single-selection list selects only that line (none for -1).
  void SetItemIndex(int32_t index) override;
  // The click handler: runs the entry's OnSelect through run when ItemIndex moved since the last.
  void Clicked(const std::function<void(const AuActions &)> &run);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class DropDownListControl : public EntryListControl {
 public:
  DropDownListControl();
  int32_t dropDownCount = 8;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class ListViewControl : public WatchedControl {
 public:
  ListViewControl();
  ~ListViewControl() override;
  Font font;
  uint8_t borderStyle = 1;
  Color color = kClWindowColor;
  int32_t iconWidth = 32, iconHeight = 32;
  bool hotTrack = false;
  uint8_t hotTrackStyles = 1 | 4;  // bit 0 hand point, bit 1 underline cold, bit 2 underline hot
  std::vector<ListColumn> columns;
  std::vector<std::unique_ptr<ListViewItem>> items;  // one record per list item
  bool columnClick = false, gridLines = false, hideSelection = false, rowSelect = false;
  bool showColumnHeaders = true;
  uint8_t sortType = 0;   // 0 none, 1 data, 2 text, 3 both
  uint8_t viewStyle = 0;  // 0 Icon, 1 SmallIcon, 2 List, 3 Report
  bool tabStop = true;
  ListViewItem *lastItem = nullptr;  // not stored: the item whose OnSelect ran last
  class TreeViewControl *filledBy = nullptr;  // not stored: the tree that filled the list last

  void DeleteItem(size_t index);
  void ClearItems();
  // Tells the view to build its items, captions, sub-items and images afresh from the records.
  void RebuildItems() { Changed(); }
  // The picture an item shows: its own icon, else the icon of the node it stands for; null: none.
  const Picture *ItemIcon(const ListViewItem &item) const;
  // The selection handler: when item became selected and is not LastItem it becomes LastItem and
  // its OnSelect runs through run; with nothing selected LastItem is forgotten.
  void SelectionChanged(ListViewItem *item, const std::function<void(const AuActions &)> &run);
  // A double click, Enter or Space on item: selects the tree node the item stands for, in the tree
  // that filled the list. False when the item stands for none.
  bool OpenLinkedNode(const ListViewItem *item);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class TreeViewControl : public WatchedControl {
 public:
  TreeViewControl();
  ~TreeViewControl() override;
  Font font;
  uint8_t borderStyle = 1;
  Color color = kClWindowColor;
  int32_t iconWidth = 18, iconHeight = 18;
  bool hotTrack = true, showRoot = true, showButtons = true, showLines = true, tabStop = true;
  int32_t expandLevels = 1;
  std::string associatedListView;  // path name of the ListView to fill
  std::vector<std::unique_ptr<TreeNode>> nodes;  // the top-level nodes
  TreeNode *selectedNode = nullptr;

  // Every node in the tree's absolute order (a node before its sub-nodes).
  std::vector<TreeNode *> AllNodes() const;
  void ClearNodes();
  void DeleteNode(TreeNode *node);
  // With expand: nodes above ExpandLevels are expanded, the others collapsed. Then the view
  // rebuilds its nodes.
  void RebuildNodes(bool expand);
  // Fills list with the selected node's list items; the first ones stand for its sub-nodes.
  void FillListView(ListViewControl &list);
  // Makes node the selected node; the view selects it as the user would (its change handler runs).
  void SelectNode(TreeNode *node);
  std::function<void(TreeNode *)> onSelectNode;  // installed by the view
  ListViewControl *filledList = nullptr;  // not stored: the list filled last, whose items link nodes

 private:
  // Drops the links of the filled list's items into node's subtree (all links for null) before
  // those nodes are freed, so that no list item points at a freed node.
  void UnlinkFilledItems(const TreeNode *node);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The controls of this header for the factory (MakeControl); null for other kinds.
std::unique_ptr<ObjectControl> MakeListControl(uint8_t kind);

// The entries of a ListBox or DropDownList ("n - text"), or of a ListView (its captions);
// false for other kinds.
bool ListEntryTexts(const ObjectControl *control, std::vector<std::string> &list);

}  // namespace autorun
