// The on-screen text surfaces of the shipped library (OsdTextService): per device, one COsd for
// each of its eight sub-channels, one for its sub stream and one for its QCIF stream, with the
// device's fonts (time: cell 18; text: cell 18, characters 10 wide; on the QCIF surface time 12
// with characters 6 wide and text 12).
//
// Threads: the surfaces are used on the completion thread of their device (its stream hand-offs
// included). ResetDevice comes from the host's thread (SetOsd): it only marks the channel
// surfaces, and the completion thread applies the reset at its next size query, so a surface
// never changes size between the query and the drawing into a picture of the queried size.
//
// Lifetime: a device's surfaces are made at their first use and dropped with DropDevice, which
// runs once the device's threads have stopped.
#pragma once

#include "capture_services.h"

namespace vexohw {

class OsdSurfaceService : public OsdTextService {
 public:
  void SurfaceSize(CVideoHardwareDriver &device, int surface, int &width, int &height) override;
  bool ResizeSurface(CVideoHardwareDriver &device, int surface, int width, int height) override;
  void ReleaseSurface(CVideoHardwareDriver &device, int surface) override;
  void ClearSurface(CVideoHardwareDriver &device, int surface) override;
  void DrawText(CVideoHardwareDriver &device, int surface, const char *text, OsdFont font, int x, int y,
                uint8_t *picture) override;
  void DrawNoSignalText(CVideoHardwareDriver &device, int surface, const char *caption, uint8_t *picture) override;
};

// The channel surfaces of the device are released and set up again at 640 x 240 before their
// next use (SetOsd). Host thread.
void ResetOsdSurfaces(const CVideoHardwareDriver &device);
// Forgets the device's surfaces; call once no thread of the device draws any more.
void DropOsdSurfaces(const CVideoHardwareDriver &device);

}  // namespace vexohw
