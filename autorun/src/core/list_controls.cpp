/*
 * Serializes the list box, drop-down list, list view and tree view controls and their records, and
 * keeps a tree view linked to the list view it fills. Each record writer puts a zero first, which
 * the reader checks through VersionZero. The fields then follow in a fixed order that the reader
 * mirrors, and nested records are preceded by their count. Tree and list point at each other
 * through filledList and filledBy, and list items hold linkedNode pointers into the tree, so code
 * that frees nodes or items clears those pointers first.
 */
#include "autorun/list_controls.h"

#include <algorithm>
#include <cstdint>

#include "autorun/globals.h"

namespace autorun {
namespace {

// Appends count records read by read; a failing record stops the list and is dropped, the records
// read before it stay.
template <typename T, typename ReadOne>
bool ReadRecords(Stream &stream, std::vector<std::unique_ptr<T>> &list, ReadOne read) {
  // A count of zero or below appends nothing and returns true. Each record is allocated fresh, so
  // the list only grows here and callers empty it first.
  const int32_t n = ReadRecordCount(stream);
  for (int32_t i = 0; i < n; ++i) {
    auto record = std::make_unique<T>();
    if (!read(&stream, *record)) return false;
    list.push_back(std::move(record));
  }
  return true;
}

// True when node is root itself or sits anywhere below it. DeleteNode and UnlinkFilledItems use it
// to find pointers into a subtree that is about to go.
bool ContainsNode(const TreeNode &root, const TreeNode *node) {
  if (&root == node) return true;
  for (const auto &sub : root.nodes) {
    if (ContainsNode(*sub, node)) return true;
  }
  return false;
}

// Flattens the tree in pre-order, pushing each node before its sub-nodes: roots A (with child A1)
// and B give A, A1, B.
void CollectNodes(const std::vector<std::unique_ptr<TreeNode>> &nodes, std::vector<TreeNode *> &out) {
  for (const auto &node : nodes) {
    out.push_back(node.get());
    CollectNodes(node->nodes, out);
  }
}

}  // namespace

bool WriteListBoxItem(Stream *stream, const ListBoxItem &item) {
  if (!stream) return false;
  return Reported(kErrWriteListBoxItem, [&] {
    // Version marker, checked on reading through VersionZero.
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, item.name) || !WriteStreamStr(stream, item.caption) ||
        !WriteStreamPicture(stream, &item.icon))
      return false;
    stream->WriteBool(item.selected);
    // The order here is the order ReadListBoxItem reads back: version, name, caption, icon,
    // selected, then the two action lists. Changing one side alone makes the other misread the
    // stream.
    return WriteActions(stream, item.onSelect) && WriteActions(stream, item.selectActions);
  });
}

bool ReadListBoxItem(Stream *stream, ListBoxItem &item) {
  if (!stream) return false;
  return Reported(kErrReadListBoxItem, [&] {
    if (!VersionZero(*stream)) return false;
    if (!ReadStreamStr(stream, item.name) || !ReadStreamStr(stream, item.caption) ||
        !ReadStreamPicture(stream, &item.icon))
      return false;
    item.selected = stream->ReadBool();
    return ReadActions(stream, item.onSelect) && ReadActions(stream, item.selectActions);
  });
}

bool WriteListViewItem(Stream *stream, const ListViewItem &item) {
  if (!stream) return false;
  return Reported(kErrWriteListViewItem, [&] {
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, item.name) || !WriteStreamStr(stream, item.caption) ||
        !WriteStreamPicture(stream, &item.icon))
      return false;
    stream->WriteBool(item.selected);
    // The layout matches a list box item up to selected. Then come subItems and the actions, then
    // the child count and each child written recursively.
    if (!WriteStreamStr(stream, item.subItems) || !WriteActions(stream, item.onSelect) ||
        !WriteActions(stream, item.selectActions))
      return false;
    stream->WriteI32(static_cast<int32_t>(item.children.size()));
    for (const auto &child : item.children) {
      if (!WriteListViewItem(stream, *child)) return false;
    }
    return true;
  });
}

