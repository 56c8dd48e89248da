#include "autorun/ui/object_file.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/page.h"
#include "autorun/stream.h"
#include "autorun/ui/page_window.h"

namespace autorun {

bool LoadObjectFromFile(AuObject &object, const std::string &file, PageWindow *window) {
  if (!FileExists(file)) {
    CurrentUi().MessageBox("File does not exists \"" + file + "\"!", "Error", MessageIcon::Error);
    return false;
  }
  if (!window || !object.control) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t magic = 0;
  for (size_t b = 0; b < 4 && bytes.size() >= 5; ++b) magic |= static_cast<uint32_t>(bytes[b]) << (8 * b);
  if (bytes.size() < 5 || magic != kObjectFileMagic) {
    CurrentUi().MessageBox("File format error.", "Error", MessageIcon::Error);
    return false;
  }
  const int kind = bytes[4];
  if (kind != object.objectType) {
    CurrentUi().MessageBox("Can not load " + ObjectTypeName(kind) + " object file to " + ObjectTypeName(object.objectType) +
                               " object!",
                           "Object Type", MessageIcon::Information);
    return false;
  }
  // The object as it was, put back when the file's record cannot be read whole or names
  // another kind than its kind byte, so that no half-read object stays on the page.
  MemoryStream before;
  if (!WriteAuObject(&before, object)) return false;
  const std::string name = object.name;
  ObjectControl *parent = object.control->parent;
  PageForm *page = &window->page();
  // The views show the controls that the read replaces: they go first, and come back built
  // from the records read.
  window->DropViews();
  MemoryStream record(std::vector<uint8_t>(bytes.begin() + 5, bytes.end()));
  bool ok = ReadAuObject(&record, object, parent, false, page) && object.objectType == kind;
  if (!ok) {
    before.Seek(0);
    ReadAuObject(&before, object, parent, false, page);
  }
  object.name = name;
  window->RebuildViews();
  if (!ok) {
    CurrentUi().MessageBox("Load object from file failed!", "Error", MessageIcon::Error);
    return false;
  }
  if (!Globals().DesignMode()) {
    StartObject(*window, object, true);
    StartObject(*window, object, false);
  }
  return true;
}

}  // namespace autorun
