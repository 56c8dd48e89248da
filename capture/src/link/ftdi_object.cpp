/*
 * Loads a shared library by path and binds the bridge's 24 entry points by name into the slot
 * array, one slot per name in kSlotNames order. Load unloads any earlier module, maps the file and
 * calls the virtual Resolve, which marks the holder loaded only after every name was found. Each
 * wrapper casts its slot to the bridge's signature at the call and returns kMissingFunction when
 * the slot is empty. ConfigureLink chains the configuration wrappers, and LoadBridgeLibrary loads
 * from the program folder and reports a failure to the user.
 */
#include "ftdi_object.h"

#include "message_box.h"

namespace vexohw {

// A second call after success returns 1 without reloading. After a failed call the holder is not
// loaded, so the next call unloads the old module and maps the file again. The path is recorded
// even when loading then fails.
int CDllObject::Load(const std::string &path) {
  if (loaded_) return 1;
  Unload();
  path_ = path;
  module_ = plat::LoadLibraryFile(path);
  if (!module_) return 0;
  return Resolve();
}

// Clear runs before the module is freed, so no wrapper keeps an address into code that is no
// longer mapped.
void CDllObject::Unload() {
  Clear();
  loaded_ = 0;
  if (module_) {
    plat::FreeLibraryFile(module_);
    module_ = nullptr;
  }
}

// The order must match the Slot enum: each wrapper casts its slot to one signature, so a swapped
// name would be called with the wrong arguments.
const std::array<const char *, CFTDIObject::kSlotCount> CFTDIObject::kSlotNames = {
    "FT_Open",          "FT_OpenEx",           "FT_ListDevices",       "FT_Close",
    "FT_Read",          "FT_Write",            "FT_SetFlowControl",    "FT_Purge",
    "FT_SetTimeouts",   "FT_GetStatus",        "FT_SetLatencyTimer",   "FT_SetBitMode",
    "FT_GetBitMode",    "FT_SetUSBParameters", "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList",
    "FT_GetDeviceInfoDetail", "FT_SetEventNotification", "FT_EE_UAWrite", "FT_EE_UARead",
    "FT_EE_UASize",     "FT_CyclePort",        "FT_EraseEE",           "FT_WriteEE",
};

// If the tenth name is missing, slots 0 to 8 hold addresses, the call returns 0 and Load returns 0
// with IsLoaded() false.
int CFTDIObject::Resolve() {
  for (size_t i = 0; i < kSlotCount; ++i) {
    void *address = plat::LibrarySymbol(Module(), kSlotNames[i]);
    if (!address) return 0;  // slots bound so far stay bound; the holder stays unloaded
    slots_[i] = address;
  }
  SetLoaded(1);
  return 1;
}

int CFTDIObject::Clear() {
  slots_.fill(nullptr);
  return 1;
}

namespace {

// The entry point of a slot with the type the bridge library gives it.
template <typename Fn>
Fn As(void *address) {
  // An empty slot casts to a null function pointer, which is what every wrapper tests before
  // calling.
  return reinterpret_cast<Fn>(address);
}

}  // namespace

FT_STATUS CFTDIObject::Open(int deviceIndex, FT_HANDLE *handle) const {
  auto fn = As<FT_STATUS (*)(int, FT_HANDLE *)>(slots_[kOpen]);
  return fn ? fn(deviceIndex, handle) : kMissingFunction;
}

FT_STATUS CFTDIObject::ListDevices(uint32_t *locations, uint32_t *count) const {
  auto fn = As<FT_STATUS (*)(void *, void *, uint32_t)>(slots_[kListDevices]);
  // With these flags the bridge fills locations with one location value per attached device and
  // writes their number to count, so the caller's array needs room for every attached device.
  return fn ? fn(locations, count, FT_LIST_ALL | FT_OPEN_BY_LOCATION) : kMissingFunction;
}

FT_STATUS CFTDIObject::Close(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE)>(slots_[kClose]);
  return fn ? fn(handle) : kMissingFunction;
}

FT_STATUS CFTDIObject::Read(FT_HANDLE handle, void *buffer, uint32_t toRead, uint32_t *read) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, void *, uint32_t, uint32_t *)>(slots_[kRead]);
  return fn ? fn(handle, buffer, toRead, read) : kMissingFunction;
}

FT_STATUS CFTDIObject::Write(FT_HANDLE handle, const void *bytes, uint32_t toWrite, uint32_t *written) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, void *, uint32_t, uint32_t *)>(slots_[kWrite]);
  // The bridge's signature takes a non-const buffer; it only reads it.
  return fn ? fn(handle, const_cast<void *>(bytes), toWrite, written) : kMissingFunction;
}

