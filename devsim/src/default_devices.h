// The devices the simulator presents when nothing configured it: what a host that loads
// libdevsim.so as its bridge library (VEXO_USBFLIB=libdevsim.so) sees. Chosen by VEXO_DEVSIM:
//
//   VEXO_DEVSIM = none | group{,group}[:pal|:ntsc]
//   group       = [count x] channels [@ board model]
//
// count 1..16 devices (default 1), channels 1..8 per device, board model 0..255 (default: a board
// of the family that captures 352 x 288 fields and makes D1 pictures when de-interlaced at full
// size, with as many channels as asked for: 46, the 4-channel board, for up to 4 channels, else
// 45, the 8-channel one), pal (576 lines, 25 pictures per second, the default) or ntsc (480 lines,
// 30). Unset: "2x8:pal", 16 channels. Examples: "4x8:pal", "1x4@14,1x8@45:ntsc", "none".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "devsim/devsim.h"

namespace devsim {

inline constexpr char kDefaultDeviceSpec[] = "2x8:pal";
// The capture library takes a board's channel count from its model (its decoders), not from what
// streams: a 4-channel device must be a 4-channel board, or the library waits for pictures of
// channels that never send any.
inline constexpr uint8_t kDefaultSpecBoardModel = 45;      // 8 channels
inline constexpr uint8_t kDefaultSpecSmallBoardModel = 46;  // 4 channels
inline constexpr int kSmallBoardChannels = 4;

struct DefaultDevices {
  std::vector<DeviceConfig> devices;
  int lines = 576;
};

// The devices of a VEXO_DEVSIM value; nothing when it cannot be read.
std::optional<DefaultDevices> ParseDeviceSpec(std::string_view spec);

// Signal losses of a VEXO_DEVSIM_LOSS value, added to the devices' signal changes:
//
//   VEXO_DEVSIM_LOSS = loss{,loss}
//   loss             = channel @ seconds [- seconds]
//
// channel counts from 1 across the devices in order (as the station numbers them); the signal goes
// away that many seconds after the device started streaming and, with the second number, comes
// back then. False (devices unchanged) when the value cannot be read.
bool AddSignalLosses(std::string_view losses, std::vector<DeviceConfig> &devices);

}  // namespace devsim
