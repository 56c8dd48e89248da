// Finding the capture devices among the attached USB bridge devices, and writing the installation's
// EEPROM image into an unprogrammed capture device so that it identifies itself after the next
// enumeration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ftdi_object.h"
#include "platform/sync.h"

namespace vexohw {

// A capture device's EEPROM description begins with these seven characters.
inline constexpr char kCaptureDescription[] = "DUDIR04";
inline constexpr size_t kCaptureDescriptionLength = 7;
// The library drives at most this many devices; bridge devices accepted beyond it are ignored.
inline constexpr int kMaxCaptureDevices = 8;

// One accepted device. Both texts hold the constant description, not the device's own texts.
struct CDeviceListEntry {
  std::string description;
  std::string serial;
  uint32_t id = 0;        // the bridge's id value (vendor << 16 | product)
  int ftdiIndex = -1;     // position in the bridge library's device list
};

// Library-wide result of the last enumeration, read by the device open and updated by the link
// recovery of each device. Every access holds `lock` (the enumeration lock).
struct DeviceTable {
  plat::CriticalSection lock;
  std::array<int32_t, kMaxCaptureDevices> location;     // bridge location value, -1: none
  std::array<int32_t, kMaxCaptureDevices> deviceIndex;  // bridge device index, -1: none
  int accepted = 0;

  DeviceTable() { Reset(); }
  void Reset() {
    location.fill(-1);
    deviceIndex.fill(-1);
    accepted = 0;
  }
  // Entry k under the lock; -1 for a position outside the table.
  int32_t DeviceIndexAt(int k);
  int32_t LocationAt(int k);
};

// The one table of the capture library.
DeviceTable &LibraryDeviceTable();

// Lists the bridge devices, accepts those whose description begins with "DUDIR04" (at most
// kMaxCaptureDevices, in bridge index order), refills table and list and returns the number
// accepted. 0 when ftdi is null. Runs under table.lock; any thread.
int EnumerateDevices(const CFTDIObject *ftdi, DeviceTable &table, std::vector<CDeviceListEntry> &list);

// The EEPROM image: "devicehw.dll" in the program folder, 256 bytes = 128 little-endian words.
inline constexpr size_t kEepromImageBytes = 256;
inline constexpr size_t kEepromWords = 128;
// Reads the image from path; a shorter file is padded with zero bytes, a longer one cut at 256
// bytes. False when the file cannot be opened.
bool ReadEepromImage(const std::string &path, std::array<uint16_t, kEepromWords> &words);

// What the bridge reports about one attached device.
struct BridgeDeviceInfo {
  uint32_t flags = 0;
  uint32_t type = 0;
  uint32_t id = 0;
  uint32_t location = 0;
  char serial[16] = {};
  char description[64] = {};
};

// True when the device is one this library may provision: an unprogrammed capture device. See
// the definition for the test.
bool IsUnprogrammedCaptureDevice(const BridgeDeviceInfo &info);

// Writes the image from the program folder into the first unprogrammed capture device and cycles
// its port so that it enumerates again with its new description. 0 when all 128 words were
// written; -1 otherwise (no image, no such device, a failed erase or write). No lock: runs only
// during initialisation, before any device object exists.
int ProvisionDevice(const CFTDIObject *ftdi);

}  // namespace vexohw
