// What the PTZ tests share: a socat pseudo-terminal pair whose near end stands behind a COM name,
// the far end where the test reads what the camera would receive, and channel settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "socat_pty.h"
#include "station/core/station_config.h"

namespace ptztest {

// Points a COM name at a device path for the lifetime of the object.
class ScopedPortPath {
 public:
  ScopedPortPath(std::string name, const std::string &path) : name_(std::move(name)) {
    plat::SetSerialDevicePath(name_, path);
  }
  ~ScopedPortPath() { plat::SetSerialDevicePath(name_, ""); }
  ScopedPortPath(const ScopedPortPath &) = delete;
  ScopedPortPath &operator=(const ScopedPortPath &) = delete;

 private:
  std::string name_;
};

// "COM<comNumber>" leads to a camera line: a pseudo-terminal whose far end the test reads.
struct CameraLine {
  explicit CameraLine(int comNumber)
      : far(pty.Ok() ? pty.Far() : std::string("/nonexistent")),
        port("COM" + std::to_string(comNumber), pty.Ok() ? pty.Near() : std::string("/nonexistent")) {}

  // The next `count` bytes that arrive at the far end (fewer when none came for a while).
  std::vector<uint8_t> Read(size_t count) { return far.Read(count); }

  testpty::SocatPtyPair pty;
  testpty::PtyEnd far;
  ScopedPortPath port;
};

// PTZ settings of a channel: protocol, address, speed, COM index and the line indexes (2400 bit/s,
// 8 data bits, no parity, one stop bit), PTZ control on.
inline void SetPtz(station::ChannelConfig &c, int protocol, int address, int speed = 32, int comIndex = 0) {
  c.nPtzProtocol = protocol;
  c.nPtzAddress = address;
  c.nPtzSpeed = speed;
  c.nComIndex = comIndex;
  c.nBaudIndex = 1;
  c.nDataBitsIndex = 1;
  c.nParityIndex = 0;
  c.nStopBitsIndex = 0;
  c.bPtzControl = 1;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace ptztest
