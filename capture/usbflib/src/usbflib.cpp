// The USB bridge driver interface over libftdi1, for attached capture hardware.
//
// Handles are registered here and checked on every call, so a stale or foreign handle is refused
// instead of followed. Each handle has its own lock: the capture library's stream reader and its
// register traffic may call on one handle from different threads.

#pragma GCC visibility push(default)
#include "d2xx.h"
#pragma GCC visibility pop

#include <ftdi.h>
#include <libusb.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "device_scan.h"
#include "eeprom_image.h"
#include "ft_text.h"
#include "platform/clock.h"
#include "rx_buffer.h"

namespace {

using usbf::EepromImage;
using usbf::ListedDevice;

// Without FT_SetTimeouts a read waits at most this long for the bytes asked for.
constexpr uint32_t kDefaultReadTimeoutMs = 5000;
// Timeout for every libusb control transfer made by ControlOut.
constexpr int kControlTimeoutMs = 5000;
// The receive buffer stops pulling from the bridge at this size; the bridge holds back the rest.
constexpr size_t kMaxBuffered = 4u << 20;
// Each ftdi_read_data call asks for up to 64 KiB.
constexpr size_t kPullChunk = 64u << 10;
// The FlowControl value that FT_SetFlowControl routes to ftdi_setflowctrl_xonxoff. Every other
// value goes to ftdi_setflowctrl unchanged.
constexpr uint16_t kFlowXonXoff = 0x400;

// The FT_HANDLE given out is this object's address. The registry holds it through a shared_ptr, so
// a call that has already looked it up keeps it alive while FT_Close removes it.
struct Handle {
  std::mutex lock;
  ftdi_context *context = nullptr;
  uint32_t location = 0;
  bool gone = false;  // the port was cycled: only FT_Close is left
  // Bytes already pulled from the bridge that FT_Read has not yet returned.
  usbf::RxBuffer rx;
  // Bounds FT_Read's own pull loop, not any libftdi1 timeout.
  uint32_t readTimeoutMs = kDefaultReadTimeoutMs;
};

// g_lock is never held while a handle's lock is taken or waited for. Find and FT_Close release it
// first, so the two locks cannot deadlock.
std::mutex g_lock;  // guards the two below
std::map<FT_HANDLE, std::shared_ptr<Handle>> g_handles;
std::vector<ListedDevice> g_list;  // as of the last FT_CreateDeviceInfoList

// Returns a shared copy, so the Handle outlives a concurrent FT_Close for the length of the call.
std::shared_ptr<Handle> Find(FT_HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? nullptr : it->second;
}

// The caller holds g_lock. Reading location without the handle's lock is fine because it is set
// before registration and never changes.
FT_HANDLE HandleAt(uint32_t location) {
  for (auto &[key, handle] : g_handles)
    if (handle->location == location) return key;
  return nullptr;
}

// Runs body(handle) under the handle's lock; refuses unknown and cycled handles.
template <typename Body>
FT_STATUS WithHandle(FT_HANDLE handle, Body body) {
  // Once FT_Close has run, context is nullptr. A call that found the handle just before the erase
  // therefore gets FT_IO_ERROR here instead of using a closed context.
  std::shared_ptr<Handle> h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(h->lock);
  if (h->gone || !h->context) return FT_IO_ERROR;
  return body(*h);
}

// The device is opened outside g_lock, so a slow open does not block other handles. *pHandle is
// written only on success.
FT_STATUS OpenLocation(uint32_t location, FT_HANDLE *pHandle) {
  ftdi_context *context = usbf::OpenAtLocation(location);
  if (!context) return FT_DEVICE_NOT_OPENED;
  auto handle = std::make_shared<Handle>();
  handle->context = context;
  handle->location = location;
  std::lock_guard<std::mutex> lock(g_lock);
  *pHandle = handle.get();
  g_handles[handle.get()] = handle;
  return FT_OK;
}

// Pulls whatever the bridge holds into the receive buffer. False on a link failure.
bool Pull(Handle &h) {
  std::vector<uint8_t> chunk(kPullChunk);
  while (h.rx.Size() < kMaxBuffered) {
    int n = ftdi_read_data(h.context, chunk.data(), static_cast<int>(chunk.size()));
    if (n < 0) return false;
    if (n == 0) break;
    h.rx.Append(chunk.data(), static_cast<size_t>(n));
    if (static_cast<size_t>(n) < chunk.size()) break;
  }
  return true;
}

// A vendor request with no data stage. For EEPROM writes, value carries the word and index carries
// the word address.
FT_STATUS ControlOut(Handle &h, uint8_t request, uint16_t value, uint16_t index) {
  int r = libusb_control_transfer(h.context->usb_dev, FTDI_DEVICE_OUT_REQTYPE, request, value, index, nullptr, 0,
                                  kControlTimeoutMs);
  return r < 0 ? FT_IO_ERROR : FT_OK;
}

// Reads the whole image one word at a time, 128 control reads. It stops at the first failure,
// leaving the image only partly filled.
bool ReadImage(Handle &h, EepromImage &image) {
  for (size_t i = 0; i < usbf::kEepromWords; ++i) {
    unsigned short word = 0;
    if (ftdi_read_eeprom_location(h.context, static_cast<int>(i), &word) < 0) return false;
    image[i] = word;
  }
  return true;
}

}  // namespace

