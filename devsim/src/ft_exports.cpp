// The 24 bridge driver functions, answered by the simulated devices. Every call is logged.

// First, so that the driver functions are declared with default visibility before any other
// header brings d2xx.h in.
#pragma GCC visibility push(default)
#include "d2xx.h"
#pragma GCC visibility pop

#include <cstring>

#include "eeprom_image.h"
#include "ft_text.h"
#include "platform/clock.h"
#include "simulator.h"

namespace devsim {
namespace {

using Lock = std::lock_guard<std::mutex>;

// Pointer arguments go into the log as their address value, so the log holds only integers;
// FT_OpenEx also uses this to read a location passed in pArg1.
uint64_t PointerArg(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Records one call with its arguments, any written bytes and its status, then returns the status
// so that each export can end with this call. Without an explicit device, the device is looked up
// from the handle; the opens pass it explicitly because a failed open has no handle.
FT_STATUS Logged(Simulator &sim, const char *function, FT_HANDLE handle, std::vector<uint64_t> args,
                 FT_STATUS status, std::vector<uint8_t> data = {}, DeviceId device = kNoDevice) {
  if (device == kNoDevice) device = sim.DeviceOf(handle);
  sim.Log(CallRecord{function, device, handle, std::move(args), std::move(data), status});
  return status;
}

// Runs body(device) for a usable handle; the call is logged either way.
template <typename Body>
FT_STATUS OnHandle(const char *function, FT_HANDLE handle, std::vector<uint64_t> args, Body body,
                   std::vector<uint8_t> data = {}) {
  Simulator &sim = Simulator::Instance();
  // The simulator lock covers both the body and the log entry, so one call's effect and its record
  // cannot interleave with another thread's call.
  Lock lock(sim.lock());
  FT_STATUS status = FT_OK;
  // The body runs only when Use yields a device; otherwise the status Use left is logged and
  // returned.
  if (SimDevice *device = sim.Use(handle, status)) status = body(*device);
  return Logged(sim, function, handle, std::move(args), status, std::move(data));
}

// Shared by both opens. A missing device gives FT_DEVICE_NOT_FOUND and an already open one
// FT_DEVICE_NOT_OPENED. Only success writes *pHandle, which callers nulled first, so a failed open
// logs a null handle.
FT_STATUS Open(Simulator &sim, SimDevice *device, FT_HANDLE *pHandle) {
  if (!device) return FT_DEVICE_NOT_FOUND;
  if (device->openHandle) return FT_DEVICE_NOT_OPENED;  // one handle per device, as the driver has it
  *pHandle = sim.OpenHandle(*device);
  return FT_OK;
}

}  // namespace
}  // namespace devsim

using namespace devsim;

extern "C" {

// Opens by position in the list attached right now. A negative or too-large index finds no device:
// with two attached, index 2 gives FT_DEVICE_NOT_FOUND.
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE *pHandle) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  // With nowhere to store a handle, nothing is opened, but the attempt is still logged.
  if (!pHandle) return Logged(sim, "FT_Open", nullptr, {static_cast<uint64_t>(deviceNumber)}, FT_INVALID_PARAMETER);
  *pHandle = nullptr;
  std::vector<SimDevice *> attached = sim.Attached();
  SimDevice *device = deviceNumber >= 0 && static_cast<size_t>(deviceNumber) < attached.size()
                          ? attached[static_cast<size_t>(deviceNumber)]
                          : nullptr;
  FT_STATUS status = Open(sim, device, pHandle);
  return Logged(sim, "FT_Open", *pHandle, {static_cast<uint64_t>(deviceNumber)}, status, {},
                device ? device->id() : kNoDevice);
}

