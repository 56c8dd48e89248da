/*
 * Computes the pane rectangles of the player's square grids. A split count is first normalised to
 * 4, 9, 16 or 36, then mapped to a side of 2, 3, 4 or 6, and that side selects one of four stored
 * grids. SetMargins must come before ComputeNormal and ComputeFullScreen, because those two read
 * videoArea and screen. Grid returns a reference into the stored arrays.
 */
#include "pane_layout.h"

namespace recplayer::ui {

namespace {

constexpr int kSides[4] = {2, 3, 4, 6};

// An unknown side falls to slot 3 (side 6), matching the default in SplitSide.
size_t SideSlot(int side) {
  for (size_t i = 0; i < 4; ++i)
    if (kSides[i] == side) return i;
  return 3;
}

}  // namespace

int NormaliseSplit(int count) {
  if (count == 8) return 9;
  if (count == 4 || count == 9 || count == 16) return count;
  return 36;
}

int SplitSide(int split) {
  switch (split) {
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    default: return 6;
  }
}

plat::Rect VideoArea(int screenWidth, int screenHeight, int margin) {
  return {8, 11, screenWidth - kSidePanelWidth, screenHeight - margin};
}

std::vector<plat::Rect> NormalGrid(const plat::Rect &area, int side) {
  const int width = area.Width(), height = area.Height();
  // Cells are one pixel apart. With width 100 and side 3, w = (100-2)/3 = 32 and the cells start
  // at 0, 33 and 66. The last cell is stretched to 100 to take the remainder.
  const int w = (width - (side - 1)) / side, h = (height - (side - 1)) / side;
  std::vector<plat::Rect> cells;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const int x = area.left + c * (w + 1), y = area.top + r * (h + 1);
      plat::Rect cell{x, y, x + w, y + h};
      if (c == side - 1) cell.right = area.left + width;
      if (r == side - 1) cell.bottom = area.top + height;
      cells.push_back(cell);
    }
  }
  return cells;
}

std::vector<plat::Rect> FullScreenGrid(const plat::Rect &screen, int side) {
  // Sizes are rounded up. With width 1000 and side 6, w = 167, so the last column starts at 5*168
  // = 840 and ends at 1007, past the screen.
  const int w = (screen.Width() + side - 1) / side, h = (screen.Height() + side - 1) / side;
  std::vector<plat::Rect> cells;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const int x = c * (w + 1), y = r * (h + 1);
      cells.push_back({x, y, x + w, y + h});
    }
  }
  return cells;
}

void PaneGrids::SetMargins(int screenWidth, int screenHeight, int margin) {
  videoArea = VideoArea(screenWidth, screenHeight, margin);
  screen = {0, 0, screenWidth, screenHeight};
}

void PaneGrids::ComputeNormal() {
  for (size_t i = 0; i < 4; ++i) normal[i] = NormalGrid(videoArea, kSides[i]);
}

void PaneGrids::ComputeFullScreen() {
  for (size_t i = 0; i < 4; ++i) full[i] = FullScreenGrid(screen, kSides[i]);
}

const std::vector<plat::Rect> &PaneGrids::Grid(int split, bool fullScreen) const {
  // For example, split 8 normalises to 9, which gives side 3 and slot 1.
  const size_t slot = SideSlot(SplitSide(NormaliseSplit(split)));
  return fullScreen ? full[slot] : normal[slot];
}

}  // namespace recplayer::ui
