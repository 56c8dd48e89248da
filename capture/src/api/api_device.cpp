// Device exports: snapshots and pictures, device and board information, register, zone and
// EEPROM access, the board-indexed exports and the exports that do nothing.
#include <cstring>

#include "api_export_helpers.h"
#include "vexohw.h"
#include "video_hardware_driver.h"

using vexohw::ChannelRef;
using vexohw::DeviceOps;
using vexohw::DeviceSubChannel;
using vexohw::kInvalidHandle;
using vexohw::ResolveChannel;
using vexohw::TheApp;

namespace {

// Returned by both version exports when the index resolves to no channel or the channel has no
// device.
constexpr int kNoDeviceVersion = 1;
// The identifier GetSysDeviceID reports for every device.
constexpr int kSysDeviceId = 0x56584F31;
// The controller register that StartVideoOutput writes the routed input number to.
constexpr uint8_t kOutputRoutingRegister = 0x31;
// A DecoderKind equal to this value selects the four-entry routing table. Any other kind uses the
// eight-entry table.
constexpr int kFourChannelDecoderKind = 119;
// ReadReg ORs the requested page into this base before selecting it, so page 2 selects 0x12.
constexpr uint8_t kDecoderPageBase = 0x10;
// ReadReg selects this page again once a paged decoder read is finished.
constexpr uint8_t kDecoderDefaultPage = 0x11;
// The value ReadReg reports when the query could not be sent or no report arrived.
constexpr int kNoValue = 0xFF;
// GetOriginalImage puts width and height in front of the pixels, each as 16 bits in native byte
// order.
constexpr size_t kImageHeaderBytes = 4;

// The device the board-indexed exports use: the current device of the board; null for a board
// index outside 0..board count - 1 or a board without a device.
vexohw::CVideoHardwareDriver *BoardDevice(int board) {
  // A missing board list, board entry or current device each ends in null, so callers test only
  // the one pointer.
  vexohw::CBoardList *boards = TheApp().Boards();
  if (!boards) return nullptr;
  vexohw::CBoard *entry = boards->BoardAt(board);
  if (!entry) return nullptr;
  vexohw::CDsp *dsp = entry->CurrentDevice();
  return dsp ? dsp->device : nullptr;
}

// The analog output input for an output channel, by decoder kind.
int OutputRouting(int decoderKind, int channel) {
  // Channels in range map through a table. With the four-channel kind, output 0 uses input 3. With
  // any other kind, output 2 uses input 7. Channels out of range, negative ones included, pass
  // through unchanged, so 9 stays 9.
  static constexpr int kFourChannel[] = {3, 0, 1, 2};
  static constexpr int kEightChannel[] = {5, 3, 7, 0, 1, 6, 2, 4};
  if (decoderKind == kFourChannelDecoderKind) return channel >= 0 && channel < 4 ? kFourChannel[channel] : channel;
  return channel >= 0 && channel < 8 ? kEightChannel[channel] : channel;
}

}  // namespace

extern "C" {

// ---- Snapshots and pictures -------------------------------------------------------------------

int GetDroppedPictures(int index, uint32_t *captured, uint32_t *mainStream) {
  // The two counters are loaded one after the other, so the pair need not come from the same
  // instant. Either out pointer may be null to skip that counter.
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  if (captured) *captured = ch.record->droppedCaptured.load();
  if (mainStream) *mainStream = ch.record->droppedMainStream.load();
  return 0;
}

// Copies the channel's last raw frame into buffer as the 4-byte header followed by width*height*2
// pixel bytes. Example: a de-interlaced 720x288 picture that is not full size becomes 720x576,
// giving 829440 pixel bytes and 829444 in total.
int GetOriginalImage(int index, uint8_t *buffer, int bufferSize, int *outSize) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return -1;
  // A null buffer reports size 0 rather than the size needed, so this export cannot be used as a
  // size query.
  if (buffer == nullptr) {
    if (outSize) *outSize = 0;
    return -1;
  }
  const int sub = DeviceSubChannel(ch);
  if (sub < 0) return -1;
  int result = -1;
  // result changes only inside the callback. If CopyLastPicture never calls it, or the callback
  // rejects the picture, the export returns -1.
  DeviceOps().CopyLastPicture(*ch.device, ch.record->lastRawFrame, [&](const vexohw::PictureView &picture) {
    int width = picture.width;
    int height = picture.height;
    // A de-interlaced picture that is not recorded at full size holds both fields.
    if (ch.channels->deinterlace[sub] == 1 && ch.channels->fullSize[sub] == 0) height *= 2;
    // These limits keep both dimensions within the 16-bit header fields.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
    if (pixelBytes > picture.bytes) return false;  // never read past the picture buffer
    const size_t total = pixelBytes + kImageHeaderBytes;
    // outSize is written before the buffer check, so a caller whose buffer is too small still
    // learns the size it needs, while getting -1.
    if (outSize) *outSize = static_cast<int>(total);
    if (bufferSize < 0 || static_cast<size_t>(bufferSize) < total) return false;
    const uint16_t w16 = static_cast<uint16_t>(width);
    const uint16_t h16 = static_cast<uint16_t>(height);
    std::memcpy(buffer, &w16, 2);
    std::memcpy(buffer + 2, &h16, 2);
    std::memcpy(buffer + kImageHeaderBytes, picture.pixels, pixelBytes);
    result = 0;
    return true;
  });
  return result;
}

