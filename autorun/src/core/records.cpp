/*
 * Reads and writes the nested records of a page: action lists with their then and else branches,
 * popup menu items, status panels, object-name trees, and whole objects with their controls and
 * children. Each record starts with a 32-bit zero version that readers check through VersionZero,
 * and each reader mirrors its writer's field order. The recursive readers hold a NestingLevel, so
 * a thread-local depth counter bounds recursion. Counts pass through ReadRecordCount before any
 * record is made. Action lists can also travel inside a hint string, after a 0x01 mark.
 */
#include "autorun/records.h"

#include <cerrno>

#include "autorun/container_controls.h"
#include "autorun/globals.h"
#include "autorun/messages.h"

namespace autorun {
namespace {

// Depth of recursive record reads on this thread; NestingLevel raises and lowers it.
thread_local int gDepth = 0;

}  // namespace

// The depth is raised even when the limit is passed, because the destructor always lowers it. The
// caller must still check ok() and stop.
NestingLevel::NestingLevel() : ok_(++gDepth <= kMaxNesting) {
  if (!ok_) ShowDataError();
}

NestingLevel::~NestingLevel() { --gDepth; }

bool VersionZero(Stream &stream) {
  if (stream.ReadI32() == 0) return true;
  ShowDataError();
  return false;
}

// Zero and negative counts read as no records. For a count n, Need is asked for the n*4 bytes that
// n version fields take at the least, before any record is made.
int32_t ReadRecordCount(Stream &stream) {
  int32_t n = stream.ReadI32();
  if (n <= 0) return 0;
  stream.Need(static_cast<uint64_t>(n) * 4);  // every record starts with its 4-byte version
  return n;
}

AuAction::~AuAction() {
  ClearActions(thenActions);
  ClearActions(elseActions);
}

MenuItem::~MenuItem() { FreeLastToFirst(items); }

ObjectInfo::~ObjectInfo() { FreeLastToFirst(children); }

// ActionLists holds pointers to the six event lists in a fixed order. Writing and reading both
// walk it, so that order is part of the format.
AuObject::AuObject()
    : ActionLists{&onClick, &onDoubleClick, &onMouseEnter, &onMouseLeave, &onMouseDown, &onMouseUp} {}

AuObject::~AuObject() {
  FreeLastToFirst(children);
  for (AuActions *list : ActionLists) ClearActions(*list);
  popupMenu.reset();
  control.reset();
}

std::unique_ptr<AuObject> NewAuObject() { return std::make_unique<AuObject>(); }

void ClearActions(AuActions &list) { FreeLastToFirst(list); }

bool WriteAction(Stream *stream, const AuAction &a) {
  if (!stream) return false;
  return Reported(kErrWriteAction, [&] {
    stream->WriteI32(0);
    stream->WriteU8(a.actionType);
    if (!WriteStreamStr(stream, a.param1) || !WriteStreamStr(stream, a.param2) || !WriteStreamStr(stream, a.param3))
      return false;
    stream->WriteU8(a.option);
    stream->WriteI32(a.value);
    // An empty picture is written as none, so it reads back as no picture. The reader takes any
    // flag of 1 or more as present.
    bool hasPicture = a.picture && !a.picture->Empty();
    stream->WriteI32(hasPicture ? 1 : 0);
    if (hasPicture && !WriteStreamPicture(stream, a.picture.get())) return false;
    stream->WriteI32(a.font ? 1 : 0);
    if (a.font && !WriteStreamFont(stream, a.font.get())) return false;
    return WriteActions(stream, a.thenActions) && WriteActions(stream, a.elseActions);
  });
}

bool ReadAction(Stream *stream, AuAction &a) {
  if (!stream) return false;
  NestingLevel level;
  if (!level.ok()) return false;
  return Reported(kErrReadAction, [&] {
    if (!VersionZero(*stream)) return false;
    a.actionType = stream->ReadU8();
    if (!ReadStreamStr(stream, a.param1) || !ReadStreamStr(stream, a.param2) || !ReadStreamStr(stream, a.param3))
      return false;
    a.option = stream->ReadU8();
    a.value = stream->ReadI32();
    if (stream->ReadI32() >= 1) {
      // An existing picture or font object is reused and overwritten; a flag below 1 frees it.
      if (!a.picture) a.picture = std::make_unique<Picture>();
      if (!ReadStreamPicture(stream, a.picture.get())) return false;
    } else {
      a.picture.reset();
    }
    if (stream->ReadI32() >= 1) {
      if (!a.font) a.font = std::make_unique<Font>();
      if (!ReadStreamFont(stream, a.font.get())) return false;
    } else {
      a.font.reset();
    }
    return ReadActions(stream, a.thenActions) && ReadActions(stream, a.elseActions);
  });
}

bool WriteActions(Stream *stream, const AuActions &list) {
  if (!stream) return false;
  return Reported(kErrWriteActions, [&] {
    stream->WriteI32(static_cast<int32_t>(list.size()));
    for (const auto &a : list)
      if (!WriteAction(stream, *a)) return false;
    return true;
  });
}

bool ReadActions(Stream *stream, AuActions &list) {
  if (!stream) return false;
  // The list is cleared first. Records read before a failure stay in it.
  ClearActions(list);
  return Reported(kErrReadActions, [&] {
    int32_t n = ReadRecordCount(*stream);
    for (int32_t i = 0; i < n; ++i) {
      list.push_back(std::make_unique<AuAction>());
      if (!ReadAction(stream, *list.back())) return false;
    }
    return true;
  });
}

bool WriteMenuItem(Stream *stream, const MenuItem &item) {
  if (!stream) return false;
  return Reported(kErrWriteMenuItem, [&] {
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, item.caption) || !WriteStreamStr(stream, item.hint)) return false;
    stream->WriteU16(item.shortCut);
    stream->WriteBool(item.radioItem);
    stream->WriteU8(item.groupIndex);
    stream->WriteBool(item.enabled);
    stream->WriteBool(item.isDefault);
    stream->WriteBool(item.checked);
    stream->WriteBool(item.autoCheck);
    stream->WriteBool(item.visible);
    if (!WriteStreamPicture(stream, &item.bitmap)) return false;
    stream->WriteI32(static_cast<int32_t>(item.items.size()));
    for (const auto &sub : item.items)
      if (!WriteMenuItem(stream, *sub)) return false;
    return true;
  });
}