FT_STATUS CFTDIObject::SetFlowControl(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint16_t, uint8_t, uint8_t)>(slots_[kSetFlowControl]);
  // The two trailing zeros are the on and off characters, which RTS/CTS flow control does not use.
  return fn ? fn(handle, 0x100, 0, 0) : kMissingFunction;
}

FT_STATUS CFTDIObject::Purge(FT_HANDLE handle, uint32_t mask) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint32_t)>(slots_[kPurge]);
  return fn ? fn(handle, mask) : kMissingFunction;
}

FT_STATUS CFTDIObject::GetStatus(FT_HANDLE handle, uint32_t *rxBytes, uint32_t *txBytes, uint32_t *events) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint32_t *, uint32_t *, uint32_t *)>(slots_[kGetStatus]);
  return fn ? fn(handle, rxBytes, txBytes, events) : kMissingFunction;
}

FT_STATUS CFTDIObject::SetLatencyTimer(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint8_t)>(slots_[kSetLatencyTimer]);
  return fn ? fn(handle, 2) : kMissingFunction;
}

FT_STATUS CFTDIObject::SetBitMode(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint8_t, uint8_t)>(slots_[kSetBitMode]);
  return fn ? fn(handle, 0xFF, 0x40) : kMissingFunction;
}

FT_STATUS CFTDIObject::SetUSBParameters(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint32_t, uint32_t)>(slots_[kSetUSBParameters]);
  return fn ? fn(handle, 65536, 65536) : kMissingFunction;
}

FT_STATUS CFTDIObject::CreateDeviceInfoList(uint32_t *count) const {
  auto fn = As<FT_STATUS (*)(uint32_t *)>(slots_[kCreateDeviceInfoList]);
  return fn ? fn(count) : kMissingFunction;
}

FT_STATUS CFTDIObject::GetDeviceInfoDetail(uint32_t index, uint32_t *flags, uint32_t *type, uint32_t *id,
                                           uint32_t *location, char serial[16], char description[64],
                                           FT_HANDLE *handle) const {
  auto fn = As<FT_STATUS (*)(uint32_t, uint32_t *, uint32_t *, uint32_t *, uint32_t *, void *, void *, FT_HANDLE *)>(
      slots_[kGetDeviceInfoDetail]);
  return fn ? fn(index, flags, type, id, location, serial, description, handle) : kMissingFunction;
}

FT_STATUS CFTDIObject::EE_UASize(FT_HANDLE handle, uint32_t *size) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint32_t *)>(slots_[kEE_UASize]);
  return fn ? fn(handle, size) : kMissingFunction;
}

FT_STATUS CFTDIObject::EE_UARead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *read) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint8_t *, uint32_t, uint32_t *)>(slots_[kEE_UARead]);
  return fn ? fn(handle, buffer, length, read) : kMissingFunction;
}

FT_STATUS CFTDIObject::EE_UAWrite(FT_HANDLE handle, uint8_t *buffer, uint32_t length) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint8_t *, uint32_t)>(slots_[kEE_UAWrite]);
  return fn ? fn(handle, buffer, length) : kMissingFunction;
}

FT_STATUS CFTDIObject::EraseEE(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE)>(slots_[kEraseEE]);
  return fn ? fn(handle) : kMissingFunction;
}

FT_STATUS CFTDIObject::WriteEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t value) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE, uint32_t, uint16_t)>(slots_[kWriteEE]);
  return fn ? fn(handle, wordOffset, value) : kMissingFunction;
}

FT_STATUS CFTDIObject::CyclePort(FT_HANDLE handle) const {
  auto fn = As<FT_STATUS (*)(FT_HANDLE)>(slots_[kCyclePort]);
  return fn ? fn(handle) : kMissingFunction;
}

// The steps run in this fixed order on the given handle only. The purges come after the latency
// and transfer-size changes and before the bit mode is set.
void CFTDIObject::ConfigureLink(FT_HANDLE handle) const {
  SetLatencyTimer(handle);
  SetUSBParameters(handle);
  SetFlowControl(handle);
  Purge(handle, FT_PURGE_RX);
  Purge(handle, FT_PURGE_TX);
  SetBitMode(handle);
}

// On this system LinuxLibraryName gives the library's own file name for "usbflib.dll"; ProgramFile
// puts it in the program folder.
std::string BridgeLibraryPath() { return plat::ProgramFile(plat::LinuxLibraryName("usbflib.dll")); }

// Load also returns 1 when the library is already loaded, so a repeated call neither reloads it
// nor shows the message.
int LoadBridgeLibrary(CFTDIObject &ftdi) {
  if (ftdi.Load(BridgeLibraryPath())) return 1;
  ShowMessageBox("usbflib.dll is no find!");
  return 0;
}

}  // namespace vexohw
