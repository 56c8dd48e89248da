/*
 * Turns one PTZ key into the matching command on the controller for channel c. The straight
 * directions honour the channel's flip settings: Up sends tilt-down and Down sends tilt-up unless
 * bFlipUpDown is set, and Left and Right swap when bFlipLeftRight is set. Diagonals, focus, zoom
 * and iris pass straight through.
 */
#include "station/ptzui/ptz_keys.h"

namespace station::ptzui {

void SendPtzKey(CPtzControl &ptz, int c, const ChannelConfig &settings, PtzKey key) {
  const bool flipUpDown = settings.bFlipUpDown != 0, flipLeftRight = settings.bFlipLeftRight != 0;
  switch (key) {
    // The protocols' tilt directions are the other way round from the keys.
    case PtzKey::Up:
      return flipUpDown ? ptz.PtzTiltUp(c) : ptz.PtzTiltDown(c);
    case PtzKey::Down:
      return flipUpDown ? ptz.PtzTiltDown(c) : ptz.PtzTiltUp(c);
    case PtzKey::Left:
      return flipLeftRight ? ptz.PtzPanRight(c) : ptz.PtzPanLeft(c);
    case PtzKey::Right:
      return flipLeftRight ? ptz.PtzPanLeft(c) : ptz.PtzPanRight(c);
    // The diagonals ignore both flip settings and, like the unflipped straight keys, send the
    // opposite vertical half: UpLeft sends LeftDown, DownRight sends RightUp.
    case PtzKey::UpLeft:
      return ptz.PtzLeftDown(c);
    case PtzKey::UpRight:
      return ptz.PtzRightDown(c);
    case PtzKey::DownLeft:
      return ptz.PtzLeftUp(c);
    case PtzKey::DownRight:
      return ptz.PtzRightUp(c);
    case PtzKey::FocusFar:
      return ptz.PtzFocusFar(c);
    case PtzKey::FocusNear:
      return ptz.PtzFocusNear(c);
    case PtzKey::ZoomIn:
      return ptz.PtzZoomIn(c);
    case PtzKey::ZoomOut:
      return ptz.PtzZoomOut(c);
    case PtzKey::IrisOpen:
      return ptz.PtzIrisOpen(c);
    case PtzKey::IrisClose:
      return ptz.PtzIrisClose(c);
  }
}

}  // namespace station::ptzui
