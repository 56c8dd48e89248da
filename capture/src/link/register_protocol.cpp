// The register protocol and the zone memory of CVideoHardwareDriver.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "debug_log.h"
#include "decoder_boards.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// A reply counts as an acknowledge when its first four bytes equal these; read replies carry the
// register or zone address in byte 4 and the value in byte 5.
constexpr uint8_t kAcknowledge[4] = {0xFF, 0x00, 0xAC, 0x12};
// Every short command is five bytes: the 0x55 0xAA lead, a chip, a register or address, and a
// value (0 for reads).
constexpr uint32_t kCommandBytes = 5;
constexpr uint8_t kZoneWriteChip = kZoneMemoryChip;
// Reads use the chip code one above the write code, as register reads send chip + 1.
constexpr uint8_t kZoneReadChip = kZoneMemoryChip + 1;

// Polls of each routine and their pauses in milliseconds.
constexpr int kAttempts = 3;
constexpr uint32_t kRetryPauseMs = 10;
// A write attempt polls up to 11 times with 1 ms before and 5 ms after each poll: 66 ms of sleep,
// and with three attempts and two 10 ms pauses about 218 ms in the worst case.
constexpr int kWritePolls = 11;
constexpr uint32_t kWritePollMs = 1;
constexpr uint32_t kWriteAfterMs = 5;
constexpr int kReadPolls = 3;
constexpr uint32_t kReadPollMs = 3;
constexpr uint32_t kReadAfterMs = 5;
constexpr uint32_t kBlockPollMs = 5;
constexpr int kZoneWritePolls = 3;
constexpr int kZoneReadPolls = 11;
constexpr uint32_t kZonePollMs = 50;
constexpr int kZoneTries = 11;
constexpr uint32_t kZoneWriteRetryMs = 5;
constexpr uint32_t kZoneReadRetryMs = 100;
constexpr uint32_t kQueryFirstMs = 100;
// A query waits 100 ms, then checks 21 times with 100 ms between checks: about 2.1 s in all before
// it gives up.
constexpr int kQueryChecks = 21;
constexpr uint32_t kQueryCheckMs = 100;

// Zone fields are little-endian 32-bit values.
constexpr auto ReadLe32 = plat::GetLe32;

}  // namespace

// --- Framing ----------------------------------------------------------------------------------

CVideoHardwareDriver::Outcome CVideoHardwareDriver::SendLocked(const uint8_t *bytes, uint32_t length) {
  // The caller holds linkLock_. Outside streaming both queues are purged first, so a stale byte
  // cannot pass for this command's reply. kNoReply then means that the caller must poll for the
  // answer. While streaming the answer comes inside the stream, so the result is kSent and nothing
  // is polled. Only the status of the write is checked, not the byte count.
  if (!ftdi_ || !handle_) return Outcome::kFailed;
  const bool streaming = DeviceEnabled();
  if (!streaming) {
    ftdi_->Purge(handle_, FT_PURGE_RX);
    ftdi_->Purge(handle_, FT_PURGE_TX);
  }
  uint32_t written = 0;
  if (ftdi_->Write(handle_, bytes, length, &written) != FT_OK) return Outcome::kFailed;
  return streaming ? Outcome::kSent : Outcome::kNoReply;
}

// Fewer than minBytes waiting bytes stay in the bridge's queue and the poll returns without data,
// so they are read together with the rest on a later poll. At most kReceiveBufferBytes are read at
// a time.
CVideoHardwareDriver::Poll CVideoHardwareDriver::PollLocked(uint32_t minBytes) {
  Poll poll;
  uint32_t tx = 0, events = 0;
  if (ftdi_->GetStatus(handle_, &poll.waiting, &tx, &events) != FT_OK) {
    poll.kind = Poll::kStatusFailed;
    return poll;
  }
  if (poll.waiting == 0 || poll.waiting < minBytes) return poll;
  const uint32_t toRead = std::min<uint32_t>(poll.waiting, kReceiveBufferBytes);
  uint32_t got = 0;
  if (ftdi_->Read(handle_, rx_.get(), toRead, &got) != FT_OK) {
    poll.kind = Poll::kReadFailed;
    return poll;
  }
  poll.got = std::min(got, toRead);  // never trust a count beyond what was asked for
  poll.kind = Poll::kData;
  return poll;
}

