// The PTZ keys of the panels and the PTZ page as commands of the controller: the up/down and
// left/right keys are turned round by the channel's flip settings, so a camera mounted upside down
// or mirrored still moves the way the key points.
//
// Threads: the UI thread (the controller may be called from any thread).
#pragma once

#include "station/core/station_config.h"
#include "station/ptz/ptz_control.h"

namespace station::ptzui {

enum class PtzKey {
  Up,
  Down,
  Left,
  Right,
  // The page's diagonal keys.
  UpLeft,
  UpRight,
  DownLeft,
  DownRight,
  FocusFar,
  FocusNear,
  ZoomIn,
  ZoomOut,
  IrisOpen,
  IrisClose,
};

// Sends the key's command for channel; the caller has checked that PTZ control is on.
void SendPtzKey(CPtzControl &ptz, int channel, const ChannelConfig &settings, PtzKey key);

}  // namespace station::ptzui
