// Motion analysis: a background model per channel and a luma difference over the search area,
// grouped into cells and connected regions; see docs/zomtrel.md.
#include "zomtrel/zomtrel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/video_target.h"
#include "platform/window_handles.h"

namespace {

// A pixel whose luma differs from the background by more than this has changed. Sensor noise of
// ordinary cameras stays well below it; a person or a car against a wall does not.
constexpr int kPixelThreshold = 24;
// Pixels are judged in square cells of this side; a cell has changed when at least a quarter of
// its pixels changed, so scattered noise pixels never make a cell.
constexpr int kCell = 8;
constexpr int kCellShare = 4;
// The background follows the pictures with this weight per picture (1/8): fast enough that a
// light switched on is background after a second or two, slow enough that a moving object stands
// out over its whole size, not only at its edges.
constexpr int kBackgroundShift = 3;
// The background holds luma with 4 fraction bits.
constexpr int kFractionBits = 4;
// When more than half of the search area's cells changed at once the scene itself changed (a
// light switched, the camera's signal came back, the picture changed size on the way): the
// picture becomes the new background and no target is reported.
constexpr int kSceneChangeShare = 2;
// Largest picture side accepted.
constexpr int kMaxSide = 8192;

struct Area {
  int left = 0, right = 0, top = 0, bottom = 0;
};

struct Box {
  int left, top, right, bottom;  // pixels; right and bottom outside
};

struct Channel {
  std::mutex mutex;
  Area search{0, -1, 0, -1};
  Area minTarget{0, 20, 0, 20};
  int selectIndex = 0;
  plat::WindowHandle window = nullptr;
  ZomtrelRect view{};
  // The last picture's size and the background model (empty after ReleasecvImageBuffer).
  int width = 0, height = 0;
  std::vector<uint16_t> background;
  std::vector<uint8_t> tracking;  // the tracking picture, YUY2
};

std::array<Channel, ZOMTREL_CHANNELS> &Channels() {
  static std::array<Channel, ZOMTREL_CHANNELS> channels;
  return channels;
}

Channel *Find(int channel) {
  if (channel < 0 || channel >= ZOMTREL_CHANNELS) return nullptr;
  return &Channels()[static_cast<size_t>(channel)];
}

// The search area clipped to the picture; the whole picture when nothing of it is left.
Box SearchBox(const Area &a, int width, int height) {
  Box b{std::clamp(std::min(a.left, a.right), 0, width), std::clamp(std::min(a.top, a.bottom), 0, height),
        std::clamp(std::max(a.left, a.right), 0, width), std::clamp(std::max(a.top, a.bottom), 0, height)};
  if (b.right <= b.left || b.bottom <= b.top) b = Box{0, 0, width, height};
  return b;
}

// Marks the cells of the search box whose pixels changed against the background, and moves the
// background towards the picture.
std::vector<uint8_t> ChangedCells(Channel &c, const uint8_t *yuy2, const Box &box, int cols, int rows) {
  std::vector<uint8_t> changed(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
  std::vector<int> counts(static_cast<size_t>(cols), 0);
  const size_t width = static_cast<size_t>(c.width);
  for (int row = 0; row < rows; ++row) {
    std::fill(counts.begin(), counts.end(), 0);
    const int y0 = box.top + row * kCell;
    const int y1 = std::min(y0 + kCell, box.bottom);
    for (int y = y0; y < y1; ++y) {
      const uint8_t *luma = yuy2 + static_cast<size_t>(y) * width * 2;
      uint16_t *bg = c.background.data() + static_cast<size_t>(y) * width;
      for (int x = box.left; x < box.right; ++x) {
        const int now = luma[static_cast<size_t>(x) * 2] << kFractionBits;
        const int before = bg[x];
        if (std::abs(now - before) > (kPixelThreshold << kFractionBits)) ++counts[static_cast<size_t>((x - box.left) / kCell)];
        bg[x] = static_cast<uint16_t>(before + ((now - before) >> kBackgroundShift));
      }
    }
    for (int col = 0; col < cols; ++col) {
      const int x0 = box.left + col * kCell;
      const int pixels = (std::min(x0 + kCell, box.right) - x0) * (y1 - y0);
      changed[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)] =
          counts[static_cast<size_t>(col)] * kCellShare >= pixels ? 1 : 0;
    }
  }
  return changed;
}

// The bounding boxes (in pixels) of the 8-connected regions of changed cells.
std::vector<Box> Regions(std::vector<uint8_t> &changed, const Box &box, int cols, int rows) {
  std::vector<Box> regions;
  std::vector<int> stack;
  for (int start = 0; start < cols * rows; ++start) {
    if (changed[static_cast<size_t>(start)] != 1) continue;
    Box r{cols, rows, -1, -1};  // in cells first
    changed[static_cast<size_t>(start)] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const int cell = stack.back();
      stack.pop_back();
      const int cx = cell % cols, cy = cell / cols;
      r.left = std::min(r.left, cx), r.right = std::max(r.right, cx);
      r.top = std::min(r.top, cy), r.bottom = std::max(r.bottom, cy);
      for (int ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, rows - 1); ++ny)
        for (int nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, cols - 1); ++nx) {
          const size_t next = static_cast<size_t>(ny) * static_cast<size_t>(cols) + static_cast<size_t>(nx);
          if (changed[next] == 1) {
            changed[next] = 2;
            stack.push_back(static_cast<int>(next));
          }
        }
    }
    regions.push_back(Box{box.left + r.left * kCell, box.top + r.top * kCell,
                          std::min(box.left + (r.right + 1) * kCell, box.right),
                          std::min(box.top + (r.bottom + 1) * kCell, box.bottom)});
  }
  return regions;
}

