// Names resolved to pages and objects, the pick lists of objects of fitting kinds, and the
// operations on a page's object tree shared by the player and the designer. Lookups answer none,
// -1 or an empty list rather than failing, and report nothing. Names and paths are compared
// exactly. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "autorun/page.h"

namespace autorun {

inline constexpr const char *kPathSeparator = " - ";

// Pages of Project().
int FindPageByName(const std::string &name);  // first page of that name; -1 for none or ""
void ListPageNames(std::vector<std::string> &list);
void MovePage(int from, int to);

bool IsWindowedObjectType(int kind);

// The object whose path name (names from the root's child down, joined by " - ") is path; the
// search ends after the first top-level subtree that holds an answer, and inside it the last match
// in depth-first order wins.
AuObject *FindObjectByPath(PageForm &page, const std::string &path);

// The kind name and the first number from 1 that no child of parent has; "UnKnowObject" without
// a parent.
std::string UniqueChildName(const AuObject *parent, int kind);
void MakeChildNameUnique(AuObject &parent, int index);
// Appends a new object of kind at x, y (on the designer's grid when snapping) to parent, named
// uniquely, with its control; it shows its name as its first content. Null without a parent.
AuObject *CreateObjectAt(AuObject *parent, int kind, int32_t x, PageForm *page, int32_t y);
// Children of kinds drawn by their parent first, then windowed ones, each in its order.
void OrderChildObjects(AuObject &parent);
void MoveChildObject(AuObject &parent, int from, int to);

// True when text equals one non-empty line of the multi-line list text.
bool IsLineInList(const std::string &listText, const std::string &text);

// The pick lists: path names of the page's objects of fitting kinds, depth-first, a parent before
// its children, appended to list.
enum class PickList {
  TextTargets, ImageObjects, FileObjects, FontObjects, BackColorObjects, ObjectsExceptTabSheets,
  FadeObjects, PlayerObjects, SelectActionObjects, ContainerObjects, SelectableObjects,
  ShellListViews, ListViews,
};
bool PickListOffers(PickList which, int kind);
void ListObjects(PageForm &page, PickList which, std::vector<std::string> &list);
// The items of a list object as "n - text"; empty for other kinds.
void ListObjectItems(const AuObject *object, std::vector<std::string> &list);

}  // namespace autorun