extern "C" {

// deviceNumber indexes a new scan, not g_list, so it follows the order of the USB stack at the
// time of this call.
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE *pHandle) {
  if (!pHandle) return FT_INVALID_PARAMETER;
  *pHandle = nullptr;
  std::vector<ListedDevice> devices = usbf::ScanDevices();
  if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= devices.size()) return FT_DEVICE_NOT_FOUND;
  return OpenLocation(devices[static_cast<size_t>(deviceNumber)].location, pHandle);
}

// With FT_OPEN_BY_LOCATION the location is carried in the pointer value itself. Any other Flags
// value, or a null text for serial or description, returns FT_INVALID_PARAMETER at the first
// device. With no devices the result is FT_DEVICE_NOT_FOUND.
FT_STATUS FT_OpenEx(void *pArg1, uint32_t Flags, FT_HANDLE *pHandle) {
  if (!pHandle) return FT_INVALID_PARAMETER;
  *pHandle = nullptr;
  std::vector<ListedDevice> devices = usbf::ScanDevices();
  for (const ListedDevice &device : devices) {
    bool match = false;
    if (Flags == FT_OPEN_BY_LOCATION)
      match = device.location == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pArg1));
    else if (Flags == FT_OPEN_BY_SERIAL_NUMBER && pArg1)
      match = device.serial == static_cast<const char *>(pArg1);
    else if (Flags == FT_OPEN_BY_DESCRIPTION && pArg1)
      match = device.description == static_cast<const char *>(pArg1);
    else
      return FT_INVALID_PARAMETER;
    // The first match is opened. If that open fails, its FT_DEVICE_NOT_OPENED is returned without
    // trying later devices.
    if (match) return OpenLocation(device.location, pHandle);
  }
  return FT_DEVICE_NOT_FOUND;
}

// Only these two exact Flags values are served; any other combination gets FT_NOT_SUPPORTED. The
// count written to pArg2 is the full number of devices, even when more than 16 exist and only 16
// locations were stored.
FT_STATUS FT_ListDevices(void *pArg1, void *pArg2, uint32_t Flags) {
  std::vector<ListedDevice> devices = usbf::ScanDevices();
  if (Flags == FT_LIST_NUMBER_ONLY) {
    if (!pArg1) return FT_INVALID_PARAMETER;
    *static_cast<uint32_t *>(pArg1) = static_cast<uint32_t>(devices.size());
    return FT_OK;
  }
  if (Flags == (FT_LIST_ALL | FT_OPEN_BY_LOCATION)) {
    if (!pArg1 || !pArg2) return FT_INVALID_PARAMETER;
    auto *locations = static_cast<uint32_t *>(pArg1);
    for (size_t i = 0; i < devices.size() && i < usbf::kMaxListedLocations; ++i) locations[i] = devices[i].location;
    *static_cast<uint32_t *>(pArg2) = static_cast<uint32_t>(devices.size());
    return FT_OK;
  }
  return FT_NOT_SUPPORTED;
}

// The handle is unregistered first, so new calls get FT_INVALID_HANDLE. Taking its lock then waits
// for any call already running on it. A handle marked gone is closed here like any other.
FT_STATUS FT_Close(FT_HANDLE ftHandle) {
  std::shared_ptr<Handle> h;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_handles.find(ftHandle);
    if (it == g_handles.end()) return FT_INVALID_HANDLE;
    h = it->second;
    g_handles.erase(it);
  }
  std::lock_guard<std::mutex> lock(h->lock);
  usbf::CloseContext(h->context);
  h->context = nullptr;
  return FT_OK;
}