// Paints the outline of box into a YUY2 picture in one colour.
void Outline(std::vector<uint8_t> &yuy2, int width, int height, const Box &box, uint8_t y, uint8_t u, uint8_t v) {
  auto put = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t *pair = yuy2.data() + (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px & ~1)) * 2;
    pair[(px & 1) * 2] = y;
    pair[1] = u;
    pair[3] = v;
  };
  for (int x = box.left; x < box.right; ++x) put(x, box.top), put(x, box.bottom - 1);
  for (int y = box.top; y < box.bottom; ++y) put(box.left, y), put(box.right - 1, y);
}

// Presents the picture with the search area (green) and the targets (red) to the bound window.
void DrawTracking(Channel &c, const uint8_t *yuy2, const Box &search, const std::vector<Box> &targets) {
  if (!c.window || c.view.right <= c.view.left || c.view.bottom <= c.view.top) return;
  plat::WindowRef ref = plat::FindWindow(c.window);
  plat::VideoTarget *target = ref.Video();
  if (!target) return;
  const size_t bytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 2;
  c.tracking.assign(yuy2, yuy2 + bytes);
  Outline(c.tracking, c.width, c.height, search, 145, 54, 34);
  for (const Box &t : targets) Outline(c.tracking, c.width, c.height, t, 82, 90, 240);
  const plat::Picture picture{c.tracking.data(), plat::PixelFormat::kYuy2, c.width, c.height, c.width * 2};
  target->Present(picture, plat::Rect{0, 0, c.width, c.height},
                  plat::Rect{c.view.left, c.view.top, c.view.right, c.view.bottom});
}

int SetArea(int channel, Area Channel::*member, int left, int right, int top, int bottom) {
  Channel *c = Find(channel);
  if (!c) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  c->*member = Area{left, right, top, bottom};
  return 1;
}

int GetArea(int channel, Area Channel::*member, int *left, int *right, int *top, int *bottom) {
  Channel *c = Find(channel);
  if (!c) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  const Area a = c->*member;
  if (left) *left = a.left;
  if (right) *right = a.right;
  if (top) *top = a.top;
  if (bottom) *bottom = a.bottom;
  return 1;
}

}  // namespace

