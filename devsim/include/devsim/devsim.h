// Control interface of the device simulator (libdevsim.so).
//
// The simulator is a second implementation of the USB bridge driver interface (d2xx.h): it
// exports the same 24 FT_ functions as libusbflib.so, but the "attached" devices are capture
// devices (and other bridge devices) that live in this library. Tests link libdevsim.so, set up
// devices here, and then either call the FT_ functions themselves or let the capture library
// load the same file from the program folder: one file is one loaded instance, so everything set
// here is what the capture library sees.
//
// Threads: every function here and every FT_ function may be called from any thread; one lock
// inside the simulator serialises them. Nothing here blocks. Everything time-based (late replies,
// re-attachment after a port cycle) is measured with plat::TickCount, so a test drives it with
// plat::ScopedManualClock.
//
// Devices are named by a DeviceId that AddDevice returns; it stays the same across a port cycle
// and a link drop, and is never reused after RemoveDevice until Reset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"

#if defined(DEVSIM_BUILDING)
#define DEVSIM_API __attribute__((visibility("default")))
#else
#define DEVSIM_API
#endif

namespace devsim {

using DeviceId = int;
inline constexpr DeviceId kNoDevice = -1;

// What the bridge reports for itself. A capture device uses a high-speed single-channel bridge.
inline constexpr uint32_t kCaptureBridgeType = 8;           // FT_GetDeviceInfoDetail type
inline constexpr uint32_t kCaptureBridgeId = 0x04036014;    // vendor << 16 | product
inline constexpr uint32_t kSerialBridgeType = 5;            // a USB serial adapter's bridge
inline constexpr uint32_t kSerialBridgeId = 0x04036001;
// The description a bridge reports while its EEPROM is blank (erased or never programmed, or
// holding an image whose checksum is wrong): the bridge's factory text.
inline constexpr char kFactoryDescriptionCapture[] = "Single RS232-HS";
inline constexpr char kFactoryDescriptionSerial[] = "FT232R USB UART";

// Chip addresses on a capture device's register bus (writes; a read request uses address + 1).
inline constexpr uint8_t kControllerChip = 0x20;
inline constexpr uint8_t kPairedDecoderChip = 0x2C;
inline constexpr uint8_t kSecondPairedDecoderChip = 0x3C;
inline constexpr uint8_t kPagedDecoderChip = 0x30;
inline constexpr uint8_t kZoneMemoryChip = 0x40;
inline constexpr uint8_t kBlockTarget = 0x80;
inline constexpr uint8_t kPageRegister = 0xFF;
// Controller register that holds the board model byte.
inline constexpr uint8_t kBoardModelRegister = 0x30;

// The decoder chips a capture device can carry, and where each keeps its identity:
//  - Paired: at 0x2C (and 0x3C as second chip), identifier in register 0xFD of page 4
//    (0x54, 0x74 or 0x75); pages 0 to 4.
//  - Paged: at 0x30, identifier in register 0x1B of page 0x10 (0x75, 0x77 or 0x78);
//    pages 0x10 to 0x13 (and 0).
//  - Kind131: at 0x30, identifier 0x83 in register 0xF4 of page 1; pages 0 to 5; the 259-byte
//    block command writes registers 0 to 253 of its current page.
enum class DecoderFamily { None, Paired, Paged, Kind131 };

struct DecoderChip {
  uint8_t address = kPagedDecoderChip;
  DecoderFamily family = DecoderFamily::Paged;
  uint8_t identifier = 0x77;
};

// The decoder chips a board model carries by default (what the capture library's detection
// expects of each model): models 5, 11, 14, 15, 17, 20, 22, 23, 24, 41, 42, 46 a paired decoder
// 0x54 at 0x2C; models 10, 26, 28, 29 paired decoders 0x74 at 0x2C and 0x3C; models 44, 45 paired
// decoders 0x74 at 0x2C and 0x3C; models 27, 50 to 54 the kind-131 decoder; every other model a
// paged decoder at 0x30, 0x75 on model 4 and 0x77 otherwise.
DEVSIM_API std::vector<DecoderChip> DefaultDecoders(uint8_t boardModel);

// The device-information zone (zone 0 of the zone memory, memory addresses 32 to 52).
struct InfoZone {
  bool present = true;                     // false: the zone memory is left zero (no 'K' 'Z')
  std::array<uint8_t, 4> type = {0x04, 0x08, 0x00, 0x00};  // t0..t3; t1 is the channel count
  uint8_t versionMajor = 4;                // becomes the board model byte
  uint8_t versionMinor = 1;
  uint32_t hardwareNumber = 1;             // the complement is stored beside it
  bool breakComplement = false;            // store a complement that does not match
  std::string name = "DVR01";              // at most 5 bytes are stored
};

// A camera whose signal goes away (or comes back) while the device streams: the change takes effect
// once the video engine has run for afterMs (plat::TickCount) since it last went on.
struct SignalChange {
  int channel = 0;  // 0-7 on the device
  uint32_t afterMs = 0;
  bool signal = false;
};

struct DeviceConfig {
  // A capture device answers the register protocol; any other bridge device (a USB serial
  // adapter, say) takes writes and never answers.
  bool captureHardware = true;
  // Blank EEPROM (all words 0xFFFF): the device enumerates with its factory description, empty
  // serial. Otherwise the EEPROM holds an image built from the three texts below.
  bool blankEeprom = false;
  std::string description = "DUDIR04 USB Video Capture";
  std::string serial = "DU000001";
  std::string manufacturer = "VEXO";
  uint32_t locationId = 0;                 // 0: the next free location (0x101, 0x102, ...)
  uint32_t bridgeType = kCaptureBridgeType;
  uint32_t bridgeId = kCaptureBridgeId;

