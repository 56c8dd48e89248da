// CVideoView of the record player: one of the main window's 36 panes. It is the playback
// library's video target for its port (the library presents pictures into it from the port's
// player thread); without a file it shows the idle picture stretched over itself, or black when
// there is none. Clicks, double clicks and the context menu reach the main window as messages.
//
// Threads: the UI thread, except Present (a player thread), as for every VideoWidget.
// Lifetime: a child of the main window; the idle picture it paints is the window's and outlives it.
#pragma once

#include <QImage>

#include "platform/ui/video_widget.h"

namespace recplayer::ui {

class CVideoView : public plat::ui::VideoWidget {
 public:
  explicit CVideoView(QWidget *parent);

  // null: no idle picture (the pane paints black without a file).
  void SetIdlePicture(const QImage *picture) { idle_ = picture; }

  int hasVideo = 0;    // 1 while a file is open in the pane
  int paneIndex = 0;   // 0..35, set by the window's layouts

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  void PostToMainWindow(uint32_t msg);
  const QImage *idle_ = nullptr;
};

}  // namespace recplayer::ui
