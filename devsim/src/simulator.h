// The simulator's one state: devices in enumeration order, open handles, the call log. One lock
// covers all of it; every FT_ entry point and every control function takes it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "d2xx.h"
#include "devsim/devsim.h"
#include "sim_device.h"

namespace devsim {

class Simulator {
 public:
  static Simulator &Instance();

  // Held by the exports and the control functions around each call.
  std::mutex &lock() { return lock_; }

  // --- Under lock(). ---
  // Back to nothing attached; the configuration is the caller's from now on (no default devices).
  void Reset();
  // A configuring control call is made: default devices installed before it go.
  void Configure();
  // Forgets the configuration: the next enumeration installs the default devices again.
  void UseDefaults();
  DeviceId Add(const DeviceConfig &config);
  SimDevice *Device(DeviceId id);  // null when unknown or removed
  void Remove(DeviceId id);
  // Attached devices in enumeration order, after re-attaching cycled devices that are due.
  std::vector<SimDevice *> Attached();
  std::vector<DeviceId> AttachedIds();

  FT_HANDLE OpenHandle(SimDevice &device);
  // The handle's device when the handle is usable for I/O; status FT_INVALID_HANDLE (unknown
  // handle) or FT_IO_ERROR (its device was detached, dropped or removed since it was opened).
  SimDevice *Use(FT_HANDLE handle, FT_STATUS &status);
  // The device a handle was opened on, whatever became of it (for the call log).
  DeviceId DeviceOf(FT_HANDLE handle) const;
  bool CloseHandle(FT_HANDLE handle);
  FT_HANDLE HandleOf(const SimDevice &device) const;

  // The device list as FT_CreateDeviceInfoList last took it.
  struct Listed {
    DeviceId device;
    uint32_t type;
    uint32_t bridgeId;
    uint32_t location;
    std::string serial;
    std::string description;
  };
  void TakeSnapshot();
  const std::vector<Listed> &snapshot() const { return snapshot_; }

  void Log(CallRecord record);
  std::vector<CallRecord> CallLog() const { return {log_.begin(), log_.end()}; }
  void ClearLog() { log_.clear(); }

 private:
  struct HandleEntry {
    DeviceId device;
    uint32_t generation;
  };

  std::mutex lock_;
  std::map<DeviceId, std::unique_ptr<SimDevice>> devices_;
  // Until a control call configures the simulator, the first enumeration installs the devices
  // of VEXO_DEVSIM (default_devices.h), so that a host that merely loads the library finds some.
  void InstallDefaults();
  bool configured_ = false;
  bool defaultsInstalled_ = false;
  std::vector<DeviceId> order_;  // every device ever added and not removed, in adding order
  DeviceId nextId_ = 1;
  uint32_t nextLocation_ = 0x101;
  std::map<uintptr_t, HandleEntry> handles_;
  uintptr_t nextHandle_ = 1;
  std::vector<Listed> snapshot_;
  std::deque<CallRecord> log_;
};

}  // namespace devsim