extern "C" {

ZOMTREL_API int SetcvVideoMotion(int channel, const uint8_t *yuy2, int width, int height) {
  Channel *c = Find(channel);
  if (!c || !yuy2 || width < 2 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  const Box search = SearchBox(c->search, width, height);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (c->width != width || c->height != height || c->background.size() != pixels) {
    // A new model: the first picture is the background, nothing has moved yet.
    c->width = width;
    c->height = height;
    c->background.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) c->background[i] = static_cast<uint16_t>(yuy2[i * 2] << kFractionBits);
    DrawTracking(*c, yuy2, search, {});
    return 0;
  }
  const int cols = (search.right - search.left + kCell - 1) / kCell;
  const int rows = (search.bottom - search.top + kCell - 1) / kCell;
  std::vector<uint8_t> changed = ChangedCells(*c, yuy2, search, cols, rows);
  const auto changedCells = static_cast<size_t>(std::count(changed.begin(), changed.end(), uint8_t{1}));
  if (changedCells * kSceneChangeShare > changed.size()) {
    for (size_t i = 0; i < pixels; ++i) c->background[i] = static_cast<uint16_t>(yuy2[i * 2] << kFractionBits);
    DrawTracking(*c, yuy2, search, {});
    return 0;
  }
  const int minWidth = std::max(1, std::abs(c->minTarget.right - c->minTarget.left));
  const int minHeight = std::max(1, std::abs(c->minTarget.bottom - c->minTarget.top));
  std::vector<Box> targets;
  for (const Box &r : Regions(changed, search, cols, rows))
    if (r.right - r.left >= minWidth && r.bottom - r.top >= minHeight) targets.push_back(r);
  DrawTracking(*c, yuy2, search, targets);
  return static_cast<int>(targets.size());
}

ZOMTREL_API int SetcvVideoHWND(int channel, void *window, const ZomtrelRect *rect) {
  Channel *c = Find(channel);
  if (!c) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  c->window = window;
  c->view = rect ? *rect : ZomtrelRect{};
  return 1;
}

ZOMTREL_API int SetcvSearchArea(int channel, int left, int right, int top, int bottom) {
  return SetArea(channel, &Channel::search, left, right, top, bottom);
}

ZOMTREL_API int GetcvSearchArea(int channel, int *left, int *right, int *top, int *bottom) {
  return GetArea(channel, &Channel::search, left, right, top, bottom);
}

ZOMTREL_API int SetcvMinTargetArea(int channel, int left, int right, int top, int bottom) {
  return SetArea(channel, &Channel::minTarget, left, right, top, bottom);
}

ZOMTREL_API int GetcvMinTargetArea(int channel, int *left, int *right, int *top, int *bottom) {
  return GetArea(channel, &Channel::minTarget, left, right, top, bottom);
}

ZOMTREL_API int SetcvSearchRect(ZomtrelRect view, int channel, int x0, int x1, int y0, int y1) {
  Channel *c = Find(channel);
  const int64_t viewWidth = int64_t{view.right} - view.left;
  const int64_t viewHeight = int64_t{view.bottom} - view.top;
  if (!c || viewWidth <= 0 || viewHeight <= 0) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  const int64_t width = c->width > 0 ? c->width : viewWidth;
  const int64_t height = c->height > 0 ? c->height : viewHeight;
  auto scale = [](int64_t v, int64_t to, int64_t from) {
    return static_cast<int>(std::clamp<int64_t>(v * to / from, 0, to));
  };
  int left = scale(x0, width, viewWidth), right = scale(x1, width, viewWidth);
  int top = scale(y0, height, viewHeight), bottom = scale(y1, height, viewHeight);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  (c->selectIndex == 1 ? c->minTarget : c->search) = Area{left, right, top, bottom};
  return 1;
}

ZOMTREL_API int SetcvMotionSelectMenuIndex(int channel, int index) {
  Channel *c = Find(channel);
  if (!c || index < 0 || index > 1) return 0;
  std::lock_guard<std::mutex> hold(c->mutex);
  c->selectIndex = index;
  return 1;
}

ZOMTREL_API void ReleasecvImageBuffer(void) {
  for (Channel &c : Channels()) {
    std::lock_guard<std::mutex> hold(c.mutex);
    std::vector<uint16_t>().swap(c.background);  // the next picture starts a new model
    std::vector<uint8_t>().swap(c.tracking);
  }
}

}  // extern "C"
