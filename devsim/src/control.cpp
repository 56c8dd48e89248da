// The test-facing control functions of devsim.h.

#include "platform/clock.h"
#include "simulator.h"

namespace devsim {
namespace {

using Lock = std::lock_guard<std::mutex>;

// Runs body(device) under the simulator's lock; `otherwise` when the device is unknown.
template <typename Result, typename Body>
Result WithDevice(DeviceId id, Result otherwise, Body body) {
  // The lock is held for the whole body, so a body never runs alongside an FT_ function or another
  // control call. An unknown id, such as a removed device or one from before Reset, yields
  // `otherwise` and the body is not called.
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  SimDevice *device = sim.Device(id);
  return device ? body(*device) : otherwise;
}

// This overload is for bodies with no result; an unknown id does nothing.
template <typename Body>
void WithDevice(DeviceId id, Body body) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  if (SimDevice *device = sim.Device(id)) body(*device);
}

DecoderChip Paired(uint8_t address, uint8_t id) { return {address, DecoderFamily::Paired, id}; }

}  // namespace

// Models 44 and 45 share the two-chip case with 10, 26, 28 and 29. Model 45 gives paired decoders
// 0x74 at 0x2C and 0x3C, model 4 gives one paged 0x75 at 0x30, and model 7 falls to the default,
// paged 0x77.
std::vector<DecoderChip> DefaultDecoders(uint8_t boardModel) {
  switch (boardModel) {
    case 5: case 11: case 14: case 15: case 17: case 20: case 22: case 23: case 24: case 41: case 42: case 46:
      return {Paired(kPairedDecoderChip, 0x54)};
    case 10: case 26: case 28: case 29: case 44: case 45:
      return {Paired(kPairedDecoderChip, 0x74), Paired(kSecondPairedDecoderChip, 0x74)};
    case 27: case 50: case 51: case 52: case 53: case 54:
      return {{kPagedDecoderChip, DecoderFamily::Kind131, 0x83}};
    case 4:
      return {{kPagedDecoderChip, DecoderFamily::Paged, 0x75}};
    default:
      return {{kPagedDecoderChip, DecoderFamily::Paged, 0x77}};
  }
}

// DeviceConfig does not derive the info zone, so it is set here to match. CaptureDevice(45, 4)
// gives board model 45, versionMajor 45 and type[1] 4. The decoders stay empty, so
// DefaultDecoders(45) applies.
DeviceConfig CaptureDevice(uint8_t boardModel, uint8_t channelCount) {
  DeviceConfig config;
  config.boardModel = boardModel;
  config.infoZone.versionMajor = boardModel;
  config.infoZone.type[1] = channelCount;
  return config;
}

// The description texts keep their defaults but go unused: with blankEeprom the device enumerates
// with its factory text and an empty serial.
DeviceConfig BlankCaptureDevice() {
  DeviceConfig config;
  config.blankEeprom = true;
  return config;
}

DeviceConfig SerialAdapter() {
  DeviceConfig config;
  config.captureHardware = false;
  config.description = "USB Serial Converter";
  config.serial = "A5012345";
  config.manufacturer = "FTDI";
  config.bridgeType = kSerialBridgeType;
  config.bridgeId = kSerialBridgeId;
  return config;
}

void Reset() {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  sim.Reset();
}

// Configure runs before Add under the same lock, so no enumeration can come between them.
DeviceId AddDevice(const DeviceConfig &config) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  sim.Configure();
  return sim.Add(config);
}

void UseDefaultDevices() {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  sim.UseDefaults();
}

void RemoveDevice(DeviceId device) {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  sim.Remove(device);
}

// linkDropped is what RestoreLink checks. The device is powered off before it leaves enumeration.
void DropLink(DeviceId device) {
  WithDevice(device, [](SimDevice &d) {
    d.linkDropped = true;
    d.PowerOff();
    d.Detach();
  });
}

// Does nothing unless DropLink came first, so a repeated call does not attach the device again.
void RestoreLink(DeviceId device) {
  WithDevice(device, [](SimDevice &d) {
    if (!d.linkDropped) return;
    d.linkDropped = false;
    d.Attach();
  });
}

// AttachIfDue runs first, so a device whose reattach delay after FT_CyclePort has run out by the
// current tick reads as attached. A test can advance a manual clock and see that here without any
// FT_ call. An unknown id gives a default DeviceState with attached false.
DeviceState State(DeviceId device) {
  return WithDevice(device, DeviceState{}, [](SimDevice &d) {
    d.AttachIfDue(plat::TickCount());
    return DeviceState{d.attached(), d.openHandle != 0, d.description(), d.serial(), d.location(), d.cycleCount()};
  });
}

std::vector<DeviceId> AttachedDevices() {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  return sim.AttachedIds();
}

// An unknown id gives a value-initialized image, not the 0xFFFF words of a blank EEPROM.
std::array<uint16_t, 128> Eeprom(DeviceId device) {
  return WithDevice(device, usbf::EepromImage{}, [](SimDevice &d) { return d.eeprom(); });
}

// The words are stored as given, with no checksum check. The enumerated description follows them
// only at the next attach.
void SetEeprom(DeviceId device, const std::array<uint16_t, 128> &words) {
  WithDevice(device, [&](SimDevice &d) { d.eeprom() = words; });
}

