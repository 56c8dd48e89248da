// CSerial: the station's COM port. It is only ever written to: each frame is copied into a
// reusable buffer of a small class-wide pool, queued, and written out before the call returns.
//
// Threads: any thread (the UI thread for PTZ buttons, the cruise and auto-scan threads). One
// class-wide lock serialises whole calls of OpenComPort, WriteComPort and CloseComPort, so frames
// of two callers never interleave on the line and a buffer is never on both lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial_port.h"

namespace station {

// One queued frame buffer: the length, then up to kMaxSerialFrame bytes followed by a NUL.
struct tagData {
  uint32_t length;
  uint8_t data[1024];
};
static_assert(sizeof(tagData) == 1028);

inline constexpr int kMaxSerialFrame = 1023;
// Buffers the pool holds before the first frame.
inline constexpr size_t kSerialPoolStart = 100;

class CSerial {
 public:
  CSerial();
  virtual ~CSerial();
  CSerial(const CSerial &) = delete;
  CSerial &operator=(const CSerial &) = delete;

  // Opens "COM<portNumber>" (mapped to a device by plat::SerialDevicePath) with the line settings:
  // parity 0 none, 1 odd, 2 even; stop-bits code 0 one, 2 two, anything else one and a half,
  // which the serial driver cannot give: that open fails and says so in the debug log. On an
  // open port this returns true at once and changes nothing; close it first to change settings.
  // False, with the port closed, when the device is missing or refuses the settings.
  bool OpenComPort(uint8_t portNumber, uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits);

  // Queues the frame and writes everything queued before returning. A frame that cannot be sent
  // (port closed, write error, line not drained within its time-out) is dropped and the call
  // still returns true. A frame longer than kMaxSerialFrame bytes (or a negative length) is
  // refused: nothing is queued or written and the call returns false.
  bool WriteComPort(const uint8_t *bytes, int length);

  // Closes the port; a closed port stays closed.
  void CloseComPort();

  bool IsOpen() const;
  // Buffers made by the class-wide pool so far (kSerialPoolStart once it exists): the pool grows
  // only when a write finds no spare buffer.
  static size_t PoolBuffers();
  // How long a write of `length` bytes may take at `baudRate` before its frame is dropped: twice
  // its time on the line at 12 bits a byte, plus one second.
  static uint32_t WriteTimeoutMs(size_t length, uint32_t baudRate);

 private:
  bool open_ = false;
  uint32_t baudRate_ = 0;
  plat::SerialPort port_;
};

}  // namespace station
