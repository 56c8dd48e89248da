// The headless video target: a window without a screen that records what was presented, for
// tests and for hosts that run without a display. Each presented picture is kept in one common
// form (0x00RRGGBB per pixel, YUY2 converted with ConvertYuy2), so a test checks pixels whatever
// format the renderer used.
//
// Threads: any thread may present and read; the target registers itself behind a handle for its
// whole life.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/video_target.h"

namespace plat {

class HeadlessVideoTarget : public VideoTarget {
 public:
  // What one Present call handed over. rgb holds the whole picture (width x height), not only
  // the source rectangle.
  struct Presentation {
    PixelFormat format = PixelFormat::kYuy2;
    int width = 0;
    int height = 0;
    Rect source;
    Rect target;
    std::vector<uint32_t> rgb;
    uint32_t Pixel(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  };

  explicit HeadlessVideoTarget(Size client = {352, 288});
  ~HeadlessVideoTarget() override;  // unregisters (waits for lookups in progress)
  HeadlessVideoTarget(const HeadlessVideoTarget &) = delete;
  HeadlessVideoTarget &operator=(const HeadlessVideoTarget &) = delete;

  WindowHandle Handle() const { return handle_; }

  // --- What the target reports -------------------------------------------------------------------
  void SetVisible(bool visible);
  void SetClientSize(Size size);
  // Every device creation fails while set.
  void SetDeviceFailure(bool fail);
  // The results of the next presentations, in order (kDone once they are used up). A presentation
  // that returns kStillDrawing or kSurfaceLost is not recorded.
  void ScriptResults(const std::vector<PresentResult> &results);

  // --- What happened -----------------------------------------------------------------------------
  int Presentations();     // recorded presentations
  int PresentCalls();      // every Present call, recorded or not
  int DeviceCreations();   // CreateDevice calls, failed ones included
  // The most recent recorded presentation (empty before the first).
  Presentation Last();
  // Source and target rectangles of every recorded presentation, oldest first (pixels left out).
  std::vector<Presentation> History();
  // Waits until at least count presentations are recorded; false when none came for the real
  // time limit (a safety net against a hung test, not a pace).
  bool WaitForPresentations(int count);

  // --- VideoTarget --------------------------------------------------------------------------------
  bool IsVisible() override;
  Size ClientSize() override;
  bool CreateDevice() override;
  PresentResult Present(const Picture &picture, const Rect &source, const Rect &target) override;

 private:
  std::mutex mutex_;
  std::condition_variable presented_;
  bool visible_ = true;
  Size client_;
  bool failDevices_ = false;
  std::deque<PresentResult> script_;
  int presentCalls_ = 0;
  int deviceCreations_ = 0;
  Presentation last_;
  std::vector<Presentation> history_;
  WindowHandle handle_ = nullptr;
};

// A picture in the common form: 0x00RRGGBB per pixel, width x height.
std::vector<uint32_t> ToRgb32(const Picture &picture);

}  // namespace plat
