#include "video_view.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace station::app {

namespace {

const QColor kViewBackground(19, 24, 20);

}  // namespace

CVideoView::CVideoView(QWidget *parent)
    : plat::ui::VideoWidget(parent),
      port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })),
      m_pDropTarget(new station::ui::COleDropTargetEx(this)) {
  // Up to 16 views show 25 pictures a second each, mostly smaller than the pictures.
  SetPaintAtViewSize(true);
}

void CVideoView::RegisterDropTarget() {
  if (m_bDropRegistered) return;
  m_bDropRegistered = m_pDropTarget->Register(this) ? 1 : 0;
}

void CVideoView::paintEvent(QPaintEvent *event) {
  if (m_bShowsVideo) {
    plat::ui::VideoWidget::paintEvent(event);  // then PaintOver with its painter
    return;
  }
  // No preview: the idle picture stretched over the view, else the window's background colour.
  QPainter painter(this);
  painter.fillRect(rect(), kViewBackground);
  if (idle_ && !idle_->isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), *idle_);
  }
  PaintOver(painter, event->region());
}

void CVideoView::PaintOver(QPainter &painter, const QRegion &dirty) {
  if (paintOver_) paintOver_(*this, painter, dirty);
}

void CVideoView::PostToMainWindow(uint32_t msg) {
  if (m_bSilent) return;
  plat::ui::PostMessage(plat::ui::ParentHandleOf(this), msg, static_cast<uintptr_t>(m_nSlot),
                        reinterpret_cast<intptr_t>(PortHandle()));
}

void CVideoView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  PostToMainWindow(WM_VIEW_CLICK);
  pressAt_ = event->position().toPoint();
  pressed_ = true;
}

// A drag starts once the pressed mouse moves (rather than after a fixed wait), the usual rule of
// the desktop; only an active view of the main window can be dragged.
void CVideoView::mouseMoveEvent(QMouseEvent *event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_ = false;
  if (m_pOwner && m_bActive) StartDrag();
}

void CVideoView::StartDrag() {
  char data[kViewDragBytes] = {};
  const int32_t channel = m_nChannel, slot = m_nSlot;
  std::memcpy(data, &channel, sizeof channel);
  std::memcpy(data + sizeof channel, &slot, sizeof slot);
  auto *mime = new QMimeData;
  mime->setData(kViewDragMime, QByteArray(data, kViewDragBytes));
  auto *drag = new QDrag(this);
  drag->setMimeData(mime);
  m_bDragging = 1;
  drag->exec(Qt::CopyAction);  // one drag at a time: this runs the drag's own event loop
  m_bDragging = 0;
}

void CVideoView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) PostToMainWindow(WM_VIEW_DBLCLK);
}

void CVideoView::contextMenuEvent(QContextMenuEvent *) { PostToMainWindow(WM_VIEW_MENU); }

intptr_t CVideoView::OnMessage(const plat::ui::Message &message) {
  const auto *info = reinterpret_cast<const station::ui::COleDropInfo *>(message.lParam);
  switch (message.msg) {
    case station::ui::WM_DROPTARGET_ENTER:
    case station::ui::WM_DROPTARGET_OVER: return info ? OnDragOver(*info) : station::ui::DROPEFFECT_NONE;
    case station::ui::WM_DROPTARGET_DROPEX: return -1;  // delivered as a plain drop
    case station::ui::WM_DROPTARGET_DROP: return info ? OnDrop(*info) : 0;
    case station::ui::WM_DROPTARGET_LEAVE: m_bDragging = 0; return 0;
    default: return 0;
  }
}

intptr_t CVideoView::OnDragOver(const station::ui::COleDropInfo &info) {
  m_bDragging = 1;
  return info.m_pDataObject && info.m_pDataObject->hasFormat(kViewDragMime) ? station::ui::DROPEFFECT_COPY
                                                                           : station::ui::DROPEFFECT_NONE;
}

intptr_t CVideoView::OnDrop(const station::ui::COleDropInfo &info) {
  m_bDragging = 0;
  if (!info.m_pDataObject || !info.m_pDataObject->hasFormat(kViewDragMime)) return 0;
  const QByteArray bytes = info.m_pDataObject->data(kViewDragMime);
  if (!onDrop_) return 0;
  return onDrop_(*this, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                 static_cast<size_t>(bytes.size())));
}

}  // namespace station::app
