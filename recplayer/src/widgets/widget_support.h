// Small helpers the record player's widgets share: drawing with the conventions of its layouts
// (a rectangle covers left..right-1 and top..bottom-1 with its outline inside, a line leaves out
// its end point, text is placed by its top-left corner) and the times of day they show.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>

#include <string>

#include "recplayer/ole_date.h"

namespace recplayer {

// Outline in pen and inside in fill of the rectangle (left, top)-(right, bottom), ends excluded.
inline void GdiRectangle(QPainter &painter, int left, int top, int right, int bottom, const QColor &pen,
                         const QColor &fill) {
  if (right - left < 1 || bottom - top < 1) return;
  painter.fillRect(left, top, right - left, bottom - top, fill);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(left, top, right - left - 1, bottom - top - 1);
}

// A line from (x0, y0) towards (x1, y1) in the current pen; the end point is left out.
inline void GdiLine(QPainter &painter, int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;
  const int dx = x1 > x0 ? -1 : x1 < x0 ? 1 : 0, dy = y1 > y0 ? -1 : y1 < y0 ? 1 : 0;
  painter.drawLine(x0, y0, x1 + dx, y1 + dy);
}

// Text with its top-left corner at (x, y), one line, in the current pen and font.
inline void GdiText(QPainter &painter, int x, int y, const QString &text) {
  painter.drawText(QRect(x, y, 4096, 4096), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Seconds since midnight of a valid value's time of day; -1 for an invalid one.
inline int SecondsOfDay(const OleDateTime &value) {
  plat::LocalDateTime t;
  if (!OleToLocal(value, t)) return -1;
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// The time of day seconds (0 to 86399) after midnight, on 1899-12-30.
inline OleDateTime TimeOfDay(int seconds) {
  return OleFromParts(1899, 12, 30, seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

// "%H:%M:%S" of a valid value; empty for an invalid one.
inline QString FormatTimeOfDay(const OleDateTime &value) {
  const int s = SecondsOfDay(value);
  if (s < 0) return QString();
  return QString("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg(s % 3600 / 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

// Equality of two date-times as the player compares days: both invalid, or both valid and within
// half a second.
inline bool OleSameTime(const OleDateTime &a, const OleDateTime &b) {
  if (a.valid != b.valid) return false;
  return !a.valid || (OleToSeconds(a) == OleToSeconds(b));
}

}  // namespace recplayer
