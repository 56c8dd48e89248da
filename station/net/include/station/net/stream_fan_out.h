// The entry point of the live stream fan-out: the station's main, sub and QCIF stream handlers
// hand every encoded frame and audio block to it while Listening() is true. The live server
// implements it; the P2P service has the same shape.
//
// Threads: called on the capture library's delivery threads, with the library's delivery lock
// held. frame (a StreamFrameHeader and its payload, length bytes in all) belongs to the caller
// and is valid only during the call; the fan-out copies what it keeps and never blocks on the
// network.
#pragma once

#include <cstdint>

namespace station::net {

class StreamFanOut {
 public:
  virtual ~StreamFanOut() = default;
  virtual bool Listening() const = 0;
  virtual void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
  virtual void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
  virtual void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
};

}  // namespace station::net
