/* The USB bridge driver interface the capture library calls.
 *
 * Two shared libraries implement it with these exact C names and signatures: libusbflib.so over
 * libftdi1 for attached hardware, and the device simulator for tests and machines without a
 * device. The capture library resolves the functions by name at run time and never links either.
 *
 * Every function returns an FT_STATUS; FT_OK (0) is success and every other value is a failure.
 * Calls on one handle may come from several threads of the capture library: a device's link lock
 * serialises all of them except the stream reader's FT_Read/FT_GetStatus, so implementations keep
 * their own per-handle lock.
 */
#ifndef VEXO_D2XX_H
#define VEXO_D2XX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t FT_STATUS;
typedef void *FT_HANDLE;

enum {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_BAUD_RATE = 7,
  FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
  FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
  FT_FAILED_TO_WRITE_DEVICE = 10,
  FT_EEPROM_READ_FAILED = 11,
  FT_EEPROM_WRITE_FAILED = 12,
  FT_EEPROM_ERASE_FAILED = 13,
  FT_EEPROM_NOT_PRESENT = 14,
  FT_EEPROM_NOT_PROGRAMMED = 15,
  FT_INVALID_ARGS = 16,
  FT_NOT_SUPPORTED = 17,
  FT_OTHER_ERROR = 18
};

/* FT_ListDevices flags: list every device, giving one location id per device. */
#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_LIST_ALL 0x20000000u
#define FT_OPEN_BY_SERIAL_NUMBER 1u
#define FT_OPEN_BY_DESCRIPTION 2u
#define FT_OPEN_BY_LOCATION 4u

/* FT_Purge masks. */
#define FT_PURGE_RX 1u
#define FT_PURGE_TX 2u

/* FT_GetDeviceInfoDetail flags. */
#define FT_FLAGS_OPENED 1u

typedef struct FT_DEVICE_LIST_INFO_NODE {
  uint32_t Flags;
  uint32_t Type;
  uint32_t ID;
  uint32_t LocId;
  char SerialNumber[16];
  char Description[64];
  FT_HANDLE ftHandle;
} FT_DEVICE_LIST_INFO_NODE;

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE *pHandle);
FT_STATUS FT_OpenEx(void *pArg1, uint32_t Flags, FT_HANDLE *pHandle);
FT_STATUS FT_ListDevices(void *pArg1, void *pArg2, uint32_t Flags);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
FT_STATUS FT_Read(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToRead, uint32_t *lpBytesReturned);
FT_STATUS FT_Write(FT_HANDLE ftHandle, void *lpBuffer, uint32_t dwBytesToWrite, uint32_t *lpBytesWritten);
FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, uint16_t FlowControl, uint8_t XonChar, uint8_t XoffChar);
FT_STATUS FT_Purge(FT_HANDLE ftHandle, uint32_t Mask);
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout);
FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, uint32_t *dwRxBytes, uint32_t *dwTxBytes, uint32_t *dwEventDWord);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency);
FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable);
FT_STATUS FT_GetBitMode(FT_HANDLE ftHandle, uint8_t *pucMode);
FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, uint32_t ulInTransferSize, uint32_t ulOutTransferSize);
FT_STATUS FT_CreateDeviceInfoList(uint32_t *lpdwNumDevs);
FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE *pDest, uint32_t *lpdwNumDevs);
FT_STATUS FT_GetDeviceInfoDetail(uint32_t dwIndex, uint32_t *lpdwFlags, uint32_t *lpdwType, uint32_t *lpdwID,
                                 uint32_t *lpdwLocId, void *lpSerialNumber, void *lpDescription,
                                 FT_HANDLE *pftHandle);
FT_STATUS FT_SetEventNotification(FT_HANDLE ftHandle, uint32_t Mask, void *Param);
FT_STATUS FT_EE_UAWrite(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen);
FT_STATUS FT_EE_UARead(FT_HANDLE ftHandle, uint8_t *pucData, uint32_t dwDataLen, uint32_t *lpdwBytesRead);
FT_STATUS FT_EE_UASize(FT_HANDLE ftHandle, uint32_t *lpdwSize);
FT_STATUS FT_CyclePort(FT_HANDLE ftHandle);
FT_STATUS FT_EraseEE(FT_HANDLE ftHandle);
FT_STATUS FT_WriteEE(FT_HANDLE ftHandle, uint32_t dwWordOffset, uint16_t wValue);

#ifdef __cplusplus
}
#endif

#endif
