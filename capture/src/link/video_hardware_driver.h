// One capture device: its bridge link and the register protocol over it.
//
// Everything that touches the hardware goes through the 5-byte register commands
// (0x55 0xAA chip register value) defined here. Before streaming each command is preceded by a
// purge and answered out of band with an acknowledge (0xFF 0x00 0xAC 0x12 [register value]);
// while streaming (device enabled) commands are sent without waiting, and register values come
// back inside the video stream as register reports.
//
// Threads: the operations may be called from the host's thread (the exports) and from the
// device's own threads. Every command and its reply are bracketed by the device link lock, so
// their bytes never interleave with another thread's. The gating flags are atomics written by
// other threads; a change takes effect at the next command.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "d2xx.h"
#include "decoder_state.h"
#include "ftdi_object.h"
#include "platform/sync.h"

namespace vexohw {

class CBoard;
struct DeviceTable;

// Chip addresses on the device's register bus (a read request uses address + 1).
inline constexpr uint8_t kControllerChip = 0x20;
inline constexpr uint8_t kPairedDecoderChip = 0x2C;
inline constexpr uint8_t kSecondPairedDecoderChip = 0x3C;
inline constexpr uint8_t kPagedDecoderChip = 0x30;
inline constexpr uint8_t kStatusChip = 0x50;
inline constexpr uint8_t kZoneMemoryChip = 0x40;
inline constexpr uint8_t kBlockTarget = 0x80;
inline constexpr uint8_t kPageRegister = 0xFF;

inline constexpr size_t kReceiveBufferBytes = 256000;
inline constexpr size_t kZoneBufferBytes = 128;
inline constexpr size_t kBlockDataBytes = 254;
// A device serves at most this many channels.
inline constexpr int kMaxDeviceChannels = 8;

// The device-information zone (zone 0, offsets 0 to 20) as read and checked.
struct DeviceInfoZone {
  bool valid = false;
  std::array<uint8_t, 4> type{};
  uint8_t versionMajor = 0;  // the board model byte
  uint8_t versionMinor = 0;
  uint32_t hardwareNumber = 0;
  std::string name;          // at most 5 bytes
  std::string typeText;      // "TYPE:%02X%02X-%02X:%02X"
  std::string versionText;   // "HW Version:%d.%d"
  std::string numberText;    // "HW NUM:%08d"
};

// The last register report the stream reader took from a packet header.
struct RegisterReport {
  bool valid = false;  // false until the first report
  uint8_t chip = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

class CVideoHardwareDriver {
 public:
  // ftdi: the library's bridge holder (may be null: every command then fails); it must outlive
  // the device. position: the device's place in the enumeration (its entry in the device table).
  CVideoHardwareDriver(const CFTDIObject *ftdi, int position);
  virtual ~CVideoHardwareDriver();  // closes the link
  CVideoHardwareDriver(const CVideoHardwareDriver &) = delete;
  CVideoHardwareDriver &operator=(const CVideoHardwareDriver &) = delete;

  // --- Link -------------------------------------------------------------------------------
  // Closes a handle still open, opens the bridge device that the table names for this device's
  // position, applies the link configuration and sets link up and, with enterRunning, device state
  // 1 (a stopping device stays stopping). 1, or 0 when the table has no device at the position or
  // the open fails. Link recovery passes enterRunning false: the state follows the device's
  // re-initialisation.
  int OpenLink(DeviceTable &table, const std::string &description, bool enterRunning = true);
  // Closes the handle under the link lock and marks the link down.
  void CloseLink();

  // --- Register protocol ------------------------------------------------------------------
  // Retrying write: up to 3 attempts. 1 acknowledged (or sent while streaming), 0 otherwise.
  int WriteDeviceRegister(uint8_t chip, uint8_t reg, uint8_t value);
  // Retrying read: value := 0xFF, then up to 3 attempts. 1 with the value; 0 otherwise, and
  // always 0 while streaming (the request is still sent).
  int ReadDeviceRegister(uint8_t chip, uint8_t reg, uint8_t &value);
  // One attempt. 1 acknowledged or sent while streaming; 0 no acknowledge or register access
  // off; -1 stopping, link down or link failure. All controller-register writes use it.
  int WriteRegisterOnce(uint8_t chip, uint8_t reg, uint8_t value);
  // One attempt. 1 with the value; 0 no answer (or streaming); -1 stopping, link down, failure.
  int ReadRegisterOnce(uint8_t chip, uint8_t reg, uint8_t &value);
  // The 259-byte block command (0x55 0xAA 0x80 0x00 0xFE + 254 bytes). 1 acknowledged, 0 not.
  int WriteBlock(const uint8_t (&data)[kBlockDataBytes]);
  // 0x55 0xAA 0x30 0xFF page without purge or acknowledge. 1 sent, -1 failure, 0 access off.
  int SelectPageNoAck(uint8_t page);
  // Asks chip for its status inside the stream (only while streaming). 0 when register access
  // is off, else -1 whatever happens: the answer arrives as a register report.
  int RequestStatus(uint8_t chip);
  // In-band read while streaming: sends the read request and waits up to about 2 s for a
  // register report naming reg. 1 with the value; 0 access off; -1 otherwise (value 0xFF).
  int QueryRegister(uint8_t chip, uint8_t reg, int &value);
  // QueryRegister in its two halves, for a caller that must hold the decoder lock from a page
  // selection until the request is on the link but not while the report is awaited (the reader
  // thread takes that lock to refresh the decoder). Send: the gates and the request (value :=
  // 0xFF); 1 sent, else QueryRegister's result. Await: up to about 2 s for the report; 1 or -1.
  int SendRegisterQuery(uint8_t chip, uint8_t reg, int &value);
  int AwaitRegisterReport(uint8_t reg, int &value);