bool CVideoHardwareDriver::ReplyIsAcknowledge(const Poll &poll) const {
  return poll.got >= sizeof(kAcknowledge) && std::memcmp(rx_.get(), kAcknowledge, sizeof(kAcknowledge)) == 0;
}

// Shows the first six received bytes, with zeros where fewer arrived, and the number of bytes that
// were waiting.
void CVideoHardwareDriver::LogReply(const char *prefix, const Poll &poll) const {
  uint8_t b[6] = {};
  std::memcpy(b, rx_.get(), std::min<size_t>(poll.got, sizeof(b)));
  DebugLog("%s %X  %X  %X  %X  %X  %X %d\n", prefix, b[0], b[1], b[2], b[3], b[4], b[5],
           static_cast<int>(poll.waiting));
}

// linkLock_ is held across the send and all polls, so no other thread's command can slip between
// this command and its reply. A failed status query only spends the poll. A reply other than an
// acknowledge is logged and polling goes on.
CVideoHardwareDriver::Outcome CVideoHardwareDriver::WriteAttempt(const uint8_t *bytes, uint32_t length, int polls,
                                                                 uint32_t beforeMs, uint32_t afterMs) {
  plat::CsLock hold(linkLock_);
  const Outcome sent = SendLocked(bytes, length);
  if (sent != Outcome::kNoReply) return sent;
  for (int p = 0; p < polls; ++p) {
    plat::Sleep(beforeMs);
    const Poll poll = PollLocked(6);
    if (poll.kind == Poll::kReadFailed) return Outcome::kFailed;
    if (poll.kind == Poll::kData) {
      if (ReplyIsAcknowledge(poll)) return Outcome::kReplied;
      LogReply("write error", poll);
    }
    plat::Sleep(afterMs);
  }
  return Outcome::kNoReply;
}

// Without pauseWhenEmpty an empty poll is followed at once by the next one. With it each empty
// poll costs 3 + 5 ms.
CVideoHardwareDriver::Outcome CVideoHardwareDriver::ReadAttempt(uint8_t chip, uint8_t reg, uint8_t &value,
                                                                bool pauseWhenEmpty) {
  const uint8_t request[kCommandBytes] = {0x55, 0xAA, static_cast<uint8_t>(chip + 1), reg, 0x00};
  plat::CsLock hold(linkLock_);
  const Outcome sent = SendLocked(request, kCommandBytes);
  if (sent != Outcome::kNoReply) return sent;
  for (int p = 0; p < kReadPolls; ++p) {
    plat::Sleep(kReadPollMs);
    const Poll poll = PollLocked(1);
    if (poll.kind == Poll::kStatusFailed || poll.kind == Poll::kReadFailed) return Outcome::kFailed;
    if (poll.kind == Poll::kEmpty) {
      if (pauseWhenEmpty) plat::Sleep(kReadAfterMs);
      continue;
    }
    // An acknowledge counts as the answer only when it names the register asked for: a late
    // reply to an earlier request must not pass for this one.
    if (ReplyIsAcknowledge(poll) && poll.got >= 6 && rx_[4] == reg) {
      value = rx_[5];
      return Outcome::kReplied;
    }
    // "[1]" is an acknowledge that is too short or names another register; "[2]" is any other
    // data.
    LogReply(ReplyIsAcknowledge(poll) ? "Read Error[1]" : "Read Error[2]", poll);
    plat::Sleep(kReadAfterMs);
  }
  return Outcome::kNoReply;
}

// --- Register routines ------------------------------------------------------------------------

CVideoHardwareDriver::Outcome CVideoHardwareDriver::Retrying(const std::function<Outcome()> &attempt) {
  // The stop request and the link are checked before every attempt, and the first outcome other
  // than kNoReply ends the loop. If register access stays off for all three attempts, nothing is
  // sent and the result is kNoReply after two 10 ms pauses.
  for (int a = 0; a < kAttempts; ++a) {
    if (a > 0) plat::Sleep(kRetryPauseMs);
    if (StopRequested() || !LinkUp()) return Outcome::kFailed;
    if (!RegisterAccess()) continue;  // the attempt is spent all the same
    const Outcome outcome = attempt();
    if (outcome != Outcome::kNoReply) return outcome;
  }
  return Outcome::kNoReply;
}

