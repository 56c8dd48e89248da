/*
 * Sets each sub-channel's defaults for standard, record divisor, quality and colour values, and
 * counts the consumers of each stream kind per sub-channel. Each kind has its own lock, so changes
 * to different kinds do not wait on each other.
 */
#include "device_channels.h"

namespace vexohw {

DeviceChannels::DeviceChannels() {
  for (int s = 0; s < kMaxSubChannels; ++s) {
    videoStandard[s] = kDefaultVideoStandard;
    recordDivisor[s] = 1;
    quality[s] = kDefaultQuality;
    for (auto &value : colour[s]) value = kDefaultColourValue;
  }
}

void DeviceChannels::AddConsumer(StreamKind kind, int subChannel) {
  // Sub-channels outside 0..7 are ignored here and in RemoveConsumer, and Consumers reports 0 for
  // them.
  if (subChannel < 0 || subChannel >= kMaxSubChannels) return;
  const int k = static_cast<int>(kind);
  plat::CsLock hold(locks_[k]);
  ++consumers_[k][subChannel];
}

void DeviceChannels::RemoveConsumer(StreamKind kind, int subChannel) {
  if (subChannel < 0 || subChannel >= kMaxSubChannels) return;
  const int k = static_cast<int>(kind);
  plat::CsLock hold(locks_[k]);
  // The count never drops below zero, so an extra remove changes nothing.
  if (consumers_[k][subChannel] > 0) --consumers_[k][subChannel];
}

int DeviceChannels::Consumers(StreamKind kind, int subChannel) const {
  if (subChannel < 0 || subChannel >= kMaxSubChannels) return 0;
  const int k = static_cast<int>(kind);
  plat::CsLock hold(locks_[k]);
  return consumers_[k][subChannel];
}

}  // namespace vexohw
