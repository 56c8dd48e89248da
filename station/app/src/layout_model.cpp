/*
 * Computes where the main window's channel views go. It keeps per-split cell tables for the video
 * area and for full screen, a channel-to-slot order stored in the caller's array, and the state
 * for single view, full screen, paging and page rotation. SetWindow must run after each resize,
 * because every other method reads its cached tables. The Place and Show methods write views_, one
 * rectangle per slot, and an empty rectangle hides that slot. Drops and page steps change order_
 * and current, which later layouts read.
 */
#include "station/app/layout_model.h"

#include <cstring>

namespace station::app {

namespace {

// There are six tables, one per split; TableIndex maps a split to its table.
constexpr int kSplits[6] = {4, 8, 9, 16, 25, 36};

int TableIndex(int split) {
  for (int i = 0; i < 6; ++i)
    if (kSplits[i] == split) return i;
  return 5;  // any other value: the 36-split
}

std::vector<LRect> GridCells(int n, const LRect &src, bool fullScreen) {
  const int w = src.Width(), h = src.Height();
  // In a window, cells leave one-pixel gaps and the last row and column stretch to the edge: with
  // w = 800 and n = 2, cw = 399, giving cells 0 to 399 and 400 to 800. Full screen rounds up
  // instead: cw = 400, giving 0 to 400 and 401 to 801.
  const int cw = fullScreen ? (w + (n - 1)) / n : (w - (n - 1)) / n;
  const int ch = fullScreen ? (h + (n - 1)) / n : (h - (n - 1)) / n;
  std::vector<LRect> cells;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      LRect cell{src.left + c * (cw + 1), src.top + r * (ch + 1), 0, 0};
      cell.right = cell.left + cw;
      cell.bottom = cell.top + ch;
      if (!fullScreen && c == n - 1) cell.right = src.left + w;
      if (!fullScreen && r == n - 1) cell.bottom = src.top + h;
      cells.push_back(cell);
    }
  }
  return cells;
}

// One large cell over the top-left 3 x 3 block, the right column and the bottom row; stretched to
// the source in both modes.
std::vector<LRect> EightCells(const LRect &src) {
  const int L = src.left, T = src.top, w = src.Width(), h = src.Height();
  const int cw = (w - 3) / 4, ch = (h - 3) / 4, f = cw + 1, g = ch + 1;
  std::vector<LRect> cells;
  // The cell order is the big cell, then the right column from top to bottom (indices 1 to 4),
  // then the bottom row from right to left. cells[4] is the bottom-right corner.
  cells.push_back({L, T, L + cw + 2 * f, T + ch + 2 * g});
  for (int r = 0; r < 4; ++r) cells.push_back({L + 3 * f, T + r * g, L + w, T + r * g + ch});
  for (int c : {2, 1, 0}) cells.push_back({L + c * f, T + 3 * g, L + c * f + cw, T + h});
  cells[4].bottom = T + h;
  return cells;
}

}  // namespace

LRect VideoAreaOf(SkinVariant skin, int w, int h) {
  switch (skin) {
    case SkinVariant::V1: return {8, 10, w - 122, h - 86};
    case SkinVariant::Oem: return {18, 20, w - 148, h - 92};
    case SkinVariant::Standard: break;
  }
  return {31, 31, w - 205, h - 88};
}

std::vector<LRect> SplitCells(int split, const LRect &source, bool fullScreen) {
  switch (split) {
    case 4: return GridCells(2, source, fullScreen);
    case 8: return EightCells(source);
    case 9: return GridCells(3, source, fullScreen);
    case 16: return GridCells(4, source, fullScreen);
    case 25: return GridCells(5, source, fullScreen);
    default: return GridCells(6, source, fullScreen);
  }
}

int SplitForChannelCount(int count) {
  // This check comes before the ranges, so eight channels get the 3 x 3 split. Counts of 5 to 7
  // get 8, 10 to 16 get 16, and above 16 get 36; 25 is never chosen.
  if (count == 8) return 9;
  if (count <= 4) return 4;
  if (count <= 8) return 8;
  if (count == 9) return 9;
  if (count <= 16) return 16;
  return 36;
}