// With a null target, the item is read into a local scratch item and dropped, which still moves
// the stream past it.
bool ReadMenuItem(Stream *stream, MenuItem *target) {
  if (!stream) return false;
  NestingLevel level;
  if (!level.ok()) return false;
  MenuItem scratch;
  MenuItem &item = target ? *target : scratch;
  return Reported(kErrReadMenuItem, [&] {
    if (!VersionZero(*stream)) return false;
    if (!ReadStreamStr(stream, item.caption) || !ReadStreamStr(stream, item.hint)) return false;
    item.shortCut = stream->ReadU16();
    item.radioItem = stream->ReadBool();
    item.groupIndex = stream->ReadU8();
    item.enabled = stream->ReadBool();
    item.isDefault = stream->ReadBool();
    item.checked = stream->ReadBool();
    item.autoCheck = stream->ReadBool();
    item.visible = stream->ReadBool();
    if (!ReadStreamPicture(stream, &item.bitmap)) return false;
    int32_t n = ReadRecordCount(*stream);
    for (int32_t i = 0; i < n; ++i) {
      item.items.push_back(std::make_unique<MenuItem>());
      if (!ReadMenuItem(stream, item.items.back().get())) return false;
    }
    return true;
  });
}

bool WriteStatusPanel(Stream *stream, const StatusPanel &p) {
  if (!stream) return false;
  return Reported(kErrWriteStatusPanel, [&] {
    stream->WriteI32(0);
    stream->WriteU8(p.alignment);
    if (!WriteStreamStr(stream, p.text)) return false;
    stream->WriteI32(p.width);
    return true;
  });
}

bool ReadStatusPanel(Stream *stream, StatusPanel &p) {
  if (!stream) return false;
  return Reported(kErrReadStatusPanel, [&] {
    if (!VersionZero(*stream)) return false;
    p.alignment = stream->ReadU8();
    if (!ReadStreamStr(stream, p.text)) return false;
    p.width = stream->ReadI32();
    return true;
  });
}

// Writes the name tree that BuildObjectInfo makes from an object tree: name, type, then the
// children depth first.
bool WriteObjectInfo(Stream *stream, const ObjectInfo &tree) {
  if (!stream) return false;
  return Reported(kErrWriteObjectInfo, [&] {
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, tree.name)) return false;
    stream->WriteU8(tree.objectType);
    stream->WriteI32(static_cast<int32_t>(tree.children.size()));
    for (const auto &child : tree.children)
      if (!WriteObjectInfo(stream, *child)) return false;
    return true;
  });
}

