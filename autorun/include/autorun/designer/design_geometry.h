// The arithmetic of the design surface, without Qt: the hit codes of an object's eight handles,
// the grid rules of a drag, the deltas applied to one object by a move or a resize, the alignment
// of marked objects and rounding a position to the grid. An object's place is its control's
// (left, top, width, height), which is what the page shows and what is stored. A grid size below 1
// counts as 1. User-interface thread only.
#pragma once

#include <cstdint>

#include "autorun/records.h"

namespace autorun {

struct ObjectBox {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ObjectBox &) const = default;
};

// The control's place (the record's when the object has no control), and setting both.
ObjectBox BoxOf(const AuObject &object);
void SetBox(AuObject &object, const ObjectBox &box);

// 1-8 for a handle of a marked object whose surface rectangle starts at x0, y0 (the higher code
// wins where zones overlap), 0 inside the visible rectangle `visible` (edges included), else -1.
struct SurfaceRect {
  int x = 0, y = 0, w = 0, h = 0;  // w or h of 0 or less: empty
  bool Empty() const { return w <= 0 || h <= 0; }
  bool Contains(int px, int py) const { return !Empty() && px >= x && py >= y && px <= x + w && py <= y + h; }
};
int HandleHit(int x0, int y0, int w, int h, int px, int py);
int HitCode(bool marked, int x0, int y0, int w, int h, const SurfaceRect &visible, int px, int py);

// A drag's deltas under the grid: with snapping, nothing (false) until one axis reaches a whole
// grid step, then each axis is cut to whole steps toward zero. Without snapping the raw deltas.
bool SnapDragDelta(int &dx, int &dy, bool snap, int gridX, int gridY);
// Applies a move (code 0) or a handle's resize (1-8) to one object inside a parent of the given
// client size: a resized side is at least one grid step, and at least one grid step of the object
// stays inside its parent.
void ApplyDragDelta(AuObject &object, int code, int dx, int dy, int parentWidth, int parentHeight, int gridX,
                    int gridY);
// Aligns other to reference: 0 left, 1 right, 2 horizontal centre, 3 top, 4 bottom, 5 vertical centre.
void AlignToReference(const AuObject &reference, AuObject &other, int mode);
// Rounds the position to the nearest grid multiple; true when it moved.
bool SnapObjectToGrid(AuObject &object, int gridX, int gridY);

}  // namespace autorun