// Only location, serial number and description are accepted. For a location, pArg1 carries the
// number itself rather than pointing to it, so a null pArg1 means location 0.
FT_STATUS FT_OpenEx(void *pArg1, uint32_t Flags, FT_HANDLE *pHandle) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  std::vector<uint64_t> args{PointerArg(pArg1), Flags};
  if (!pHandle) return Logged(sim, "FT_OpenEx", nullptr, args, FT_INVALID_PARAMETER);
  *pHandle = nullptr;
  bool byText = Flags == FT_OPEN_BY_SERIAL_NUMBER || Flags == FT_OPEN_BY_DESCRIPTION;
  // Serial and description searches need a string; any other flag value is refused before the
  // device search.
  if (Flags != FT_OPEN_BY_LOCATION && !(byText && pArg1)) return Logged(sim, "FT_OpenEx", nullptr, args, FT_INVALID_PARAMETER);
  SimDevice *found = nullptr;
  // The first attached device that compares equal wins; serial and description are compared with
  // the NUL-terminated text at pArg1.
  for (SimDevice *device : sim.Attached()) {
    if (Flags == FT_OPEN_BY_LOCATION ? device->location() == static_cast<uint32_t>(PointerArg(pArg1))
        : Flags == FT_OPEN_BY_SERIAL_NUMBER ? device->serial() == static_cast<const char *>(pArg1)
                                            : device->description() == static_cast<const char *>(pArg1)) {
      found = device;
      break;
    }
  }
  FT_STATUS status = Open(sim, found, pHandle);
  return Logged(sim, "FT_OpenEx", *pHandle, args, status, {}, found ? found->id() : kNoDevice);
}

// Answers only two requests: the device count, and all devices by location into an array. Every
// other flag combination is FT_NOT_SUPPORTED.
FT_STATUS FT_ListDevices(void *pArg1, void *pArg2, uint32_t Flags) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  std::vector<SimDevice *> attached = sim.Attached();
  FT_STATUS status = FT_NOT_SUPPORTED;
  if (Flags == FT_LIST_NUMBER_ONLY) {
    status = pArg1 ? FT_OK : FT_INVALID_PARAMETER;
    if (pArg1) *static_cast<uint32_t *>(pArg1) = static_cast<uint32_t>(attached.size());
  } else if (Flags == (FT_LIST_ALL | FT_OPEN_BY_LOCATION)) {
    status = pArg1 && pArg2 ? FT_OK : FT_INVALID_PARAMETER;
    if (status == FT_OK) {
      auto *locations = static_cast<uint32_t *>(pArg1);
      // At most usbf::kMaxListedLocations locations are written to the caller's array, while pArg2
      // receives the full attached count.
      for (size_t i = 0; i < attached.size() && i < usbf::kMaxListedLocations; ++i)
        locations[i] = attached[i]->location();
      *static_cast<uint32_t *>(pArg2) = static_cast<uint32_t>(attached.size());
    }
  }
  return Logged(sim, "FT_ListDevices", nullptr, {Flags}, status);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  // Looked up before CloseHandle, so the log still names the device the handle belonged to.
  DeviceId device = sim.DeviceOf(ftHandle);
  // When CloseHandle reports failure, the status is FT_INVALID_HANDLE.
  FT_STATUS status = sim.CloseHandle(ftHandle) ? FT_OK : FT_INVALID_HANDLE;
  return Logged(sim, "FT_Close", ftHandle, {}, status, {}, device);
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToRead, uint32_t *lpBytesReturned) {
  // Zeroed before the handle is checked, so a caller sees 0 bytes even when the handle is
  // unusable.
  if (lpBytesReturned) *lpBytesReturned = 0;
  return OnHandle("FT_Read", ftHandle, {dwBytesToRead}, [&](SimDevice &device) -> FT_STATUS {
    // A null buffer is accepted only for a zero-byte read.
    if ((!lpBuffer && dwBytesToRead > 0) || !lpBytesReturned) return FT_INVALID_PARAMETER;
    // An armed read fault is used up here and returns FT_IO_ERROR, leaving the reply queue
    // untouched.
    if (device.TakeFault(Fault::ReadFailure)) return FT_IO_ERROR;
    // The simulator never waits: a read takes what is there now, as after an expired time-out.
    *lpBytesReturned = static_cast<uint32_t>(
        device.Take(static_cast<uint8_t *>(lpBuffer), dwBytesToRead, plat::TickCount()));
    return FT_OK;
  });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToWrite, uint32_t *lpBytesWritten) {
  if (lpBytesWritten) *lpBytesWritten = 0;
  std::vector<uint8_t> bytes;
  // Copied up front so the log holds the written bytes even when the call fails; a null buffer
  // logs no data.
  if (lpBuffer) bytes.assign(static_cast<uint8_t *>(lpBuffer), static_cast<uint8_t *>(lpBuffer) + dwBytesToWrite);
  return OnHandle(
      "FT_Write", ftHandle, {dwBytesToWrite},
      [&](SimDevice &device) -> FT_STATUS {
        if ((!lpBuffer && dwBytesToWrite > 0) || !lpBytesWritten) return FT_INVALID_PARAMETER;
        if (device.TakeFault(Fault::WriteFailure)) return FT_IO_ERROR;
        // The full length is reported written, whatever Receive makes of the bytes; with no
        // capture hardware they are dropped.
        device.Receive(bytes.data(), bytes.size(), plat::TickCount());
        *lpBytesWritten = dwBytesToWrite;
        return FT_OK;
      },
      bytes);
}