// 1 also when the command went out while streaming, where no acknowledge is awaited; 0 on a
// failure or on silence.
int CVideoHardwareDriver::WriteDeviceRegister(uint8_t chip, uint8_t reg, uint8_t value) {
  const uint8_t command[kCommandBytes] = {0x55, 0xAA, chip, reg, value};
  const Outcome outcome =
      Retrying([&] { return WriteAttempt(command, kCommandBytes, kWritePolls, kWritePollMs, kWriteAfterMs); });
  return outcome == Outcome::kReplied || outcome == Outcome::kSent ? 1 : 0;
}

int CVideoHardwareDriver::ReadDeviceRegister(uint8_t chip, uint8_t reg, uint8_t &value) {
  // A failed read leaves 0xFF in value.
  value = 0xFF;
  // While streaming the request is sent once and the answer comes inside the stream, not here.
  return Retrying([&] { return ReadAttempt(chip, reg, value, true); }) == Outcome::kReplied ? 1 : 0;
}

// One attempt without retries. Register access being off and silence both give 0, while a stop
// request, a link that is down or a failed transfer give -1.
int CVideoHardwareDriver::WriteRegisterOnce(uint8_t chip, uint8_t reg, uint8_t value) {
  if (!RegisterAccess()) return 0;
  if (StopRequested() || !LinkUp()) return -1;
  const uint8_t command[kCommandBytes] = {0x55, 0xAA, chip, reg, value};
  switch (WriteAttempt(command, kCommandBytes, kWritePolls, kWritePollMs, kWriteAfterMs)) {
    case Outcome::kReplied:
    case Outcome::kSent:
      return 1;
    case Outcome::kNoReply:
      return 0;
    case Outcome::kFailed:
      break;
  }
  return -1;
}

// While streaming the request goes out but its value does not come back here, so kSent gives 0.
int CVideoHardwareDriver::ReadRegisterOnce(uint8_t chip, uint8_t reg, uint8_t &value) {
  value = 0xFF;
  if (!RegisterAccess()) return 0;
  if (StopRequested() || !LinkUp()) return -1;
  switch (ReadAttempt(chip, reg, value, false)) {
    case Outcome::kReplied:
      return 1;
    case Outcome::kSent:
    case Outcome::kNoReply:
      return 0;
    case Outcome::kFailed:
      break;
  }
  return -1;
}

// The frame is the lead bytes, kBlockTarget, a zero, the data length in one byte, then the data.
// Each poll waits 5 ms first, with no pause after it.
int CVideoHardwareDriver::WriteBlock(const uint8_t (&data)[kBlockDataBytes]) {
  uint8_t command[5 + kBlockDataBytes] = {0x55, 0xAA, kBlockTarget, 0x00, static_cast<uint8_t>(kBlockDataBytes)};
  std::memcpy(command + 5, data, kBlockDataBytes);
  const Outcome outcome = Retrying([&] { return WriteAttempt(command, sizeof(command), kWritePolls, kBlockPollMs, 0); });
  return outcome == Outcome::kReplied || outcome == Outcome::kSent ? 1 : 0;
}

// Writes straight to the bridge without purging and without waiting for an answer. 1 means only
// that the bridge accepted the bytes.
int CVideoHardwareDriver::SelectPageNoAck(uint8_t page) {
  if (!RegisterAccess()) return 0;
  if (StopRequested() || !LinkUp()) return -1;
  const uint8_t command[kCommandBytes] = {0x55, 0xAA, kPagedDecoderChip, kPageRegister, page};
  plat::CsLock hold(linkLock_);
  if (!ftdi_ || !handle_) return -1;
  uint32_t written = 0;
  return ftdi_->Write(handle_, command, kCommandBytes, &written) == FT_OK ? 1 : -1;
}

// Sends the status request only while streaming and ignores the write's result. The return value
// is 0 when register access is off and -1 in every other case, whether or not the request was
// sent.
int CVideoHardwareDriver::RequestStatus(uint8_t chip) {
  if (!RegisterAccess()) return 0;
  if (DeviceEnabled() && !StopRequested() && LinkUp()) {
    const uint8_t command[kCommandBytes] = {0x55, 0xAA, static_cast<uint8_t>(chip + 1), 0x20, 0x00};
    plat::CsLock hold(linkLock_);
    if (ftdi_ && handle_) {
      uint32_t written = 0;
      ftdi_->Write(handle_, command, kCommandBytes, &written);
    }
  }
  return -1;
}

