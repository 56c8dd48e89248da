// CVideoView: one of the client's 36 video windows. The playback library draws the window's live
// stream into it (it is a video target behind a window handle); without a stream it shows the
// idle picture, or black when none is loaded. It reports left presses, double clicks and context
// menu requests to the main window as posted messages (wParam the window index, lParam its
// handle), and decides nothing itself.
//
// Threads: the user-interface thread, except Present (the playback library's player threads).
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>

#include "platform/ui/video_widget.h"

namespace client::app {

inline constexpr uint32_t WM_TRAY_NOTIFY = 0x464;
inline constexpr uint32_t WM_VIEW_CLICK = 0x465;
inline constexpr uint32_t WM_VIEW_DBLCLK = 0x466;
inline constexpr uint32_t WM_VIEW_MENU = 0x468;

class CVideoView : public plat::ui::VideoWidget {
 public:
  explicit CVideoView(QWidget *parent);

  // The idle picture (null or empty: black); owned by the main window, which outlives the views.
  void SetIdlePicture(const QImage *picture) { idle_ = picture; }
  // While set the presented pictures are painted, else the idle picture (the main window sets it
  // when the window's stream opens and clears it when the stream closes).
  void SetShowsVideo(bool shows);
  bool ShowsVideo() const { return showsVideo_; }

  int m_nIndex = -1;

  // Any thread (the playback library's player threads): keeps the picture and marks that the
  // stream has drawn since it opened.
  plat::PresentResult Present(const plat::Picture &picture, const plat::Rect &source, const plat::Rect &target) override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(class QMouseEvent *event) override;
  void mouseDoubleClickEvent(class QMouseEvent *event) override;
  void contextMenuEvent(class QContextMenuEvent *event) override;

 private:
  void PostToMainWindow(uint32_t msg);
  const QImage *idle_ = nullptr;
  bool showsVideo_ = false;
  std::atomic<bool> presented_{false};
};

}  // namespace client::app
