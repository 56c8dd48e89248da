/*
 * Keeps the one simulator state: devices by id plus their enumeration order, handle tokens mapped
 * to a device and the generation it had at open, the last device-list snapshot, and a bounded call
 * log. Until Reset or Configure marks the simulator configured, the first enumeration through
 * Attached installs devices parsed from VEXO_DEVSIM. UseDefaults returns to that state. Use checks
 * every handle against its device's current generation, so a handle from before a detach fails
 * with FT_IO_ERROR, while a token never handed out, or forgotten by Reset, gives
 * FT_INVALID_HANDLE.
 */
#include "simulator.h"

#include <cstdlib>
#include <string>

#include "default_devices.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace devsim {
namespace {

// Log drops the oldest record once this many are kept.
constexpr size_t kMaxLogged = 65536;
// Handle values are tokens, never addresses: a stale or made-up handle is simply not found.
constexpr uintptr_t kHandleBase = 0x5D500000;
// nextHandle_ starts at 1 and only grows, even across Reset, so the first handle is kHandleBase +
// 0x10 and no token is ever handed out twice.
constexpr uintptr_t kHandleStep = 0x10;

}  // namespace

Simulator &Simulator::Instance() {
  static Simulator *simulator = new Simulator;  // lives as long as the process: callers may come late
  return *simulator;
}

// nextHandle_ is left alone, so handles opened before a reset are no longer in handles_ and are
// reported as unknown rather than matching a new device.
void Simulator::Reset() {
  devices_.clear();
  order_.clear();
  handles_.clear();
  snapshot_.clear();
  log_.clear();
  nextId_ = 1;
  nextLocation_ = 0x101;
  configured_ = true;
}

void Simulator::Configure() {
  // Once configured, a further configuring call keeps the caller's devices; only defaults
  // installed before the first such call are cleared.
  if (configured_) return;
  if (defaultsInstalled_) Reset();
  configured_ = true;
}

void Simulator::UseDefaults() {
  // Both flags go false after Reset, so the next Attached installs the default devices again.
  Reset();
  configured_ = false;
  defaultsInstalled_ = false;
}

void Simulator::InstallDefaults() {
  // The flag is set before parsing, so a spec that fails is not parsed again on every enumeration.
  if (configured_ || defaultsInstalled_) return;
  defaultsInstalled_ = true;
  const char *env = std::getenv("VEXO_DEVSIM");
  // An empty VEXO_DEVSIM counts as unset.
  std::string spec = env && *env ? env : kDefaultDeviceSpec;
  std::optional<DefaultDevices> setup = ParseDeviceSpec(spec);
  if (!setup) {
    plat::DebugOutput("devsim: VEXO_DEVSIM=\"" + spec + "\" cannot be read (see devsim/README.md); using \"" +
                      kDefaultDeviceSpec + "\"\n");
    setup = ParseDeviceSpec(kDefaultDeviceSpec);
  }
  if (const char *losses = std::getenv("VEXO_DEVSIM_LOSS"); losses && *losses && !AddSignalLosses(losses, setup->devices))
    plat::DebugOutput(std::string("devsim: VEXO_DEVSIM_LOSS=\"") + losses +
                      "\" cannot be read (see devsim/README.md); every camera keeps its signal\n");
  for (const DeviceConfig &config : setup->devices) {
    // Add returns kNoDevice when the texts do not fit an EEPROM; Device then gives null and the
    // entry is skipped.
    SimDevice *device = Device(Add(config));
    if (device && device->stream()) device->stream()->settings.lines = setup->lines;
  }
}

