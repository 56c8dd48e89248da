/*
 * Manages one capture device's bridge link and the controller operations built on its register
 * commands. OpenLink, CloseLink and the Mark and Set methods change the handle, the link-up flag
 * and the device state under linkLock_. Other threads read those atomics without the lock.
 * EnableVideo, ResetVideoEngine, StartStream, PeriodicRefresh, WriteTransferMode and
 * SetChannelMask reach the hardware only through WriteRegisterOnce or WriteDeviceRegister. Whether
 * those calls purge and wait or just send depends on the device-enabled flag at the moment of each
 * write.
 */
#include "video_hardware_driver.h"

#include <algorithm>

#include "decoder_boards.h"
#include "device_enumerator.h"
#include "platform/clock.h"

namespace vexohw {

// deviceIndex_ starts equal to the enumeration position; the receive buffer is allocated once and
// reused by every reply.
CVideoHardwareDriver::CVideoHardwareDriver(const CFTDIObject *ftdi, int position)
    : ftdi_(ftdi), position_(position), deviceIndex_(position), rx_(std::make_unique<uint8_t[]>(kReceiveBufferBytes)) {}

CVideoHardwareDriver::~CVideoHardwareDriver() { CloseLink(); }

// The table is read before linkLock_ is taken, so the lock is never held while the table is
// consulted.
int CVideoHardwareDriver::OpenLink(DeviceTable &table, const std::string &description, bool enterRunning) {
  const int32_t bridgeIndex = table.DeviceIndexAt(position_);
  const int32_t location = table.LocationAt(position_);
  plat::CsLock hold(linkLock_);
  description_ = description;
  // A handle still open is closed first, so reopening never leaves two handles; on any failure
  // below, the link stays down with a null handle.
  if (handle_ && ftdi_) ftdi_->Close(handle_);
  handle_ = nullptr;
  linkUp_ = 0;
  if (!ftdi_ || bridgeIndex < 0) return 0;
  FT_HANDLE handle = nullptr;
  if (ftdi_->Open(bridgeIndex, &handle) != FT_OK || !handle) return 0;
  handle_ = handle;
  bridgeIndex_ = bridgeIndex;
  location_ = location;
  ftdi_->ConfigureLink(handle_);
  if (enterRunning && deviceState_ != 2) deviceState_ = 1;  // a stopping device stays stopping
  linkUp_ = 1;
  return 1;
}

void CVideoHardwareDriver::CloseLink() {
  plat::CsLock hold(linkLock_);
  if (handle_ && ftdi_) ftdi_->Close(handle_);
  handle_ = nullptr;
  linkUp_ = 0;
}

FT_HANDLE CVideoHardwareDriver::Handle() const {
  plat::CsLock hold(linkLock_);
  return handle_;
}

void CVideoHardwareDriver::SetLinkUp(bool up) {
  plat::CsLock hold(linkLock_);
  linkUp_ = up ? 1 : 0;
}

void CVideoHardwareDriver::MarkLinkLost() {
  plat::CsLock hold(linkLock_);
  linkUp_ = 0;
  // State 2 (stopping) is kept; only idle or running falls back to idle.
  if (deviceState_ != 2) deviceState_ = 0;
}

void CVideoHardwareDriver::MarkLinkRestored() {
  plat::CsLock hold(linkLock_);
  linkUp_ = 1;
  if (deviceState_ != 2) deviceState_ = 1;
}

void CVideoHardwareDriver::MarkStopping() {
  plat::CsLock hold(linkLock_);
  deviceState_ = 2;
}

void CVideoHardwareDriver::ClearStop() {
  plat::CsLock hold(linkLock_);
  deviceState_ = 0;
  stopRequested_ = 0;
  registerAccess_ = 1;
  streamStarted_ = 0;  // the stream starts again at the first packet the reader parses
}

void CVideoHardwareDriver::SetDeviceEnabled(bool enabled) {
  plat::CsLock hold(linkLock_);
  deviceEnabled_ = enabled ? 1 : 0;
}

// For example, 12 becomes 8 and -1 becomes 0.
void CVideoHardwareDriver::SetChannelCount(int count) { channelCount_ = std::clamp(count, 0, kMaxDeviceChannels); }

void CVideoHardwareDriver::SetRegisterReport(uint8_t chip, uint8_t reg, uint8_t value) {
  // Bit 24 marks the report valid, so the initial zero reads as no report. For example, chip 0x20,
  // register 0x4A, value 0x05 packs to 0x01204A05.
  report_ = (1u << 24) | (uint32_t{chip} << 16) | (uint32_t{reg} << 8) | value;
}

RegisterReport CVideoHardwareDriver::LastRegisterReport() const {
  const uint32_t r = report_.load();
  return {(r >> 24) != 0, static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
}

std::array<uint16_t, 4> CVideoHardwareDriver::IdentityFields() const {
  // A location of -1 gives 0xFFFF in both halves.
  const auto location = static_cast<uint32_t>(location_.load());
  return {static_cast<uint16_t>(location), static_cast<uint16_t>(location >> 16), static_cast<uint16_t>(position_),
          boardModel_.load()};
}

// --- Controller operations --------------------------------------------------------------------

void CVideoHardwareDriver::EnableVideo(int on) {
  // The order matters: the flag is set before the write when enabling, and cleared after it when
  // disabling. Both writes are therefore sent as streaming commands without a purge or an
  // acknowledge wait.
  if (on) {
    SetDeviceEnabled(true);
    WriteRegisterOnce(kControllerChip, 0, 17);
  } else {
    WriteRegisterOnce(kControllerChip, 0, 16);
    SetDeviceEnabled(false);
  }
}

void CVideoHardwareDriver::ResetVideoEngine() {
  // Writes 0 and then, after 50 ms, 16, the same value that EnableVideo(0) leaves in register 0.
  WriteDeviceRegister(kControllerChip, 0, 0);
  plat::Sleep(50);
  WriteDeviceRegister(kControllerChip, 0, 16);
}

void CVideoHardwareDriver::StartStream(int start) {
  // Register 74 always gets 0 first; starting adds a 1 ms pause and then 1. Either way the
  // supervisor is disarmed and the picture counter restarts.
  WriteDeviceRegister(kControllerChip, 74, 0);
  if (start) {
    plat::Sleep(1);
    WriteDeviceRegister(kControllerChip, 74, 1);
    streamStarted_ = 1;
  } else {
    streamStarted_ = 0;
  }
  supervisorArmed_ = 0;
  refreshCounter_ = 0;
}

void CVideoHardwareDriver::PeriodicRefresh() {
  WriteDeviceRegister(kControllerChip, 75, 1);
  RequestDecoderStatus();
  // The supervisor is armed only after the refresh write and the status request have been issued.
  supervisorArmed_ = 1;
}

// The decoder reports its status inside the stream; which chip is asked depends on the decoder.
void CVideoHardwareDriver::RequestDecoderStatus() {
  // The decoder lock keeps the page selections and the request together against other holders of
  // the lock.
  plat::CsLock hold(decoderLock_);
  const int kind = decoderKind_.load();
  // Kind 117 takes the paired path only for models PairedKind117Model accepts; any kind not named
  // here sends nothing.
  const bool pairedReport = kind == kDecoderKind84 || kind == kDecoderKind116 || kind == kDecoderKind131 ||
                            (kind == kDecoderKind117 && PairedKind117Model(BoardModel()));
  if (pairedReport) {
    RequestStatus(kStatusChip);
  } else if (kind == kDecoderKind117 || kind == kDecoderKind119 || kind == kDecoderKind120) {
    WriteDeviceRegister(kPagedDecoderChip, kPageRegister, 0x11);
    RequestStatus(kPagedDecoderChip);
    WriteDeviceRegister(kPagedDecoderChip, kPageRegister, 0x11);
  }
}

void CVideoHardwareDriver::WriteTransferMode(int group, int value, int value2) {
  // With the link down nothing is sent.
  if (!LinkUp()) return;
  // Groups above 3 write value2 to register 3; every other group, negatives included, writes value
  // to register 2.
  if (group > 3)
    WriteRegisterOnce(kControllerChip, 3, static_cast<uint8_t>(value2));
  else
    WriteRegisterOnce(kControllerChip, 2, static_cast<uint8_t>(value));
}

void CVideoHardwareDriver::SetChannelMask(int group, uint32_t mask) {
  // For example, group 2 maps to registers 24 to 27 and group 5 to 84 to 87. Groups outside 0..7
  // write nothing.
  int base;
  if (group >= 0 && group <= 3)
    base = 16 + 4 * group;
  else if (group >= 4 && group <= 7)
    base = 80 + 4 * (group - 4);
  else
    return;
  // The mask goes out low byte first: 0x000000FF writes 0xFF to the base register and 0 to the
  // other three.
  for (int i = 0; i < 4; ++i)
    WriteRegisterOnce(kControllerChip, static_cast<uint8_t>(base + i), static_cast<uint8_t>(mask >> (8 * i)));
}

}  // namespace vexohw
