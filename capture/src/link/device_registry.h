// Per-device state of a pipeline module that lives beside the device object: created at first
// use, found by the device's address, dropped once the device's threads have stopped.
//
// Threads: any; one lock guards the table. A lookup hands out a shared owner, so a thread keeps
// its object even while the host drops the device's entry.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "library_state.h"

namespace vexohw {

class CVideoHardwareDriver;

template <typename State>
class DeviceRegistry {
 public:
  // The library's registry of State, library-lifetime state (library_state.h): a device thread of
  // a host that exits without DeInitDSPs runs on during static destruction, until the library's
  // unload stops it, and must still find the registry.
  static DeviceRegistry &Library() { return LibraryObject<DeviceRegistry>(); }

  // The device's state, created with State(device) when missing.
  std::shared_ptr<State> Of(CVideoHardwareDriver &device) {
    std::lock_guard<std::mutex> hold(lock_);
    auto &slot = devices_[&device];
    if (!slot) slot = std::make_shared<State>(device);
    return slot;
  }
  // The device's state; null when it has none.
  std::shared_ptr<State> Find(const CVideoHardwareDriver &device) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = devices_.find(&device);
    return it == devices_.end() ? nullptr : it->second;
  }
  // Forgets the device's state (it goes with its last owner, outside the lock).
  void Drop(const CVideoHardwareDriver &device) {
    std::shared_ptr<State> dropped;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = devices_.find(&device);
    if (it == devices_.end()) return;
    dropped = std::move(it->second);
    devices_.erase(it);
  }

 private:
  std::mutex lock_;
  std::map<const CVideoHardwareDriver *, std::shared_ptr<State>> devices_;
};

}  // namespace vexohw
