#include "autorun/designer/design_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace autorun {
namespace {

int Grid(int size) { return std::max(size, 1); }

bool In(int v, int from, int to) { return v >= from && v <= to; }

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

int HitCode(bool marked, int x0, int y0, int w, int h, const SurfaceRect &visible, int px, int py) {
  if (marked) {
    if (int code = HandleHit(x0, y0, w, h, px, py)) return code;
  }
  return visible.Contains(px, py) ? 0 : -1;
}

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
  const int gx = Grid(gridX), gy = Grid(gridY);
  ObjectBox b = BoxOf(object);
  switch (code) {
    case 0: b.left += dx; b.top += dy; break;
    case 1: b.left += dx; b.width -= dx; b.top += dy; b.height -= dy; break;
    case 2: b.top += dy; b.height -= dy; break;
    case 3: b.top += dy; b.height -= dy; b.width += dx; break;
    case 4: b.width += dx; break;
    case 5: b.width += dx; b.height += dy; break;
    case 6: b.height += dy; break;
    case 7: b.left += dx; b.width -= dx; b.height += dy; break;
    case 8: b.left += dx; b.width -= dx; break;
    default: return;
  }
  if (code != 0) {
    if (b.width <= gx) b.width = gx;
    if (b.height <= gy) b.height = gy;
  }
  b.left = std::max(b.left, gx - b.width);
  b.top = std::max(b.top, gy - b.height);
  b.left = std::min(b.left, parentWidth - gx);
  b.top = std::min(b.top, parentHeight - gy);
  SetBox(object, b);
}

void AlignToReference(const AuObject &reference, AuObject &other, int mode) {
  const ObjectBox r = BoxOf(reference);
  ObjectBox o = BoxOf(other);
  switch (mode) {
    case 0: o.left = r.left; break;
    case 1: o.left = r.left + r.width - o.width; break;
    case 2: o.left = r.left + r.width / 2 - o.width / 2; break;
    case 3: o.top = r.top; break;
    case 4: o.top = r.top + r.height - o.height; break;
    case 5: o.top = r.top + r.height / 2 - o.height / 2; break;
    default: return;
  }
  SetBox(other, o);
}

bool SnapObjectToGrid(AuObject &object, int gridX, int gridY) {
  const int gx = Grid(gridX), gy = Grid(gridY);
  ObjectBox b = BoxOf(object);
  const ObjectBox before = b;
  b.left = gx * ((b.left + gx / 2) / gx);
  b.top = gy * ((b.top + gy / 2) / gy);
  SetBox(object, b);
  return !(b == before);
}

}  // namespace autorun