// A device without a bus, or with no chip at that address, gives nothing. The page register of a
// paged chip is answered with the chip's current page, not from its register file.
std::optional<uint8_t> Register(DeviceId device, uint8_t chip, uint8_t reg, int page) {
  return WithDevice(device, std::optional<uint8_t>(), [&](SimDevice &d) -> std::optional<uint8_t> {
    const Chip *c = d.bus() ? d.bus()->Find(chip) : nullptr;
    if (!c) return std::nullopt;
    if (c->paged() && reg == kPageRegister) return static_cast<uint8_t>(c->page());
    return c->Peek(reg, page);
  });
}

// If the device has no bus or no chip at that address, the write is dropped without notice.
void SetRegister(DeviceId device, uint8_t chip, uint8_t reg, uint8_t value, int page) {
  WithDevice(device, [&](SimDevice &d) {
    if (Chip *c = d.bus() ? d.bus()->Find(chip) : nullptr) c->Poke(reg, value, page);
  });
}

std::vector<RegisterWrite> RegisterWrites(DeviceId device) {
  return WithDevice(device, std::vector<RegisterWrite>(), [](SimDevice &d) {
    return d.bus() ? std::vector<RegisterWrite>(d.bus()->writes().begin(), d.bus()->writes().end())
                   : std::vector<RegisterWrite>();
  });
}

void ClearRegisterWrites(DeviceId device) {
  WithDevice(device, [](SimDevice &d) {
    if (d.bus()) d.bus()->ClearWrites();
  });
}

std::vector<std::vector<uint8_t>> BlockWrites(DeviceId device) {
  return WithDevice(device, std::vector<std::vector<uint8_t>>(), [](SimDevice &d) {
    return d.bus() ? d.bus()->blocks() : std::vector<std::vector<uint8_t>>();
  });
}

// Each of the 256 addresses is read with page -1. A device without zone memory yields all zeros.
std::array<uint8_t, 256> ZoneMemory(DeviceId device) {
  return WithDevice(device, std::array<uint8_t, 256>{}, [](SimDevice &d) {
    std::array<uint8_t, 256> bytes{};
    if (const Chip *memory = d.bus() ? d.bus()->Find(kZoneMemoryChip) : nullptr)
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = memory->Peek(static_cast<uint8_t>(i), -1);
    return bytes;
  });
}

// This goes through SetRegister, which takes the lock itself, so this function takes no lock of
// its own.
void SetZoneMemory(DeviceId device, uint8_t address, uint8_t value) {
  SetRegister(device, kZoneMemoryChip, address, value);
}

// times -1 keeps the fault armed until ClearFaults.
void InjectFault(DeviceId device, Fault fault, int times, uint32_t param) {
  WithDevice(device, [&](SimDevice &d) { d.ArmFault(fault, times, param); });
}

void ClearFaults(DeviceId device) {
  WithDevice(device, [](SimDevice &d) { d.ClearFaults(); });
}

// A device without a stream ignores the settings.
void SetStreamSettings(DeviceId device, const StreamSettings &settings) {
  WithDevice(device, [&](SimDevice &d) {
    if (d.stream()) d.stream()->settings = settings;
  });
}

StreamSettings GetStreamSettings(DeviceId device) {
  return WithDevice(device, StreamSettings{},
                    [](SimDevice &d) { return d.stream() ? d.stream()->settings : StreamSettings{}; });
}

bool Streaming(DeviceId device) {
  return WithDevice(device, false, [](SimDevice &d) { return d.stream() && d.stream()->running(); });
}

StreamCounters StreamStats(DeviceId device) {
  return WithDevice(device, StreamCounters{}, [](SimDevice &d) {
    if (!d.stream()) return StreamCounters{};
    // Waiting brings the stream up to the current tick. Without it, pictures and drops that fell
    // due since the last FT_ call would not be counted yet.
    d.Waiting(plat::TickCount());  // what fell due by now counts
    return d.stream()->counters;
  });
}

PictureGeometry ChannelPicture(DeviceId device, int channel) {
  return WithDevice(device, PictureGeometry{}, [&](SimDevice &d) {
    // A channel outside 0 to 7, or a device without a stream, gives an all-zero geometry.
    if (!d.stream() || channel < 0 || channel >= kStreamChannels) return PictureGeometry{};
    return d.stream()->Geometry(channel, d.SizeMask());
  });
}

std::vector<uint8_t> TestField(DeviceId device, int channel, uint32_t frame) {
  return WithDevice(device, std::vector<uint8_t>{}, [&](SimDevice &d) {
    if (!d.stream() || channel < 0 || channel >= kStreamChannels) return std::vector<uint8_t>{};
    // The bytes are built for that frame number with the current settings and size mask, so a test
    // can compare them with what it captured.
    return d.stream()->Field(channel, frame, d.SizeMask());
  });
}

std::vector<CallRecord> CallLog() {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  return sim.CallLog();
}

void ClearCallLog() {
  Simulator &sim = Simulator::Instance();
  Lock lock(sim.lock());
  sim.ClearLog();
}

}  // namespace devsim
