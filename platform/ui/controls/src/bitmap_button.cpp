/*
 * Paints a button from state bitmaps tiled over its area, with optional text over them, and
 * reports to the parent. The base class's click becomes a sent WM_COMMAND with BN_CLICKED, and
 * each left press and release posts WM_JBUTTON_DOWN and WM_JBUTTON_UP with the control id. Hover
 * lives in m_bHover and is held off while m_bCaptured marks a left press in progress; losing the
 * focus clears that mark.
 */
#include "platform/controls/bitmap_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"

namespace vexo::controls {

using namespace plat::ui;

// Tiles from the top-left: a 100 by 30 rect with a 24 by 24 pixmap draws at x 0, 24, 48, 72, 96
// and y 0, 24, the clip cutting the overhang. The null check also keeps the loop from never
// advancing on a zero step; save and restore keep the caller's clip.
void TileBitmap(QPainter &painter, const QRect &rect, const QPixmap &pixmap) {
  if (pixmap.isNull() || rect.isEmpty()) return;
  painter.save();
  painter.setClipRect(rect);
  for (int y = rect.top(); y <= rect.bottom(); y += pixmap.height())
    for (int x = rect.left(); x <= rect.right(); x += pixmap.width()) painter.drawPixmap(x, y, pixmap);
  painter.restore();
}

CJButton::CJButton(QWidget *parent, int controlId) : QAbstractButton(parent) {
  SetControlId(this, controlId);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // The click goes to the parent as the button's command.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // lParam is 0 here, so the parent sees only the control id.
    SendMessage(ParentHandleOf(this), WM_COMMAND, MakeWParam(ControlId(this), BN_CLICKED), 0);
  });
}

void CJButton::SetBitmapsAt(int normal, int pressed, int hover, int disabled, int x, int y) {
  m_bmpNormal = LoadBitmap(normal);
  m_bmpPressed = LoadBitmap(pressed);
  m_bmpHover = LoadBitmap(hover);
  m_bmpDisabled = LoadBitmap(disabled);
  if (m_bmpNormal.isNull())
    setGeometry(0, 0, 0, 0);
  else
    setGeometry(x, y, m_bmpNormal.width(), m_bmpNormal.height());
  // Placed below its siblings, so overlapping controls are drawn above it.
  lower();
  show();
  update();
}

QSize CJButton::sizeHint() const { return m_bmpNormal.isNull() ? QSize(0, 0) : m_bmpNormal.size(); }

void CJButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  const QColor face = palette().color(QPalette::Button);
  const QFont font = DefaultGuiFont();
  p.setFont(font);
  const QFontMetrics fm(font);
  const QString label = text();
  // The text is centred by average character width times length, an estimate: width 80 and five
  // 6-pixel characters give x = 25.
  const int x = (width() - label.size() * fm.averageCharWidth()) / 2;
  const int y = (height() - fm.height()) / 2;
  auto drawText = [&](int dx, int dy, const QColor &colour) {
    p.setPen(colour);
    p.setClipRect(r);
    p.drawText(QRect(x + dx, y + dy, width(), fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    p.setClipping(false);
  };
  auto fill = [&](const QPixmap &bmp) {
    if (bmp.isNull())
      p.fillRect(r, face);
    else
      TileBitmap(p, r, bmp);
  };
  // Disabled wins over pressed, pressed over normal. Disabled text is embossed: a highlight copy
  // one pixel down and right, then the disabled text on top.
  if (!isEnabled()) {
    fill(m_bmpDisabled);
    if (m_bDrawText) {
      drawText(1, 1, palette().color(QPalette::Highlight));
      drawText(0, 0, palette().color(QPalette::Disabled, QPalette::WindowText));
    }
  } else if (isDown()) {
    fill(m_bmpPressed);
    // The pressed text sits two pixels right and one down against the normal one's one right, so
    // it appears to move with the press.
    if (m_bDrawText) drawText(2, 1, m_crText);
  } else {
    // Without a normal bitmap the face colour is used even if a hover bitmap loaded.
    if (m_bmpNormal.isNull())
      p.fillRect(r, face);
    else
      TileBitmap(p, r, (m_bHover && !m_bmpHover.isNull()) ? m_bmpHover : m_bmpNormal);
    if (m_bDrawText) drawText(1, 0, m_crText);
  }
}

// Posted, not sent, so the parent handles it after this event returns.
void CJButton::PostToParent(uint32_t msg) { PostMessage(ParentHandleOf(this), msg, static_cast<uintptr_t>(ControlId(this)), 0); }

void CJButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    PostToParent(WM_JBUTTON_DOWN);
    // Hover is cleared and held off until the release.
    m_bHover = 0;
    m_bCaptured = 1;
  }
  QAbstractButton::mousePressEvent(event);
}

void CJButton::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // The base class keeps the mouse from the press, so this release arrives, and is posted, even
    // when it happens outside the button.
    PostToParent(WM_JBUTTON_UP);
    m_bCaptured = 0;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void CJButton::mouseMoveEvent(QMouseEvent *event) {
  // While pressed the base class shows the button pushed exactly while the cursor is over it.
  if (!m_bCaptured && !m_bHover && rect().contains(event->position().toPoint())) {
    m_bHover = 1;
    update();
  }
  QAbstractButton::mouseMoveEvent(event);
}

void CJButton::enterEvent(QEnterEvent *event) {
  if (!m_bCaptured) {
    m_bHover = 1;
    update();
  }
  QAbstractButton::enterEvent(event);
}

void CJButton::leaveEvent(QEvent *event) {
  m_bHover = 0;
  update();
  QAbstractButton::leaveEvent(event);
}

void CJButton::focusOutEvent(QFocusEvent *event) {
  // Capture is cleared so hover can return; no WM_JBUTTON_UP is posted for a press ended this way.
  m_bCaptured = 0;
  QAbstractButton::focusOutEvent(event);
}

}  // namespace vexo::controls