// The result is whatever the picture helper returns.
int LoadYUVFromBmpFile(const char *path, uint8_t *buffer, int bufferSize, int *width, int *height) {
  return vexohw::Pictures().LoadYuvFromBmp(path, buffer, bufferSize, width, height);
}

int SaveYUVToBmpFile(const char *path, const uint8_t *picture, int width, int height) {
  // A null picture returns 0 without calling the helper.
  if (picture == nullptr) return 0;
  return vexohw::Pictures().SaveYuvAsJpeg(path, picture, width, height);
}

// The function always returns -1. A resolved channel only gets its length set to 0, and index -1
// gets kInvalidHandle.
int ReadStreamData(int index, void *, int *length, int) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (ResolveChannel(index, ch) && length) *length = 0;  // frames are only pushed through callbacks
  return -1;
}

// ---- Device and board information -------------------------------------------------------------

int GetSystem_Version(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return kNoDeviceVersion;
  // Only this version export sets the flag. GetHardWare_Version returns the same model without it.
  TheApp().libraryInitialised = 1;  // from now on pictures are completed
  return ch.device ? ch.device->BoardModel() : kNoDeviceVersion;
}

int GetHardWare_Version(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return kNoDeviceVersion;
  return ch.device ? ch.device->BoardModel() : kNoDeviceVersion;
}

// The function returns -1 even after filling channelCount, so callers must read the out value, not
// the return.
int GetBoardInfo(int index, int *channelCount, int) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (ResolveChannel(index, ch) && ch.device && channelCount) *channelCount = ch.device->ChannelCount();
  return -1;
}

int GetBoardInfoEx(int index, int *boardValue, char name[64]) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  const vexohw::CBoard *board = ch.device->Board();
  if (!board) return 0;
  if (boardValue) *boardValue = static_cast<int>(board->value);
  // Exactly name.size() bytes are copied and nothing is appended, so the caller's array must hold
  // that many.
  if (name) std::memcpy(name, board->name.data(), board->name.size());
  return 1;
}

int GetSystemBoardInfo(void *buffer, int bufferSize) {
  // With no board list the call still succeeds and copies an all-zero block.
  if (buffer == nullptr || bufferSize < static_cast<int>(vexohw::kBoardInfoBytes)) return -1;
  uint8_t block[vexohw::kBoardInfoBytes] = {};
  if (vexohw::CBoardList *boards = TheApp().Boards()) boards->CopyBoardInfo(block);
  std::memcpy(buffer, block, sizeof(block));
  return 0;
}

int Get_DSP_TotalChnnel(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  // Both an unresolved index and a channel without a device give a count of 0.
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  return ch.device->ChannelCount();
}

int GetInit_Video_Status(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  // It returns -1 when there is no device; otherwise it returns the stored status unchanged.
  if (!ResolveChannel(index, ch) || !ch.device) return -1;
  return ch.channels->initStatus;
}

int SetInit_Video_Status(int index, int value) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  // The status is stored only when the channel has a device, but 0 is returned either way.
  if (ResolveChannel(index, ch) && ch.device) ch.channels->initStatus = value;
  return 0;
}

