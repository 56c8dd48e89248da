// CJButton: a push button drawn from four state bitmaps (normal, pressed, hover, disabled), with
// optional text over the bitmap. Besides the click (WM_COMMAND with BN_CLICKED, sent to the
// parent), every left press posts WM_JBUTTON_DOWN and every left release posts WM_JBUTTON_UP to
// the parent, wherever the release happens: the PTZ pad starts a camera move on the first and
// stops it on the second.
//
// The parent is the nearest ancestor widget with a message port (platform/ui/messages.h).
// Threads: user-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <cstdint>

namespace vexo::controls {

inline constexpr uint32_t WM_JBUTTON_DOWN = 0x52D;
inline constexpr uint32_t WM_JBUTTON_UP = 0x52E;

// Tiles pixmap over rect from the rectangle's top-left corner, cutting the last row and column.
void TileBitmap(class QPainter &painter, const QRect &rect, const QPixmap &pixmap);

class CJButton : public QAbstractButton {
 public:
  explicit CJButton(QWidget *parent = nullptr, int controlId = 0);

  // Replaces all four bitmaps (resource ids; one that does not load stays empty) and moves the
  // button to (x, y) with the normal bitmap's size, shown and at the bottom of its siblings; without
  // a normal bitmap the button goes to (0, 0) with size 0 by 0.
  void SetBitmapsAt(int normal, int pressed, int hover, int disabled, int x, int y);
  void SetBitmaps(int normal, int pressed, int hover, int disabled) { SetBitmapsAt(normal, pressed, hover, disabled, 0, 0); }

  int m_bDrawText = 0;    // 1: the text is drawn over the bitmap
  QColor m_crText{0, 0, 0};

  bool Hovered() const { return m_bHover != 0; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  void PostToParent(uint32_t msg);
  QPixmap m_bmpNormal, m_bmpPressed, m_bmpDisabled, m_bmpHover;
  int m_bCaptured = 0;
  int m_bHover = 0;
};

}  // namespace vexo::controls