  uint8_t boardModel = 4;                  // controller register 0x30
  // Empty: DefaultDecoders(boardModel).
  std::vector<DecoderChip> decoders;
  InfoZone infoZone;                       // versionMajor and type[1] are NOT derived from the
                                           // fields above; set them to match when it matters

  // After FT_CyclePort the device is gone for this long (plat::TickCount), then it is listed
  // again with the description its EEPROM now holds. 0: back at once.
  uint32_t reattachDelayMs = 0;

  // Signal changes while streaming, in any order; they replay each time the engine goes on.
  std::vector<SignalChange> signalChanges;
};

// Convenience configurations.
DEVSIM_API DeviceConfig CaptureDevice(uint8_t boardModel = 4, uint8_t channelCount = 8);  // zone to match
DEVSIM_API DeviceConfig BlankCaptureDevice();       // unprogrammed capture hardware
DEVSIM_API DeviceConfig SerialAdapter();            // an unrelated bridge device, programmed

// Faults a test can inject into one device. Each is armed for a number of occasions (-1: until
// cleared) and counts down each time it takes effect.
enum class Fault {
  NoAcknowledge,    // a command is swallowed: not carried out, no reply
  WrongRegister,    // a reply names register + 1 instead of the register asked for
  Garbage,          // a reply is replaced by 6 bytes that are not an acknowledge (A5 5A 01 02 03 04)
  LateReply,        // a reply becomes readable only `param` ms (plat::TickCount) after the command
  ReadFailure,      // FT_Read fails with FT_IO_ERROR
  WriteFailure,     // FT_Write fails with FT_IO_ERROR and takes nothing
  StatusFailure,    // FT_GetStatus fails with FT_IO_ERROR
  EepromFailure,    // FT_EraseEE fails with FT_EEPROM_ERASE_FAILED, FT_WriteEE with
                    // FT_EEPROM_WRITE_FAILED; the EEPROM keeps its words
  StreamJunk,       // `param` bytes (at least 1) that are no packet go into the stream before the
                    // next picture
  StreamLineLoss,   // the next picture goes without its line `param` (0: its middle line)
  StreamLongPicture,  // the next picture goes on for `param` lines after its last one (copies of
                      // its last packet with the following line numbers): more than its size
};

// One call into the simulator's FT_ functions.
struct CallRecord {
  std::string function;          // "FT_Write", "FT_Open", ...
  DeviceId device = kNoDevice;   // the device the call addressed, when one could be told
  FT_HANDLE handle = nullptr;    // the handle passed (or returned by FT_Open/FT_OpenEx)
  std::vector<uint64_t> args;    // scalar arguments after the handle, in order (pointers left out)
  std::vector<uint8_t> data;     // FT_Write: the bytes written; FT_EE_UAWrite: the bytes given
  FT_STATUS status = FT_OK;
};

// One register write a chip took: the page is that chip's page register when the write came
// (-1 for chips without pages: the controller and the zone memory).
struct RegisterWrite {
  uint8_t chip = 0;
  int page = -1;
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct DeviceState {
  bool attached = false;         // listed by enumeration right now
  bool open = false;             // a handle is open on it
  std::string description;       // as enumerated (from the EEPROM at the last attach)
  std::string serial;
  uint32_t locationId = 0;
  int cyclePortCount = 0;
};

// Back to nothing attached: every device, handle, fault, register and log is forgotten.
// Handles still held by a caller become invalid (FT_INVALID_HANDLE).
DEVSIM_API void Reset();

// Default devices. Until Reset or AddDevice is called, the first enumeration (an FT_ function that
// lists or opens devices, or AttachedDevices) attaches the devices that the environment variable
// VEXO_DEVSIM names (syntax in devsim/README.md; unset: two 8-channel D1 devices, board model 45,
// 576 lines), streaming at the pace of plat::TickCount. This is what a host that loads the
// simulator as its bridge library finds. Reset and AddDevice replace them with the caller's own
// configuration. UseDefaultDevices forgets every device and the configuration, so that the next
// enumeration installs the defaults again (reading VEXO_DEVSIM then).
DEVSIM_API void UseDefaultDevices();

DEVSIM_API DeviceId AddDevice(const DeviceConfig &config);
// Unplugs the device for good: its handles fail from now on (FT_IO_ERROR) until closed.
DEVSIM_API void RemoveDevice(DeviceId device);
// The link drops (cable pulled): handles fail with FT_IO_ERROR, the device is not listed.
// RestoreLink plugs it back in at the same location; it must be opened again.
DEVSIM_API void DropLink(DeviceId device);
DEVSIM_API void RestoreLink(DeviceId device);

DEVSIM_API DeviceState State(DeviceId device);
// Attached devices in enumeration order (the FT_Open index order).
DEVSIM_API std::vector<DeviceId> AttachedDevices();

DEVSIM_API std::array<uint16_t, 128> Eeprom(DeviceId device);
DEVSIM_API void SetEeprom(DeviceId device, const std::array<uint16_t, 128> &words);

// Register files. For paged chips `page` names the page (-1: the chip's current page); chips
// without pages ignore it. A register never written reads 0, except the identity registers.
// Reading an address where the device has no chip gives nothing.
DEVSIM_API std::optional<uint8_t> Register(DeviceId device, uint8_t chip, uint8_t reg, int page = -1);
DEVSIM_API void SetRegister(DeviceId device, uint8_t chip, uint8_t reg, uint8_t value, int page = -1);
// The register writes the device took, the most recent 65,536, in order.
DEVSIM_API std::vector<RegisterWrite> RegisterWrites(DeviceId device);
DEVSIM_API void ClearRegisterWrites(DeviceId device);
// The 254 data bytes of the block commands the device took, the most recent 64, in order.
DEVSIM_API std::vector<std::vector<uint8_t>> BlockWrites(DeviceId device);

// The 256-byte zone memory (the device-information zone is its zone 0, from address 32).
DEVSIM_API std::array<uint8_t, 256> ZoneMemory(DeviceId device);
DEVSIM_API void SetZoneMemory(DeviceId device, uint8_t address, uint8_t value);

DEVSIM_API void InjectFault(DeviceId device, Fault fault, int times = -1, uint32_t param = 0);
DEVSIM_API void ClearFaults(DeviceId device);

// The call log keeps the most recent 65,536 calls.
DEVSIM_API std::vector<CallRecord> CallLog();
DEVSIM_API void ClearCallLog();

// A capture device answers a command out of band (6 reply bytes) while its video engine is off.
// While it is on (controller register 0 bit 0, which EnableVideo sets) the device streams and the
// answer travels inside the stream: each packet carries one register report (chip, register,
// value) in its header bytes 5 to 7. Answers queue and go out one per packet in the order the
// commands came; a packet with no new answer repeats the last one. A status request (register 0x20 read at 0x50 or at
// a decoder) is answered with the signal-loss bits of the channels (bit n set: channel n has no
// signal), reported as coming from the device's first decoder chip.
//
// The stream: packets of the board model's size P with header size H (536/8 on models 2, 14, 15,
// 20, 22, 23, 24, 28, 29, 42, 45, 46; 488/8 on 3, 4, 5, 10, 11, 17, 26, 44, 53, 54; 328/8 on 27,
// 50, 52; 360/8 on 41; 648/8 on 51; 485/5 on every other model): FF 00, line high byte, line low
// byte, channel (0-7 video, 8 audio), the report, then P - H payload bytes. A picture is its
// lines 0 to L - 1 in order, L as the capture library expects for the channel's picture size
// (board model, capture mode from controller register 1 bit n, the standard); the payload is the
// test picture in the device's 12-bit line format (groups of 8 pixels: 4 luma, 4 chroma, 4 luma;
// U on even lines, V on odd ones), or YUY2 on board model 41. Audio blocks of 3 x (P - H) bytes
// (4 channels interleaved byte by byte; 1 channel on model 53) go as lines 0-2 and 3-6 in turn
// (the fourth position carries silence), 8000 samples per second per channel.
inline constexpr int kStreamChannels = 8;
inline constexpr int kAudioStreamChannel = 8;

// What the cameras deliver; set per device.
struct StreamSettings {
  int lines = 576;                          // 576 (25 pictures per second) or 480 (30)
  std::array<bool, kStreamChannels> signal{true, true, true, true, true, true, true, true};
  std::array<int, kStreamChannels> frameRate{};  // pictures per second; 0: the standard's rate
  // A still camera: the channel's pictures keep the block and the counter of picture 0 (only the
  // field parity bit still alternates), so nothing in the picture moves.
  std::array<bool, kStreamChannels> still{};
};

// The picture of one channel as the device streams it.
struct PictureGeometry {
  int width = 0;
  int height = 0;        // as the capture library records it for the channel
  int packets = 0;       // L: lines 0 to L - 1
  int payloadBytes = 0;  // P - H
  bool yuy2 = false;     // else the 12-bit line format
};

struct StreamCounters {
  std::array<uint32_t, kStreamChannels> pictures{};  // pictures sent per channel
  uint32_t audioBlocks = 0;
  uint32_t droppedPictures = 0;  // not sent: nobody read the stream in time
};

DEVSIM_API void SetStreamSettings(DeviceId device, const StreamSettings &settings);
DEVSIM_API StreamSettings GetStreamSettings(DeviceId device);
// True while the video engine runs and the device streams.
DEVSIM_API bool Streaming(DeviceId device);
DEVSIM_API StreamCounters StreamStats(DeviceId device);
DEVSIM_API PictureGeometry ChannelPicture(DeviceId device, int channel);
// The payload bytes (packets x payload) of a channel's picture number `frame`, as streamed with the
// current settings.
DEVSIM_API std::vector<uint8_t> TestField(DeviceId device, int channel, uint32_t frame);

}  // namespace devsim
