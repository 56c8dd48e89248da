// The stored records of a menu page: objects (TAuObject with its subtree), actions and action
// lists, menu items, status panels and the object-name tree, with their writers and readers, the
// object factory CreateObjectControl and freeing. Every record starts with an int32 version 0;
// another version shows the data error and fails. A failure is shown once, by the innermost
// operation that met it, and propagates as false; what was read so far stays.
//
// A record owns what hangs below it (an object its control, popup menu, six action lists and
// children; an action its picture, font and two sub-lists) and frees it children first, last to
// first. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "autorun/object_kinds.h"
#include "autorun/values.h"

namespace autorun {

struct AuAction;
using AuActions = std::vector<std::unique_ptr<AuAction>>;

struct AuAction {
  uint8_t actionType = 0;
  std::string param1, param2, param3;
  uint8_t option = 0;
  int32_t value = 0;
  std::unique_ptr<Picture> picture;
  std::unique_ptr<Font> font;
  AuActions thenActions, elseActions;
  ~AuAction();
};

struct MenuItem;
using MenuItems = std::vector<std::unique_ptr<MenuItem>>;

struct MenuItem {
  std::string caption;
  std::string hint;  // the visible hint, #1, then the item's action list as stored
  uint16_t shortCut = 0;
  bool radioItem = false;
  uint8_t groupIndex = 0;
  bool enabled = true;
  bool isDefault = false;
  bool checked = false;
  bool autoCheck = false;
  bool visible = true;
  Picture bitmap;
  MenuItems items;
  ~MenuItem();
};

struct StatusPanel {
  uint8_t alignment = 0;  // 0 left, 1 right, 2 centre
  std::string text;
  int32_t width = 50;
  bool operator==(const StatusPanel &) const = default;
};

struct ObjectInfo {
  std::string name;
  uint8_t objectType = 0;
  std::vector<std::unique_ptr<ObjectInfo>> children;
  ~ObjectInfo();
};

struct AuObject {
  std::string name;
  uint8_t objectType = 0;
  uint8_t align = 0;
  bool enabled = true;
  bool visible = true;
  bool locked = false;
  bool windowTitleBar = false;
  int16_t cursor = 0;
  std::string hint;
  int32_t left = 0, top = 0, width = 100, height = 100;
  AuActions onClick, onDoubleClick, onMouseEnter, onMouseLeave, onMouseDown, onMouseUp;
  std::vector<std::unique_ptr<AuObject>> children;
  std::unique_ptr<MenuItems> popupMenu;
  std::unique_ptr<ObjectControl> control;
  bool selected = false;  // designer only, not stored
  void *treeNode = nullptr;  // designer only, not stored: the object's node in the project tree

  // The six lists in stored order.
  AuActions *ActionLists[6];
  AuObject();
  ~AuObject();
  AuObject(const AuObject &) = delete;
  AuObject &operator=(const AuObject &) = delete;
};

// Error numbers of the records.
enum RecordError {
  kErrActionsToHint = 5501, kErrHintToActions = 5502, kErrWriteStatusPanel = 5503,
  kErrReadStatusPanel = 5504, kErrWriteMenuItem = 5505, kErrReadMenuItem = 5506,
  kErrWriteAction = 5509, kErrReadAction = 5510, kErrWriteActions = 5511, kErrReadActions = 5512,
  kErrWriteObject = 5513, kErrReadObject = 5514, kErrWriteObjectInfo = 5517, kErrReadObjectInfo = 5518,
};

// Records nest (objects, sub-menus, the sub-lists of actions); a file that nests deeper than this is
// refused with the data error instead of exhausting the stack.
inline constexpr int kMaxNesting = 200;

// A stored count of records: a negative count is none, and one that the remaining bytes cannot
// hold (each record takes at least its 4-byte version) is refused before any record is made.
int32_t ReadRecordCount(Stream &stream);

// One level of record nesting for the object's lifetime; a level deeper than kMaxNesting shows the
// data error and is not ok.
class NestingLevel {
 public:
  NestingLevel();
  ~NestingLevel();
  NestingLevel(const NestingLevel &) = delete;
  NestingLevel &operator=(const NestingLevel &) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Reads a record's leading version; false (data error shown) when it is not 0.
bool VersionZero(Stream &stream);

// Frees the records of a list from the last to the first.
template <typename T>
void FreeLastToFirst(std::vector<std::unique_ptr<T>> &list) {
  while (!list.empty()) list.pop_back();
}

std::unique_ptr<AuObject> NewAuObject();
void ClearActions(AuActions &list);

bool WriteAction(Stream *stream, const AuAction &action);
bool ReadAction(Stream *stream, AuAction &action);
bool WriteActions(Stream *stream, const AuActions &list);
// Replaces the list's content.
bool ReadActions(Stream *stream, AuActions &list);

bool WriteMenuItem(Stream *stream, const MenuItem &item);
// item may be null: the item and its sub-items are read and dropped.
bool ReadMenuItem(Stream *stream, MenuItem *item);
bool WriteStatusPanel(Stream *stream, const StatusPanel &panel);
bool ReadStatusPanel(Stream *stream, StatusPanel &panel);

bool WriteObjectInfo(Stream *stream, const ObjectInfo &tree);
bool ReadObjectInfo(Stream *stream, ObjectInfo &tree);
void BuildObjectInfo(const AuObject &object, ObjectInfo &tree);

// The stored hint of a menu item: hint, #1, the list's bytes.
bool ActionsToHint(std::string &hint, const std::string &visibleHint, const AuActions &actions);
std::string ExtractHintText(const std::string &hint);
bool HintToActions(const std::string &hint, AuActions &actions);

// Makes the object's control (freeing the one it had); with a stream it reads the class block.
bool CreateObjectControl(AuObject &object, ObjectControl *parent, PageForm *page, Stream *stream);
bool WriteAuObject(Stream *stream, AuObject &object);
bool ReadAuObject(Stream *stream, AuObject &object, ObjectControl *parent, bool hideWhileLoading, PageForm *page);
AuObject *ObjectOfControl(const ObjectControl *control);

}  // namespace autorun