bool ReadListViewItem(Stream *stream, ListViewItem &item) {
  if (!stream) return false;
  // One NestingLevel is alive per recursive call. When its ok() is false, the read returns false
  // before reading anything, which stops the recursion at that point.
  NestingLevel depth;
  if (!depth.ok()) return false;
  return Reported(kErrReadListViewItem, [&] {
    if (!VersionZero(*stream)) return false;
    if (!ReadStreamStr(stream, item.name) || !ReadStreamStr(stream, item.caption) ||
        !ReadStreamPicture(stream, &item.icon))
      return false;
    item.selected = stream->ReadBool();
    if (!ReadStreamStr(stream, item.subItems) || !ReadActions(stream, item.onSelect) ||
        !ReadActions(stream, item.selectActions))
      return false;
    // Children the item already had are freed before the stored ones are appended, so reading into
    // a used item replaces its children instead of adding to them.
    FreeLastToFirst(item.children);
    return ReadRecords(*stream, item.children, [](Stream *s, ListViewItem &child) { return ReadListViewItem(s, child); });
  });
}

// Makes a deep copy, children included, by writing the item to a memory stream and reading it
// back. Fields the writer leaves out, such as linkedNode, keep the values of a fresh ListViewItem.
// If either step fails, the result is nullptr.
std::unique_ptr<ListViewItem> CopyListViewItem(const ListViewItem &item) {
  MemoryStream stream;
  if (!WriteListViewItem(&stream, item)) return nullptr;
  stream.Seek(0);
  auto copy = std::make_unique<ListViewItem>();
  if (!ReadListViewItem(&stream, *copy)) return nullptr;
  return copy;
}

bool WriteListColumn(Stream *stream, const ListColumn &c) {
  if (!stream) return false;
  return Reported(kErrWriteListColumn, [&] {
    // Version zero, then the column fields in the order ReadListColumn reads them.
    stream->WriteI32(0);
    stream->WriteU8(c.alignment);
    stream->WriteBool(c.autoSize);
    if (!WriteStreamStr(stream, c.caption)) return false;
    stream->WriteI32(c.imageIndex);
    stream->WriteI32(c.maxWidth);
    stream->WriteI32(c.minWidth);
    stream->WriteI32(c.tag);
    stream->WriteI32(c.width);
    return true;
  });
}

bool ReadListColumn(Stream *stream, ListColumn &c) {
  if (!stream) return false;
  return Reported(kErrReadListColumn, [&] {
    if (!VersionZero(*stream)) return false;
    c.alignment = stream->ReadU8();
    c.autoSize = stream->ReadBool();
    if (!ReadStreamStr(stream, c.caption)) return false;
    c.imageIndex = stream->ReadI32();
    c.maxWidth = stream->ReadI32();
    c.minWidth = stream->ReadI32();
    c.tag = stream->ReadI32();
    c.width = stream->ReadI32();
    return true;
  });
}

// Counts ancestors: a node with no parent is level 0 and its children are level 1. This relies on
// parent being set, which ReadTreeNode does before reading a sub-node.
int TreeNode::Level() const {
  int level = 0;
  for (const TreeNode *p = parent; p; p = p->parent) ++level;
  return level;
}

bool WriteTreeNode(Stream *stream, const TreeNode &node) {
  if (!stream) return false;
  // A node without an item still writes a full, empty ListViewItem record. ReadTreeNode always
  // reads one, so the stream stays aligned.
  const ListViewItem empty;
  if (!WriteListViewItem(stream, node.item ? *node.item : empty)) return false;
  return Reported(kErrWriteTreeNode, [&] {
    // The item record is written outside the Reported block; the sub-node count and each sub-node
    // follow it.
    stream->WriteI32(static_cast<int32_t>(node.nodes.size()));
    for (const auto &sub : node.nodes) {
      if (!WriteTreeNode(stream, *sub)) return false;
    }
    return true;
  });
}