int ReInit_Video_Derive(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  vexohw::CVideoHardwareDriver &device = *ch.device;
  // The video engine is reset and video is disabled before InitDevice, which returns the channel
  // count it found.
  device.ResetVideoEngine();
  device.EnableVideo(0);
  const int channels = DeviceOps().InitDevice(device);
  // A count of zero or less marks the link down, leaving the old channel count and settings in
  // place.
  if (channels <= 0) {
    device.SetLinkUp(false);
    return 0;
  }
  // The new count is recorded before ApplySettings runs.
  device.SetChannelCount(channels);
  DeviceOps().ApplySettings(device);
  TheApp().libraryInitialised = 1;
  return 1;
}

int ReOpen_USB_Device(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  // Nothing is reopened. The result is 1 only if the channel already has a device.
  if (!ResolveChannel(index, ch)) return 0;
  return ch.device ? 1 : 0;
}

int GetSysDeviceID(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  return ch.device ? kSysDeviceId : 0;
}

// ---- Register, zone and EEPROM access ---------------------------------------------------------

int ReadReg(int index, VexoRegRequest *request) {
  // The function returns 1 whenever lookup and request succeed, even when the read failed. The
  // outcome is only in *request->value, as kNoValue.
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device || request == nullptr) return 0;
  vexohw::CVideoHardwareDriver &device = *ch.device;
  const bool decoder = request->chip == vexohw::kPagedDecoderChip;
  const auto reg = static_cast<uint8_t>(request->reg);
  // Whatever chip was asked for, the value is read from the decoder chip in-band. The page and
  // the request go out under the decoder lock, so no other writer's page selection comes between
  // them; the report is awaited without it (the reader thread, which delivers the report, takes
  // that lock for its periodic decoder refresh).
  int value = kNoValue;
  int sent = 0;
  {
    plat::CsLock hold(device.DecoderLock());
    // A page is selected only for the paged decoder chip. Other chips send the query with no page
    // change.
    if (decoder) device.SelectPageNoAck(static_cast<uint8_t>(request->page | kDecoderPageBase));
    sent = device.SendRegisterQuery(vexohw::kPagedDecoderChip, reg, value);
  }
  // Either failure replaces any partial value with kNoValue.
  if (sent != 1 || device.AwaitRegisterReport(reg, value) != 1) value = kNoValue;
  if (request->value) *request->value = value;
  // The default page is restored under a second lock section after the wait, whether or not the
  // read succeeded.
  if (decoder) {
    plat::CsLock hold(device.DecoderLock());
    device.SelectPageNoAck(kDecoderDefaultPage);
  }
  return 1;
}

int WriteReg(int index, int, int, int reg, int, const uint8_t *value) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device || value == nullptr) return 0;
  // Only reg and the first byte of value are used. The other arguments are ignored, and the write
  // always goes to the controller chip.
  ch.device->WriteRegisterOnce(vexohw::kControllerChip, static_cast<uint8_t>(reg), *value);
  return 1;
}

int WriteZone(int index, int zone, int offset, int length, const uint8_t *data) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  // The device's result is passed through unchanged.
  return ch.device->WriteZone(zone, offset, length, data);
}

const uint8_t *ReadZone(int index, int zone, int offset, int count) {
  ChannelRef ch;
  // There is no -1 check here. Index -1 goes through ResolveChannel like any other, and any
  // failure returns null.
  if (!ResolveChannel(index, ch) || !ch.device) return nullptr;
  return ch.device->ReadZone(zone, offset, count);
}

int SYS_EE_UA_SIZE(int index) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  const vexohw::CFTDIObject *bridge = TheApp().Bridge();
  if (!ResolveChannel(index, ch) || !ch.device || !bridge) return 0;
  // The link lock is held around the bridge call so it does not interleave with other traffic on
  // the same handle.
  plat::CsLock hold(ch.device->LinkLock());
  uint32_t size = 0;
  // A failed query returns 0, the same value as an empty user area.
  if (bridge->EE_UASize(ch.device->Handle(), &size) != FT_OK) return 0;
  return static_cast<int>(size);
}

int SYS_EE_UA_READ(int index, uint8_t *buffer, int length) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch) || !ch.device) return 0;
  const vexohw::CFTDIObject *bridge = TheApp().Bridge();
  // A missing bridge gives -1, while the other failures give 0. On success the function returns
  // the number of bytes read.
  if (!bridge) return -1;
  if (buffer == nullptr || length <= 0) return 0;
  plat::CsLock hold(ch.device->LinkLock());
  uint32_t read = 0;
  if (bridge->EE_UARead(ch.device->Handle(), buffer, static_cast<uint32_t>(length), &read) != FT_OK) return 0;
  return static_cast<int>(read);
}

