// Shared steps of the channel exports: the index checks and the resolution of a channel to its
// device and sub-channel.
#pragma once

#include "vexo_cap_app.h"
#include "vexohw.h"

namespace vexohw {

// Resolves a valid channel index (0 <= index < 128, below the channel count). False for any
// other index: the export then returns its failure value without effect.
inline bool ResolveChannel(int index, ChannelRef &ref) {
  if (!TheApp().ValidChannel(index)) return false;
  ref = TheApp().Channel(index);
  return true;
}

// The channel's sub-channel when its device serves it (0..7), else -1.
inline int DeviceSubChannel(const ChannelRef &ref) {
  if (!ref.device || ref.subChannel < 0 || ref.subChannel >= kMaxSubChannels) return -1;
  return ref.subChannel;
}

}  // namespace vexohw
