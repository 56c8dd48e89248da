// Object files (".cso"): one object record with its subtree, written by the designer and read
// over an object of the same kind by the designer and by the LoadObjectFromFile action.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "autorun/records.h"

namespace autorun {

class PageWindow;

// The object file's magic.
inline constexpr uint32_t kObjectFileMagic = 0x05811BCF;
// Reads an object file over object (one of the page window's objects), keeping its name; false
// with the message shown when the file is missing, of another format or kind, or unreadable. The
// window's views are built afresh from the records; outside the designer's design mode the object
// and its subtree are then started as a page's objects are.
bool LoadObjectFromFile(AuObject &object, const std::string &file, PageWindow *page);

}  // namespace autorun