std::optional<uint32_t> RecordDotColour(const RecordDotInputs &in) {
  // Off blink phases draw no dot. An alarm recording with motion takes the first colour, record
  // type 1 draws nothing, and everything else takes the second colour.
  if (!in.blinkOn) return std::nullopt;
  if (in.alarmRecordState != 0 && in.motionAlarm) return 0x00FF00u;
  if (in.recordType == 1) return std::nullopt;
  return 0xFF0000u;
}

// order_ only views the caller's array, which must outlive the model.
LayoutModel::LayoutModel(std::span<int32_t, kSlotCount> channelOrder) : order_(channelOrder) {
  SetWindow(SkinVariant::Standard, 0, 0);
}

void LayoutModel::SetWindow(SkinVariant skin, int width, int height) {
  current = 0;
  singleView = false;
  fullScreen_ = {0, 0, width, height};
  videoArea_ = VideoAreaOf(skin, width, height);
  for (int i = 0; i < 6; ++i) {
    fullTables_[static_cast<size_t>(i)] = SplitCells(kSplits[i], fullScreen_, true);
    windowTables_[static_cast<size_t>(i)] = SplitCells(kSplits[i], videoArea_, false);
  }
}

const std::vector<LRect> &LayoutModel::Table(int split, bool fullScreen) const {
  const size_t at = static_cast<size_t>(TableIndex(split));
  return fullScreen ? fullTables_[at] : windowTables_[at];
}

const std::vector<LRect> &LayoutModel::CurrentCells() const { return Table(splitCount, fullScreenMode); }

void LayoutModel::HideAll() { views_.fill(LRect{}); }

void LayoutModel::PlaceViews(int n) {
  const auto &cells = CurrentCells();
  HideAll();
  for (int i = 0; i < n && i < kSlotCount && i < static_cast<int>(cells.size()); ++i) {
    const LRect &cell = cells[static_cast<size_t>(i)];
    // Views are indexed by slot, and each one is inset by one pixel at the left and top of its
    // cell.
    views_[static_cast<size_t>(i)] = {cell.left + 1, cell.top + 1, cell.right, cell.bottom};
  }
}

void LayoutModel::PlaceSingle() {
  HideAll();
  const int slot = SlotOf(current);
  if (slot >= 0) views_[static_cast<size_t>(slot)] = SingleViewRect();
}

void LayoutModel::ApplyChannelLayout(int count) {
  // A layout for the channel count is a split; a single view does not survive it.
  singleView = false;
  splitCount = SplitForChannelCount(count);
  PlaceViews(splitCount);
}

void LayoutModel::SetSplit(int split) {
  singleView = false;
  splitCount = kSplits[TableIndex(split)];
  PlaceViews(splitCount);
}

void LayoutModel::EnterSingleView() {
  if (singleView) return;
  singleView = true;
  HideAll();
  const int slot = SlotOf(current);
  if (slot >= 0) views_[static_cast<size_t>(slot)] = videoArea_;
}

void LayoutModel::Relayout() {
  if (singleView) PlaceSingle();
  else PlaceViews(splitCount);
}

bool LayoutModel::ToggleSingleView(int slot, int count, std::span<const bool> floating) {
  const int channel = ChannelAtSlot(slot, count);
  if (channel < 0) return false;
  if (static_cast<size_t>(channel) < floating.size() && floating[static_cast<size_t>(channel)]) return false;
  current = channel;
  singleView = !singleView;
  // In full screen, this leaves full screen, and ToggleFullScreen then lays out again.
  if (fullScreenMode) ToggleFullScreen();
  else Relayout();
  return true;
}

void LayoutModel::ToggleFullScreen() {
  fullScreenMode = !fullScreenMode;
  Relayout();
}

bool LayoutModel::ShowPage(int forward, int count) {
  if (count <= 0) return false;
  if (singleView) {
    // Wraps around: forward from count - 1 goes to 0, and backward from 0 goes to count - 1.
    current = forward ? (current + 1 >= count ? 0 : current + 1) : (current <= 0 ? count - 1 : current - 1);
    PlaceSingle();
    return true;
  }
  if (splitCount >= count) return false;
  pageStart += splitCount;  // every page step moves forward
  // With 10 channels and split 4, pageStart runs 4, 8, 0. Each channel on a page takes cell k by
  // its page offset, not by its slot.
  if (pageStart >= count) pageStart = 0;
  HideAll();
  const auto &cells = CurrentCells();
  for (int k = 0; k < splitCount && k < static_cast<int>(cells.size()); ++k) {
    const int channel = pageStart + k;
    if (channel >= kSlotCount) continue;
    const int slot = SlotOf(channel);
    if (slot >= 0) views_[static_cast<size_t>(slot)] = cells[static_cast<size_t>(k)];
  }
  return true;
}