// Flow control, time-outs, latency, bit mode and transfer sizes change nothing in the simulator;
// these calls only check the handle and log.
FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar) {
  return OnHandle("FT_SetFlowControl", ftHandle, {FlowControl, XonChar, XoffChar},
                  [](SimDevice &) -> FT_STATUS { return FT_OK; });
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, uint32_t Mask) {
  return OnHandle("FT_Purge", ftHandle, {Mask}, [&](SimDevice &device) -> FT_STATUS {
    // The two mask bits act independently. A receive purge drops only the replies already visible
    // at this tick, so a delayed reply survives it.
    if (Mask & FT_PURGE_RX) device.PurgeReceived(plat::TickCount());
    if (Mask & FT_PURGE_TX) device.PurgeTransmit();
    return FT_OK;
  });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout) {
  return OnHandle("FT_SetTimeouts", ftHandle, {ReadTimeout, WriteTimeout},
                  [](SimDevice &) -> FT_STATUS { return FT_OK; });
}

FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, uint32_t *dwRxBytes, uint32_t *dwTxBytes, uint32_t *dwEventDWord) {
  return OnHandle("FT_GetStatus", ftHandle, {}, [&](SimDevice &device) -> FT_STATUS {
    // All three outputs are required. The receive count comes from Waiting, which pumps the stream
    // first, so polling this status alone keeps pictures flowing.
    if (!dwRxBytes || !dwTxBytes || !dwEventDWord) return FT_INVALID_PARAMETER;
    if (device.TakeFault(Fault::StatusFailure)) return FT_IO_ERROR;
    *dwRxBytes = static_cast<uint32_t>(device.Waiting(plat::TickCount()));
    *dwTxBytes = 0;
    *dwEventDWord = 0;
    return FT_OK;
  });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency) {
  return OnHandle("FT_SetLatencyTimer", ftHandle, {ucLatency}, [](SimDevice &) -> FT_STATUS { return FT_OK; });
}

FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable) {
  return OnHandle("FT_SetBitMode", ftHandle, {ucMask, ucEnable}, [](SimDevice &) -> FT_STATUS { return FT_OK; });
}

FT_STATUS FT_GetBitMode(FT_HANDLE ftHandle, uint8_t *pucMode) {
  return OnHandle("FT_GetBitMode", ftHandle, {}, [&](SimDevice &) -> FT_STATUS {
    if (!pucMode) return FT_INVALID_PARAMETER;
    *pucMode = 0;
    return FT_OK;
  });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, uint32_t ulInTransferSize, uint32_t ulOutTransferSize) {
  return OnHandle("FT_SetUSBParameters", ftHandle, {ulInTransferSize, ulOutTransferSize},
                  [](SimDevice &) -> FT_STATUS { return FT_OK; });
}