// The answer does not come from a link read but from LastRegisterReport.
int CVideoHardwareDriver::QueryRegister(uint8_t chip, uint8_t reg, int &value) {
  const int sent = SendRegisterQuery(chip, reg, value);
  return sent == 1 ? AwaitRegisterReport(reg, value) : sent;
}

// The stop request is checked before register access, so a stopping device gives -1 even when
// access is off. value is set to 0xFF only once the query is allowed.
int CVideoHardwareDriver::SendRegisterQuery(uint8_t chip, uint8_t reg, int &value) {
  if (StopRequested()) return -1;
  if (!RegisterAccess()) return 0;
  if (!DeviceEnabled() || !LinkUp()) return -1;
  value = 0xFF;
  const uint8_t request[kCommandBytes] = {0x55, 0xAA, static_cast<uint8_t>(chip + 1), reg, 0x00};
  plat::CsLock hold(linkLock_);
  if (!ftdi_ || !handle_) return -1;
  uint32_t written = 0;
  if (ftdi_->Write(handle_, request, kCommandBytes, &written) != FT_OK) return -1;
  return 1;
}

// A report counts when it is valid and names this register. The chip is not compared.
int CVideoHardwareDriver::AwaitRegisterReport(uint8_t reg, int &value) {
  plat::Sleep(kQueryFirstMs);
  for (int check = 0; check < kQueryChecks; ++check) {
    if (check > 0) plat::Sleep(kQueryCheckMs);
    const RegisterReport report = LastRegisterReport();
    if (report.valid && report.reg == reg) {
      value = report.value;
      return 1;
    }
  }
  return -1;
}

// --- Zone memory ------------------------------------------------------------------------------

uint8_t CVideoHardwareDriver::ZoneAddress(int zone, int offset, int index) {
  // Addresses wrap at 256: zone 7 (and any offset past the end) lands below zone 0.
  return static_cast<uint8_t>(static_cast<unsigned>(zone * 32 + offset + index + 32) & 0xFFu);
}

// Returns 1 on an acknowledge, or once the byte went out while streaming. Returns 0 when three
// polls brought data but no acknowledge, and -1 on a failure or when a poll brings no data.
int CVideoHardwareDriver::WriteZoneByte(uint8_t address, uint8_t value) {
  if (!RegisterAccess()) return 0;
  if (StopRequested() || !LinkUp()) return -1;
  const uint8_t command[kCommandBytes] = {0x55, 0xAA, kZoneWriteChip, address, value};
  plat::CsLock hold(linkLock_);
  const Outcome sent = SendLocked(command, kCommandBytes);
  if (sent == Outcome::kFailed) return -1;
  if (sent == Outcome::kSent) return 1;
  for (int p = 0; p < kZoneWritePolls; ++p) {
    plat::Sleep(kZonePollMs);
    const Poll poll = PollLocked(6);
    // The zone memory answers within one poll; silence means the link is gone.
    if (poll.kind != Poll::kData) return -1;
    if (ReplyIsAcknowledge(poll)) return 1;
  }
  return 0;
}

// Unlike the other routines, a stop request gives 0 here, not -1.
int CVideoHardwareDriver::ReadZoneByte(uint8_t address, uint8_t &value) {
  if (!RegisterAccess() || StopRequested()) return 0;
  if (!LinkUp()) return -1;
  const uint8_t command[kCommandBytes] = {0x55, 0xAA, kZoneReadChip, address, 0x00};
  plat::CsLock hold(linkLock_);
  const Outcome sent = SendLocked(command, kCommandBytes);
  if (sent == Outcome::kFailed) return -1;
  if (sent == Outcome::kSent) return 1;  // streaming: no value
  for (int p = 0; p < kZoneReadPolls; ++p) {
    plat::Sleep(kZonePollMs);
    const Poll poll = PollLocked(6);
    if (poll.kind == Poll::kStatusFailed || poll.kind == Poll::kReadFailed) return -1;
    if (poll.kind == Poll::kData && ReplyIsAcknowledge(poll) && poll.got >= 6 && rx_[4] == address) {
      value = rx_[5];
      return 1;
    }
  }
  return 0;
}

