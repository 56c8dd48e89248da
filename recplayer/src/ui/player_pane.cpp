#include "player_pane.h"

#include <QMouseEvent>
#include <QPainter>

#include "pane_layout.h"
#include "platform/ui/messages.h"
#include "player_messages.h"

namespace recplayer::ui {

CVideoView::CVideoView(QWidget *parent) : plat::ui::VideoWidget(parent) {}

void CVideoView::paintEvent(QPaintEvent *event) {
  // With a file open the playback library's pictures are shown; the pane never paints over them.
  if (hasVideo) {
    plat::ui::VideoWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  if (!idle_ || idle_->isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), *idle_);
}

void CVideoView::PostToMainWindow(uint32_t msg) {
  plat::ui::PostMessage(plat::ui::ParentHandleOf(this), msg, static_cast<uintptr_t>(paneIndex),
                        reinterpret_cast<intptr_t>(Handle()));
}

void CVideoView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && paneIndex < kPaneCount) PostToMainWindow(WM_VIEW_CLICK);
  event->accept();
}

void CVideoView::mouseDoubleClickEvent(QMouseEvent *event) {
  // Not passed on: Qt would take the second press of a double click for another click.
  if (event->button() == Qt::LeftButton && paneIndex < kPaneCount) PostToMainWindow(WM_VIEW_DBLCLK);
  event->accept();
}

void CVideoView::contextMenuEvent(QContextMenuEvent *) { PostToMainWindow(WM_PLAYER_PANE_MENU); }

}  // namespace recplayer::ui
