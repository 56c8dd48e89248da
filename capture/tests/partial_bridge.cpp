// A bridge library that has every function the capture library resolves except
// FT_SetEventNotification, which the capture library never calls but still requires.
#include "d2xx.h"

// extern "C" keeps each name unmangled, so a lookup by its plain name finds it; default visibility
// exports it even when the build hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

// Both open calls fail without writing the handle, so a caller never gets a device to drive.
EXPORT FT_STATUS FT_Open(int, FT_HANDLE *) { return FT_DEVICE_NOT_FOUND; }
EXPORT FT_STATUS FT_OpenEx(void *, uint32_t, FT_HANDLE *) { return FT_DEVICE_NOT_FOUND; }
// Reports success but writes nothing into the caller's buffers.
EXPORT FT_STATUS FT_ListDevices(void *, void *, uint32_t) { return FT_OK; }
EXPORT FT_STATUS FT_Close(FT_HANDLE) { return FT_OK; }
// Data transfer and status queries report an I/O error rather than success with unset counts.
EXPORT FT_STATUS FT_Read(FT_HANDLE, void *, uint32_t, uint32_t *) { return FT_IO_ERROR; }
EXPORT FT_STATUS FT_Write(FT_HANDLE, void *, uint32_t, uint32_t *) { return FT_IO_ERROR; }
EXPORT FT_STATUS FT_SetFlowControl(FT_HANDLE, uint16_t, uint8_t, uint8_t) { return FT_OK; }
EXPORT FT_STATUS FT_Purge(FT_HANDLE, uint32_t) { return FT_OK; }
EXPORT FT_STATUS FT_SetTimeouts(FT_HANDLE, uint32_t, uint32_t) { return FT_OK; }
EXPORT FT_STATUS FT_GetStatus(FT_HANDLE, uint32_t *, uint32_t *, uint32_t *) { return FT_IO_ERROR; }
EXPORT FT_STATUS FT_SetLatencyTimer(FT_HANDLE, uint8_t) { return FT_OK; }
EXPORT FT_STATUS FT_SetBitMode(FT_HANDLE, uint8_t, uint8_t) { return FT_OK; }
EXPORT FT_STATUS FT_GetBitMode(FT_HANDLE, uint8_t *) { return FT_OK; }
EXPORT FT_STATUS FT_SetUSBParameters(FT_HANDLE, uint32_t, uint32_t) { return FT_OK; }
// The count is set to zero so a caller sees an empty device list and skips FT_GetDeviceInfoList's
// unwritten nodes.
EXPORT FT_STATUS FT_CreateDeviceInfoList(uint32_t *count) {
  *count = 0;
  return FT_OK;
}
EXPORT FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE *, uint32_t *) { return FT_OK; }
EXPORT FT_STATUS FT_GetDeviceInfoDetail(uint32_t, uint32_t *, uint32_t *, uint32_t *, uint32_t *, void *, void *,
                                        FT_HANDLE *) {
  return FT_DEVICE_NOT_FOUND;
}
// The EEPROM stubs report success without touching their output arguments.
EXPORT FT_STATUS FT_EE_UAWrite(FT_HANDLE, uint8_t *, uint32_t) { return FT_OK; }
EXPORT FT_STATUS FT_EE_UARead(FT_HANDLE, uint8_t *, uint32_t, uint32_t *) { return FT_OK; }
EXPORT FT_STATUS FT_EE_UASize(FT_HANDLE, uint32_t *) { return FT_OK; }
EXPORT FT_STATUS FT_CyclePort(FT_HANDLE) { return FT_OK; }
EXPORT FT_STATUS FT_EraseEE(FT_HANDLE) { return FT_OK; }
EXPORT FT_STATUS FT_WriteEE(FT_HANDLE, uint32_t, uint16_t) { return FT_OK; }
