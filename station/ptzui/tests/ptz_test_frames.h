// PTZ frames the page and panel tests expect at the far end of the camera line.
#pragma once

#include <vector>

#include "ptz_test_support.h"
#include "station/ptz/ptz_protocol.h"

namespace station::ptzui::test {

inline constexpr int kAddress = 3, kSpeed = 32;

inline std::vector<uint8_t> Frame(PtzCommand command, int preset = 1, int protocol = PTZ_PELCO_D) {
  const PtzFrame f = BuildPtzFrame(protocol, command, kAddress, kSpeed, static_cast<uint8_t>(preset));
  return {f.bytes.begin(), f.bytes.begin() + static_cast<long>(f.length)};
}

}  // namespace station::ptzui::test
