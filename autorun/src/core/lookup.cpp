/*
 * Finds, names, creates and orders the project's pages and objects, and builds the name lists that
 * pickers offer. Objects form a tree of children. A path names an object by joining names with
 * kPathSeparator from a top-level object down, and WalkPaths produces those paths parent first.
 * Sibling names are kept distinct by numbering the kind's type name, and sibling order keeps
 * non-windowed objects ahead of windowed ones.
 */
#include "autorun/lookup.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "autorun/globals.h"
#include "autorun/list_controls.h"
#include "autorun/panel_control.h"
#include "autorun/container_controls.h"
#include "autorun/project.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

bool InKinds(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// Visits the subtree below object depth-first, a parent before its children, with path names.
template <typename Visit>
void WalkPaths(AuObject &object, const std::string &prefix, Visit &&visit) {
  for (auto &child : object.children) {
    const std::string path = prefix.empty() ? child->name : prefix + kPathSeparator + child->name;
    visit(*child, path);
    WalkPaths(*child, path, visit);
  }
}

// except lets an object's own name be checked without it matching itself.
bool NameTaken(const AuObject &parent, const std::string &name, const AuObject *except) {
  for (const auto &child : parent.children) {
    if (child.get() != except && child->name == name) return true;
  }
  return false;
}

// A grid step below 1 (from a damaged settings file) counts as 1 instead of dividing by zero.
int64_t Snap(int32_t value, int32_t grid) {
  const int64_t g = std::max(grid, 1);
  // Rounds to the nearest grid step: value 13 with grid 8 gives (4 + 13) / 8 * 8 = 16.
  return (g / 2 + value) / g * g;
}

void ShowNameAsContent(AuObject &object) {
  ObjectControl *control = object.control.get();
  // Panels, tab sheets and group boxes start out showing their object name as caption.
  if (auto *panel = dynamic_cast<PanelControl *>(control)) panel->back.caption = object.name;
  if (auto *sheet = dynamic_cast<TabSheetControl *>(control)) sheet->caption = object.name;
  if (auto *box = dynamic_cast<GroupBoxControl *>(control)) box->caption = object.name;
}

}  // namespace

