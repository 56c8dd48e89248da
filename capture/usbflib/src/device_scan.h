// Finding the attached bridges with libftdi1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ftdi_context;

namespace usbf {

struct ListedDevice {
  uint32_t location = 0;  // bus number, then one hex digit per hub port on the way
  uint32_t type = 0;      // the bridge kind, as the driver interface numbers them
  uint32_t id = 0;        // vendor id << 16 | product id
  std::string serial;
  std::string description;
};

// Every attached bridge, in the order the USB stack lists them. Nothing (not an error) when no
// USB access can be had at all.
std::vector<ListedDevice> ScanDevices();

// Opens the bridge at `location` on a new libftdi1 context; nullptr when it is gone or busy.
ftdi_context *OpenAtLocation(uint32_t location);
void CloseContext(ftdi_context *context);

}  // namespace usbf