bool ReadTreeNode(Stream *stream, TreeNode &node) {
  if (!stream) return false;
  NestingLevel depth;
  if (!depth.ok()) return false;
  // Any previous item is replaced by a fresh one before reading.
  node.item = std::make_unique<ListViewItem>();
  if (!ReadListViewItem(stream, *node.item)) return false;
  return Reported(kErrReadTreeNode, [&] {
    FreeLastToFirst(node.nodes);
    return ReadRecords(*stream, node.nodes, [&node](Stream *s, TreeNode &sub) {
      // parent is set before the recursive read, so the sub-node's Level and its own children's
      // parent chain are valid while it is read.
      sub.parent = &node;
      return ReadTreeNode(s, sub);
    });
  });
}

// Places an entry's icon and text inside a row of itemHeight. With left 10, top 20, itemHeight 24,
// a 16 x 16 icon and textHeight 12: c is 4, the icon spans 14,24 to 30,40, text starts at x 35 and
// y 26, and clipping starts at 31. Without an icon, c stays 0 and clipping starts at left plus 1.
EntryLayout LayOutEntry(int32_t left, int32_t top, int32_t itemHeight, int32_t iconWidth, int32_t iconHeight,
                        int32_t textHeight) {
  // The sizes come from the data file: worked in 64 bits and held to the 32-bit range, so that
  // no value overflows.
  auto held = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  EntryLayout e;
  int64_t c = 0;
  if (iconWidth > 0 && iconHeight > 0) {
    // The centring offset is applied to both left and top, so the icon gets the same margin on the
    // left as above it.
    c = (int64_t{itemHeight} - iconHeight) / 2;
    e.drawIcon = true;
    e.iconLeft = held(left + c);
    e.iconTop = held(top + c);
    e.iconRight = held(left + c + iconWidth);
    e.iconBottom = held(top + c + iconHeight);
  }
  // 2 * c leaves the same margin to the right of the icon as on its left, plus one pixel.
  e.textX = held(int64_t{left} + iconWidth + 2 * c + 1);
  e.textY = held(int64_t{top} + itemHeight / 2 - textHeight / 2);
  e.clipLeft = held(int64_t{e.drawIcon ? e.iconRight : left} + 1);
  return e;
}

// ---- ListBox, DropDownList

EntryListControl::EntryListControl(uint8_t kind) : WatchedControl(kind), font(Globals().defaultFont) {}

// The selection drops to -1, since an index into the old list would no longer point at an entry.
void EntryListControl::ClearItems() {
  FreeLastToFirst(items);
  itemIndex = -1;
  Changed();
}

// Changed fires only on a real change; the same holds for the icon height.
void EntryListControl::SetIconWidth(int32_t value) {
  if (value == iconWidth) return;
  iconWidth = value;
  Changed();
}

void EntryListControl::SetIconHeight(int32_t value) {
  if (value == iconHeight) return;
  iconHeight = value;
  Changed();
}

void EntryListControl::SetItemIndex(int32_t index) {
  // Any index that ValidIndex rejects becomes -1, the value ClearItems also uses for no selection.
  itemIndex = ValidIndex(index) ? index : -1;
  Changed();
}

// This head is shared by list box and drop-down list blocks: font, item height, then both icon
// sizes. ReadHead reads the same order.
bool EntryListControl::WriteHead(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteI32(itemHeight);
  stream.WriteI32(iconWidth);
  stream.WriteI32(iconHeight);
  return true;
}

bool EntryListControl::ReadHead(Stream &stream) {
  if (!ReadStreamFont(&stream, &font)) return false;
  itemHeight = stream.ReadI32();
  iconWidth = stream.ReadI32();
  iconHeight = stream.ReadI32();
  return true;
}