// Pulls until enough bytes are buffered or the timeout passes, and sleeps 1 ms only when a pull
// brought nothing new. On timeout it returns FT_OK with fewer bytes. With a read timeout of 0, one
// pull is made and whatever it buffered is returned. A request of 0 bytes skips the loop and
// returns 0. Bytes beyond the request stay buffered for the next read.
FT_STATUS FT_Read(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToRead, uint32_t *lpBytesReturned) {
  if ((!lpBuffer && dwBytesToRead > 0) || !lpBytesReturned) return FT_INVALID_PARAMETER;
  *lpBytesReturned = 0;
  return WithHandle(ftHandle, [&](Handle &h) {
    uint32_t start = plat::TickCount();
    while (h.rx.Size() < dwBytesToRead) {
      size_t before = h.rx.Size();
      if (!Pull(h)) return FT_IO_ERROR;
      if (h.rx.Size() >= dwBytesToRead || plat::TickElapsed(plat::TickCount(), start) >= h.readTimeoutMs) break;
      if (h.rx.Size() == before) plat::Sleep(1);
    }
    *lpBytesReturned = static_cast<uint32_t>(h.rx.Take(static_cast<uint8_t *>(lpBuffer), dwBytesToRead));
    return FT_OK;
  });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToWrite, uint32_t *lpBytesWritten) {
  if ((!lpBuffer && dwBytesToWrite > 0) || !lpBytesWritten) return FT_INVALID_PARAMETER;
  *lpBytesWritten = 0;
  return WithHandle(ftHandle, [&](Handle &h) {
    // Writes directly, bypassing the receive buffer. The count reported is what libftdi1 says it
    // wrote.
    int n = ftdi_write_data(h.context, static_cast<const unsigned char *>(lpBuffer), static_cast<int>(dwBytesToWrite));
    if (n < 0) return FT_IO_ERROR;
    *lpBytesWritten = static_cast<uint32_t>(n);
    return FT_OK;
  });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar) {
  return WithHandle(ftHandle, [&](Handle &h) {
    int r = FlowControl == kFlowXonXoff ? ftdi_setflowctrl_xonxoff(h.context, XonChar, XoffChar)
                                        : ftdi_setflowctrl(h.context, FlowControl);
    return r < 0 ? FT_IO_ERROR : FT_OK;
  });
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, uint32_t Mask) {
  return WithHandle(ftHandle, [&](Handle &h) {
    // The local buffer is cleared along with the device's, because bytes that were already pulled
    // would otherwise survive the purge and reach the next FT_Read.
    if (Mask & FT_PURGE_RX) {
      h.rx.Clear();
      if (ftdi_tciflush(h.context) < 0) return FT_IO_ERROR;
    }
    if ((Mask & FT_PURGE_TX) && ftdi_tcoflush(h.context) < 0) return FT_IO_ERROR;
    return FT_OK;
  });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout) {
  return WithHandle(ftHandle, [&](Handle &h) {
    h.readTimeoutMs = ReadTimeout;
    // A write timeout of 0 leaves libftdi1's current value in place.
    if (WriteTimeout > 0) h.context->usb_write_timeout = static_cast<int>(WriteTimeout);
    return FT_OK;
  });
}

// Pulls first, so the reported count includes bytes that were still waiting in the bridge. Once
// pulled, they stay buffered for FT_Read.
FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, uint32_t *dwRxBytes, uint32_t *dwTxBytes, uint32_t *dwEventDWord) {
  if (!dwRxBytes || !dwTxBytes || !dwEventDWord) return FT_INVALID_PARAMETER;
  return WithHandle(ftHandle, [&](Handle &h) {
    if (!Pull(h)) return FT_IO_ERROR;
    *dwRxBytes = static_cast<uint32_t>(h.rx.Size());
    *dwTxBytes = 0;  // libftdi1 writes synchronously: nothing waits to be sent
    *dwEventDWord = 0;
    return FT_OK;
  });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency) {
  return WithHandle(ftHandle, [&](Handle &h) {
    // The value is passed to libftdi1 unchanged.
    return ftdi_set_latency_timer(h.context, ucLatency) < 0 ? FT_IO_ERROR : FT_OK;
  });
}

FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable) {
  return WithHandle(ftHandle, [&](Handle &h) {
    return ftdi_set_bitmode(h.context, ucMask, ucEnable) < 0 ? FT_IO_ERROR : FT_OK;
  });
}

FT_STATUS FT_GetBitMode(FT_HANDLE ftHandle, uint8_t *pucMode) {
  if (!pucMode) return FT_INVALID_PARAMETER;
  return WithHandle(ftHandle, [&](Handle &h) {
    unsigned char pins = 0;
    // What is returned is the current pin state read from the bridge, not a stored mode.
    if (ftdi_read_pins(h.context, &pins) < 0) return FT_IO_ERROR;
    *pucMode = pins;
    return FT_OK;
  });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, uint32_t ulInTransferSize, uint32_t ulOutTransferSize) {
  return WithHandle(ftHandle, [&](Handle &h) {
    // A size of 0 leaves that direction's chunk size unchanged.
    if (ulInTransferSize > 0 && ftdi_read_data_set_chunksize(h.context, ulInTransferSize) < 0) return FT_IO_ERROR;
    if (ulOutTransferSize > 0 && ftdi_write_data_set_chunksize(h.context, ulOutTransferSize) < 0) return FT_IO_ERROR;
    return FT_OK;
  });
}

FT_STATUS FT_CreateDeviceInfoList(uint32_t *lpdwNumDevs) {
  if (!lpdwNumDevs) return FT_INVALID_PARAMETER;
  // The scan runs before g_lock is taken. Only the swap of the snapshot happens under the lock.
  std::vector<ListedDevice> devices = usbf::ScanDevices();
  std::lock_guard<std::mutex> lock(g_lock);
  g_list = std::move(devices);
  *lpdwNumDevs = static_cast<uint32_t>(g_list.size());
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE *pDest, uint32_t *lpdwNumDevs) {
  if (!pDest || !lpdwNumDevs) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_lock);
  // Fills exactly one node per device in the last snapshot, so pDest must have room for the count
  // given by FT_CreateDeviceInfoList.
  for (size_t i = 0; i < g_list.size(); ++i) {
    FT_DEVICE_LIST_INFO_NODE &node = pDest[i];
    std::memset(&node, 0, sizeof node);
    node.ftHandle = HandleAt(g_list[i].location);
    // A device counts as opened only if a handle registered in this library points at its
    // location.
    node.Flags = node.ftHandle ? FT_FLAGS_OPENED : 0;
    node.Type = g_list[i].type;
    node.ID = g_list[i].id;
    node.LocId = g_list[i].location;
    usbf::CopyText(node.SerialNumber, sizeof node.SerialNumber, g_list[i].serial);
    usbf::CopyText(node.Description, sizeof node.Description, g_list[i].description);
  }
  *lpdwNumDevs = static_cast<uint32_t>(g_list.size());
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfoDetail(uint32_t dwIndex, uint32_t *lpdwFlags, uint32_t *lpdwType, uint32_t *lpdwID,
                                 uint32_t *lpdwLocId, void *lpSerialNumber, void *lpDescription,
                                 FT_HANDLE *pftHandle) {
  // Reads only the snapshot; a device attached since then is not seen until the next
  // FT_CreateDeviceInfoList.
  std::lock_guard<std::mutex> lock(g_lock);
  if (dwIndex >= g_list.size()) return FT_DEVICE_NOT_FOUND;
  const ListedDevice &device = g_list[dwIndex];
  FT_HANDLE open = HandleAt(device.location);
  // Every out-pointer may be null and is then skipped. CopyText also ignores null text buffers.
  if (lpdwFlags) *lpdwFlags = open ? FT_FLAGS_OPENED : 0;
  if (lpdwType) *lpdwType = device.type;
  if (lpdwID) *lpdwID = device.id;
  if (lpdwLocId) *lpdwLocId = device.location;
  usbf::CopyText(lpSerialNumber, usbf::kSerialBufferSize, device.serial);
  usbf::CopyText(lpDescription, usbf::kDescriptionBufferSize, device.description);
  if (pftHandle) *pftHandle = open;
  return FT_OK;
}

FT_STATUS FT_SetEventNotification(FT_HANDLE ftHandle, uint32_t, void *) {
  // Event notification has no counterpart over libftdi1; nothing calls this.
  return WithHandle(ftHandle, [](Handle &) { return FT_NOT_SUPPORTED; });
}

