#include "device_enumerator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library_state.h"
#include "platform/system.h"

namespace vexohw {
namespace {

// The location listing takes no capacity. The bridge libraries fill the locations of the first 16
// devices only; the array still gets room for every device reported plus a margin for one that
// arrives between the two calls, in case a bridge fills more. A USB bus carries at most 127
// devices.
constexpr uint32_t kMaxBridgeDevices = 127;
constexpr size_t kListedLocations = 16;
constexpr size_t kLocationSlack = 16;

// What a capture device's bridge reports about itself while its EEPROM is blank: the factory
// identity of the high-speed single-channel bridge it is built on.
constexpr uint32_t kCaptureBridgeType = 8;
constexpr uint32_t kCaptureBridgeFactoryId = 0x04036014;

bool HasCaptureDescription(const char (&description)[64]) {
  return std::memcmp(description, kCaptureDescription, kCaptureDescriptionLength) == 0;
}

}  // namespace

int32_t DeviceTable::DeviceIndexAt(int k) {
  plat::CsLock hold(lock);
  return k >= 0 && k < kMaxCaptureDevices ? deviceIndex[static_cast<size_t>(k)] : -1;
}

int32_t DeviceTable::LocationAt(int k) {
  plat::CsLock hold(lock);
  return k >= 0 && k < kMaxCaptureDevices ? location[static_cast<size_t>(k)] : -1;
}

// Library-lifetime state (library_state.h): link recovery may run during exit.
DeviceTable &LibraryDeviceTable() { return LibraryObject<DeviceTable>(); }

int EnumerateDevices(const CFTDIObject *ftdi, DeviceTable &table, std::vector<CDeviceListEntry> &list) {
  list.clear();
  if (!ftdi) return 0;

  uint32_t count = 0;
  std::vector<uint32_t> locations;
  {
    plat::CsLock hold(table.lock);
    table.Reset();
    if (ftdi->CreateDeviceInfoList(&count) != FT_OK) count = 0;
    count = std::min(count, kMaxBridgeDevices);
    locations.assign(std::max<size_t>(kListedLocations, count + kLocationSlack), 0);
    uint32_t listed = 0;
    ftdi->ListDevices(locations.data(), &listed);
  }
  if (count == 0) return 0;

  plat::CsLock hold(table.lock);
  for (uint32_t i = 0; i < count; ++i) {
    BridgeDeviceInfo info;
    FT_HANDLE handle = nullptr;
    if (ftdi->GetDeviceInfoDetail(i, &info.flags, &info.type, &info.id, &info.location, info.serial,
                                  info.description, &handle) != FT_OK)
      continue;
    if (!HasCaptureDescription(info.description)) continue;
    if (table.accepted >= kMaxCaptureDevices) continue;  // the library drives at most eight devices
    const size_t k = static_cast<size_t>(table.accepted);
    list.push_back({kCaptureDescription, kCaptureDescription, info.id, static_cast<int>(i)});
    // Beyond the listed locations the device's own detail gives the same value.
    table.location[k] = static_cast<int32_t>(i < kListedLocations ? locations[i] : info.location);
    table.deviceIndex[k] = static_cast<int32_t>(i);
    ++table.accepted;
  }
  return table.accepted;
}

bool ReadEepromImage(const std::string &path, std::array<uint16_t, kEepromWords> &words) {
  uint8_t bytes[kEepromImageBytes] = {};
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  (void)std::fread(bytes, 1, sizeof(bytes), file);  // a short file leaves the rest zero
  std::fclose(file);
  for (size_t w = 0; w < kEepromWords; ++w)
    words[w] = static_cast<uint16_t>(bytes[2 * w] | (bytes[2 * w + 1] << 8));
  return true;
}

// Provisioning writes a whole EEPROM, so it must never reach a device that merely shares the
// bridge chip family (a USB serial adapter, another maker's programmed device, a capture device
// that is already programmed). A device qualifies only when all of these hold:
//  - its bridge is the type and reports the factory vendor/product id a capture device's bridge
//    reports with a blank EEPROM;
//  - it carries no serial number: every programmed EEPROM of these bridges holds one, a blank one
//    does not;
//  - its description is not already the capture device's;
//  - no one else has it open.
bool IsUnprogrammedCaptureDevice(const BridgeDeviceInfo &info) {
  if (info.type != kCaptureBridgeType || info.id != kCaptureBridgeFactoryId) return false;
  if (info.serial[0] != '\0') return false;
  if (HasCaptureDescription(info.description)) return false;
  return (info.flags & FT_FLAGS_OPENED) == 0;
}

namespace {

// Index of the first attached device that passes IsUnprogrammedCaptureDevice, or -1.
int FindUnprogrammedCaptureDevice(const CFTDIObject &ftdi) {
  uint32_t count = 0;
  if (ftdi.CreateDeviceInfoList(&count) != FT_OK) return -1;
  count = std::min(count, kMaxBridgeDevices);
  for (uint32_t i = 0; i < count; ++i) {
    BridgeDeviceInfo info;
    FT_HANDLE handle = nullptr;
    if (ftdi.GetDeviceInfoDetail(i, &info.flags, &info.type, &info.id, &info.location, info.serial,
                                 info.description, &handle) != FT_OK)
      continue;
    if (IsUnprogrammedCaptureDevice(info)) return static_cast<int>(i);
  }
  return -1;
}

// Erases the device's EEPROM and writes the image word by word, stopping at the first failure.
int WriteImage(const CFTDIObject &ftdi, FT_HANDLE handle, const std::array<uint16_t, kEepromWords> &words) {
  if (ftdi.EraseEE(handle) != FT_OK) return -1;
  for (uint32_t w = 0; w < kEepromWords; ++w)
    if (ftdi.WriteEE(handle, w, words[w]) != FT_OK) return -1;
  return 0;
}

}  // namespace

int ProvisionDevice(const CFTDIObject *ftdi) {
  std::array<uint16_t, kEepromWords> words{};
  if (!ReadEepromImage(plat::ProgramFile("devicehw.dll"), words)) return -1;
  if (!ftdi) return -1;
  const int target = FindUnprogrammedCaptureDevice(*ftdi);
  if (target < 0) return -1;

  int result = -1;
  FT_HANDLE handle = nullptr;
  if (ftdi->Open(target, &handle) == FT_OK) {
    result = WriteImage(*ftdi, handle, words);
    ftdi->Close(handle);
  }
  // Cycle the port whatever the writing gave, so the device shows what its EEPROM now holds.
  handle = nullptr;
  if (ftdi->Open(target, &handle) == FT_OK) {
    ftdi->CyclePort(handle);
    ftdi->Close(handle);
  }
  return result;
}

}  // namespace vexohw
