#include "decoder_detect.h"

#include <initializer_list>

#include "debug_log.h"
#include "decoder_boards.h"
#include "message_box.h"
#include "platform/clock.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

constexpr uint8_t kDetectBoardModelRegister = 0x30;
constexpr uint8_t kDetectNoAnswer = 0xFF;

// Where each decoder family keeps its identifier.
constexpr uint8_t kPairedIdentifierPage = 4;
constexpr uint8_t kPairedIdentifierRegister = 0xFD;
constexpr uint8_t kPagedIdentifierPage = 0x10;
constexpr uint8_t kPagedIdentifierRegister = 0x1B;
constexpr uint8_t kKind131IdentifierPage = 1;
constexpr uint8_t kKind131IdentifierRegister = 0xF4;

// Identifiers (each equals the decoder kind it stands for).
constexpr uint8_t kId84 = 0x54;
constexpr uint8_t kId116 = 0x74;
constexpr uint8_t kId117 = 0x75;
constexpr uint8_t kId131 = 0x83;

// The paired decoder's output and clock registers.
constexpr uint8_t kPairedOutputRegister = 0x80;
constexpr uint8_t kPairedOutputOn = 0x31;

// Result of a board step that leaves the decision to the generic path.
constexpr int kGenericPath = -1;

struct Detection {
  CVideoHardwareDriver &device;
  DecoderState &state;
  std::atomic<int> *libraryInitialised;
  plat::LocalDateTime now;

  void SetLibraryInitialised(int value) {
    if (libraryInitialised) *libraryInitialised = value;
  }
  void Write(uint8_t chip, uint8_t reg, uint8_t value) { device.WriteDeviceRegister(chip, reg, value); }
  uint8_t ReadIdentifier(uint8_t chip, uint8_t page, uint8_t reg) {
    Write(chip, kPageRegister, page);
    uint8_t value = kDetectNoAnswer;
    device.ReadDeviceRegister(chip, reg, value);
    return value;
  }
  uint8_t ReadPairedIdentifier(uint8_t chip) {
    return ReadIdentifier(chip, kPairedIdentifierPage, kPairedIdentifierRegister);
  }
  // The paged decoder's identifier, kept as the decoder kind.
  int ReadPagedKind() {
    const uint8_t id = ReadIdentifier(kPagedDecoderChip, kPagedIdentifierPage, kPagedIdentifierRegister);
    DebugLog("Decooder ID =%X\n", id);
    device.SetDecoderKind(id);
    return id;
  }
  // The device's clock on the zone memory chip: hour, minute, second and a marker.
  void WriteClock() {
    Write(kZoneMemoryChip, 0, static_cast<uint8_t>(now.hour));
    Write(kZoneMemoryChip, 1, static_cast<uint8_t>(now.minute));
    Write(kZoneMemoryChip, 2, static_cast<uint8_t>(now.second));
    Write(kZoneMemoryChip, 3, 0x55);
  }
  void EnableOutput(uint8_t chip) { Write(chip, kPairedOutputRegister, kPairedOutputOn); }
  // Restarts the paired decoders' clock generator: the new clock settings, then the output back
  // on after a settling pause.
  void RestartClock(std::initializer_list<uint8_t> chips, uint32_t settleMs) {
    for (uint8_t chip : chips) {
      Write(chip, 0xD2, 0x85);
      Write(chip, 0xD6, 0x37);
      Write(chip, kPairedOutputRegister, 0x36);
    }
    plat::Sleep(settleMs);
    for (uint8_t chip : chips) Write(chip, kPairedOutputRegister, 0x30);
  }
};

int DetectModel5(Detection &d) {
  const uint8_t id = d.ReadPairedIdentifier(kPairedDecoderChip);
  DebugLog("Decooder ID[2] =%X\n", id);
  if (id != kId84) return kGenericPath;
  d.device.SetDecoderKind(kDecoderKind84);
  d.EnableOutput(kPairedDecoderChip);
  return 4;
}

// Two paired decoders; the second one tells which kind both are.
int DetectTwoChipBoard(Detection &d) {
  d.SetLibraryInitialised(1);
  const uint8_t id = d.ReadPairedIdentifier(kSecondPairedDecoderChip);
  DebugLog("Video Decoder[1] chipID = 0x%X\n", id);
  if (id == kId116) {
    d.device.SetDecoderKind(kDecoderKind116);
    d.EnableOutput(kSecondPairedDecoderChip);
    d.WriteClock();
    plat::Sleep(200);
    return 8;
  }
  if (id == kId117) {
    d.device.SetDecoderKind(kDecoderKind117);
    d.EnableOutput(kSecondPairedDecoderChip);
    d.EnableOutput(kPairedDecoderChip);
    plat::Sleep(100);
    d.RestartClock({kSecondPairedDecoderChip, kPairedDecoderChip}, 100);
    d.WriteClock();
    plat::Sleep(100);
    return 8;
  }
  return kGenericPath;
}

int DetectModel11(Detection &d) {
  d.WriteClock();
  plat::Sleep(500);
  const uint8_t id = d.ReadPairedIdentifier(kPairedDecoderChip);
  DebugLog("Decooder ID[2] =%X\n", id);
  if (id != kId84) return kGenericPath;
  d.device.SetDecoderKind(kDecoderKind84);
  d.EnableOutput(kPairedDecoderChip);
  d.WriteClock();
  plat::Sleep(200);
  return 4;
}

