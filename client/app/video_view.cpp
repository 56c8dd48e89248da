#include "video_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/messages.h"

namespace client::app {

CVideoView::CVideoView(QWidget *parent) : plat::ui::VideoWidget(parent) {}

void CVideoView::SetShowsVideo(bool shows) {
  showsVideo_ = shows;
  presented_ = false;
  update();
}

plat::PresentResult CVideoView::Present(const plat::Picture &picture, const plat::Rect &source, const plat::Rect &target) {
  const plat::PresentResult result = plat::ui::VideoWidget::Present(picture, source, target);
  presented_ = true;
  return result;
}

// The stream's pictures once it has drawn, else the idle picture (a picture of a closed stream
// that arrives late is not shown).
void CVideoView::paintEvent(QPaintEvent *event) {
  if (showsVideo_ && presented_) {
    plat::ui::VideoWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // Filtered, not by nearest pixels: a picture scaled down by dropping pixel columns loses parts
  // of its thin text strokes.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