bool EntryListControl::WriteItems(Stream &stream) {
  // The count comes first, then each entry; ReadItems reads this back through ReadRecords.
  stream.WriteI32(static_cast<int32_t>(items.size()));
  for (const auto &item : items) {
    if (!WriteListBoxItem(&stream, *item)) return false;
  }
  return true;
}

bool EntryListControl::ReadItems(Stream &stream) {
  // Appends to items, so callers run ClearItems first, as both ReadBlock methods do.
  return ReadRecords(stream, items, [](Stream *s, ListBoxItem &item) { return ReadListBoxItem(s, item); });
}

ListBoxControl::ListBoxControl() : EntryListControl(kListBox) { width = height = 193; }

// In single-selection mode each entry's selected flag is rewritten to match the index. Index 2 of
// four entries leaves only entry 2 selected, and -1 clears all. Multi-selection leaves the flags
// alone.
void ListBoxControl::SetItemIndex(int32_t index) {
  itemIndex = ValidIndex(index) ? index : -1;
  if (!multiSelect) {
    for (size_t i = 0; i < items.size(); ++i) items[i]->selected = static_cast<int32_t>(i) == itemIndex;
  }
  Changed();
}

void ListBoxControl::Clicked(const std::function<void(const AuActions &)> &run) {
  // onSelect runs only when the index has moved since the last run. lastItemIndex records even an
  // invalid index, so moving to no entry and back fires again.
  if (items.empty() || itemIndex == lastItemIndex) return;
  if (ValidIndex(itemIndex)) run(items[itemIndex]->onSelect);
  lastItemIndex = itemIndex;
}

// Block layout: head, multiSelect, entries, itemIndex, color, borderStyle, tabStop. ReadBlock
// mirrors it.
bool ListBoxControl::WriteBlock(Stream &stream) {
  if (!WriteHead(stream)) return false;
  stream.WriteBool(multiSelect);
  if (!WriteItems(stream)) return false;
  stream.WriteI32(itemIndex);
  stream.WriteI32(color);
  stream.WriteU8(borderStyle);
  stream.WriteBool(tabStop);
  return true;
}

bool ListBoxControl::ReadBlock(Stream &stream, int32_t) {
  // If the head fails, the method returns at once, before Changed, with the entries already
  // cleared.
  ClearItems();
  if (!ReadHead(stream)) return false;
  multiSelect = stream.ReadBool();
  const bool ok = ReadItems(stream);
  // The trailing fields are read only when every entry was read. Otherwise they keep their
  // previous values and itemIndex stays -1.
  if (ok) {
    const int32_t stored = stream.ReadI32();
    color = stream.ReadI32();
    borderStyle = stream.ReadU8();
    tabStop = stream.ReadBool();
    // A single-selection list keeps only its last selected line; ItemIndex then decides.
    if (!multiSelect) {
      int32_t last = -1;
      // Example: flags false, true, true give last 2, so only entry 2 keeps its flag.
      for (size_t i = 0; i < items.size(); ++i) last = items[i]->selected ? static_cast<int32_t>(i) : last;
      for (size_t i = 0; i < items.size(); ++i) items[i]->selected = static_cast<int32_t>(i) == last;
    }
    // In multi-selection the entry at the stored index is marked selected too, so ItemIndex points
    // at a selected entry.
    if (ValidIndex(stored) && multiSelect) items[stored]->selected = true;
    SetItemIndex(stored);
  }
  // Recording the loaded index as already fired keeps the first Clicked after loading from running
  // that entry's onSelect.
  lastItemIndex = itemIndex;
  Changed();
  return ok;
}

DropDownListControl::DropDownListControl() : EntryListControl(kDropDownList) { width = 145; }

// Drop-down layout: head, dropDownCount, entries, itemIndex, color, tabStop. It has no border
// style and no multi-selection flag.
bool DropDownListControl::WriteBlock(Stream &stream) {
  if (!WriteHead(stream)) return false;
  stream.WriteI32(dropDownCount);
  if (!WriteItems(stream)) return false;
  stream.WriteI32(itemIndex);
  stream.WriteI32(color);
  stream.WriteBool(tabStop);
  return true;
}

