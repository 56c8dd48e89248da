// What the sub and QCIF hand-offs draw onto their stream pictures, supplied by the on-screen
// text and no-signal picture modules: the channel's text and the time, and the QCIF picture of a
// channel without signal. Until a module installs its overlay, nothing is drawn.
//
// Threads: called on the device's completion thread during a hand-off; the picture is the stream
// buffer's (width x height YUY2, rows without padding) and is valid only during the call.
#pragma once

#include <cstdint>

#include "capture_services.h"

namespace vexohw {

class CVideoHardwareDriver;

// What to draw onto one stream picture; positions in pixels of that picture.
struct StreamTextStamp {
  const char *text = nullptr;  // UTF-8, zero-terminated
  bool drawText = false;
  int textX = 0, textY = 0;
  bool drawTime = false;
  int timeX = 0, timeY = 0;
};

class StreamOverlay {
 public:
  virtual ~StreamOverlay() = default;
  // The library's time display switch.
  virtual bool TimeDisplayOn() { return false; }
  // Clears the stream's text surface for the picture's size and draws the stamp onto the picture:
  // sub stream with the first text surface's fonts (time Arial 18, text Arial 10 x 18), QCIF
  // stream with the second's (time Arial 6 x 12, text Arial 12).
  virtual void Stamp(CVideoHardwareDriver &, int /*channel*/, StreamKind, uint8_t * /*picture*/, int /*width*/,
                     int /*height*/, const StreamTextStamp &) {}
  // The QCIF picture of a channel without signal: the no-signal picture of that size when there is
  // one, else the no-signal text.
  virtual void NoSignal(CVideoHardwareDriver &, int /*channel*/, uint8_t * /*picture*/, int /*width*/,
                        int /*height*/) {}
};

// Where the time goes on a sub-stream picture of width x height (recordTimeX: the channel
// record's time x, the position for widths the table does not know).
void SubTimePosition(int width, int height, int recordTimeX, int &x, int &y);
// Where the time goes on a QCIF picture of width x height.
void QcifTimePosition(int width, int height, int &x, int &y);

// The installed overlay (a default that draws nothing when none is). Install before InitDSPs;
// null restores the default; the object must outlive the devices.
StreamOverlay &StreamOverlays();
void SetStreamOverlay(StreamOverlay *overlay);

}  // namespace vexohw