FT_STATUS FT_CreateDeviceInfoList(uint32_t *lpdwNumDevs) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  if (!lpdwNumDevs) return Logged(sim, "FT_CreateDeviceInfoList", nullptr, {}, FT_INVALID_PARAMETER);
  // Freezes the device list. FT_GetDeviceInfoList and FT_GetDeviceInfoDetail read this snapshot,
  // so they show what was attached at the last call here.
  sim.TakeSnapshot();
  *lpdwNumDevs = static_cast<uint32_t>(sim.snapshot().size());
  return Logged(sim, "FT_CreateDeviceInfoList", nullptr, {}, FT_OK);
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE *pDest, uint32_t *lpdwNumDevs) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  if (!pDest || !lpdwNumDevs) return Logged(sim, "FT_GetDeviceInfoList", nullptr, {}, FT_INVALID_PARAMETER);
  const auto &list = sim.snapshot();
  // pDest must hold as many nodes as the last FT_CreateDeviceInfoList counted. Each node is zeroed
  // first, so any field not set below reads 0.
  for (size_t i = 0; i < list.size(); ++i) {
    FT_DEVICE_LIST_INFO_NODE &node = pDest[i];
    std::memset(&node, 0, sizeof node);
    SimDevice *device = sim.Device(list[i].device);
    // The handle and the opened flag come from the live device, not the snapshot. A device opened
    // after the snapshot shows as opened, and an entry whose device is gone gets a null handle.
    node.ftHandle = device ? sim.HandleOf(*device) : nullptr;
    node.Flags = node.ftHandle ? FT_FLAGS_OPENED : 0;
    node.Type = list[i].type;
    node.ID = list[i].bridgeId;
    node.LocId = list[i].location;
    usbf::CopyText(node.SerialNumber, sizeof node.SerialNumber, list[i].serial);
    usbf::CopyText(node.Description, sizeof node.Description, list[i].description);
  }
  *lpdwNumDevs = static_cast<uint32_t>(list.size());
  return Logged(sim, "FT_GetDeviceInfoList", nullptr, {}, FT_OK);
}

FT_STATUS FT_GetDeviceInfoDetail(uint32_t dwIndex, uint32_t *lpdwFlags, uint32_t *lpdwType, uint32_t *lpdwID,
                                 uint32_t *lpdwLocId, void *lpSerialNumber, void *lpDescription,
                                 FT_HANDLE *pftHandle) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  const auto &list = sim.snapshot();
  // An index past the snapshot gives FT_DEVICE_NOT_FOUND.
  if (dwIndex >= list.size()) return Logged(sim, "FT_GetDeviceInfoDetail", nullptr, {dwIndex}, FT_DEVICE_NOT_FOUND);
  const Simulator::Listed &entry = list[dwIndex];
  SimDevice *device = sim.Device(entry.device);
  FT_HANDLE open = device ? sim.HandleOf(*device) : nullptr;
  if (lpdwFlags) *lpdwFlags = open ? FT_FLAGS_OPENED : 0;
  if (lpdwType) *lpdwType = entry.type;
  if (lpdwID) *lpdwID = entry.bridgeId;
  if (lpdwLocId) *lpdwLocId = entry.location;
  // The call carries no buffer lengths, so the fixed usbf sizes bound the text copies.
  usbf::CopyText(lpSerialNumber, usbf::kSerialBufferSize, entry.serial);
  usbf::CopyText(lpDescription, usbf::kDescriptionBufferSize, entry.description);
  if (pftHandle) *pftHandle = open;
  return Logged(sim, "FT_GetDeviceInfoDetail", nullptr, {dwIndex}, FT_OK, {}, entry.device);
}

FT_STATUS FT_SetEventNotification(FT_HANDLE ftHandle, uint32_t Mask, void *Param) {
  // Event notification is refused, so the host has to poll.
  return OnHandle("FT_SetEventNotification", ftHandle, {Mask, PointerArg(Param)},
                  [](SimDevice &) -> FT_STATUS { return FT_NOT_SUPPORTED; });
}

