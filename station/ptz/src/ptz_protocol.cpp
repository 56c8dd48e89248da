/*
 * Builds the bytes of each PTZ command for Pelco-D, Pelco-D1 and Pelco-P, and turns stored index
 * settings into serial line values. BytesOf gives four command bytes per command for each protocol
 * family, with placeholders for speed and preset. Fill replaces the placeholders, and PelcoDFrame
 * or PelcoPFrame then add the header, the address and the check byte. Pelco-D set and go-to bypass
 * the table through the preset builders, which switch to the extended form above preset 32.
 */
#include "station/ptz/ptz_protocol.h"

namespace station {
namespace {

// The four command bytes of each command: Pelco-D (command 1, command 2, data 1, data 2) and
// Pelco-P (data 1..4). S marks the speed byte, N the preset byte.
constexpr int S = -1;
// Both markers are negative, so they cannot collide with any byte value 0..255 in the table.
constexpr int N = -2;
struct CommandBytes {
  // Pelco-D and Pelco-D1 order: command 1, command 2, data 1, data 2.
  int d[4];
  // Pelco-P order: data 1 to data 4.
  int p[4];
};

CommandBytes BytesOf(PtzCommand command) {
  switch (command) {
    // The Pelco-P rows differ from the Pelco-D rows: tilt up is 0x08 in Pelco-D command 2 and 0x10
    // in Pelco-P data 2.
    case PtzCommand::TiltUp: return {{0x00, 0x08, 0x00, S}, {0x00, 0x10, 0x00, S}};
    case PtzCommand::TiltDown: return {{0x00, 0x10, 0x00, S}, {0x00, 0x08, 0x00, S}};
    case PtzCommand::PanLeft: return {{0x00, 0x04, S, 0x00}, {0x00, 0x04, S, 0x00}};
    case PtzCommand::PanRight: return {{0x00, 0x02, S, 0x00}, {0x00, 0x02, S, 0x00}};
    case PtzCommand::LeftUp: return {{0x00, 0x0C, S, S}, {0x00, 0x14, S, S}};
    case PtzCommand::RightUp: return {{0x00, 0x0A, S, S}, {0x00, 0x12, S, S}};
    case PtzCommand::LeftDown: return {{0x00, 0x14, S, S}, {0x00, 0x0C, S, S}};
    case PtzCommand::RightDown: return {{0x00, 0x12, S, S}, {0x00, 0x0A, S, S}};
    case PtzCommand::ZoomIn: return {{0x00, 0x20, 0x00, 0x00}, {0x00, 0x40, 0x00, 0x00}};
    case PtzCommand::ZoomOut: return {{0x00, 0x40, 0x00, 0x00}, {0x00, 0x20, 0x00, 0x00}};
    case PtzCommand::FocusFar: return {{0x00, 0x80, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}};
    case PtzCommand::FocusNear: return {{0x01, 0x00, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00}};
    case PtzCommand::IrisOpen: return {{0x02, 0x00, 0x00, 0x00}, {0x04, 0x00, 0x00, 0x00}};
    case PtzCommand::IrisClose: return {{0x04, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00}};
    case PtzCommand::Stop: return {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}};
    case PtzCommand::SetPreset: return {{0x00, 0x03, 0x00, N}, {0x00, 0x03, 0x00, N}};
    case PtzCommand::ClearPreset: return {{0x00, 0x05, 0x00, N}, {0x00, 0x05, 0x00, N}};
    case PtzCommand::GotoPreset: return {{0x00, 0x07, 0x00, N}, {0x00, 0x07, 0x00, N}};
  }
  // This is reached only for a value outside the enumerators and gives the same all-zero bytes as
  // Stop.
  return {};
}

uint8_t Fill(int value, uint8_t speed, uint8_t preset) {
  // Example: PanLeft in Pelco-D with speed 0x20 gives 00 04 20 00.
  return value == S ? speed : value == N ? preset : static_cast<uint8_t>(value);
}

void CopyFrame(const PtzFrame &frame, uint8_t out[7]) {
  for (size_t i = 0; i < 7; ++i) out[i] = frame.bytes[i];
}

// The extended Pelco-D preset frame of presets above 32.
PtzFrame PelcoDExtendedPreset(uint8_t address, uint8_t preset, uint8_t action) {
  // The subtraction wraps in uint8_t, and callers pass only presets above 32: preset 33 sends 0
  // and preset 64 sends 31.
  return PelcoDFrame(address, 0x02, 0xFF, static_cast<uint8_t>(preset - 33), action);
}

}  // namespace

PtzFrame PelcoDFrame(uint8_t address, uint8_t command1, uint8_t command2, uint8_t data1, uint8_t data2) {
  PtzFrame f;
  f.bytes = {0xFF, address, command1, command2, data1, data2,
             static_cast<uint8_t>(address + command1 + command2 + data1 + data2), 0};
  f.length = 7;
  return f;
}