bool DropDownListControl::ReadBlock(Stream &stream, int32_t) {
  ClearItems();
  if (!ReadHead(stream)) return false;
  dropDownCount = stream.ReadI32();
  const bool ok = ReadItems(stream);
  // As in the list box, the trailing fields are read only after all entries succeed.
  if (ok) {
    const int32_t stored = stream.ReadI32();
    color = stream.ReadI32();
    tabStop = stream.ReadBool();
    SetItemIndex(stored);
  }
  Changed();
  return ok;
}

// ---- ListView

ListViewControl::ListViewControl() : WatchedControl(kListView), font(Globals().defaultFont) { width = height = 193; }

ListViewControl::~ListViewControl() {
  // The tree view's pointer is cleared only while that tree still points here, since the tree may
  // already fill another list.
  if (filledBy && filledBy->filledList == this) filledBy->filledList = nullptr;
}

void ListViewControl::DeleteItem(size_t index) {
  if (index >= items.size()) return;
  // lastItem is cleared before the erase so that SelectionChanged never compares against a freed
  // item.
  if (lastItem == items[index].get()) lastItem = nullptr;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void ListViewControl::ClearItems() {
  lastItem = nullptr;
  FreeLastToFirst(items);
  Changed();
}

const Picture *ListViewControl::ItemIcon(const ListViewItem &item) const {
  // An item's own icon wins. Otherwise it uses the icon of the tree node the item was copied for,
  // if there is one.
  if (!item.icon.Empty()) return &item.icon;
  if (item.linkedNode && item.linkedNode->item && !item.linkedNode->item->icon.Empty()) return &item.linkedNode->item->icon;
  return nullptr;
}

void ListViewControl::SelectionChanged(ListViewItem *item, const std::function<void(const AuActions &)> &run) {
  bool any = false;
  // When nothing is selected any more, lastItem resets, so selecting the same item again fires its
  // actions.
  for (const auto &i : items) any = any || i->selectedInView;
  if (!any) {
    lastItem = nullptr;
    return;
  }
  // Fires only for an item that is selected and differs from the one that fired last.
  if (!item || !item->selectedInView || item == lastItem) return;
  lastItem = item;
  run(item->onSelect);
}

bool ListViewControl::OpenLinkedNode(const ListViewItem *item) {
  if (!item || !item->linkedNode || !filledBy) return false;
  // The tree view decides what selecting means: its onSelectNode callback if one is set, otherwise
  // it stores the node.
  filledBy->SelectNode(item->linkedNode);
  return true;
}

bool ListViewControl::WriteBlock(Stream &stream) {
  // Block layout: font, border, color, icon sizes, hot tracking, the columns after their count,
  // the items after theirs, five flags, sort type, view style, tabStop.
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(borderStyle);
  stream.WriteI32(color);
  stream.WriteI32(iconWidth);
  stream.WriteI32(iconHeight);
  stream.WriteBool(hotTrack);
  stream.WriteU8(hotTrackStyles);
  stream.WriteI32(static_cast<int32_t>(columns.size()));
  for (const auto &column : columns) {
    if (!WriteListColumn(&stream, column)) return false;
  }
  stream.WriteI32(static_cast<int32_t>(items.size()));
  for (const auto &item : items) {
    if (!WriteListViewItem(&stream, *item)) return false;
  }
  for (bool flag : {columnClick, gridLines, hideSelection, rowSelect, showColumnHeaders}) stream.WriteBool(flag);
  stream.WriteU8(sortType);
  stream.WriteU8(viewStyle);
  stream.WriteBool(tabStop);
  return true;
}

bool ListViewControl::ReadBlock(Stream &stream, int32_t) {
  ClearItems();
  columns.clear();
  if (!ReadStreamFont(&stream, &font)) return false;
  borderStyle = stream.ReadU8();
  color = stream.ReadI32();
  iconWidth = stream.ReadI32();
  iconHeight = stream.ReadI32();
  hotTrack = stream.ReadBool();
  hotTrackStyles = stream.ReadU8();
  // Columns are read one by one rather than through ReadRecords. On a failing column, the partly
  // read one remains in columns and the method returns before RebuildItems.
  const int32_t columnCount = ReadRecordCount(stream);
  for (int32_t i = 0; i < columnCount; ++i) {
    columns.emplace_back();
    if (!ReadListColumn(&stream, columns.back())) return false;
  }
  bool ok = ReadRecords(stream, items, [](Stream *s, ListViewItem &item) { return ReadListViewItem(s, item); });
  // The flags are read only when all items came in; RebuildItems runs either way.
  if (ok) {
    stream.ReadBool();  // ColumnClick: the list keeps its own (off)
    gridLines = stream.ReadBool();
    hideSelection = stream.ReadBool();
    rowSelect = stream.ReadBool();
    stream.ReadBool();  // ShowColumnHeaders: the list keeps its own (shown)
    sortType = stream.ReadU8();
    viewStyle = stream.ReadU8();
    tabStop = stream.ReadBool();
  }
  RebuildItems();
  return ok;
}

// ---- TreeView

TreeViewControl::TreeViewControl() : WatchedControl(kTreeView), font(Globals().defaultFont) { width = height = 193; }

TreeViewControl::~TreeViewControl() {
  // All linked list items are cleared before the tree's nodes go. The list's back-pointer is then
  // cleared, again only if it still points here.
  UnlinkFilledItems(nullptr);
  if (filledList && filledList->filledBy == this) filledList->filledBy = nullptr;
}

void TreeViewControl::UnlinkFilledItems(const TreeNode *node) {
  // Acts only while the list still belongs to this tree. A null node clears every link; otherwise
  // only links into that node's subtree are cleared.
  if (!filledList || filledList->filledBy != this) return;
  for (auto &item : filledList->items) {
    if (item->linkedNode && (!node || ContainsNode(*node, item->linkedNode))) item->linkedNode = nullptr;
  }
}

std::vector<TreeNode *> TreeViewControl::AllNodes() const {
  std::vector<TreeNode *> out;
  CollectNodes(nodes, out);
  return out;
}

void TreeViewControl::ClearNodes() {
  // Links are cleared before the nodes are freed, so no list item is left pointing at a freed
  // node; the selection goes too.
  UnlinkFilledItems(nullptr);
  selectedNode = nullptr;
  FreeLastToFirst(nodes);
  Changed();
}

void TreeViewControl::DeleteNode(TreeNode *node) {
  if (!node) return;
  // A top-level node is searched for among the tree's own nodes, any other among its parent's. A
  // node found in neither is ignored.
  auto &siblings = node->parent ? node->parent->nodes : nodes;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() != node) continue;
    // selectedNode is cleared if it is the node or anywhere below it, since the erase frees the
    // whole subtree.
    if (selectedNode && ContainsNode(*node, selectedNode)) selectedNode = nullptr;
    UnlinkFilledItems(node);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
    Changed();
    return;
  }
}

