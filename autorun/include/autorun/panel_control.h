// The Panel object's settings and class block, without drawing: the page's root object is a
// Panel, so every page body holds one. The background painter's fields (TPanelBack) travel in a
// nested block with its own version. Painting belongs to the user-interface layer.
#pragma once

#include "autorun/object_kinds.h"
#include "autorun/values.h"

namespace autorun {

struct PanelBack {
  Picture backImage;
  uint8_t backImageStyle = 2;  // 0 Normal, 1 Center, 2 Stretch, 3 Tile
  uint8_t gradientStyle = 0;   // 0 None ... 8 LeftRightMiddle
  Color gradientColor = 0;
  std::string caption = "Panel";
  uint8_t alignment = 2;       // 0 Left, 1 Right, 2 Center
  uint8_t layout = 1;          // 0 Top, 1 Center, 2 Bottom
  uint8_t border = 1;          // 0 None, 1 Box, 2 Frame, 3-6 the lines
  uint8_t borderStyle = 2;     // 0 Flat, 1 Lowered, 2 Raised
  Color borderColor = kClBtnHighlight;
  Color shadowColor = kClBtnShadow;
  bool showGrid = false;       // the designer's dot grid; not stored
  bool operator==(const PanelBack &) const = default;
};

inline constexpr int kErrWritePanelBack = 5475;
inline constexpr int kErrReadPanelBack = 5476;

bool WritePanelBack(Stream *stream, const PanelBack &back);
bool ReadPanelBack(Stream *stream, PanelBack &back);

class PanelControl : public ObjectControl {
 public:
  PanelControl();

  PanelBack back;
  Color color = kClBtnFace;
  uint8_t borderStyle = 0;  // 0 none, 1 single
  Font font;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

}  // namespace autorun
