// The rectangles of the record player's panes: the video area beside the side panel, the screen,
// and the square grids of 4, 9, 16 and 36 panes over each, stored row by row, left to right.
// All rectangles are in the main window's client coordinates (left, top inside; right, bottom
// outside). Pure; any thread.
#pragma once

#include <array>
#include <vector>

#include "platform/video_target.h"

namespace recplayer::ui {

inline constexpr int kPaneCount = 36;
inline constexpr int kSidePanelWidth = 232;
// Bottom margins of the video area in the two list modes.
inline constexpr int kFileListMargin = 92;
inline constexpr int kTimeListMargin = 155;

// 8 is taken as 9; 4, 9 and 16 stay; anything else is 36.
int NormaliseSplit(int count);
// The grid's row (and column) count of a split: 4 -> 2, 9 -> 3, 16 -> 4, else 6.
int SplitSide(int split);

// (8, 11, screen width - 232, screen height - margin).
plat::Rect VideoArea(int screenWidth, int screenHeight, int margin);

// Cells one pixel apart inside area; the last column and row end exactly at its edges.
std::vector<plat::Rect> NormalGrid(const plat::Rect &area, int side);
// Cells one pixel apart over the screen, the cell size rounded up; the last column and row are not
// cut and may reach past the screen's edge.
std::vector<plat::Rect> FullScreenGrid(const plat::Rect &screen, int side);

// The window's layout data: the video area, the screen and the grids of both kinds.
struct PaneGrids {
  plat::Rect videoArea;
  plat::Rect screen;
  std::array<std::vector<plat::Rect>, 4> normal;  // for sides 2, 3, 4 and 6
  std::array<std::vector<plat::Rect>, 4> full;

  void SetMargins(int screenWidth, int screenHeight, int margin);
  void ComputeNormal();
  void ComputeFullScreen();
  // The grid of a split (4, 9, 16 or 36) of either kind.
  const std::vector<plat::Rect> &Grid(int split, bool fullScreen) const;
};

}  // namespace recplayer::ui