int SYS_EE_UA_WRITE(int index, const uint8_t *buffer, int length) {
  if (index == -1) return kInvalidHandle;
  ChannelRef ch;
  if (!ResolveChannel(index, ch)) return 0;
  if (!ch.device) return -1;  // nothing was written: 0 would report a write
  const vexohw::CFTDIObject *bridge = TheApp().Bridge();
  // A length of 0 is passed on to the bridge; only negative lengths are rejected.
  if (!bridge || buffer == nullptr || length < 0) return -1;
  plat::CsLock hold(ch.device->LinkLock());
  // The bridge interface takes a non-const pointer but only reads the bytes.
  const FT_STATUS status = bridge->EE_UAWrite(ch.device->Handle(), const_cast<uint8_t *>(buffer),
                                              static_cast<uint32_t>(length));
  // Success returns 0, not a byte count, unlike SYS_EE_UA_READ.
  return status == FT_OK ? 0 : -1;
}

// ---- Board-indexed exports --------------------------------------------------------------------

int StartVideoOutput(int board, int outputChannel) {
  vexohw::CVideoHardwareDriver *device = BoardDevice(board);
  // The function returns 1 on every path, including a missing device, so callers cannot detect
  // failure from it.
  if (!device) return 1;
  const int input = OutputRouting(device->DecoderKind(), outputChannel);
  device->WriteRegisterOnce(vexohw::kControllerChip, kOutputRoutingRegister, static_cast<uint8_t>(input));
  // The routing register is written regardless, and bit mode is set only when a bridge exists.
  if (const vexohw::CFTDIObject *bridge = TheApp().Bridge()) {
    plat::CsLock hold(device->LinkLock());
    bridge->SetBitMode(device->Handle());
  }
  return 1;
}

// The GPIO exports have no working path on this hardware: nothing ever creates a GPIO object.
int GpioInit(int, int) { return 1; }
// GpioSetData changes nothing, and GpioGetData leaves its out pointer unwritten.
int GpioSetData(int, int) { return 0; }
int GpioGetData(int, int *) { return 0; }

// ---- Exports that do nothing ------------------------------------------------------------------

int SetDefaultDisplayLanguage(void) { return 0; }
// Each of these returns 0 without reading or changing any state.
int UpdateVideoPreviewEx(void) { return 0; }
int GetVideoPreviewModeInfo(void) { return 0; }
int SetVideoPreviewIndex(void) { return 0; }
int ConfigVideoEncode(void) { return 0; }
int SetPreviewOsdMode(void) { return 0; }
int LowLevelVideoPreview(void) { return 0; }
int AddVideoPreviewModeInfo(void) { return 0; }
int ConfigDvrLevel(void) { return 0; }
int ForceVideoFormat(void) { return 0; }
int ConfigAutoAdjust(void) { return 0; }
int GBI2CWrite(void) { return 0; }
int SetImageStream(void) { return 0; }
int AdjustForLargeChannles(void) { return 0; }
// These return -1 for every index except -1, which gets kInvalidHandle like the working exports.
int GetVideoPara(int index) { return index == -1 ? kInvalidHandle : -1; }
int SetLogo(int index) { return index == -1 ? kInvalidHandle : -1; }
int StopLogo(int index) { return index == -1 ? kInvalidHandle : -1; }
int SetLogoDisplayMode(int index) { return index == -1 ? kInvalidHandle : -1; }
int SetupMotionDetection(int index) { return index == -1 ? kInvalidHandle : -1; }
int MotionAnalyzer(int index) { return index == -1 ? kInvalidHandle : -1; }

int RegisterDrawFun(int, VexoUnusedCallback callback, void *user) {
  // The callback and user pointer go into one application-wide slot, whatever the first argument
  // is.
  TheApp().drawFunction.Set(callback, user);
  return 0;
}

int RegisterMessageNotifyHandle(VexoWindowHandle window, intptr_t value) {
  // Window and value are stored without any check, and the call always returns 0.
  TheApp().messageWindow = window;
  TheApp().messageValue = value;
  return 0;
}

}  // extern "C"