// Reads the whole image from the device on every call. An image whose checksum or string pointers
// fail gives FT_EEPROM_NOT_PROGRAMMED.
FT_STATUS FT_EE_UASize(FT_HANDLE ftHandle, uint32_t *lpdwSize) {
  if (!lpdwSize) return FT_INVALID_PARAMETER;
  return WithHandle(ftHandle, [&](Handle &h) {
    EepromImage image{};
    if (!ReadImage(h, image)) return FT_EEPROM_READ_FAILED;
    auto area = usbf::FindUserArea(image);
    if (!area) return FT_EEPROM_NOT_PROGRAMMED;
    *lpdwSize = static_cast<uint32_t>(area->size);
    return FT_OK;
  });
}

FT_STATUS FT_EE_UARead(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen, uint32_t *lpdwBytesRead) {
  if (!pucData || !lpdwBytesRead) return FT_INVALID_PARAMETER;
  *lpdwBytesRead = 0;
  return WithHandle(ftHandle, [&](Handle &h) {
    EepromImage image{};
    if (!ReadImage(h, image)) return FT_EEPROM_READ_FAILED;
    auto area = usbf::FindUserArea(image);
    if (!area) return FT_EEPROM_NOT_PROGRAMMED;
    *lpdwBytesRead = static_cast<uint32_t>(usbf::ReadUserArea(image, *area, pucData, dwDataLen));
    return FT_OK;
  });
}

// Data longer than the user area is refused before anything is written.
FT_STATUS FT_EE_UAWrite(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen) {
  if (!pucData && dwDataLen > 0) return FT_INVALID_PARAMETER;
  return WithHandle(ftHandle, [&](Handle &h) {
    EepromImage image{};
    if (!ReadImage(h, image)) return FT_EEPROM_READ_FAILED;
    auto area = usbf::FindUserArea(image);
    if (!area) return FT_EEPROM_NOT_PROGRAMMED;
    if (dwDataLen > area->size) return FT_INVALID_PARAMETER;
    EepromImage updated = image;
    usbf::WriteUserArea(updated, *area, pucData, dwDataLen);
    // Writes only the words that changed, in ascending order, so the resealed checksum word 127 is
    // written last.
    for (size_t w = 0; w < usbf::kEepromWords; ++w) {
      if (updated[w] == image[w]) continue;
      if (ControlOut(h, SIO_WRITE_EEPROM_REQUEST, updated[w], static_cast<uint16_t>(w)) != FT_OK)
        return FT_EEPROM_WRITE_FAILED;
    }
    return FT_OK;
  });
}

// gone is set whatever libusb_reset_device returns. LIBUSB_ERROR_NOT_FOUND, which libusb reports
// when the device re-enumerates after the reset, counts as success.
FT_STATUS FT_CyclePort(FT_HANDLE ftHandle) {
  return WithHandle(ftHandle, [&](Handle &h) {
    // A port reset makes the bridge reload its EEPROM; the system then lists it anew. Only
    // FT_Close is left for this handle.
    int r = libusb_reset_device(h.context->usb_dev);
    h.gone = true;
    return r == 0 || r == LIBUSB_ERROR_NOT_FOUND ? FT_OK : FT_IO_ERROR;
  });
}

FT_STATUS FT_EraseEE(FT_HANDLE ftHandle) {
  return WithHandle(ftHandle, [&](Handle &h) {
    // After an erase the checksum no longer matches, so the FT_EE_UA functions report
    // FT_EEPROM_NOT_PROGRAMMED until the image is written again.
    return ControlOut(h, SIO_ERASE_EEPROM_REQUEST, 0, 0) == FT_OK ? FT_OK : FT_EEPROM_ERASE_FAILED;
  });
}

FT_STATUS FT_WriteEE(FT_HANDLE ftHandle, uint32_t dwWordOffset, uint16_t wValue) {
  // The offset is checked before the handle is looked up. The word is written raw with no
  // resealing, so a caller changing words must also write the value from EepromChecksum to word
  // 127.
  if (dwWordOffset >= usbf::kEepromWords) return FT_INVALID_PARAMETER;
  return WithHandle(ftHandle, [&](Handle &h) {
    return ControlOut(h, SIO_WRITE_EEPROM_REQUEST, wValue, static_cast<uint16_t>(dwWordOffset)) == FT_OK
               ? FT_OK
               : FT_EEPROM_WRITE_FAILED;
  });
}

}  // extern "C"
