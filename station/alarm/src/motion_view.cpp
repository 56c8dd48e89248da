#include "station/alarm/motion_view.h"

#include "zomtrel/zomtrel.h"

namespace station {

void MotionViewModel::OnLeftButtonDown(int x, int y) {
  points_[0] = x;
  points_[2] = y;
}

void MotionViewModel::OnLeftButtonUp(int x, int y) {
  points_[1] = x;
  points_[3] = y;
  if (post_) post_(points_);
}

MotionViewModel::MenuState MotionViewModel::Menu() const {
  return mode_ == 1 ? MenuState{kCommandMinTargetArea, kStringMinTargetArea} : MenuState{kCommandSearchArea, kStringSearchArea};
}

bool MotionViewModel::OnCommand(int command) {
  if (command != kCommandSearchArea && command != kCommandMinTargetArea) return false;
  mode_ = command == kCommandMinTargetArea ? 1 : 0;
  SetcvMotionSelectMenuIndex(channels_.current.load(), mode_);
  return true;
}

}  // namespace station