PtzFrame PelcoPFrame(uint8_t address, uint8_t data1, uint8_t data2, uint8_t data3, uint8_t data4) {
  PtzFrame f;
  f.bytes = {0xA0, address, data1, data2, data3, data4, 0xAF, 0};
  // Byte 7 starts at 0, so XORing bytes 0..6, A0 and AF included, leaves the check byte there.
  for (size_t i = 0; i < 7; ++i) f.bytes[7] ^= f.bytes[i];
  f.length = 8;
  return f;
}

void BuildPelcoDSetPreset(uint8_t frame[7], uint8_t preset, uint8_t address) {
  // preset is already the low 8 bits, so preset 256 arrives as 0 and goes out in the plain form.
  CopyFrame(preset <= 32 ? PelcoDFrame(address, 0x00, 0x03, 0x00, preset) : PelcoDExtendedPreset(address, preset, 0x01),
            frame);
}

void BuildPelcoDGotoPreset(uint8_t frame[7], uint8_t preset, uint8_t address) {
  CopyFrame(preset <= 32 ? PelcoDFrame(address, 0x00, 0x07, 0x00, preset) : PelcoDExtendedPreset(address, preset, 0x00),
            frame);
}

PtzFrame BuildPtzFrame(int protocol, PtzCommand command, uint8_t address, uint8_t speed, uint8_t preset) {
  // Only Pelco-D set and go-to take this path. Pelco-D1 builds them from the table, always in the
  // plain form, and clear preset uses the table in both protocols.
  if (protocol == PTZ_PELCO_D && (command == PtzCommand::SetPreset || command == PtzCommand::GotoPreset)) {
    PtzFrame f;
    // The length is set here because the preset builders fill only the bytes.
    f.length = 7;
    if (command == PtzCommand::SetPreset)
      BuildPelcoDSetPreset(f.bytes.data(), preset, address);
    else
      BuildPelcoDGotoPreset(f.bytes.data(), preset, address);
    return f;
  }
  const CommandBytes b = BytesOf(command);
  if (protocol == PTZ_PELCO_D || protocol == PTZ_PELCO_D1)
    return PelcoDFrame(address, Fill(b.d[0], speed, preset), Fill(b.d[1], speed, preset), Fill(b.d[2], speed, preset),
                       Fill(b.d[3], speed, preset));
  if (protocol == PTZ_PELCO_P)
    return PelcoPFrame(address, Fill(b.p[0], speed, preset), Fill(b.p[1], speed, preset), Fill(b.p[2], speed, preset),
                       Fill(b.p[3], speed, preset));
  // An unknown protocol gives length 0, which callers read as nothing sent.
  return {};
}

MovingEffect MovingAfter(PtzCommand command, int protocol, bool sent) {
  switch (command) {
    case PtzCommand::Stop: return MovingEffect::Clear;
    case PtzCommand::SetPreset:
    case PtzCommand::GotoPreset:
      // The camera of Pelco-D1 ends a preset move by itself; the others are stopped by the
      // release of the button.
      if (!sent) return MovingEffect::Keep;
      return protocol == PTZ_PELCO_D1 ? MovingEffect::Clear : MovingEffect::Set;
    // Movement and lens commands and clear preset set the flag whether or not a frame was sent.
    default: return MovingEffect::Set;
  }
}

std::array<PtzTimedFrame, 4> PelcoDAutoScan(uint8_t address) {
  return {{
      {1000, PelcoDFrame(address, 0x02, 0xFF, 0x1E, 0x01)},
      {1000, PelcoDFrame(address, 0x02, 0xFF, 0x1F, 0x01)},
      {1000, PelcoDFrame(address, 0x20, 0x00, 0x00, 0x00)},
      {1000, PelcoDFrame(address, 0x00, 0x07, 0x00, 0x63)},
  }};
}

PtzFrame PelcoPAutoScan(uint8_t address) { return PelcoPFrame(address, 0x60, 0x00, 0x00, 0x00); }

PtzLine PtzLineFromIndexes(int comIndex, int baudIndex, int dataBitsIndex, int parityIndex, int stopBitsIndex) {
  static constexpr uint32_t kBaud[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  PtzLine line;
  // Index 254 gives COM255, the largest number the uint8_t port number carries. Index 255 and
  // above, or a negative index, gives 0.
  line.comNumber = comIndex >= 0 && comIndex < 255 ? comIndex + 1 : 0;
  // Example: baud index 3 gives 9600.
  line.baudRate = baudIndex >= 0 && baudIndex < 8 ? kBaud[baudIndex] : 2400;
  // Only index 0 gives 7 bits; any other value, negative included, gives 8.
  line.dataBits = dataBitsIndex == 0 ? 7 : 8;
  line.parity = parityIndex >= 0 && parityIndex <= 2 ? static_cast<uint8_t>(parityIndex) : 0;
  // An out-of-range index maps to 1, the code that CSerial treats as one and a half stop bits.
  line.stopBits = stopBitsIndex >= 0 && stopBitsIndex <= 2 ? static_cast<uint8_t>(stopBitsIndex) : 1;
  return line;
}

}  // namespace station
