// The container kinds besides the Panel (panel_control.h): TabNotebook with its TabSheets,
// GroupBox, ScrollBox, and the Splitter that resizes its aligned neighbours. Their settings and
// class blocks, without drawing (the views of the user-interface layer draw them).
#pragma once

#include "autorun/object_kinds.h"
#include "autorun/values.h"

namespace autorun {

struct AuObject;

class TabNotebookControl : public ObjectControl {
 public:
  TabNotebookControl();
  Font font;
  Color color = kClBtnFace;
  int32_t iconWidth = 16, iconHeight = 16;  // the tab images' size
  int32_t defaultTabSheet = 0;               // sheet shown after loading
  uint8_t tabStop = 0;
  // The active sheet among the notebook's TabSheet children; -1: none.
  int32_t activeSheet = -1;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class TabSheetControl : public ObjectControl {
 public:
  TabSheetControl();
  std::string caption;
  Picture icon;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class GroupBoxControl : public ObjectControl {
 public:
  GroupBoxControl();
  std::string caption;
  Font font;
  Color color = kClBtnFace;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class ScrollBoxControl : public ObjectControl {
 public:
  ScrollBoxControl();
  Color color = kClBtnFace;
  uint8_t borderStyle = 1;  // 0 none, 1 single
  Font font;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class SplitterControl : public ObjectControl {
 public:
  SplitterControl();
  uint8_t autoSnap = 1;  // stored bytes kept as read
  uint8_t beveled = 0;
  Color color = kClBtnFace;
  int32_t minSize = 1;
  uint8_t resizeStyle = 3;  // 0 None, 1 Line, 2 Update, 3 Pattern

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// After all children of a notebook object are read the sheet DefaultTabSheet becomes the active
// one, none when it is outside the notebook's sheets.
void FinishNotebookLoad(AuObject &notebook);

// The container kinds' controls for the factory (MakeControl); null for other kinds.
std::unique_ptr<ObjectControl> MakeContainerControl(uint8_t kind);

}  // namespace autorun