void TreeViewControl::RebuildNodes(bool expand) {
  if (expand) {
    // Each node is expanded exactly when its depth is below expandLevels. With expandLevels 1 only
    // top-level nodes open; with 0 none do.
    for (TreeNode *node : AllNodes()) node->expanded = node->Level() < expandLevels;
  }
  Changed();
}

void TreeViewControl::FillListView(ListViewControl &list) {
  FreeLastToFirst(list.items);
  list.lastItem = nullptr;
  // A list this tree filled before gets its back-pointer cleared, since filledList can name only
  // one list.
  if (filledList && filledList != &list && filledList->filledBy == this) filledList->filledBy = nullptr;
  list.filledBy = this;
  filledList = &list;
  if (selectedNode && selectedNode->item) {
    const auto &children = selectedNode->item->children;
    // Copies the selected node item's children. The i-th child is linked to the i-th sub-node and
    // takes its Text as caption; children beyond the sub-node count keep their own captions and no
    // link.
    for (size_t i = 0; i < children.size(); ++i) {
      auto copy = CopyListViewItem(*children[i]);
      if (!copy) break;  // shown; the items added so far stay
      if (i < selectedNode->nodes.size()) {
        copy->linkedNode = selectedNode->nodes[i].get();
        copy->caption = selectedNode->nodes[i]->Text();
      }
      list.items.push_back(std::move(copy));
    }
  }
  // The list is rebuilt even when no node is selected, which leaves it empty.
  list.RebuildItems();
}

