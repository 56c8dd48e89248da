/*
 * Cuts a bitmap into equal frames, shows one frame in a small window that switches frames on
 * hover, press and release, and builds a slider whose channel is drawn from two bitmaps split at
 * the thumb. The slider's thumb is a CBitWnd child laid over the style's handle rectangle; a proxy
 * style gives that handle the thumb picture's length, so the area that drags the slider is where
 * the picture is. Value, move and range changes each refresh the tooltip, the thumb's place and
 * the painting. Nothing is painted until both CreateThumb and LoadTrackBitmaps have run.
 */
#include "platform/controls/bit_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QApplication>
#include <QProxyStyle>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"

namespace vexo::controls {

using namespace plat::ui;

// Orientation follows the bitmap's shape: a 6 by 36 bitmap with 6 by 12 cells is vertical (6 < 36)
// with 36 / 12 = 3 frames; a 40 high one still gives 3, since a partial last frame is dropped. A
// null pixmap gives cell sizes 0, and the guards turn that into a count of 0.
std::unique_ptr<BitmapStrip> BitmapStrip::FromPixmap(QPixmap pixmap, int cellWidth, int cellHeight) {
  auto s = std::make_unique<BitmapStrip>();
  s->bitmap = std::move(pixmap);
  const int w = s->bitmap.width(), h = s->bitmap.height();
  s->cellWidth = cellWidth ? cellWidth : w;
  s->cellHeight = cellHeight ? cellHeight : h;
  s->vertical = w < h ? 1 : 0;
  if (s->vertical)
    s->count = s->cellHeight > 0 ? h / s->cellHeight : 0;
  else
    s->count = s->cellWidth > 0 ? w / s->cellWidth : 0;
  return s;
}

std::unique_ptr<BitmapStrip> BitmapStrip::Load(int bitmapId, int cellWidth, int cellHeight) {
  return FromPixmap(LoadBitmap(bitmapId), cellWidth, cellHeight);
}

// k is not checked against count here; paintEvent does that before drawing.
QRect BitmapStrip::Frame(int k) const {
  return vertical ? QRect(0, k * cellHeight, cellWidth, cellHeight) : QRect(k * cellWidth, 0, cellWidth, cellHeight);
}

// ---- CBitWnd

CBitWnd::CBitWnd(QWidget *parent, int controlId) : QWidget(parent) {
  SetControlId(this, controlId);
  setMouseTracking(true);
}

void CBitWnd::SetStrip(std::unique_ptr<BitmapStrip> strip) {
  m_pStrip = std::move(strip);
  // The window takes one frame's size; no strip gives 0 by 0.
  resize(m_pStrip ? QSize(m_pStrip->cellWidth, m_pStrip->cellHeight) : QSize(0, 0));
  update();
}

void CBitWnd::LoadStrip(int bitmapId, int cellWidth, int cellHeight) { SetStrip(BitmapStrip::Load(bitmapId, cellWidth, cellHeight)); }

void CBitWnd::SetCursor(std::optional<QCursor> cursor) {
  m_hCursor = std::move(cursor);
  ApplyCursor(this, m_hCursor);
}

void CBitWnd::paintEvent(QPaintEvent *) {
  // A frame index outside 0 to count - 1 paints nothing, so a missing or unloaded strip leaves the
  // window empty.
  if (!m_pStrip || m_nFrame < 0 || m_nFrame >= m_pStrip->count) return;
  QPainter p(this);
  p.drawPixmap(QPoint(0, 0), m_pStrip->bitmap, m_pStrip->Frame(m_nFrame));
}

void CBitWnd::enterEvent(QEnterEvent *event) {
  const int n = m_pStrip ? m_pStrip->count : 0;
  // Checked shows frame 2; the hover frame 1 is used only when the strip has at least two frames.
  m_nFrame = m_bChecked ? 2 : (n > 1 ? 1 : 0);
  update();
  QWidget::enterEvent(event);
}

void CBitWnd::leaveEvent(QEvent *event) {
  const int n = m_pStrip ? m_pStrip->count : 0;
  // Frame 2 stays after leaving only when checked and the strip has more than one frame.
  m_nFrame = (m_bChecked && n > 1) ? 2 : 0;
  update();
  QWidget::leaveEvent(event);
}

void CBitWnd::Forward(QMouseEvent *event) {
  QWidget *parent = parentWidget();
  if (!m_bForwardMouse || !parent) return;
  // The point is mapped into the parent's coordinates and sent at once, so the slider handles the
  // press or drag as if it happened on its own handle.
  const QPointF local = mapTo(parent, event->position().toPoint());
  QMouseEvent forwarded(event->type(), local, event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  QApplication::sendEvent(parent, &forwarded);
}

void CBitWnd::SendCommand() {
  SendMessage(ParentHandleOf(this), WM_COMMAND, MakeWParam(ControlId(this), BN_CLICKED), reinterpret_cast<intptr_t>(HandleOf(this)));
}

void CBitWnd::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int n = m_pStrip ? m_pStrip->count : 0;
  // The frame is chosen from the state before a toggle flips it: frame 2 only when unchecked and
  // the strip has at least three frames, else 0.
  m_nFrame = (!m_bChecked && n > 2) ? 2 : 0;
  if (m_bToggle) m_bChecked = !m_bChecked;
  update();
  if (m_bCommandOnPress) SendCommand();
  Forward(event);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int n = m_pStrip ? m_pStrip->count : 0;
  if (!m_bChecked) {
    // The pointer is still over the window, so an unchecked button returns to the hover frame; a
    // checked one keeps its frame.
    m_nFrame = n > 1 ? 1 : 0;
    update();
  }
  // One command per left click: on press or on release, never both.
  if (!m_bCommandOnPress) SendCommand();
  Forward(event);
}

void CBitWnd::mouseMoveEvent(QMouseEvent *event) { Forward(event); }

// ---- CBitSlider

namespace {

// The trackbar's own thumb gets the thumb picture's length, so that the picture (centred on it)
// and the area that grabs the thumb are the same.
class ThumbLengthStyle : public QProxyStyle {
 public:
  explicit ThumbLengthStyle(int length) : length_(length) {}
  // Only the handle length is changed; every other metric comes from the wrapped style.
  int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
    if (metric == PM_SliderLength) return length_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int length_;
};

}  // namespace

QRect SliderThumbRect(const QRect &t, QSize thumb, int offset, bool horizontal) {
  const int w = thumb.width(), h = thumb.height();
  if (horizontal) {
    // When the handle has the picture's length, as CreateThumb arranges, the difference is 0 and
    // the picture lies exactly on the handle. Across the track the position is thumbOffset from
    // the slider's edge, not from the handle.
    const int left = t.left() + (w - t.width()) / 2;
    return QRect(left, offset, w, h);
  }
  const int top = t.top() + (h - t.height()) / 2;
  return QRect(offset, top, w, h);
}

CBitSlider::CBitSlider(QWidget *parent, int controlId) : QSlider(Qt::Horizontal, parent) {
  SetControlId(this, controlId);
  setMouseTracking(true);
  auto moved = [this] {
    UpdateTipText();
    PlaceThumb();
    update();
  };
  // All three signals share one refresh, so keyboard, drag and programmatic changes move the
  // picture alike.
  connect(this, &QAbstractSlider::valueChanged, this, moved);
  connect(this, &QAbstractSlider::sliderMoved, this, moved);
  connect(this, &QAbstractSlider::rangeChanged, this, moved);
}

void CBitSlider::CreateThumb() {
  // A second call does nothing.
  if (m_wndThumb) return;
  m_wndThumb = new CBitWnd(this, 0);
  m_wndThumb->LoadStrip(569, 6, 12);
  m_wndThumb->m_bForwardMouse = 1;
  // The length is taken along the track; when bitmap 569 does not load the size is 0 and the style
  // is left alone. Parenting the proxy to the slider ties its lifetime to the slider.
  const int length = orientation() == Qt::Horizontal ? m_wndThumb->width() : m_wndThumb->height();
  if (length > 0) {
    auto *thumbStyle = new ThumbLengthStyle(length);
    thumbStyle->setParent(this);
    setStyle(thumbStyle);
  }
  m_wndThumb->show();
  PlaceThumb();
  UpdateTipText();
  update();
}

void CBitSlider::LoadTrackBitmaps() {
  FreeStrips();
  m_pTrackHigh = BitmapStrip::Load(571);
  m_pTrackLow = BitmapStrip::Load(570);
  // Load always returns a strip, so this is safe to dereference; an unloaded bitmap gives size 0
  // by 0.
  resize(m_pTrackLow->bitmap.size());
  PlaceThumb();
  update();
}

void CBitSlider::FreeStrips() {
  m_pTrackLow.reset();
  m_pTrackHigh.reset();
}

void CBitSlider::UpdateTipText() {
  // The raw value with a percent sign, whatever the range: 75 gives "75%".
  const QString tip = QString::asprintf("%d%%", value());
  setToolTip(tip);
  if (m_wndThumb) m_wndThumb->setToolTip(tip);
}

void CBitSlider::SetCursor(std::optional<QCursor> cursor) {
  m_hCursor = std::move(cursor);
  ApplyCursor(this, m_hCursor);
}

QRect CBitSlider::ThumbRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect t = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const QSize size = m_wndThumb ? m_wndThumb->size() : QSize(0, 0);
  return SliderThumbRect(t, size, m_nThumbOffset, orientation() == Qt::Horizontal);
}