int FindPageByName(const std::string &name) {
  if (name.empty()) return -1;
  const auto &pages = Project().pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

void ListPageNames(std::vector<std::string> &list) {
  list.clear();
  for (const auto &page : Project().pages) list.push_back(page->name);
}

void MovePage(int from, int to) {
  auto &pages = Project().pages;
  const int count = static_cast<int>(pages.size());
  // Equal or out-of-range indices do nothing. to counts positions after the removal, so pages A B
  // C D moved from 0 to 2 become B C A D.
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  auto moved = std::move(pages[from]);
  pages.erase(pages.begin() + from);
  pages.insert(pages.begin() + to, std::move(moved));
}

bool IsWindowedObjectType(int kind) {
  const ObjectKindInfo *info = KindInfo(kind);
  return info && info->windowed;
}

AuObject *FindObjectByPath(PageForm &page, const std::string &path) {
  for (auto &top : page.rootObject.children) {
    // Paths in each top-level subtree begin with that object's name. Within a subtree the last
    // match in walk order wins, and the first subtree with any match is returned.
    AuObject *found = top->name == path ? top.get() : nullptr;
    WalkPaths(*top, top->name, [&](AuObject &o, const std::string &p) {
      if (p == path) found = &o;
    });
    if (found) return found;
  }
  return nullptr;
}

std::string UniqueChildName(const AuObject *parent, int kind) {
  if (!parent) return "UnKnowObject";
  const std::string base = ObjectTypeName(kind);
  // Tries the type name followed by 1, 2 and so on, and returns the first that no sibling uses.
  for (size_t n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    if (!NameTaken(*parent, name, nullptr)) return name;
  }
}

void MakeChildNameUnique(AuObject &parent, int index) {
  if (index < 0 || index >= static_cast<int>(parent.children.size())) return;
  AuObject &child = *parent.children[index];
  // The child is renamed only when another sibling already has its name. The new name comes from
  // its type, not from the old name.
  if (NameTaken(parent, child.name, &child)) child.name = UniqueChildName(&parent, child.objectType);
}

AuObject *CreateObjectAt(AuObject *parent, int kind, int32_t x, PageForm *page, int32_t y) {
  if (!parent || !KindInfo(kind)) return nullptr;
  auto made = NewAuObject();
  AuObject &object = *made;
  object.objectType = static_cast<uint8_t>(kind);
  object.name = UniqueChildName(parent, kind);
  // The object joins its parent before its control is made, and its position is set afterwards.
  // The snap is worked in 64 bits and clamped to the 32-bit range.
  parent->children.push_back(std::move(made));
  CreateObjectControl(object, parent->control.get(), page, nullptr);
  const RuntimeGlobals &g = Globals();
  const int64_t left = g.snapToGrid ? Snap(x, g.gridSizeX) : x;
  const int64_t top = g.snapToGrid ? Snap(y, g.gridSizeY) : y;
  object.left = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
  object.top = static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
  if (object.control) {
    object.control->left = object.left;
    object.control->top = object.top;
  }
  ShowNameAsContent(object);
  return &object;
}

void OrderChildObjects(AuObject &parent) {
  // Non-windowed children come first and windowed ones after; each group keeps its relative order.
  std::stable_partition(parent.children.begin(), parent.children.end(),
                        [](const std::unique_ptr<AuObject> &c) { return !IsWindowedObjectType(c->objectType); });
}

void MoveChildObject(AuObject &parent, int from, int to) {
  auto &children = parent.children;
  const int count = static_cast<int>(children.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  auto moved = std::move(children[from]);
  children.erase(children.begin() + from);
  children.insert(children.begin() + to, std::move(moved));
  // Reordering after the move keeps the groups apart: a windowed child moved ahead of a
  // non-windowed one is pushed back behind it.
  OrderChildObjects(parent);
}

bool IsLineInList(const std::string &listText, const std::string &text) {
  std::istringstream lines(listText);
  // Lines are compared exactly after a trailing carriage return is dropped. Empty lines never
  // match, and the first match ends the search.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line == text) return true;
  }
  return false;
}

bool PickListOffers(PickList which, int kind) {
  switch (which) {
    case PickList::TextTargets:
      return InKinds(kind, {kPanel, kTabSheet, kGroupBox, kButton, kImageButton, kSimpleText, kScrollText, kLink, kLabel,
                            kText, kShape, kBalloon, kNote, kTextBox, kEdit, kCheckBox, kRadioButton});
    case PickList::ImageObjects: return InKinds(kind, {kImage, kShape});
    case PickList::FileObjects: return InKinds(kind, {kImage, kShape, kTextBox, kRichText, kBrowser, kMediaPlayer});
    case PickList::FontObjects:
      // The font list and the all-but-tab-sheet list accept only kinds that KindInfo knows; the
      // other lists name their kinds outright.
      return KindInfo(kind) && !InKinds(kind, {kTabSheet, kSplitter, kImageButton, kImage, kScrollText, kBrowser, kMediaPlayer,
                                              kFlashPlayer, kSlideShow, kBevel, kFadeButton, kPDFReader});
    case PickList::BackColorObjects:
      return InKinds(kind, {kPanel, kGroupBox, kScrollBox, kSplitter, kSimpleText, kScrollText, kLink, kBalloon, kNote,
                            kListBox, kDropDownList, kListView, kTreeView, kShellListView, kShellTreeView, kTextBox,
                            kRichText, kSlideShow, kEdit, kCheckBox, kRadioButton, kUserPassword});
    case PickList::ObjectsExceptTabSheets: return KindInfo(kind) && kind != kTabSheet;
    case PickList::FadeObjects: return InKinds(kind, {kLabel, kText, kShape, kBalloon, kNote});
    case PickList::PlayerObjects: return InKinds(kind, {kMediaPlayer, kSlideShow});
    case PickList::SelectActionObjects:
      return InKinds(kind, {kImageButton, kListBox, kDropDownList, kListView, kTreeView, kCheckBox, kRadioButton});
    case PickList::ContainerObjects: return InKinds(kind, {kPanel, kTabSheet, kGroupBox, kScrollBox});
    case PickList::SelectableObjects: return InKinds(kind, {kListBox, kDropDownList, kListView, kCheckBox, kRadioButton});
    case PickList::ShellListViews: return kind == kShellListView;
    case PickList::ListViews: return kind == kListView;
  }
  return false;
}

void ListObjects(PageForm &page, PickList which, std::vector<std::string> &list) {
  // Paths are appended without clearing list, in walk order with parents first.
  WalkPaths(page.rootObject, "", [&](AuObject &o, const std::string &path) {
    if (PickListOffers(which, o.objectType)) list.push_back(path);
  });
  if (which == PickList::TextTargets) {
    // Text targets also offer each status bar panel, as "StatusBar - Panel[0]" and so on.
    for (size_t n = 0; n < page.statusPanels.size(); ++n) list.push_back("StatusBar - Panel[" + std::to_string(n) + "]");
  }
}

void ListObjectItems(const AuObject *object, std::vector<std::string> &list) {
  list.clear();
  // The list is cleared first; tree views and other kinds leave it empty.
  if (object && InKinds(object->objectType, {kListBox, kDropDownList, kListView})) ListEntryTexts(object->control.get(), list);
}

}  // namespace autorun
