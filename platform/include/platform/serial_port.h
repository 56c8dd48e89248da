// Serial ports over termios, shaped as the station's COM-port code uses them: a port is opened by
// its Windows-style name ("COM1"), configured with baud rate, byte size, parity and stop bits, and
// written to with a time-out. Nothing here reads from a port.
//
// Port names: "COMn" (n >= 1, any letter case) names "/dev/ttyS<n-1>" unless the map says
// otherwise. The map is taken from, in this order: SetSerialDevicePath (the program's own
// setting, and what tests use to point a port at a pseudo-terminal), then the environment value
// VEXO_SERIAL_PORTS, a list "COM1=/dev/ttyUSB0,COM3=/dev/pts/4" (',' or ';' between entries),
// then the default. Any other name has no device.
//
// Threads: the name map may be used from any thread. A SerialPort belongs to one thread at a time;
// its owner serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// The device path of a port name, or an empty string when the name has no device.
std::string SerialDevicePath(std::string_view portName);
// Points portName at devicePath for this process; an empty devicePath removes the entry.
void SetSerialDevicePath(std::string_view portName, std::string_view devicePath);

// Parity and stop-bit codes as the Windows device-control block numbers them.
enum class SerialParity : uint8_t { None = 0, Odd = 1, Even = 2 };
enum class SerialStopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct SerialLineSettings {
  uint32_t baudRate = 9600;  // bit/s; one of the standard rates 50..4000000
  uint8_t byteSize = 8;      // 5..8
  SerialParity parity = SerialParity::None;
  SerialStopBits stopBits = SerialStopBits::One;
};

enum class SerialStatus {
  Ok,
  NotOpen,      // the port is closed
  NoDevice,     // the name has no device, or the device does not exist
  OpenFailed,   // the device exists but cannot be opened (busy, no permission, ...)
  Unsupported,  // a line setting the driver cannot give (1.5 stop bits, an unknown baud rate)
  ConfigFailed, // the device refused the settings or is no terminal
  WriteFailed,  // the write failed; what was not sent is discarded
  TimedOut,     // the bytes were not sent and drained in time; what was not sent is discarded
};
const char *SerialStatusText(SerialStatus status);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  // Opens the device behind portName for writing and reading, not as the controlling terminal,
  // exclusively (a second open of the device by a normal user fails). A port that is open is
  // closed first.
  SerialStatus Open(std::string_view portName);
  // Raw 8-bit-clean line (no output processing, no echo, no flow control, modem lines ignored)
  // with the given framing; reads would return at once. On Unsupported or ConfigFailed the
  // line keeps the settings it had.
  SerialStatus Configure(const SerialLineSettings &line);
  // Writes all bytes and waits until the driver has sent them, at most timeoutMs on the process
  // clock in all. On a time-out or an error what is still queued is discarded, so the next write
  // does not wait behind it.
  SerialStatus Write(std::span<const uint8_t> bytes, uint32_t timeoutMs);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  // The device path of the open port (empty while closed).
  const std::string &DevicePath() const { return path_; }

 private:
  SerialStatus Drain(uint64_t deadlineMs);

  int fd_ = -1;
  std::string path_;
  uint32_t baudRate_ = 9600;
};

}  // namespace plat
