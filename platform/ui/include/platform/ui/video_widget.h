// A Qt widget that is a video target: it registers behind a window handle, takes pictures from
// any thread and paints the latest one on the user-interface thread, stretched from its source
// onto its target rectangle (smooth scaling) over a black background. A widget set to paint at its
// view's size converts a picture that its target rectangle shrinks straight to the target's size
// (plat::ScaleToBgrx32), so painting copies it 1:1: a view smaller than its pictures then costs
// the conversion of its own pixels only, not of the whole picture and a smooth scaling on top.
//
// A picture presented while the view has not yet painted the one before is only copied as it
// came, and converted when the view paints (or LastPicture asks for it): pictures that a newer
// one replaces before the view paints cost a copy, not a conversion. While the view keeps up,
// Present converts at once, on the presenting thread.
//
// Views repaint together on a tick of at most 20 ms while pictures come (see RepaintTicker), so
// that many views of many pictures a second wake the user-interface thread once per tick.
//
// Threads: construct, show, resize and destroy it on the user-interface thread, while the
// application exists. Present, IsVisible, ClientSize and CreateDevice may be called from any
// thread: Present converts or copies the picture under a lock and schedules a repaint, it never
// paints itself.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/video_target.h"
#include "platform/window_handles.h"

namespace plat::ui {

class RepaintTicker;

class VideoWidget : public QWidget, public plat::VideoTarget {
 public:
  explicit VideoWidget(QWidget *parent = nullptr);
  // Unregisters first, waiting for a presentation in progress.
  ~VideoWidget() override;

  plat::WindowHandle Handle() const { return handle_; }
  // The picture last presented, converted as for painting (null image before the first): at the
  // target's size when painting at the view's size shrank it, else at the picture's size.
  QImage LastPicture();
  // Pictures converted so far (at most one more than the pictures painted or asked for).
  int ConvertedPictures() const { return converted_.load(); }
  // Off by default; on for views of many pictures a second. Any thread; from the next picture.
  void SetPaintAtViewSize(bool on) { atViewSize_ = on; }

  bool IsVisible() override;
  plat::Size ClientSize() override;
  plat::PresentResult Present(const plat::Picture &picture, const plat::Rect &source, const plat::Rect &target) override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  // Called at the end of each paint with its painter, the picture drawn, for what a subclass draws
  // over it (dirty: the area repainted); one painter per paint. Nothing by default.
  virtual void PaintOver(QPainter &painter, const QRegion &dirty);
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  // Converts the presented picture waiting in pending_ into image_; with mutex_ held.
  void ConvertPending();
  // Converts picture (its part from) into image_ for the current target_; with mutex_ held.
  void Convert(const plat::Picture &picture, const QRect &from);

  std::mutex mutex_;
  // The last presented picture as it came, until it is converted.
  std::vector<uint8_t> pending_;
  plat::Picture pendingPicture_{};  // pixels point into pending_
  QRect pendingSource_;
  bool pendingNew_ = false;
  bool painted_ = true;  // the view painted since the last picture was converted or kept
  QImage image_;  // Format_RGB32
  QRect source_;
  QRect target_;
  std::atomic<int> converted_{0};
  std::atomic<bool> visible_{false};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<bool> atViewSize_{false};
  RepaintTicker *ticker_;
  plat::WindowHandle handle_ = nullptr;
};

}  // namespace plat::ui
