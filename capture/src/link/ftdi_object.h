// Run-time loading of the USB bridge library ("usbflib.dll", libusbflib.so on this system or the
// device simulator) and the thin wrappers through which the rest of the capture library calls it.
// The capture library never links the bridge library: it resolves 24 functions by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "d2xx.h"
#include "platform/system.h"

namespace vexohw {

// Holder of one run-time loaded library. Written only while the capture library loads and
// unloads; read by every thread afterwards.
class CDllObject {
 public:
  CDllObject() = default;
  virtual ~CDllObject() = default;  // does not unload: the library stays mapped until exit
  CDllObject(const CDllObject &) = delete;
  CDllObject &operator=(const CDllObject &) = delete;

  // 1 once loaded and resolved (also when it already was), 0 when the file cannot be loaded or a
  // name is missing.
  virtual int Load(const std::string &path);
  virtual void Unload();
  // Binds the entry points; the base binds none.
  virtual int Resolve() { return 1; }
  // Forgets the entry points.
  virtual int Clear() { return 1; }

  bool IsLoaded() const { return loaded_ != 0; }
  const std::string &Path() const { return path_; }

 protected:
  plat::LibraryHandle Module() const { return module_; }
  void SetLoaded(int loaded) { loaded_ = loaded; }

 private:
  int loaded_ = 0;
  plat::LibraryHandle module_ = nullptr;
  std::string path_;  // full path, never cut: a cut path would load another file
};

// The bridge's status for "no such function": what a wrapper returns when its slot is empty.
inline constexpr FT_STATUS kMissingFunction = FT_OTHER_ERROR;  // 18

// The bridge library with its 24 entry points, in the order they are resolved.
class CFTDIObject : public CDllObject {
 public:
  // Slot positions, in the order the names are resolved.
  enum Slot : size_t {
    kOpen, kOpenEx, kListDevices, kClose, kRead, kWrite, kSetFlowControl, kPurge, kSetTimeouts, kGetStatus,
    kSetLatencyTimer, kSetBitMode, kGetBitMode, kSetUSBParameters, kCreateDeviceInfoList, kGetDeviceInfoList,
    kGetDeviceInfoDetail, kSetEventNotification, kEE_UAWrite, kEE_UARead, kEE_UASize, kCyclePort, kEraseEE,
    kWriteEE,
  };
  static constexpr size_t kSlotCount = 24;
  // The names in slot order. Five of them are never called but a library without them is refused.
  static const std::array<const char *, kSlotCount> kSlotNames;

  CFTDIObject() = default;
  ~CFTDIObject() override = default;

  int Resolve() override;
  int Clear() override;

  // Link configuration applied at every opening of a device link and every settings apply:
  // latency timer 2 ms, transfer sizes 65536 in and out, RTS/CTS flow control, purge receive
  // then transmit, bit mode 0xFF / 0x40 (synchronous FIFO). Statuses are not checked; an empty
  // slot is skipped and the sequence goes on.
  void ConfigureLink(FT_HANDLE handle) const;

  // Wrappers: call the slot, or return kMissingFunction when it is empty. The configuration
  // wrappers pass the fixed values of ConfigureLink.
  FT_STATUS Open(int deviceIndex, FT_HANDLE *handle) const;
  FT_STATUS ListDevices(uint32_t *locations, uint32_t *count) const;  // flags 0x20000004
  FT_STATUS Close(FT_HANDLE handle) const;
  FT_STATUS Read(FT_HANDLE handle, void *buffer, uint32_t toRead, uint32_t *read) const;
  FT_STATUS Write(FT_HANDLE handle, const void *bytes, uint32_t toWrite, uint32_t *written) const;
  FT_STATUS SetFlowControl(FT_HANDLE handle) const;
  FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) const;
  FT_STATUS GetStatus(FT_HANDLE handle, uint32_t *rxBytes, uint32_t *txBytes, uint32_t *events) const;
  FT_STATUS SetLatencyTimer(FT_HANDLE handle) const;
  FT_STATUS SetBitMode(FT_HANDLE handle) const;
  FT_STATUS SetUSBParameters(FT_HANDLE handle) const;
  FT_STATUS CreateDeviceInfoList(uint32_t *count) const;
  FT_STATUS GetDeviceInfoDetail(uint32_t index, uint32_t *flags, uint32_t *type, uint32_t *id, uint32_t *location,
                                char serial[16], char description[64], FT_HANDLE *handle) const;
  FT_STATUS EE_UASize(FT_HANDLE handle, uint32_t *size) const;
  FT_STATUS EE_UARead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *read) const;
  FT_STATUS EE_UAWrite(FT_HANDLE handle, uint8_t *buffer, uint32_t length) const;
  FT_STATUS EraseEE(FT_HANDLE handle) const;
  FT_STATUS WriteEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t value) const;
  FT_STATUS CyclePort(FT_HANDLE handle) const;

 protected:
  // Entry points as returned by the loader; typed at the call. Derived test holders may empty one.
  std::array<void *, kSlotCount> slots_{};
};

// Path of the bridge library: the program folder plus the Linux name of "usbflib.dll".
std::string BridgeLibraryPath();

// Loads the bridge library into ftdi from BridgeLibraryPath(). On failure shows the message
// "usbflib.dll is no find!" and returns 0 (the capture library then refuses to load); 1 on
// success.
int LoadBridgeLibrary(CFTDIObject &ftdi);

}  // namespace vexohw