DeviceId Simulator::Add(const DeviceConfig &config) {
  // Unless the config asks for a blank EEPROM, bridgeId is split into its high and low 16 bits,
  // e.g. 0x12345678 gives 0x1234 and 0x5678.
  usbf::EepromImage eeprom = usbf::BlankEeprom();
  if (!config.blankEeprom) {
    auto built = usbf::BuildEeprom({config.manufacturer, config.description, config.serial},
                                   static_cast<uint16_t>(config.bridgeId >> 16),
                                   static_cast<uint16_t>(config.bridgeId & 0xFFFF));
    if (!built) return kNoDevice;  // the texts do not fit an EEPROM
    eeprom = *built;
  }
  DeviceConfig placed = config;
  // A locationId of 0 asks for the next counter value that no device holds. With explicit devices
  // at 0x101 and 0x102 and the counter at 0x101, the loop gives 0x103 and leaves the counter at
  // 0x104. Non-zero locationIds are taken as given.
  if (placed.locationId == 0) {
    bool taken;
    do {
      placed.locationId = nextLocation_++;
      taken = false;
      for (auto &[id, device] : devices_) taken = taken || device->location() == placed.locationId;
    } while (taken);
  }
  DeviceId id = nextId_++;
  auto device = std::make_unique<SimDevice>(id, placed, eeprom);
  // Attach reads the description and serial from the EEPROM just built.
  device->Attach();
  devices_[id] = std::move(device);
  order_.push_back(id);
  return id;
}

SimDevice *Simulator::Device(DeviceId id) {
  auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : it->second.get();
}

void Simulator::Remove(DeviceId id) {
  devices_.erase(id);
  // Handles opened on the device stay in handles_: Use then reports FT_IO_ERROR and DeviceOf still
  // names the removed id.
  std::erase(order_, id);
}

void Simulator::TakeSnapshot() {
  snapshot_.clear();
  // Goes through Attached, so taking a snapshot can also install defaults and re-attach cycled
  // devices that are due.
  for (SimDevice *device : Attached())
    snapshot_.push_back(Listed{device->id(), device->config().bridgeType, device->config().bridgeId,
                               device->location(), device->serial(), device->description()});
}

std::vector<SimDevice *> Simulator::Attached() {
  InstallDefaults();
  uint32_t now = plat::TickCount();
  std::vector<SimDevice *> list;
  // Remove erases from devices_ and order_ together, so each id here is found.
  for (DeviceId id : order_) {
    SimDevice *device = Device(id);
    device->AttachIfDue(now);
    if (device->attached()) list.push_back(device);
  }
  return list;
}

std::vector<DeviceId> Simulator::AttachedIds() {
  std::vector<DeviceId> ids;
  for (SimDevice *device : Attached()) ids.push_back(device->id());
  return ids;
}

FT_HANDLE Simulator::OpenHandle(SimDevice &device) {
  uintptr_t value = kHandleBase + kHandleStep * nextHandle_++;
  handles_[value] = HandleEntry{device.id(), device.generation()};
  // The device keeps only its latest handle; opening again overwrites it.
  device.openHandle = value;
  return reinterpret_cast<FT_HANDLE>(value);
}

SimDevice *Simulator::Use(FT_HANDLE handle, FT_STATUS &status) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles_.end()) {
    status = FT_INVALID_HANDLE;
    return nullptr;
  }
  SimDevice *device = Device(it->second.device);
  if (!device || !device->attached() || device->generation() != it->second.generation) {
    status = FT_IO_ERROR;
    return nullptr;
  }
  status = FT_OK;
  return device;
}

DeviceId Simulator::DeviceOf(FT_HANDLE handle) const {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  return it == handles_.end() ? kNoDevice : it->second.device;
}

bool Simulator::CloseHandle(FT_HANDLE handle) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles_.end()) return false;
  // openHandle is cleared only when this handle is the device's latest one, so closing an older
  // handle leaves a newer one in place.
  if (SimDevice *device = Device(it->second.device); device && device->openHandle == it->first)
    device->openHandle = 0;
  handles_.erase(it);
  return true;
}

FT_HANDLE Simulator::HandleOf(const SimDevice &device) const {
  return device.openHandle ? reinterpret_cast<FT_HANDLE>(device.openHandle) : nullptr;
}

void Simulator::Log(CallRecord record) {
  if (log_.size() >= kMaxLogged) log_.pop_front();
  log_.push_back(std::move(record));
}

}  // namespace devsim
