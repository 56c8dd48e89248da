/*
 * Maps a signed cursor number to a Qt cursor. Numbers 1 to 15 pick shapes drawn here, −1 to −22
 * (except −5) pick Qt's standard shapes, and any other number gives no cursor. Drawn makes a
 * transparent 32 x 32 pixmap, runs a drawing callback on it and turns it into a cursor with the
 * given hot spot. Each shape helper builds a QPainterPath and passes it to Stroke for the white
 * rim and black edge. Drawn cursors are made on first request and kept in a static array, so each
 * is painted at most once per process.
 */
#include "autorun/ui/cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace autorun {
namespace {

// The shape of a drawn cursor: a few strokes and fills on a transparent 32 x 32 picture, black
// with a white outline so that it shows on any background.
template <typename Draw>
QCursor Drawn(int hotX, int hotY, Draw draw) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The painter is ended before the pixmap goes to QCursor, so the cursor gets the finished
  // drawing.
  draw(p);
  p.end();
  return QCursor(pixmap, hotX, hotY);
}

// Two passes over the same path. The 3-pixel white pen draws a halo first. The 1.2-pixel black pen
// and the fill brush then draw over it, so only a white rim outside the black edge is left.
void Stroke(QPainter &p, const QPainterPath &path, const QColor &fill) {
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

// A pointing hand; variant 0 points up, 1 up-left, 2 to the left.
QCursor Hand(int variant) {
  // The drawing turns about the centre (16, 16) by −30° per variant: 0° for 0, −30° for 1, −60°
  // for 2. The hot spot (14, 2) is given in unrotated pixmap pixels and does not turn with it.
  return Drawn(14, 2, [&](QPainter &p) {
    p.translate(16, 16);
    p.rotate(variant * -30.0);
    p.translate(-16, -16);
    QPainterPath hand;
    hand.addRoundedRect(12, 2, 5, 16, 2, 2);       // the finger
    hand.addRoundedRect(9, 14, 15, 14, 4, 4);      // the palm
    // simplified() merges the overlapping finger and palm into one outline, so no edge is drawn
    // across the overlap.
    Stroke(p, hand.simplified(), variant == 2 ? QColor(255, 224, 192) : Qt::white);
  });
}

QCursor Pointer(const QColor &fill, bool outlined) {
  // The hot spot (2, 2) is the arrow's tip, the first point of the path. With outlined, a line at
  // half the fill's brightness (darker(200)) runs just inside the left edge.
  return Drawn(2, 2, [&](QPainter &p) {
    QPainterPath arrow;
    arrow.moveTo(2, 2);
    arrow.lineTo(2, 24);
    arrow.lineTo(8, 18);
    arrow.lineTo(13, 28);
    arrow.lineTo(17, 26);
    arrow.lineTo(12, 17);
    arrow.lineTo(20, 17);
    arrow.closeSubpath();
    Stroke(p, arrow, fill);
    if (outlined) {
      p.setPen(QPen(fill.darker(200), 1));
      p.drawLine(4, 7, 4, 18);
    }
  });
}

QCursor Pen(const QColor &fill) {
  // The hot spot (2, 30) is the pen's tip, the first point of its outline.
  return Drawn(2, 30, [&](QPainter &p) {
    QPainterPath pen;
    pen.moveTo(2, 30);
    pen.lineTo(5, 22);
    pen.lineTo(24, 3);
    pen.lineTo(29, 8);
    pen.lineTo(10, 27);
    pen.closeSubpath();
    Stroke(p, pen, fill);
  });
}

QCursor Up(bool filled) {
  // The hot spot (16, 2) is the arrow's point. Only the fill differs between the two variants:
  // black when filled, white otherwise.
  return Drawn(16, 2, [&](QPainter &p) {
    QPainterPath up;
    up.moveTo(16, 2);
    up.lineTo(28, 16);
    up.lineTo(20, 16);
    up.lineTo(20, 30);
    up.lineTo(12, 30);
    up.lineTo(12, 16);
    up.lineTo(4, 16);
    up.closeSubpath();
    Stroke(p, up, filled ? Qt::black : Qt::white);
  });
}

QCursor ZoomIn() {
  // The hot spot (11, 11) is the lens centre: the ellipse spans 2 to 20, and the plus sign crosses
  // at 11.
  return Drawn(11, 11, [&](QPainter &p) {
    QPainterPath glass;
    glass.addEllipse(2, 2, 18, 18);
    Stroke(p, glass, Qt::white);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(18, 18, 29, 29);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(6, 11, 16, 11);
    p.drawLine(11, 6, 11, 16);
  });
}

QCursor Guitar() {
  // The hot spot (29, 3) is the far end of the neck line drawn from (13, 19).
  return Drawn(29, 3, [&](QPainter &p) {
    QPainterPath body;
    body.addEllipse(2, 16, 14, 14);
    body.addEllipse(8, 12, 10, 10);
    Stroke(p, body.simplified(), QColor(192, 96, 32));
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(13, 19, 29, 3);
  });
}

QCursor OwnCursor(int number) {
  // The default case is reached only for 15, because CursorOfNumber passes nothing outside 1 to
  // 15.
  switch (number) {
    case 1: return Hand(0);
    case 2: return Hand(1);
    case 3: return Hand(2);
    case 4: return Guitar();
    case 5: return ZoomIn();
    case 6: return Pointer(Qt::white, false);
    case 7: return Pointer(Qt::black, false);
    case 8: return Pointer(QColor(255, 255, 0), false);
    case 9: return Pointer(QColor(0, 128, 255), false);
    case 10: return Pointer(QColor(255, 0, 0), false);
    case 11: return Pointer(QColor(0, 192, 0), true);
    case 12: return Pen(QColor(255, 255, 0));
    case 13: return Pen(QColor(0, 128, 255));
    case 14: return Up(false);
    default: return Up(true);
  }
}

}  // namespace

