/*
 * Box arithmetic for the page designer: reading and writing an object's place and size, turning a
 * pointer position into a handle code, and moving, resizing, aligning and grid-snapping boxes.
 * BoxOf and SetBox keep an object's own box and its control's box in step, and BoxOf reads the
 * control's box first when there is one. Handle codes 1 to 8 run clockwise from the top-left
 * corner and 0 means the body; HandleHit produces them and ApplyDragDelta consumes them. Every
 * grid step passes through Grid, so a size of zero or less acts as 1 and is never a divisor of
 * zero.
 */
#include "autorun/designer/design_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace autorun {
namespace {

int Grid(int size) { return std::max(size, 1); }

bool In(int v, int from, int to) { return v >= from && v <= to; }

int32_t Held32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

ObjectBox BoxOf(const AuObject &object) {
  if (object.control) return {object.control->left, object.control->top, object.control->width, object.control->height};
  return {object.left, object.top, object.width, object.height};
}

void SetBox(AuObject &object, const ObjectBox &box) {
  object.left = box.left;
  object.top = box.top;
  object.width = box.width;
  object.height = box.height;
  if (object.control) {
    object.control->left = box.left;
    object.control->top = box.top;
    object.control->width = box.width;
    object.control->height = box.height;
  }
}

// Each zone spans 9 pixels around an edge or midpoint; the right and bottom zones run from w - 5
// to w + 3. With x0 = y0 = 0, w = h = 10 and the point (4, 4), left, middle, top and centre all
// hold, so 8 is returned before top-left is tested.
int HandleHit(int x0, int y0, int w, int h, int px, int py) {
  const int mx = x0 + w / 2, my = y0 + h / 2;
  const bool left = In(px, x0 - 4, x0 + 4), middle = In(px, mx - 4, mx + 4), right = In(px, x0 + w - 5, x0 + w + 3);
  const bool top = In(py, y0 - 4, y0 + 4), centre = In(py, my - 4, my + 4), bottom = In(py, y0 + h - 5, y0 + h + 3);
  // Tested from the highest code down: where zones overlap the higher code wins.
  if (left && centre) return 8;
  if (left && bottom) return 7;
  if (middle && bottom) return 6;
  if (right && bottom) return 5;
  if (right && centre) return 4;
  if (right && top) return 3;
  if (middle && top) return 2;
  if (left && top) return 1;
  return 0;
}

// The result is 0 inside the visible rectangle and -1 outside it. For a marked object a handle
// code is tried first, and handle zones reach past the visible edges.
int HitCode(bool marked, int x0, int y0, int w, int h, const SurfaceRect &visible, int px, int py) {
  if (marked) {
    if (int code = HandleHit(x0, y0, w, h, px, py)) return code;
  }
  return visible.Contains(px, py) ? 0 : -1;
}

// Returns false while both components are under one grid step, leaving them untouched so the
// caller waits for more movement. With gridX = gridY = 8, dx = 13 and dy = -5 become 8 and 0.
bool SnapDragDelta(int &dx, int &dy, bool snap, int gridX, int gridY) {
  if (!snap) return true;
  const int gx = Grid(gridX), gy = Grid(gridY);
  if (std::abs(dx) < gx && std::abs(dy) < gy) return false;
  dx = dx / gx * gx;  // C++ division truncates toward zero
  dy = dy / gy * gy;
  return true;
}

void ApplyDragDelta(AuObject &object, int code, int dx, int dy, int parentWidth, int parentHeight, int gridX,
                    int gridY) {
  const int64_t gx = Grid(gridX), gy = Grid(gridY);
  // Worked in 64 bits: a stored place or size can be any 32-bit value.
  const ObjectBox stored = BoxOf(object);
  int64_t left = stored.left, top = stored.top, width = stored.width, height = stored.height;
  switch (code) {
    case 0: left += dx; top += dy; break;
    case 1: left += dx; width -= dx; top += dy; height -= dy; break;
    case 2: top += dy; height -= dy; break;
    case 3: top += dy; height -= dy; width += dx; break;
    case 4: width += dx; break;
    case 5: width += dx; height += dy; break;
    case 6: height += dy; break;
    case 7: left += dx; width -= dx; height += dy; break;
    case 8: left += dx; width -= dx; break;
    default: return;
  }
  // Only a resize enforces the minimum size of one grid step; a move keeps the stored size.
  if (code != 0) {
    if (width <= gx) width = gx;
    if (height <= gy) height = gy;
  }
  // At least one grid step of the object stays inside the parent. With width 100, gx 8 and a
  // parent 300 wide, left stays between -92 and 292; the upper bound is applied last, so it wins
  // if the two cross.
  left = std::max(left, gx - width);
  top = std::max(top, gy - height);
  left = std::min(left, parentWidth - gx);
  top = std::min(top, parentHeight - gy);
  SetBox(object, ObjectBox{Held32(left), Held32(top), Held32(width), Held32(height)});
}

// Modes 0 to 2 match the reference's left edge, right edge or horizontal centre, and modes 3 to 5
// do the same vertically; only the place changes. In mode 2, with reference left 10 and width 100
// and other width 40, the new left is 10 + 50 - 20 = 40.
void AlignToReference(const AuObject &reference, AuObject &other, int mode) {
  const ObjectBox r = BoxOf(reference);
  ObjectBox o = BoxOf(other);
  const int64_t rl = r.left, rt = r.top;
  switch (mode) {
    case 0: o.left = r.left; break;
    case 1: o.left = Held32(rl + r.width - o.width); break;
    case 2: o.left = Held32(rl + r.width / 2 - o.width / 2); break;
    case 3: o.top = r.top; break;
    case 4: o.top = Held32(rt + r.height - o.height); break;
    case 5: o.top = Held32(rt + r.height / 2 - o.height / 2); break;
    default: return;
  }
  SetBox(other, o);
}

// Adds half a step before the truncating division, so with gx 8 a left of 13 becomes 16 and 11
// becomes 8. The return value tells callers whether anything moved.
bool SnapObjectToGrid(AuObject &object, int gridX, int gridY) {
  const int64_t gx = Grid(gridX), gy = Grid(gridY);
  ObjectBox b = BoxOf(object);
  const ObjectBox before = b;
  b.left = Held32(gx * ((b.left + gx / 2) / gx));
  b.top = Held32(gy * ((b.top + gy / 2) / gy));
  SetBox(object, b);
  return !(b == before);
}

}  // namespace autorun
