/*
 * Sends byte frames to a serial port named "COM<n>" through a platform port object, with every
 * CSerial sharing one lock and one pool of frame buffers. OpenComPort opens and configures the
 * line once; until CloseComPort runs, later opens return true and leave the first settings in
 * force. WriteComPort copies each frame into a pooled buffer, queues it, then drains the queue in
 * order under the lock. Each buffer goes back to the spare list before it is sent, so a steady
 * stream of writes creates no new buffers. A frame written while the port is closed is dropped,
 * yet the call reports success.
 */
#include "station/ptz/serial.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "platform/sync.h"
#include "station/core/station_helpers.h"

namespace station {
namespace {

// The class-wide lists of frame buffers and the lock of every CSerial call. Made by the first
// CSerial, so it is destroyed after the last one at program exit.
struct SerialPool {
  plat::CriticalSection lock;
  std::deque<std::unique_ptr<tagData>> pending;  // still to be written, first in first out
  std::deque<std::unique_ptr<tagData>> spare;    // free for reuse
  // Counts every buffer ever created, the starting ones included; it only grows, and PoolBuffers
  // reports it.
  size_t made = 0;

  SerialPool() {
    for (size_t i = 0; i < kSerialPoolStart; ++i) spare.push_back(Make());
  }
  std::unique_ptr<tagData> Make() {
    ++made;
    return std::make_unique<tagData>();
  }
  std::unique_ptr<tagData> Take() {
    // With no spare buffer a new one is made, so the pool grows only when the spare list runs dry.
    if (spare.empty()) return Make();
    std::unique_ptr<tagData> buffer = std::move(spare.front());
    spare.pop_front();
    return buffer;
  }
};

SerialPool &Pool() {
  // A function-local static is built on the first call, and C++11 makes that first construction
  // thread-safe.
  static SerialPool pool;
  return pool;
}

}  // namespace

CSerial::CSerial() { Pool(); }

CSerial::~CSerial() { CloseComPort(); }

bool CSerial::OpenComPort(uint8_t portNumber, uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
  plat::CsLock lock(Pool().lock);
  // An open port is kept as it is: the new arguments are ignored and its earlier line settings
  // stay in force.
  if (open_) return true;
  const std::string name = "COM" + std::to_string(portNumber);
  plat::SerialStatus status = port_.Open(name);
  if (status == plat::SerialStatus::Ok) {
    plat::SerialLineSettings line;
    line.baudRate = baudRate;
    line.byteSize = byteSize;
    line.parity = static_cast<plat::SerialParity>(parity);
    // Code 0 gives one stop bit and 2 gives two; every other code, such as 1, 3 or 200, asks for
    // one and a half.
    line.stopBits = stopBits == 0   ? plat::SerialStopBits::One
                    : stopBits == 2 ? plat::SerialStopBits::Two
                                    : plat::SerialStopBits::OneAndHalf;
    status = port_.Configure(line);
    if (status == plat::SerialStatus::Unsupported && line.stopBits == plat::SerialStopBits::OneAndHalf)
      LogDebug("%s: 1.5 stop bits are not supported by the serial driver; the port stays closed\n", name.c_str());
    else if (status != plat::SerialStatus::Ok)
      LogDebug("%s: %u bit/s, %u data bits, parity %u: %s\n", name.c_str(), baudRate, byteSize, parity,
               plat::SerialStatusText(status));
    // A failed Configure closes the port, so open_ below is never true for a port whose line
    // settings were not applied.
    if (status != plat::SerialStatus::Ok) port_.Close();
  } else {
    LogDebug("%s (%s): %s\n", name.c_str(), plat::SerialDevicePath(name).c_str(), plat::SerialStatusText(status));
  }
  open_ = status == plat::SerialStatus::Ok;
  // A closed port keeps baud rate 0, which WriteTimeoutMs treats as 1.
  baudRate_ = open_ ? baudRate : 0;
  return open_;
}

bool CSerial::WriteComPort(const uint8_t *bytes, int length) {
  // Zero length is accepted, with or without bytes. The NUL written at data[length] needs the
  // buffer to hold length + 1 bytes.
  if (length < 0 || length > kMaxSerialFrame || (length > 0 && !bytes)) {
    LogDebug("serial frame of %d bytes refused (at most %d)\n", length, kMaxSerialFrame);
    return false;
  }
  SerialPool &pool = Pool();
  plat::CsLock lock(pool.lock);
  std::unique_ptr<tagData> buffer = pool.Take();
  buffer->length = static_cast<uint32_t>(length);
  if (length > 0) std::memcpy(buffer->data, bytes, static_cast<size_t>(length));
  buffer->data[length] = 0;
  pool.pending.push_back(std::move(buffer));

  // The frame is moved to the back of spare before it is written. The reference taken next stays
  // valid, because only a later Take, run under this same lock, reuses a buffer from the front.
  while (!pool.pending.empty()) {
    pool.spare.push_back(std::move(pool.pending.front()));
    pool.pending.pop_front();
    const tagData &frame = *pool.spare.back();  // untouched until a later call takes it again
    if (!open_) continue;                        // a closed port loses the frame
    plat::SerialStatus status =
        port_.Write({frame.data, frame.length}, WriteTimeoutMs(frame.length, baudRate_));
    if (status != plat::SerialStatus::Ok)
      LogDebug("serial frame of %u bytes lost: %s\n", frame.length, plat::SerialStatusText(status));
  }
  // Returns true even when the port was closed or the write failed; only a refused length returns
  // false.
  return true;
}

void CSerial::CloseComPort() {
  plat::CsLock lock(Pool().lock);
  open_ = false;
  baudRate_ = 0;
  port_.Close();
}

bool CSerial::IsOpen() const {
  plat::CsLock lock(Pool().lock);
  return open_;
}

size_t CSerial::PoolBuffers() {
  plat::CsLock lock(Pool().lock);
  return Pool().made;
}

uint32_t CSerial::WriteTimeoutMs(size_t length, uint32_t baudRate) {
  if (baudRate == 0) baudRate = 1;
  // Allows 12 bit times per byte, doubled, plus one second; length is a size_t, so the product is
  // computed in size_t. Example: 7 bytes at 2400 bit/s gives 7*12*1000*2 = 168000, and 168000 /
  // 2400 = 70, so the timeout is 1070 ms.
  return 1000 + static_cast<uint32_t>(length * 12 * 1000 * 2 / baudRate);
}

}  // namespace station
