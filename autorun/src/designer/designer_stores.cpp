// The designer's three small stores: the settings file AppDir/"Cantiva.ini" (grid, background
// colour, recent projects), the clipboard block of copied objects (a custom MIME type carrying
// "CantivaIIObjects" bytes: u32 length, u32 count, the object records) and object files (".cso":
// magic, kind byte, one object record with its children). Pasted and loaded bytes are outside
// input: every count is bounded by the bytes that follow, and a record that fails to read leaves
// nothing half-built behind.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollArea>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/page.h"
#include "autorun/panel_control.h"
#include "autorun/startup.h"
#include "autorun/stream.h"
#include "autorun/ui/page_window.h"
#include "autorun/version_info.h"

namespace autorun {
namespace {

std::string SettingsFile() { return JoinPath(Globals().appDir, "Cantiva.ini"); }

// An integer key; a missing or malformed value leaves value as it was.
void ReadIniInt(const std::string &ini, const char *section, const char *key, int32_t &value) {
  const std::string text = Trim(ReadIniString(ini, section, key, ""));
  int32_t read = 0;
  const char *end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, read);
  if (!text.empty() && error == std::errc() && at == end) value = read;
}

bool IsContainerTarget(int kind) { return kind == kPanel || kind == kTabSheet || kind == kGroupBox || kind == kScrollBox; }

void MarkTree(AuObject &object, bool on) {
  object.selected = on;
  for (auto &child : object.children) MarkTree(*child, on);
}

}  // namespace

void DesignerMainWindow::LoadDesignerSettings() {
  const std::string ini = SettingsFile();
  RuntimeGlobals &g = Globals();
  int32_t grid = displayGrid ? 1 : 0, snap = g.snapToGrid ? 1 : 0, x = g.gridSizeX, y = g.gridSizeY;
  int32_t back = static_cast<int32_t>(designerBackColor);
  ReadIniInt(ini, "SETTINGS", "DISPLAYGRID", grid);
  ReadIniInt(ini, "SETTINGS", "SNAPTOGRID", snap);
  ReadIniInt(ini, "SETTINGS", "GRIDSIZEX", x);
  ReadIniInt(ini, "SETTINGS", "GRIDSIZEY", y);
  ReadIniInt(ini, "SETTINGS", "BACKGROUNDCOLOR", back);
  displayGrid = grid != 0;
  g.snapToGrid = snap != 0;
  // Grid steps divide positions: a step below one pixel is not taken.
  if (x >= 1) g.gridSizeX = x;
  if (y >= 1) g.gridSizeY = y;
  designerBackColor = static_cast<Color>(back);
}

void DesignerMainWindow::SaveDesignerSettings() {
  const std::string ini = SettingsFile();
  const RuntimeGlobals &g = Globals();
  // Errors are not reported: the settings keep their values in memory.
  WriteIniString(ini, "SETTINGS", "DISPLAYGRID", displayGrid ? "1" : "0");
  WriteIniString(ini, "SETTINGS", "SNAPTOGRID", g.snapToGrid ? "1" : "0");
  WriteIniString(ini, "SETTINGS", "GRIDSIZEX", std::to_string(g.gridSizeX));
  WriteIniString(ini, "SETTINGS", "GRIDSIZEY", std::to_string(g.gridSizeY));
  WriteIniString(ini, "SETTINGS", "BACKGROUNDCOLOR", std::to_string(static_cast<int32_t>(designerBackColor)));
}

void DesignerMainWindow::LoadRecentProjects() {
  const std::string ini = SettingsFile();
  for (size_t i = 0; i < recent.size(); ++i) {
    recent[i].name = ReadIniString(ini, "RECENT", "Name" + std::to_string(i), "");
    recent[i].folder = ReadIniString(ini, "RECENT", "Folder" + std::to_string(i), "");
  }
}

void DesignerMainWindow::SaveRecentProjects() {
  const std::string ini = SettingsFile();
  // A value stays on its line, so that a project title cannot add keys.
  auto oneLine = [](std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
  };
  for (size_t i = 0; i < recent.size(); ++i) {
    WriteIniString(ini, "RECENT", "NAME" + std::to_string(i), oneLine(recent[i].name));
    WriteIniString(ini, "RECENT", "FOLDER" + std::to_string(i), oneLine(recent[i].folder));
  }
}

void DesignerMainWindow::DisplayGridCommand() {
  const bool mark = Command("Display Grid")->isChecked();
  if (mark != displayGrid) {
    displayGrid = mark;
    SaveDesignerSettings();
  }
  if (auto *panel = dynamic_cast<PanelControl *>(livePage_->page().rootObject.control.get()))
    panel->back.showGrid = displayGrid;
  surface_->RefreshDesignSurface();
}

bool DesignerMainWindow::CopyCommand() {
  AuObject *primary = PrimaryObject();
  AuObject *parent = primary ? ParentOf(*primary) : nullptr;
  if (!parent) return false;
  std::vector<AuObject *> copied;
  for (auto &child : parent->children)
    if (child->selected && child->objectType != kTabSheet) copied.push_back(child.get());
  if (copied.empty()) return false;
  MemoryStream block;
  block.WriteU32(static_cast<uint32_t>(copied.size()));
  int32_t left = INT32_MAX, top = INT32_MAX;
  for (AuObject *object : copied) {
    if (!WriteAuObject(&block, *object)) return false;
    left = std::min(left, object->control ? object->control->left : object->left);
    top = std::min(top, object->control ? object->control->top : object->top);
  }
  QByteArray bytes;
  const uint32_t n = static_cast<uint32_t>(block.Size());
  for (int b = 0; b < 4; ++b) bytes.append(static_cast<char>(n >> (8 * b)));
  bytes.append(reinterpret_cast<const char *>(block.Bytes().data()), static_cast<qsizetype>(n));
  auto *mime = new QMimeData;
  mime->setData(kObjectsClipboardFormat, bytes);
  QApplication::clipboard()->setMimeData(mime);
  copyOriginLeft_ = left;
  copyOriginTop_ = top;
  pasteOffset_ = 8;
  return true;
}

