// The PTZ camera protocols on the wire and the line settings of a channel.
//
// Pelco-D and Pelco-D1: 7 bytes, FF, address, command 1, command 2, data 1, data 2, checksum (the
// sum of the five bytes after FF, modulo 256). Pelco-P: 8 bytes, A0, address, data 1..4, AF,
// check (the XOR of the seven bytes before it). Pelco-D1 differs from Pelco-D only in its presets:
// every preset number goes out in the plain form, and set and go-to leave no move to stop.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace station {

enum PtzProtocol : int { PTZ_PELCO_D = 0, PTZ_PELCO_P = 1, PTZ_PELCO_D1 = 2 };

enum class PtzCommand {
  TiltUp,
  TiltDown,
  PanLeft,
  PanRight,
  LeftUp,
  RightUp,
  LeftDown,
  RightDown,
  ZoomIn,
  ZoomOut,
  FocusFar,
  FocusNear,
  IrisOpen,
  IrisClose,
  Stop,
  SetPreset,
  ClearPreset,
  GotoPreset,
};

// One frame: 7 bytes (Pelco-D, Pelco-D1), 8 bytes (Pelco-P), or none.
struct PtzFrame {
  std::array<uint8_t, 8> bytes{};
  size_t length = 0;
  std::span<const uint8_t> View() const { return {bytes.data(), length}; }
};

PtzFrame PelcoDFrame(uint8_t address, uint8_t command1, uint8_t command2, uint8_t data1, uint8_t data2);
PtzFrame PelcoPFrame(uint8_t address, uint8_t data1, uint8_t data2, uint8_t data3, uint8_t data4);

// The frame of a command in a protocol, with the speed byte and the preset byte (the low 8 bits of
// the preset number) it uses; no frame for a protocol value other than 0, 1 and 2.
PtzFrame BuildPtzFrame(int protocol, PtzCommand command, uint8_t address, uint8_t speed, uint8_t preset);

// Pelco-D presets: preset 1..32 in the plain form (00 03/07 00 n); above 32 in the extended form
// FF, address, 02, FF, n - 33, 01 (set) or 00 (go to), checksum.
void BuildPelcoDSetPreset(uint8_t frame[7], uint8_t preset, uint8_t address);
void BuildPelcoDGotoPreset(uint8_t frame[7], uint8_t preset, uint8_t address);

// What a command does to the controller's moving flag. `sent`: the port opened and the protocol
// value was valid.
enum class MovingEffect { Set, Clear, Keep };
MovingEffect MovingAfter(PtzCommand command, int protocol, bool sent);

// The auto button in Pelco-D and Pelco-D1: each frame after its wait. The first two set presets 63
// and 64 in the extended form, the third starts the camera's own scan, the last goes to preset
// 99; the moving flag is cleared kAutoScanTailMs after the last.
struct PtzTimedFrame {
  uint32_t waitMs;
  PtzFrame frame;
};
std::array<PtzTimedFrame, 4> PelcoDAutoScan(uint8_t address);
inline constexpr uint32_t kAutoScanTailMs = 100;
// The auto button in Pelco-P: one frame, sent at once.
PtzFrame PelcoPAutoScan(uint8_t address);

// The values passed to CSerial::OpenComPort for a channel.
struct PtzLine {
  int comNumber = 0;  // 1-based N of COMN
  uint32_t baudRate = 0;
  uint8_t dataBits = 0;
  uint8_t parity = 0;    // 0 none, 1 odd, 2 even
  uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
  bool operator==(const PtzLine &) const = default;
};

// From the indexes stored per channel: COM number = COM index + 1 (0, which names no port, for an
// index outside 0..254); baud 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 (any other
// index 2400); data bits 7, 8 (any other index 8); parity none, odd, even (any other index none);
// stop bits one, one and a half, two (any other index one and a half, which the port refuses).
PtzLine PtzLineFromIndexes(int comIndex, int baudIndex, int dataBitsIndex, int parityIndex, int stopBitsIndex);

}  // namespace station