void TreeViewControl::SelectNode(TreeNode *node) {
  // With a callback installed, the node is passed on and selectedNode is not changed here.
  if (onSelectNode) {
    onSelectNode(node);
  } else {
    selectedNode = node;
  }
}

bool TreeViewControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(borderStyle);
  stream.WriteI32(color);
  stream.WriteI32(iconWidth);
  stream.WriteI32(iconHeight);
  // Five flags in this fixed order, then expandLevels, the associated list view's name and the
  // node tree. ReadBlock reads them one by one in the same order.
  for (bool flag : {hotTrack, showRoot, showButtons, showLines, tabStop}) stream.WriteBool(flag);
  stream.WriteI32(expandLevels);
  if (!WriteStreamStr(&stream, associatedListView)) return false;
  stream.WriteI32(static_cast<int32_t>(nodes.size()));
  for (const auto &node : nodes) {
    if (!WriteTreeNode(&stream, *node)) return false;
  }
  return true;
}

bool TreeViewControl::ReadBlock(Stream &stream, int32_t) {
  ClearNodes();
  if (!ReadStreamFont(&stream, &font)) return false;
  borderStyle = stream.ReadU8();
  color = stream.ReadI32();
  iconWidth = stream.ReadI32();
  iconHeight = stream.ReadI32();
  hotTrack = stream.ReadBool();
  showRoot = stream.ReadBool();
  showButtons = stream.ReadBool();
  showLines = stream.ReadBool();
  tabStop = stream.ReadBool();
  expandLevels = stream.ReadI32();
  if (!ReadStreamStr(&stream, associatedListView)) return false;
  const bool ok = ReadRecords(stream, nodes, [](Stream *s, TreeNode &node) { return ReadTreeNode(s, node); });
  // Nodes are expanded by expandLevels even when a node failed to read. Failures before this point
  // return without expanding.
  RebuildNodes(true);
  return ok;
}

// Builds the control for one of the four list kinds; any other kind gives nullptr.
std::unique_ptr<ObjectControl> MakeListControl(uint8_t kind) {
  switch (kind) {
    case kListBox: return std::make_unique<ListBoxControl>();
    case kDropDownList: return std::make_unique<DropDownListControl>();
    case kListView: return std::make_unique<ListViewControl>();
    case kTreeView: return std::make_unique<TreeViewControl>();
    default: return nullptr;
  }
}

bool ListEntryTexts(const ObjectControl *control, std::vector<std::string> &list) {
  // Entries are numbered from zero as number, dash, caption, for example "0 - Apple". Lines are
  // appended to what list already holds. Controls of other types add nothing and return false.
  auto add = [&list](size_t n, const std::string &text) { list.push_back(std::to_string(n) + " - " + text); };
  if (auto *entries = dynamic_cast<const EntryListControl *>(control)) {
    for (size_t n = 0; n < entries->items.size(); ++n) add(n, entries->items[n]->caption);
  } else if (auto *view = dynamic_cast<const ListViewControl *>(control)) {
    for (size_t n = 0; n < view->items.size(); ++n) add(n, view->items[n]->caption);
  } else {
    return false;
  }
  return true;
}

}  // namespace autorun
