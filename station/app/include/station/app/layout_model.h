// The main window's layouts as a pure model: the video area of each skin, the cell tables of the
// seven splits in window and full-screen mode, which view (display slot) goes where for a split, a
// single view or a page of the rotation, the selected channel and its frame, the swap of two
// channels by drag and drop, and the record dot. No widget is touched here: the window applies the
// view rectangles and re-targets the previews after each operation.
//
// Channels and slots: the channel order (GlobalConfig::anChannelOrder) gives each channel its
// display slot; slot k is view k. Only the opened channels 0 .. count - 1 own their views; a view
// of any other slot shows no channel.
//
// Threads: one owner (the UI thread); nothing is shared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace station::app {

inline constexpr int kSlotCount = 36;

// A rectangle with exclusive right and bottom edges, as window rectangles are given.
struct LRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const LRect &) const = default;
};

enum class SkinVariant { Standard, Oem, V1 };

// The video area inside a window of width w and height h.
LRect VideoAreaOf(SkinVariant skin, int w, int h);
// The cells of a split (4, 8, 9, 16, 25 or 36) over source: window tables fill the source exactly,
// full-screen tables round the cell size up and are not stretched.
std::vector<LRect> SplitCells(int split, const LRect &source, bool fullScreen);
// The split a channel count gets: 1 to 4 channels the 4-split, 5 to 7 the 8-split, 8 and 9 the
// 9-split, 10 to 16 the 16-split, above that the 36-split.
int SplitForChannelCount(int count);

// Where the record dot of a channel is drawn, and in which colour (0x00RRGGBB).
struct RecordDot {
  LRect rect;
  uint32_t colour;
};
struct RecordDotInputs {
  bool blinkOn = false;        // bRecordBlink
  int alarmRecordState = 0;    // the alarm worker's state of the channel
  bool motionAlarm = false;    // bMotionAlarm
  int recordType = 0;          // nRecordType: 1 motion recording
};
std::optional<uint32_t> RecordDotColour(const RecordDotInputs &in);

class LayoutModel {
 public:
  // The channel order lives in the settings; the model reads and swaps it there.
  explicit LayoutModel(std::span<int32_t, kSlotCount> channelOrder);

  // ComputeVideoArea and both table sets for a window size: selects channel 0, leaves single view.
  void SetWindow(SkinVariant skin, int width, int height);
  // The split for count channels, views placed (ApplyChannelLayout).
  void ApplyChannelLayout(int count);
  // The split commands: leave single view and show the split.
  void SetSplit(int split);
  // Button "CH1": the selected channel's view alone fills the video area (once).
  void EnterSingleView();
  // Double click on a view: toggles single view of the slot's channel; in full screen it also
  // leaves full screen. False (nothing changed) when the slot shows no channel or it is floating.
  bool ToggleSingleView(int slot, int count, std::span<const bool> floating = {});
  void ToggleFullScreen();
  // Re-applies the split or the single view in the current mode (RelayoutViews).
  void Relayout();
  // The next (forward) or previous page of the rotation, or channel in single view. False when
  // nothing moves (a split that shows every channel, or no channel).
  bool ShowPage(int forward, int count);
  // Starts or stops page rotation ("Loop Show").
  void TogglePageRotation();
  // One second of the clock: true when the rotation showed the next page.
  bool RotationTick(int seconds, int count);
  // Selects the channel of a slot; false when the slot shows no channel.
  bool Select(int slot, int count);

  enum class DropResult { Refused, NoChange, OwnView, Swapped };
  // A drop of data on the view of slot target: the first four bytes of the data are the dragged
  // channel (native byte order). Swaps the two channels' slots when both are opened channels.
  DropResult Drop(int targetSlot, std::span<const uint8_t> data, int count);

  // The record dot of a channel: inLayout in a split, else in the single view.
  std::optional<LRect> RecordDotRect(int channel, bool inLayout) const;

  // ---- State ----
  int ChannelAtSlot(int slot, int count) const;
  int SlotOf(int channel) const;
  // The rectangle of each slot's view; an empty one means hidden.
  const std::array<LRect, kSlotCount> &Views() const { return views_; }
  // The cells of the current split in the current mode.
  const std::vector<LRect> &CurrentCells() const;
  // Where the selection frame goes: around the selected channel's cell or the single view; empty
  // when the selected channel has no cell on screen.
  LRect SelectionCell(int count) const;
  const LRect &VideoArea() const { return videoArea_; }
  const LRect &FullScreen() const { return fullScreen_; }
  LRect SingleViewRect() const { return fullScreenMode ? fullScreen_ : videoArea_; }

  int current = 0;          // g_curChannel
  int splitCount = 36;      // m_nSplitCount
  bool singleView = false;  // m_bSingleView
  bool fullScreenMode = false;
  bool pageRotation = false;
  int pageRotationTick = 0;
  int pageStart = 0;
  int rotationChannel = 0;

 private:
  const std::vector<LRect> &Table(int split, bool fullScreen) const;
  void PlaceViews(int n);
  void PlaceSingle();
  void HideAll();

  std::span<int32_t, kSlotCount> order_;
  LRect videoArea_, fullScreen_;
  std::array<std::vector<LRect>, 6> windowTables_, fullTables_;  // 4, 8, 9, 16, 25, 36
  std::array<LRect, kSlotCount> views_{};
};

}  // namespace station::app