void CBitSlider::paintEvent(QPaintEvent *) {
  if (!m_wndThumb || !m_pTrackHigh || !m_pTrackLow) return;
  const QRect thumb = ThumbRect();
  QPainter p(this);
  if (orientation() == Qt::Horizontal) {
    // The low bitmap covers the left edge through the thumb's right column and the high one the
    // rest, each drawn from the same rectangle of its bitmap: width 100 and thumb.right() 43 give
    // 0 to 43 from 570 and 44 to 99 from 571.
    const QRect low(0, 0, thumb.right() + 1, height());
    p.drawPixmap(low, m_pTrackLow->bitmap, low);
    const QRect high(thumb.right() + 1, 0, width() - thumb.right() - 1, height());
    p.drawPixmap(high, m_pTrackHigh->bitmap, high);
  } else {
    const QRect low(0, 0, width(), thumb.bottom() + 1);
    p.drawPixmap(low, m_pTrackLow->bitmap, low);
    const QRect high(0, thumb.bottom() + 1, width(), height() - thumb.bottom() - 1);
    p.drawPixmap(high, m_pTrackHigh->bitmap, high);
  }
  // Keeps the thumb window in step with the handle after every paint.
  PlaceThumb();
}

void CBitSlider::PlaceThumb() {
  if (!m_wndThumb) return;
  const QRect thumb = ThumbRect();
  // Geometry is set only on change, since this runs on every paint and a move or resize each time
  // would be wasted.
  if (m_wndThumb->geometry() != thumb) m_wndThumb->setGeometry(thumb);
}

// The wheel never moves the slider.
void CBitSlider::wheelEvent(QWheelEvent *event) { event->accept(); }

void CBitSlider::mouseMoveEvent(QMouseEvent *event) {
  // The base class moves the value first, so the tip shows the new value.
  QSlider::mouseMoveEvent(event);
  UpdateTipText();
  update();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent *event) {
  QSlider::mouseReleaseEvent(event);
  update();
  UpdateTipText();
}

void CBitSlider::resizeEvent(QResizeEvent *event) {
  QSlider::resizeEvent(event);
  // A new size moves the handle rectangle, so the thumb is placed again.
  PlaceThumb();
  update();
}

}  // namespace vexo::controls