bool ReadObjectInfo(Stream *stream, ObjectInfo &tree) {
  if (!stream) return false;
  NestingLevel level;
  if (!level.ok()) return false;
  return Reported(kErrReadObjectInfo, [&] {
    if (!VersionZero(*stream)) return false;
    if (!ReadStreamStr(stream, tree.name)) return false;
    tree.objectType = stream->ReadU8();
    // Old children are freed before the new count is read, so a failed read leaves only the
    // children read so far.
    FreeLastToFirst(tree.children);
    int32_t n = ReadRecordCount(*stream);
    for (int32_t i = 0; i < n; ++i) {
      tree.children.push_back(std::make_unique<ObjectInfo>());
      if (!ReadObjectInfo(stream, *tree.children.back())) return false;
    }
    return true;
  });
}

void BuildObjectInfo(const AuObject &object, ObjectInfo &tree) {
  tree.name = object.name;
  tree.objectType = object.objectType;
  FreeLastToFirst(tree.children);
  for (const auto &child : object.children) {
    tree.children.push_back(std::make_unique<ObjectInfo>());
    BuildObjectInfo(*child, *tree.children.back());
  }
}

// Stores the actions after visibleHint as: the hint text, a 0x01 mark, then the WriteActions
// bytes. On failure, hint is left unchanged.
bool ActionsToHint(std::string &hint, const std::string &visibleHint, const AuActions &actions) {
  MemoryStream bytes;
  bool ok = Reported(kErrActionsToHint, [&] { return WriteActions(&bytes, actions); });
  if (!ok) return false;
  hint = visibleHint + '\x01' + std::string(bytes.Bytes().begin(), bytes.Bytes().end());
  return true;
}

// A hint without the 0x01 mark gives an empty text, not the whole hint.
std::string ExtractHintText(const std::string &hint) {
  size_t mark = hint.find('\x01');
  return mark == std::string::npos ? std::string() : hint.substr(0, mark);
}

// actions is cleared first. A hint without the mark gives an empty list and true.
bool HintToActions(const std::string &hint, AuActions &actions) {
  ClearActions(actions);
  size_t mark = hint.find('\x01');
  if (mark == std::string::npos) return true;
  MemoryStream bytes(std::vector<uint8_t>(hint.begin() + static_cast<long>(mark) + 1, hint.end()));
  return Reported(kErrHintToActions, [&] { return ReadActions(&bytes, actions); });
}

// Makes a fresh control for the object's type and links it to parent, page and object. With a
// stream, the control then reads its own class block, and the record's values override the
// control's: hint, enabled, visible, cursor, alignment and position, plus size only when loading.
// Without a stream, the control keeps its own default size.
bool CreateObjectControl(AuObject &object, ObjectControl *parent, PageForm *page, Stream *stream) {
  // The old control goes first, so a failed make leaves the object with no control, and a failed
  // load leaves it with a partly loaded one.
  object.control.reset();
  std::unique_ptr<ObjectControl> control = MakeControl(object.objectType);
  if (!control) {
    ShowError("Unknown object type, maybe file version has problem.");
    return false;
  }
  // A tab sheet becomes a page of its notebook's page control; the notebook is its parent here.
  control->parent = parent;
  control->page = page;
  control->auObject = &object;
  ObjectControl *made = control.get();
  object.control = std::move(control);
  if (stream && !made->LoadFromStream(stream)) return false;

  made->hint = object.hint;
  made->enabled = object.enabled;
  made->visible = object.visible;
  if (object.objectType == kSplitter && !stream) {
    // A new splitter takes its own default alignment and cursor into its record.
    object.align = made->align;
    object.cursor = made->cursor;
  } else {
    made->cursor = object.cursor;
    if (object.objectType != kTabSheet) made->align = object.align;
  }
  made->left = object.left;
  made->top = object.top;
  if (stream) {
    made->width = object.width;
    made->height = object.height;
  } else if (object.objectType == kTextBox || object.objectType == kRichText) {
    object.cursor = made->cursor = kCrIBeam;
  }
  // The designer shows hidden objects; the record keeps its value.
  if (Globals().DesignMode()) made->visible = true;
  return true;
}