int DetectFourChannelBoard(Detection &d, uint8_t model) {
  d.SetLibraryInitialised(model == 20 ? 1 : 0);
  const uint8_t id = d.ReadPairedIdentifier(kPairedDecoderChip);
  DebugLog("Decooder ID[2] =%X\n", id);
  if (id == kId84 || id == kId116) {
    d.device.SetDecoderKind(id);
    d.EnableOutput(kPairedDecoderChip);
    return 4;
  }
  if (id == kId117) {
    d.device.SetDecoderKind(kDecoderKind117);
    d.EnableOutput(kPairedDecoderChip);
    plat::Sleep(500);
    return 4;
  }
  return kGenericPath;
}

int DetectKind131Board(Detection &d, uint8_t model) {
  const uint8_t id = d.ReadIdentifier(kPagedDecoderChip, kKind131IdentifierPage, kKind131IdentifierRegister);
  DebugLog("Decooder ID =%X\n", id);
  if (id != kId131) {
    d.state.identifier = 0xFF;
    return 0;
  }
  d.state.identifier = kDecoderKind131;
  d.device.SetDecoderKind(kDecoderKind131);
  d.state.filterMode = 1;
  d.SetLibraryInitialised(1);
  if (model == 53) {
    d.state.filterMode = 0;
    return 1;
  }
  return 4;
}

// Models 44 and 45 (8 channels, kinds 116 and 117) and 46 (4 channels, kind 84): one paired
// decoder whose clock is restarted after its output is switched on.
int DetectWideBoard(Detection &d, uint8_t model) {
  d.SetLibraryInitialised(1);
  const uint8_t id = d.ReadPairedIdentifier(kPairedDecoderChip);
  DebugLog("Decooder ID[2] =%X\n", id);
  const bool accepted = model == 46 ? id == kId84 : (id == kId116 || id == kId117);
  if (!accepted) {
    d.device.SetDecoderKind(kDecoderKindNone);
    return kGenericPath;
  }
  d.device.SetDecoderKind(id);
  d.EnableOutput(kPairedDecoderChip);
  plat::Sleep(10);
  d.RestartClock({kPairedDecoderChip}, 10);
  return model == 46 ? 4 : 8;
}

// Boards that announce themselves by their decoder: a paged decoder with the device-information
// zone, else a paired kind-84 decoder at 0x2C.
int DetectGeneric(Detection &d) {
  const int kind = d.ReadPagedKind();
  if (kind == kDecoderKind119 || kind == kDecoderKind120 || kind == kDecoderKind117) {
    const int channels = d.device.ReadDeviceInfo();
    if (channels == 8 && kind == kDecoderKind117) d.device.SetBoardModel(4);
    return channels;
  }
  const uint8_t id = d.ReadPairedIdentifier(kPairedDecoderChip);
  DebugLog("Decooder ID[2] =%X\n", id);
  if (id == kId84) {
    d.device.SetDecoderKind(kDecoderKind84);
    d.EnableOutput(kPairedDecoderChip);
    plat::Sleep(2);
    d.device.SetBoardModel(5);
    return 4;
  }
  // No chip answered at either address. The message must not wait for a user: this may run on
  // the USB reader thread during link recovery.
  if (!d.state.missingChipReported.exchange(true) && id == kDetectNoAnswer) ShowMessageBox(kMissingChipText, kMissingChipCaption);
  return 0;
}

int DetectByBoard(Detection &d, uint8_t model) {
  switch (model) {
    case 5:
      return DetectModel5(d);
    case 10: case 26: case 28: case 29:
      return DetectTwoChipBoard(d);
    case 11:
      return DetectModel11(d);
    case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41: case 42:
      return DetectFourChannelBoard(d, model);
    case 27: case 50: case 51: case 52: case 53: case 54:
      return DetectKind131Board(d, model);
    case 44: case 45: case 46:
      return DetectWideBoard(d, model);
    case 16:
      return kGenericPath;
    default:
      d.ReadPagedKind();
      return 8;
  }
}

// What every successful detection leaves behind: the stream geometry of the final board model.
void FinishDetection(Detection &d) {
  const uint8_t model = d.device.BoardModel();
  d.state.initMarker = kDecoderInitMarker;
  const PacketGeometry geometry = PacketGeometryFor(model);
  d.state.packetSize = geometry.packetSize;
  d.state.packetHeaderSize = geometry.headerSize;
  if (model == 41) d.state.filterMode = 1;
  if (model == 53 || model == 54) d.state.filterMode = 0;
  d.state.missingChipReported = true;
}

}  // namespace

int InitDecoderDevice(CVideoHardwareDriver &device, DecoderState &state, std::atomic<int> *libraryInitialised) {
  Detection d{device, state, libraryInitialised, plat::LocalTime()};
  // The identifier reads and the first set-up writes select decoder pages: no other writer (the
  // settings exports on the host's thread during a re-initialisation) may page the chip meanwhile.
  plat::CsLock hold(device.DecoderLock());

  uint8_t model = kDetectNoAnswer;
  device.ReadDeviceRegister(kControllerChip, kDetectBoardModelRegister, model);
  DebugLog("HW[0] Device_Version = 0x%X\n", model);
  device.SetBoardModel(model);  // 0xFF when the controller did not answer
  if (model == kDetectNoAnswer) return 0;
  state.filterMode = 0;

  int channels = DetectByBoard(d, model);
  if (channels == kGenericPath) channels = DetectGeneric(d);
  if (channels <= 0) return 0;
  FinishDetection(d);
  return channels;
}

}  // namespace vexohw