FT_STATUS FT_EE_UASize(FT_HANDLE ftHandle, uint32_t *lpdwSize) {
  return OnHandle("FT_EE_UASize", ftHandle, {}, [&](SimDevice &device) -> FT_STATUS {
    if (!lpdwSize) return FT_INVALID_PARAMETER;
    // The size comes from the user area found in the device's EEPROM image; an image without one
    // gives FT_EEPROM_NOT_PROGRAMMED.
    auto area = usbf::FindUserArea(device.eeprom());
    if (!area) return FT_EEPROM_NOT_PROGRAMMED;
    *lpdwSize = static_cast<uint32_t>(area->size);
    return FT_OK;
  });
}

FT_STATUS FT_EE_UARead(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen, uint32_t *lpdwBytesRead) {
  if (lpdwBytesRead) *lpdwBytesRead = 0;
  return OnHandle("FT_EE_UARead", ftHandle, {dwDataLen}, [&](SimDevice &device) -> FT_STATUS {
    if (!pucData || !lpdwBytesRead) return FT_INVALID_PARAMETER;
    auto area = usbf::FindUserArea(device.eeprom());
    if (!area) return FT_EEPROM_NOT_PROGRAMMED;
    *lpdwBytesRead = static_cast<uint32_t>(usbf::ReadUserArea(device.eeprom(), *area, pucData, dwDataLen));
    return FT_OK;
  });
}

FT_STATUS FT_EE_UAWrite(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen) {
  std::vector<uint8_t> bytes;
  // Copied before the lock for the log, just like FT_Write.
  if (pucData) bytes.assign(pucData, pucData + dwDataLen);
  return OnHandle(
      "FT_EE_UAWrite", ftHandle, {dwDataLen},
      [&](SimDevice &device) -> FT_STATUS {
        if (!pucData && dwDataLen > 0) return FT_INVALID_PARAMETER;
        auto area = usbf::FindUserArea(device.eeprom());
        if (!area) return FT_EEPROM_NOT_PROGRAMMED;
        // A write larger than the user area is refused as a whole, not cut short.
        if (dwDataLen > area->size) return FT_INVALID_PARAMETER;
        // The checks come first, so an armed EEPROM fault is used up only by an otherwise valid
        // write, and it leaves the image unchanged.
        if (device.TakeFault(Fault::EepromFailure)) return FT_EEPROM_WRITE_FAILED;
        usbf::WriteUserArea(device.eeprom(), *area, bytes.data(), bytes.size());
        return FT_OK;
      },
      bytes);
}

FT_STATUS FT_CyclePort(FT_HANDLE ftHandle) {
  return OnHandle("FT_CyclePort", ftHandle, {}, [](SimDevice &device) -> FT_STATUS {
    // Detaches at once, dropping the handle and all queued data, and attaches again after the
    // configured delay; a zero delay attaches again before this call returns.
    device.StartCycle(plat::TickCount());
    return FT_OK;
  });
}

FT_STATUS FT_EraseEE(FT_HANDLE ftHandle) {
  return OnHandle("FT_EraseEE", ftHandle, {}, [](SimDevice &device) -> FT_STATUS {
    if (device.TakeFault(Fault::EepromFailure)) return FT_EEPROM_ERASE_FAILED;
    // The description and serial are read from the image only at attach, so after an erase they
    // stay the same until the next port cycle.
    device.eeprom() = usbf::BlankEeprom();
    return FT_OK;
  });
}

FT_STATUS FT_WriteEE(FT_HANDLE ftHandle, uint32_t dwWordOffset, uint16_t wValue) {
  return OnHandle("FT_WriteEE", ftHandle, {dwWordOffset, wValue}, [&](SimDevice &device) -> FT_STATUS {
    // Offsets from usbf::kEepromWords onward are refused before any armed fault is used up.
    if (dwWordOffset >= usbf::kEepromWords) return FT_INVALID_PARAMETER;
    if (device.TakeFault(Fault::EepromFailure)) return FT_EEPROM_WRITE_FAILED;
    device.eeprom()[dwWordOffset] = wValue;
    return FT_OK;
  });
}

}  // extern "C"