void LayoutModel::TogglePageRotation() {
  if (!pageRotation) {
    // The channel is remembered so that stopping rotation can restore it.
    rotationChannel = current;
    pageStart = 0;
  } else {
    current = rotationChannel;
    Relayout();
  }
  pageRotation = !pageRotation;
}

bool LayoutModel::RotationTick(int seconds, int count) {
  if (!pageRotation) return false;
  // The counter runs from 0 to seconds before a page turn, so seconds = 5 turns a page on every
  // sixth call.
  if (pageRotationTick < seconds) {
    ++pageRotationTick;
    return false;
  }
  pageRotationTick = 0;
  return ShowPage(1, count);
}

bool LayoutModel::Select(int slot, int count) {
  const int channel = ChannelAtSlot(slot, count);
  if (current < 0 || channel < 0) return false;
  current = channel;
  return true;
}

LayoutModel::DropResult LayoutModel::Drop(int targetSlot, std::span<const uint8_t> data, int count) {
  // Any program's text may be dropped here: fewer than four bytes carry no channel number.
  if (data.size() < sizeof(int32_t)) return DropResult::Refused;
  int32_t dragged = 0;
  // The channel is read in host byte order, as StartDrag packed it.
  std::memcpy(&dragged, data.data(), sizeof dragged);
  const int target = ChannelAtSlot(targetSlot, count);
  if (target < 0 || dragged < 0 || dragged >= count || dragged >= kSlotCount) return DropResult::NoChange;
  const int a = SlotOf(target), b = SlotOf(dragged);
  if (a == b) return DropResult::OwnView;
  // A swap of slots: if order[2] = 5 and channel 7 holds slot 1, dropping channel 2 on slot 1
  // gives order[2] = 1 and order[7] = 5.
  order_[static_cast<size_t>(dragged)] = a;
  order_[static_cast<size_t>(target)] = b;
  current = dragged;  // the drop then selects the target slot, which now shows the dragged channel
  return DropResult::Swapped;
}

int LayoutModel::ChannelAtSlot(int slot, int count) const {
  if (slot < 0 || slot >= kSlotCount) return -1;
  // This is a linear search over the first min(count, kSlotCount) channels; an empty slot gives
  // -1.
  for (int c = 0; c < count && c < kSlotCount; ++c)
    if (order_[static_cast<size_t>(c)] == slot) return c;
  return -1;
}

int LayoutModel::SlotOf(int channel) const {
  if (channel < 0 || channel >= kSlotCount) return -1;
  const int slot = order_[static_cast<size_t>(channel)];
  return slot >= 0 && slot < kSlotCount ? slot : -1;
}

LRect LayoutModel::SelectionCell(int count) const {
  if (current < 0 || current >= count) return {};
  if (singleView) return SingleViewRect();
  const int slot = SlotOf(current);
  const auto &cells = CurrentCells();
  if (slot < 0 || slot >= splitCount || slot >= static_cast<int>(cells.size())) return {};
  return cells[static_cast<size_t>(slot)];
}

std::optional<LRect> LayoutModel::RecordDotRect(int channel, bool inLayout) const {
  LRect area;
  if (inLayout) {
    int slot = SlotOf(channel);
    if (slot < 0) return std::nullopt;
    if (slot >= splitCount) {
      if (!pageRotation) return std::nullopt;
      // A slot past the split is moved back by one page only while rotation runs.
      slot -= splitCount;
    }
    const auto &cells = CurrentCells();
    if (slot >= static_cast<int>(cells.size())) return std::nullopt;
    area = cells[static_cast<size_t>(slot)];
  } else {
    area = SingleViewRect();
  }
  // A 5 x 5 square placed 10 to 15 pixels in from the cell's top-right corner.
  return LRect{area.right - 15, area.top + 10, area.right - 10, area.top + 15};
}

}  // namespace station::app
