/*
 * Lists the attached bridges and opens one of them through libftdi1 and libusb. ScanDevices turns
 * each libftdi1 list entry into a ListedDevice with a location, a bridge kind, a vendor/product id
 * and its texts, and builds a fresh libftdi1 context for every scan. OpenAtLocation runs the same
 * search again and opens the entry whose location matches. It returns that context, which the
 * caller owns until it passes it to CloseContext. Both functions compute locations with
 * LocationOf, so a location from a scan finds the same port later.
 */
#include "device_scan.h"

#include <ftdi.h>
#include <libusb.h>

namespace usbf {
namespace {

// Packs the bus number and up to six port numbers into one word, one nibble per port. For example,
// bus 1 with ports 2 then 3 gives (1 << 4 | 2) << 4 | 3 = 0x123. An error count from
// libusb_get_port_numbers is negative, so the loop does not run and the result is the bare bus
// number.
uint32_t LocationOf(libusb_device *device) {
  uint32_t location = libusb_get_bus_number(device);
  uint8_t ports[7];
  int count = libusb_get_port_numbers(device, ports, 7);
  // The limit of six ports keeps the value within 32 bits: an 8-bit bus number plus 6 × 4 bits.
  for (int i = 0; i < count && i < 6; ++i) location = (location << 4) | (ports[i] & 0x0F);
  return location;
}

// The bridge kind from the release number its descriptor carries.
uint32_t TypeOf(uint16_t release) {
  // Only the high byte of bcdDevice decides the kind, so for example 0x0700 gives 6.
  switch (release >> 8) {
    case 0x04: return 0;   // BM
    case 0x05: return 4;   // dual-channel, full speed
    case 0x06: return 5;   // serial UART
    case 0x07: return 6;   // dual-channel, high speed
    case 0x08: return 7;   // quad-channel, high speed
    case 0x09: return 8;   // single-channel, high speed
    case 0x10: return 12;  // X series
    default: return 3;     // unknown
  }
}

// Frees the scan's context on every return path, including the early ones.
struct ContextGuard {
  ftdi_context *context = ftdi_new();
  ~ContextGuard() {
    if (context) ftdi_free(context);
  }
};

}  // namespace

std::vector<ListedDevice> ScanDevices() {
  std::vector<ListedDevice> found;
  ContextGuard guard;
  // ftdi_new failed, so the scan returns an empty list.
  if (!guard.context) return found;  // libusb could not start: no devices
  ftdi_device_list *list = nullptr;
  if (ftdi_usb_find_all(guard.context, &list, 0, 0) < 0) return found;
  for (ftdi_device_list *entry = list; entry; entry = entry->next) {
    ListedDevice device;
    device.location = LocationOf(entry->dev);
    libusb_device_descriptor descriptor{};
    // If the descriptor cannot be read, id and type keep their defaults of 0.
    if (libusb_get_device_descriptor(entry->dev, &descriptor) == 0) {
      device.id = static_cast<uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
      device.type = TypeOf(descriptor.bcdDevice);
    }
    char manufacturer[64] = {0};
    char description[64] = {0};
    char serial[16] = {0};
    // A bridge whose strings cannot be read (busy elsewhere) is still listed, without texts.
    if (ftdi_usb_get_strings(guard.context, entry->dev, manufacturer, sizeof manufacturer, description,
                             sizeof description, serial, sizeof serial) == 0) {
      // Forces a terminator into the last byte so the std::string built from each buffer stops
      // inside it. The manufacturer text is read but not kept.
      description[sizeof description - 1] = 0;
      serial[sizeof serial - 1] = 0;
      device.description = description;
      device.serial = serial;
    }
    found.push_back(std::move(device));
  }
  // Frees the list only after the loop, because every entry->dev in it is used above.
  ftdi_list_free(&list);
  return found;
}

// The search restarts from scratch, so a bridge that was unplugged since the last scan simply
// matches nothing and the function returns nullptr.
ftdi_context *OpenAtLocation(uint32_t location) {
  ftdi_context *context = ftdi_new();
  if (!context) return nullptr;
  ftdi_device_list *list = nullptr;
  bool opened = false;
  if (ftdi_usb_find_all(context, &list, 0, 0) >= 0) {
    for (ftdi_device_list *entry = list; entry && !opened; entry = entry->next) {
      if (LocationOf(entry->dev) != location) continue;
      // Selects channel A before opening, since the open binds the context to that interface.
      ftdi_set_interface(context, INTERFACE_A);
      opened = ftdi_usb_open_dev(context, entry->dev) == 0;
    }
    ftdi_list_free(&list);
  }
  if (!opened) {
    // When no matching entry could be opened, the fresh context is released here so that nothing
    // leaks.
    ftdi_free(context);
    return nullptr;
  }
  return context;
}

// A null context does nothing. Otherwise the USB device is closed before the context that owns it
// is freed.
void CloseContext(ftdi_context *context) {
  if (!context) return;
  ftdi_usb_close(context);
  ftdi_free(context);
}

}  // namespace usbf