std::optional<QCursor> CursorOfNumber(int16_t number) {
  if (number >= 1 && number <= 15) {
    // Drawn once, on first use.
    static std::array<std::optional<QCursor>, 16> own;
    if (!own[number]) own[number] = OwnCursor(number);
    return own[number];
  }
  // Numbers not listed here, such as 0, −5 or anything below −22, give std::nullopt. Both −13 and
  // −18 give ForbiddenCursor, and both −17 and −19 give BusyCursor.
  switch (number) {
    case -1: return QCursor(Qt::BlankCursor);
    case -2: return QCursor(Qt::ArrowCursor);
    case -3: return QCursor(Qt::CrossCursor);
    case -4: return QCursor(Qt::IBeamCursor);
    case -6: return QCursor(Qt::SizeBDiagCursor);
    case -7: return QCursor(Qt::SizeVerCursor);
    case -8: return QCursor(Qt::SizeFDiagCursor);
    case -9: return QCursor(Qt::SizeHorCursor);
    case -10: return QCursor(Qt::UpArrowCursor);
    case -11: return QCursor(Qt::WaitCursor);
    case -12: return QCursor(Qt::DragMoveCursor);
    case -13: return QCursor(Qt::ForbiddenCursor);
    case -14: return QCursor(Qt::SplitHCursor);
    case -15: return QCursor(Qt::SplitVCursor);
    case -16: return QCursor(Qt::DragCopyCursor);
    case -17: return QCursor(Qt::BusyCursor);
    case -18: return QCursor(Qt::ForbiddenCursor);
    case -19: return QCursor(Qt::BusyCursor);
    case -20: return QCursor(Qt::WhatsThisCursor);
    case -21: return QCursor(Qt::PointingHandCursor);
    case -22: return QCursor(Qt::SizeAllCursor);
    default: return std::nullopt;
  }
}

}  // namespace autorun