bool WriteAuObject(Stream *stream, AuObject &o) {
  if (!stream) return false;
  // The live control's position, size and alignment are copied into the record first, so the file
  // holds where the object is now.
  if (o.control) {
    o.left = o.control->left;
    o.top = o.control->top;
    o.width = o.control->width;
    o.height = o.control->height;
    o.align = o.control->align;
  }
  return Reported(kErrWriteObject, [&] {
    stream->WriteI32(0);
    if (!WriteStreamStr(stream, o.name) || !WriteStreamStr(stream, o.hint)) return false;
    stream->WriteU8(o.objectType);
    stream->WriteBool(o.enabled);
    stream->WriteBool(o.visible);
    stream->WriteU8(o.align);
    stream->WriteBool(o.locked);
    stream->WriteBool(o.windowTitleBar);
    stream->WriteI16(o.cursor);
    stream->WriteI32(o.left);
    stream->WriteI32(o.top);
    stream->WriteI32(o.width);
    stream->WriteI32(o.height);
    for (AuActions *list : o.ActionLists)
      if (!WriteActions(stream, *list)) return false;
    // No popup menu writes a count of 0, which reads back as no menu.
    stream->WriteI32(o.popupMenu ? static_cast<int32_t>(o.popupMenu->size()) : 0);
    if (o.popupMenu)
      for (const auto &item : *o.popupMenu)
        if (!WriteMenuItem(stream, *item)) return false;
    // An object has its control once made; one that was never made has no class block to write.
    if (!o.control) throw StreamError(EINVAL, "object without control");
    // The control's class block sits between the popup menu and the child count. ReadAuObject
    // reads it at the same point, through CreateObjectControl.
    if (!o.control->SaveToStream(stream)) return false;
    stream->WriteI32(static_cast<int32_t>(o.children.size()));
    for (const auto &child : o.children)
      if (!WriteAuObject(stream, *child)) return false;
    return true;
  });
}

// Reads one object record and its subtree, making each control as its record is read. Each child
// gets o's control as parent and is never hidden while loading.
bool ReadAuObject(Stream *stream, AuObject &o, ObjectControl *parent, bool hideWhileLoading, PageForm *page) {
  if (!stream) return false;
  NestingLevel level;
  if (!level.ok()) return false;
  return Reported(kErrReadObject, [&] {
    if (!VersionZero(*stream)) return false;
    if (!ReadStreamStr(stream, o.name) || !ReadStreamStr(stream, o.hint)) return false;
    o.objectType = stream->ReadU8();
    o.enabled = stream->ReadBool();
    o.visible = stream->ReadBool();
    o.align = stream->ReadU8();
    o.locked = stream->ReadBool();
    o.windowTitleBar = stream->ReadBool();
    o.cursor = stream->ReadI16();
    o.left = stream->ReadI32();
    o.top = stream->ReadI32();
    o.width = stream->ReadI32();
    o.height = stream->ReadI32();
    for (AuActions *list : o.ActionLists)
      if (!ReadActions(stream, *list)) return false;

    int32_t m = ReadRecordCount(*stream);
    // An existing menu is reused and emptied; a count of 0 frees it.
    if (m > 0) {
      if (!o.popupMenu) o.popupMenu = std::make_unique<MenuItems>();
      FreeLastToFirst(*o.popupMenu);
      for (int32_t i = 0; i < m; ++i) {
        o.popupMenu->push_back(std::make_unique<MenuItem>());
        if (!ReadMenuItem(stream, o.popupMenu->back().get())) return false;
      }
    } else {
      o.popupMenu.reset();
    }

    FreeLastToFirst(o.children);
    if (!CreateObjectControl(o, parent, page, stream)) return false;
    bool wasVisible = o.control->visible;
    // With hideWhileLoading, the control stays hidden while its children are made. It then gets
    // back the visible value it had after loading, even when a child fails.
    if (hideWhileLoading) o.control->visible = false;

    // Each child is made as it is read: a count that lies about deeper levels then costs one
    // record, not a whole level of records made before the bytes run out.
    int32_t c = ReadRecordCount(*stream);
    bool ok = true;
    for (int32_t i = 0; i < c && ok; ++i) {
      o.children.push_back(NewAuObject());
      ok = ReadAuObject(stream, *o.children.back(), o.control.get(), false, page);
    }
    // Notebook finishing runs only once all children have been read without a failure.
    if (ok && o.objectType == kTabNotebook) FinishNotebookLoad(o);
    if (hideWhileLoading) o.control->visible = wasVisible;
    return ok;
  });
}

// A null control gives no object.
AuObject *ObjectOfControl(const ObjectControl *control) { return control ? control->auObject : nullptr; }

}  // namespace autorun