  // --- Zone memory --------------------------------------------------------------------------
  // One byte at a zone memory address. Write: 1, 0 no acknowledge / access off, -1 stopping or
  // link failure. Read: 1 with the value (1 without a value while streaming), 0, -1.
  int WriteZoneByte(uint8_t address, uint8_t value);
  int ReadZoneByte(uint8_t address, uint8_t &value);
  // Zone z, offset o is address (z * 32 + o + 32) mod 256. Lengths above the 128-byte zone
  // buffer are refused: WriteZone gives -1, ReadZone null. WriteZone: 0 done (bytes never
  // acknowledged are passed over), -1 link failure. ReadZone: the zone buffer (valid until the
  // next zone operation on this device), bytes never answered left 0; null on link failure.
  int WriteZone(int zone, int offset, int length, const uint8_t *data);
  const uint8_t *ReadZone(int zone, int offset, int count);
  static uint8_t ZoneAddress(int zone, int offset, int index);
  // Reads and checks the device-information zone. Valid ('K' 'Z', complement matches, channel
  // count 1..8): the board model byte := major version, result the channel count. Otherwise the
  // board model byte and the result follow the decoder kind (119: model 1, 4 channels; any
  // other: model 4, 8 channels). 0 when the zone cannot be read.
  int ReadDeviceInfo();
  DeviceInfoZone InfoZone() const;

  // --- Controller operations ----------------------------------------------------------------
  void EnableVideo(int on);
  void ResetVideoEngine();
  void StartStream(int start);
  void PeriodicRefresh();
  void WriteTransferMode(int group, int value, int value2);
  void SetTransferMode(int group, int value, int value2) { WriteTransferMode(group, value, value2); }
  void SetChannelMask(int group, uint32_t mask);

  // --- State ---------------------------------------------------------------------------------
  int Position() const { return position_; }
  int DeviceIndex() const { return deviceIndex_.load(); }
  void SetDeviceIndex(int index) { deviceIndex_ = index; }
  int BridgeIndex() const { return bridgeIndex_.load(); }
  int32_t Location() const { return location_.load(); }
  void SetLocation(int32_t location) { location_ = location; }
  const std::string &Description() const { return description_; }

  bool LinkUp() const { return linkUp_.load() != 0; }
  void SetLinkUp(bool up);  // under the link lock
  int DeviceState() const { return deviceState_.load(); }
  // Under the link lock. A lost link: link down, device state 0 unless the device is stopping.
  void MarkLinkLost();
  // A reopened link: link up, device state 1 unless the device is stopping.
  void MarkLinkRestored();
  // Device state 2: from now on a lost or reopened link no longer changes the state.
  void MarkStopping();
  // Undoes the API's stop of the device (StopDsp) before it is brought up again: no stop request,
  // register access on, device state idle, stream not started. The link is opened again next.
  void ClearStop();
  // Clears the stream-started flag without a register write (a re-initialised device starts its
  // stream again at the first packet the reader parses).
  void ClearStreamStarted() { streamStarted_ = 0; }
  // The bridge library the link runs on (null when the device has none).
  const CFTDIObject *Bridge() const { return ftdi_; }
  bool DeviceEnabled() const { return deviceEnabled_.load() != 0; }
  // Sets the device-enabled flag without a register write (the first write after opening a link
  // then neither purges nor waits).
  void SetDeviceEnabled(bool enabled);
  bool RegisterAccess() const { return registerAccess_.load() != 0; }
  void SetRegisterAccess(bool on) { registerAccess_ = on ? 1 : 0; }
  bool StopRequested() const { return stopRequested_.load() != 0; }
  void SetStopRequested(bool stop) { stopRequested_ = stop ? 1 : 0; }
  bool StreamStarted() const { return streamStarted_.load() != 0; }
  bool SupervisorArmed() const { return supervisorArmed_.load() != 0; }
  // Completed pictures since the last PeriodicRefresh (the stream reader counts them); every
  // StartStream clears it.
  int RefreshCounter() const { return refreshCounter_.load(); }
  void SetRefreshCounter(int count) { refreshCounter_ = count; }

