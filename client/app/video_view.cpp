#include "video_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/messages.h"

namespace client::app {

CVideoView::CVideoView(QWidget *parent) : plat::ui::VideoWidget(parent) {}

void CVideoView::SetShowsVideo(bool shows) {
  showsVideo_ = shows;
  update();
}

void CVideoView::paintEvent(QPaintEvent *event) {
  if (showsVideo_ && !LastPicture().isNull()) {
    plat::ui::VideoWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  if (idle_ && !idle_->isNull())
    painter.drawImage(rect(), *idle_);
  else
    painter.fillRect(rect(), Qt::black);
}

void CVideoView::PostToMainWindow(uint32_t msg) {
  plat::ui::PostMessage(plat::ui::ParentHandleOf(this), msg, static_cast<uintptr_t>(m_nIndex),
                        reinterpret_cast<intptr_t>(Handle()));
}

void CVideoView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) PostToMainWindow(WM_VIEW_CLICK);
}

void CVideoView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) PostToMainWindow(WM_VIEW_DBLCLK);
}

void CVideoView::contextMenuEvent(QContextMenuEvent *) { PostToMainWindow(WM_VIEW_MENU); }

}  // namespace client::app
