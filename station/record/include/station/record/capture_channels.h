// The station's table of capture channels: the handle of each of its 36 channels in the capture
// library (-1: not opened), how many it opened, the selected channel, and which board each channel
// sits on. Written by capture control on the main thread; the handles and counts are read by the
// recorder on other threads as well.
#pragma once

#include <array>
#include <atomic>

#include "station/core/station_config.h"

namespace station {

struct CaptureChannels {
  CaptureChannels() {
    for (auto &h : handles) h.store(-1);
  }

  std::array<std::atomic<int>, kChannelCount> handles;  // g_channelHandles
  std::atomic<int> count{0};                            // g_channelCount
  std::atomic<int> current{0};                          // g_curChannel

  // Board tables, filled by MapChannelsToBoards (main thread only).
  int boardCount = 0;                                   // g_boardCount
  std::array<int, kChannelCount> channelBoard{};        // g_channelBoard
  std::array<int, kChannelCount> channelOnBoard{};      // g_channelOnBoard
  std::array<int, kChannelCount> boardFirstChannel{};   // g_boardFirstChannel

  int Handle(int channel) const {
    return channel >= 0 && channel < kChannelCount ? handles[static_cast<size_t>(channel)].load() : -1;
  }
  bool Opened(int channel) const { return Handle(channel) != -1; }
};

}  // namespace station