void DesignerMainWindow::CutCommand() {
  if (PrimaryObject() && CopyCommand()) DeleteCommand();
}

bool DesignerMainWindow::ClipboardHasObjects() const {
  const QMimeData *mime = QApplication::clipboard()->mimeData();
  return mime && mime->hasFormat(kObjectsClipboardFormat);
}

void DesignerMainWindow::PasteCommand() {
  QTreeWidgetItem *node = tree_->currentItem();
  if (!node || !ClipboardHasObjects() || PageIndexOf(node) < 0 || PageIndexOf(node) != currentPage_) return;
  PageForm &page = livePage_->page();
  AuObject *target = ObjectOfNode(node);
  if (!target) {
    target = &page.rootObject;
  } else if (!IsContainerTarget(target->objectType)) {
    target = ParentOf(*target);
  }
  if (!target || !target->control) return;
  QTreeWidgetItem *targetNode = target == &page.rootObject ? PageNode(currentPage_) : static_cast<QTreeWidgetItem *>(target->treeNode);
  int32_t w = target->control->width, h = target->control->height;
  // The root fills the page's client area, which its view has.
  if (target == &page.rootObject && livePage_->RootView()) {
    w = livePage_->RootView()->width();
    h = livePage_->RootView()->height();
  }

  const QByteArray bytes = QApplication::clipboard()->mimeData()->data(kObjectsClipboardFormat);
  ClearObjectMarks();
  // The block's length must match what the clipboard holds; the count is bounded by the bytes.
  uint32_t n = 0;
  if (bytes.size() >= 8) {
    for (int b = 0; b < 4; ++b) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[b])) << (8 * b);
  }
  if (bytes.size() < 8 || n < 4 || n > static_cast<uint64_t>(bytes.size()) - 4) {
    ShowDataError();
    return;
  }
  MemoryStream stream(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + n));
  int32_t count = 0;
  try {
    count = ReadRecordCount(stream);
  } catch (const StreamError &) {
    ShowDataError();
    return;
  }
  auto &children = target->children;
  const size_t first = children.size();
  // Each record is made as it is read, so a count that lies costs one record.
  size_t read = first;
  for (int32_t i = 0; i < count; ++i, ++read) {
    children.push_back(NewAuObject());
    AuObject &object = *children.back();
    if (!ReadAuObject(&stream, object, target->control.get(), false, &page)) break;
    MarkTree(object, false);
    object.selected = true;
    MakeChildNameUnique(*target, static_cast<int>(read));
    ObjectControl &c = *object.control;
    // Worked in 64 bits: the stored position and size can be any 32-bit value.
    int64_t left = int64_t{c.left} + pasteOffset_ - copyOriginLeft_, top = int64_t{c.top} + pasteOffset_ - copyOriginTop_;
    if (left + c.width > w) left = int64_t{w} - c.width;
    if (top + c.height > h) top = int64_t{h} - c.height;
    c.left = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
    c.top = static_cast<int32_t>(std::clamp<int64_t>(top, 0, INT32_MAX));
    object.left = c.left;
    object.top = c.top;
    if (targetNode) AddObjectNode(targetNode, object);
  }
  // Records after a failed read (the failed one included) have no sound control: they go.
  while (children.size() > read) children.pop_back();
  OrderChildObjects(*target);
  ReorderChildNodes(targetNode);
  pasteOffset_ += 8;
  SetPageModified(true);
  surface_->SyncTreeSelection();
  surface_->RefreshDesignSurface();
}

bool DesignerMainWindow::SaveObjectToFile(AuObject &object, const std::string &file) {
  MemoryStream body;
  body.WriteU32(kObjectFileMagic);
  body.WriteU8(object.objectType);
  bool ok = WriteAuObject(&body, object);
  if (ok) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(body.Bytes().data()), static_cast<std::streamsize>(body.Size()));
    out.flush();
    ok = static_cast<bool>(out);
  }
  if (!ok) CurrentUi().MessageBox("Save object to file failed!", "Error", MessageIcon::Error);
  return ok;
}

void DesignerMainWindow::SaveObjectCommand() {
  AuObject *object = PrimaryObject();
  if (!object) return;
  std::string file = Globals().projectDir + "/";
  if (!CurrentUi().SaveFile("Save Object to File", kObjectFileFilter, file)) return;
  SaveObjectToFile(*object, file);
}

void DesignerMainWindow::LoadObjectCommand() {
  AuObject *object = PrimaryObject();
  if (!object) return;
  std::string file = Globals().projectDir + "/";
  if (!CurrentUi().OpenFile("Load Object from File", kObjectFileFilter, file)) return;
  const bool loaded = LoadObjectFromFile(*object, file, livePage_.get());
  // Read or put back, the object's children are new records: their nodes follow.
  if (auto *node = static_cast<QTreeWidgetItem *>(object->treeNode)) SyncObjectNodes(node, *object);
  if (loaded) SetPageModified(true);
  surface_->RefreshDesignSurface();
}

}  // namespace autorun