// Zone 1, offset 2 starts at address 1*32 + 2 + 0 + 32 = 66. Each byte gets up to 11 tries with 5
// ms between them. A byte that is never acknowledged is passed over and the routine still returns
// 0. Only a link failure gives -1.
int CVideoHardwareDriver::WriteZone(int zone, int offset, int length, const uint8_t *data) {
  if (length < 0 || static_cast<size_t>(length) > kZoneBufferBytes || (length > 0 && !data)) return -1;
  plat::CsLock hold(zoneLock_);
  zone_.fill(0);
  std::copy(data, data + length, zone_.begin());
  for (int i = 0; i < length; ++i) {
    const uint8_t address = ZoneAddress(zone, offset, i);
    for (int t = 0; t < kZoneTries; ++t) {
      const int r = WriteZoneByte(address, zone_[static_cast<size_t>(i)]);
      if (r < 0) return -1;
      if (r == 1) break;
      plat::Sleep(kZoneWriteRetryMs);
    }
  }
  return 0;
}

// The pointer is to zone_ and holds its bytes until the next zone call. Bytes that were never read
// stay 0. A byte may take up to 11 tries of up to 550 ms of polling each, with 100 ms between
// tries.
const uint8_t *CVideoHardwareDriver::ReadZone(int zone, int offset, int count) {
  if (count < 0 || static_cast<size_t>(count) > kZoneBufferBytes) return nullptr;
  plat::CsLock hold(zoneLock_);
  zone_.fill(0);
  for (int i = 0; i < count; ++i) {
    const uint8_t address = ZoneAddress(zone, offset, i);
    for (int t = 0; t < kZoneTries; ++t) {
      uint8_t value = 0;
      const int r = ReadZoneByte(address, value);
      if (r < 0) return nullptr;
      if (r == 1) {
        zone_[static_cast<size_t>(i)] = value;
        break;
      }
      plat::Sleep(kZoneReadRetryMs);
    }
  }
  return zone_.data();
}

// zoneLock_ is held across ReadZone, which takes the same lock again, so the lock must let one
// thread take it twice. The 21 bytes come from addresses 32 to 52. A failed read returns 0 and
// leaves infoZone_ unchanged.
int CVideoHardwareDriver::ReadDeviceInfo() {
  constexpr int kInfoBytes = 21;
  plat::CsLock hold(zoneLock_);
  const uint8_t *z = ReadZone(0, 0, kInfoBytes);
  if (!z) return 0;

  DeviceInfoZone info;
  // The number at byte 8 must equal the complement of the value at byte 12: for a number of 1 the
  // bytes 12 to 15 must be FE FF FF FF.
  const uint32_t number = ReadLe32(z + 8);
  const int channels = z[3];
  // The channel count comes from the device: a zone that claims more channels than a device can
  // have is treated like a damaged one.
  info.valid = z[0] == 'K' && z[1] == 'Z' && number == ~ReadLe32(z + 12) && channels >= 1 &&
               channels <= kMaxDeviceChannels;
  if (!info.valid) {
    infoZone_ = info;
    if (DecoderKind() == kDecoderKind119) {
      SetBoardModel(1);
      return 4;
    }
    SetBoardModel(4);
    return 8;
  }

  // Bytes 2 to 5 form the type; byte 3 is also the channel count.
  std::copy(z + 2, z + 6, info.type.begin());
  info.versionMajor = z[6];
  info.versionMinor = z[7];
  info.hardwareNumber = number;
  // The name is at most five bytes and ends at the first zero byte.
  info.name.assign(reinterpret_cast<const char *>(z + 16), strnlen(reinterpret_cast<const char *>(z + 16), 5));
  char text[64];
  // Type bytes 01 04 02 00 give "TYPE:0104-02:00".
  std::snprintf(text, sizeof(text), "TYPE:%02X%02X-%02X:%02X", z[2], z[3], z[4], z[5]);
  info.typeText = text;
  std::snprintf(text, sizeof(text), "HW Version:%d.%d", z[6], z[7]);
  info.versionText = text;
  std::snprintf(text, sizeof(text), "HW NUM:%08d", static_cast<int>(number));
  info.numberText = text;
  infoZone_ = info;

  // In a valid zone the board model is the major version; a damaged zone gets 1 or 4 above,
  // depending on the decoder kind.
  SetBoardModel(info.versionMajor);
  DebugLog("%s-%s:%s\n", info.typeText.c_str(), info.versionText.c_str(), info.name.c_str());
  return channels;
}

DeviceInfoZone CVideoHardwareDriver::InfoZone() const {
  plat::CsLock hold(zoneLock_);
  return infoZone_;
}

}  // namespace vexohw
