/*
 * Defines the container object kinds (tab notebook, tab sheet, group box, scroll box and
 * splitter). Each constructor sets a default size, and each kind's WriteBlock and ReadBlock store
 * its own fields in one fixed order, so a read has to mirror its write field for field.
 * MakeContainerControl builds the control for a kind byte, and FinishNotebookLoad runs once a
 * notebook's children are in place to choose its active sheet.
 */
#include "autorun/container_controls.h"

#include "autorun/globals.h"
#include "autorun/records.h"

namespace autorun {

TabNotebookControl::TabNotebookControl() : ObjectControl(kTabNotebook), font(Globals().defaultFont) {
  width = 289;
  height = 193;
}

// The order is font, colour, icon width and height, default sheet, then tab stop; if the font
// fails, nothing after it is written.
bool TabNotebookControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteI32(color);
  stream.WriteI32(iconWidth);
  stream.WriteI32(iconHeight);
  stream.WriteI32(defaultTabSheet);
  stream.WriteU8(tabStop);
  return true;
}

// The block version is unused by every reader in this file.
bool TabNotebookControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font)) return false;
  color = stream.ReadI32();
  iconWidth = stream.ReadI32();
  iconHeight = stream.ReadI32();
  defaultTabSheet = stream.ReadI32();
  tabStop = stream.ReadU8();
  return true;
}

TabSheetControl::TabSheetControl() : ObjectControl(kTabSheet) {}

bool TabSheetControl::WriteBlock(Stream &stream) {
  // The caption goes before the icon, and the && stops at the first failure.
  return WriteStreamStr(&stream, caption) && WriteStreamPicture(&stream, &icon);
}

bool TabSheetControl::ReadBlock(Stream &stream, int32_t) {
  return ReadStreamStr(&stream, caption) && ReadStreamPicture(&stream, &icon);
}

GroupBoxControl::GroupBoxControl() : ObjectControl(kGroupBox), font(Globals().defaultFont) { width = height = 193; }

bool GroupBoxControl::WriteBlock(Stream &stream) {
  // Caption and font come first and colour last; ReadBlock keeps this order.
  if (!WriteStreamStr(&stream, caption) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteI32(color);
  return true;
}

bool GroupBoxControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, caption) || !ReadStreamFont(&stream, &font)) return false;
  color = stream.ReadI32();
  return true;
}

ScrollBoxControl::ScrollBoxControl() : ObjectControl(kScrollBox), font(Globals().defaultFont) {
  width = 289;
  height = 193;
}

// Unlike the other kinds, the scroll box stores its font last, after colour and border style.
bool ScrollBoxControl::WriteBlock(Stream &stream) {
  stream.WriteI32(color);
  stream.WriteU8(borderStyle);
  return WriteStreamFont(&stream, &font);
}

bool ScrollBoxControl::ReadBlock(Stream &stream, int32_t) {
  color = stream.ReadI32();
  borderStyle = stream.ReadU8();
  return ReadStreamFont(&stream, &font);
}

SplitterControl::SplitterControl() : ObjectControl(kSplitter) { width = 5; }

// Only plain fields are stored, so this write reports no failure.
bool SplitterControl::WriteBlock(Stream &stream) {
  stream.WriteU8(autoSnap);
  stream.WriteU8(beveled);
  stream.WriteI32(color);
  stream.WriteI32(minSize);
  stream.WriteU8(resizeStyle);
  return true;
}

bool SplitterControl::ReadBlock(Stream &stream, int32_t) {
  autoSnap = stream.ReadU8();
  beveled = stream.ReadU8();
  color = stream.ReadI32();
  minSize = stream.ReadI32();
  resizeStyle = stream.ReadU8();
  return true;
}

void FinishNotebookLoad(AuObject &notebook) {
  auto *control = dynamic_cast<TabNotebookControl *>(notebook.control.get());
  if (!control) return;
  int32_t sheets = 0;
  // Only children of kind kTabSheet are counted. With two sheets, a stored default of 1 selects
  // sheet 1, while 2 or -1 gives -1, meaning no active sheet.
  for (const auto &child : notebook.children) sheets += child->objectType == kTabSheet ? 1 : 0;
  const int32_t wanted = control->defaultTabSheet;
  control->activeSheet = wanted >= 0 && wanted < sheets ? wanted : -1;
}

std::unique_ptr<ObjectControl> MakeContainerControl(uint8_t kind) {
  switch (kind) {
    case kTabNotebook: return std::make_unique<TabNotebookControl>();
    case kTabSheet: return std::make_unique<TabSheetControl>();
    case kGroupBox: return std::make_unique<GroupBoxControl>();
    case kScrollBox: return std::make_unique<ScrollBoxControl>();
    case kSplitter: return std::make_unique<SplitterControl>();
    // An unknown kind gives null, which the caller has to handle.
    default: return nullptr;
  }
}

}  // namespace autorun