  uint8_t BoardModel() const { return boardModel_.load(); }
  void SetBoardModel(uint8_t model) { boardModel_ = model; }
  int DecoderKind() const { return decoderKind_.load(); }
  void SetDecoderKind(int kind) { decoderKind_ = kind; }
  // The channel count, kept within 0..8 whatever the device reported.
  int ChannelCount() const { return channelCount_.load(); }
  void SetChannelCount(int count);

  // Written by the stream reader for every packet; read by QueryRegister.
  void SetRegisterReport(uint8_t chip, uint8_t reg, uint8_t value);
  RegisterReport LastRegisterReport() const;

  // The four 16-bit identity fields a board entry is made from: two device values (low and high
  // half of the location), the board key (the enumeration position, so boards keep the
  // enumeration order) and the record word (the board model byte).
  std::array<uint16_t, 4> IdentityFields() const;

  CBoard *Board() const { return board_.load(); }
  void SetBoard(CBoard *board) { board_ = board; }

  plat::CriticalSection &LinkLock() { return linkLock_; }
  plat::CriticalSection &DecoderLock() { return decoderLock_; }
  // What decoder detection and the programmes keep for this device (decoder_state.h).
  DecoderState &Decoder() { return decoder_; }
  // The open bridge handle (null while closed). A caller that uses it holds LinkLock() around
  // the call, so its bytes do not interleave with the register protocol's.
  FT_HANDLE Handle() const;

 private:
  enum class Outcome { kReplied, kNoReply, kSent, kFailed };
  struct Poll {
    enum Kind { kEmpty, kData, kStatusFailed, kReadFailed } kind = kEmpty;
    uint32_t waiting = 0;
    uint32_t got = 0;
  };

  // Common framing; the caller holds the link lock. Purges first unless streaming, then writes.
  // kFailed: no bridge, no handle or a failed write; kSent: streaming, nothing to wait for;
  // kNoReply: the caller polls for the reply.
  Outcome SendLocked(const uint8_t *bytes, uint32_t length);
  // Asks how many bytes wait and, when at least minBytes do, reads them all (at most the receive
  // buffer) into rx_. The caller holds the link lock.
  Poll PollLocked(uint32_t minBytes);
  bool ReplyIsAcknowledge(const Poll &poll) const;
  void LogReply(const char *prefix, const Poll &poll) const;

  // One write attempt: send, then `polls` polls of (pause beforeMs, poll, pause afterMs).
  Outcome WriteAttempt(const uint8_t *bytes, uint32_t length, int polls, uint32_t beforeMs, uint32_t afterMs);
  // Up to three attempts 10 ms apart: stopping or a link that is down ends at once (kFailed); with
  // register access off an attempt is skipped but its pause still spent. The first outcome other
  // than kNoReply ends the retries.
  Outcome Retrying(const std::function<Outcome()> &attempt);
  // One read attempt for reg: send the request, then up to 3 polls, each followed by a 5 ms
  // pause when it found bytes but no answer and, with pauseWhenEmpty, also when it found none.
  Outcome ReadAttempt(uint8_t chip, uint8_t reg, uint8_t &value, bool pauseWhenEmpty);
  void RequestDecoderStatus();

  const CFTDIObject *const ftdi_;
  const int position_;
  std::atomic<int> deviceIndex_;
  std::atomic<int> bridgeIndex_{-1};
  std::atomic<int32_t> location_{-1};
  std::string description_;

  mutable plat::CriticalSection linkLock_;
  plat::CriticalSection decoderLock_;
  mutable plat::CriticalSection zoneLock_;  // the zone buffer and the info zone record
  FT_HANDLE handle_ = nullptr;      // under linkLock_
  std::atomic<int> linkUp_{0};
  std::atomic<int> deviceState_{0};  // 0 idle, 1 running, 2 stopping
  std::atomic<int> registerAccess_{1};
  std::atomic<int> stopRequested_{0};
  std::atomic<int> deviceEnabled_{0};
  std::atomic<int> streamStarted_{0};
  std::atomic<int> supervisorArmed_{0};
  std::atomic<int> refreshCounter_{0};

  std::atomic<uint8_t> boardModel_{0};
  std::atomic<int> decoderKind_{119};
  std::atomic<int> channelCount_{4};
  std::atomic<uint32_t> report_{0};  // bit 24: valid; bits 16-23 chip, 8-15 register, 0-7 value
  std::atomic<CBoard *> board_{nullptr};

  std::unique_ptr<uint8_t[]> rx_;  // replies, under linkLock_
  std::array<uint8_t, kZoneBufferBytes> zone_{};
  DeviceInfoZone infoZone_;
  DecoderState decoder_;
};

}  // namespace vexohw
