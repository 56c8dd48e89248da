// The behaviour of the motion settings page's drawing surface (CMotionView), without its window:
// the drag that the page turns into an area, and the right-click menu that chooses which area a
// drag sets. The motion library draws the view's picture; the view itself paints nothing.
// Main thread only.
#pragma once

#include <array>
#include <functional>

#include "station/record/capture_channels.h"

namespace station {

// Menu 832, sub-menu 0: its two items and their string-table texts.
inline constexpr int kMenuMotionView = 832;
inline constexpr int kCommandMinTargetArea = 32858;   // text 731 "Minimum target size setting"
inline constexpr int kCommandSearchArea = 32859;      // text 730 "Motion tracking Area setting"
inline constexpr int kStringMinTargetArea = 731;
inline constexpr int kStringSearchArea = 730;

class MotionViewModel {
 public:
  // post: sends WM_MOTION_RECT to the owner page with the four ints (down x, up x, down y, up y);
  // null while the view has no owner.
  using RectPoster = std::function<void(const std::array<int, 4> &points)>;

  explicit MotionViewModel(CaptureChannels &channels) : channels_(channels) {}

  void SetOwner(RectPoster post) { post_ = std::move(post); }
  void OnLeftButtonDown(int x, int y);
  void OnLeftButtonUp(int x, int y);

  // The right-click menu: the checked item and the string that replaces its text.
  struct MenuState {
    int checkedCommand;
    int textStringId;
  };
  MenuState Menu() const;
  // Menu commands 32858 / 32859: the mode and the motion library's selection index of the
  // current channel. False for another command.
  bool OnCommand(int command);
  // The page picked another channel: mode 0, without telling the library.
  void ResetMode() { mode_ = 0; }
  int Mode() const { return mode_; }

 private:
  CaptureChannels &channels_;
  RectPoster post_;
  std::array<int, 4> points_{};  // down x, up x, down y, up y
  int mode_ = 0;                 // 0 search area, 1 minimum target
};

}  // namespace station
