// Draws the station's artwork: every bitmap of art_table.cpp as "<id>.png" in the folder given on
// the command line. One calm dark-grey style: soft gradients, thin light strokes, one blue accent.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <set>

#include "art_table.h"

namespace skin_art {
namespace {

// The one palette: kBar0 and kBar1 are the top and bottom of a bar gradient, kPanel fills side
// panels, kEdge draws thin separators, kDeep fills recessed wells, kInk is the resting glyph
// colour, and kAccent, kRed and kGreen are the highlight marks.
const QColor kBar0(0x25, 0x29, 0x30), kBar1(0x1A, 0x1D, 0x22), kPanel(0x1F, 0x22, 0x28), kEdge(0x30, 0x35, 0x3D),
    kDeep(0x14, 0x16, 0x1A), kInk(0xC9, 0xCE, 0xD6), kAccent(0x4C, 0x8D, 0xDB), kRed(0xD9, 0x53, 0x4F),
    kGreen(0x4C, 0xAF, 0x50);

// The values match the slots of ButtonArt::ids: main casts its loop counter 0 to 3 to State and
// draws ids[s] in state s. Reordering this enum would put the wrong drawing under each id.
enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

// Families are listed in fallback order, and the size is set in pixels, not points, so output does
// not depend on the screen's resolution.
QFont Sans(int px, int weight = QFont::Normal) {
  QFont f;
  f.setFamilies({"Liberation Sans", "WenQuanYi Micro Hei"});
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Hover brightens the glyph to white and Disabled dims it. Normal, and any other value, falls
// through to kInk.
QColor GlyphColour(State s) {
  switch (s) {
    case Hover: return QColor(0xFF, 0xFF, 0xFF);
    case Pressed: return QColor(0xA9, 0xC8, 0xF0);
    case Disabled: return QColor(0x5A, 0x60, 0x6A);
    default: return kInk;
  }
}

// Round caps and joins keep the short strokes of small glyphs from ending in hard square corners.
QPen Stroke(const QColor &c, qreal w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A glyph drawn into the square box b.
void DrawGlyph(QPainter &p, Glyph g, int param, const QRectF &b, const QColor &c) {
  // Only the width is read, so the box is taken as square. Every point given to at() is a fraction
  // of s from the top-left corner, so the glyph scales with the box. The stroke width is s/11 but
  // never under 1.3: a 16.4 px box gives about 1.49.
  const qreal s = b.width();
  const qreal lw = std::max<qreal>(1.3, s / 11.0);
  const QPointF m = b.center();
  p.setPen(Stroke(c, lw));
  p.setBrush(Qt::NoBrush);
  auto at = [&](qreal fx, qreal fy) { return QPointF(b.left() + fx * s, b.top() + fy * s); };
  // Fills the triangle without an outline, then restores the outline pen in c with no brush.
  // Strokes after it therefore draw as before, even if the caller had set a different pen.
  auto tri = [&](QPointF a, QPointF bb, QPointF cc) {
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({a, bb, cc}));
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(c, lw));
  };
  // Qt angles are in sixteenths of a degree, counter-clockwise. The arc starts at 60° and runs
  // 280°, leaving an 80° gap. The arrowhead sits on the arc's start point, with y subtracted
  // because screen y grows downward.
  auto circularArrow = [&](qreal r) {
    p.drawArc(QRectF(m.x() - r, m.y() - r, 2 * r, 2 * r), 60 * 16, 280 * 16);
    const QPointF tip(m.x() + r * std::cos(60 * M_PI / 180), m.y() - r * std::sin(60 * M_PI / 180));
    tri(tip + QPointF(-s * 0.02, -s * 0.16), tip + QPointF(s * 0.16, s * 0.04), tip + QPointF(-s * 0.12, s * 0.08));
  };
  switch (g) {
    case Glyph::None: break;
    case Glyph::Close:
      p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
      p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
      break;
    case Glyph::Minimise: p.drawLine(at(0.25, 0.68), at(0.75, 0.68)); break;
    case Glyph::Maximise: p.drawRect(QRectF(at(0.25, 0.27), at(0.75, 0.73))); break;
    case Glyph::Help:
      p.setFont(Sans(int(s * 0.72), QFont::Bold));
      p.drawText(b, Qt::AlignCenter, "?");
      break;
    case Glyph::Power:
      // The arc runs from 125° through 290° to 55°, so its 70° gap is centred on the top, where
      // the vertical bar is drawn.
      p.drawArc(QRectF(at(0.2, 0.22), at(0.8, 0.82)), 125 * 16, 290 * 16);
      p.drawLine(at(0.5, 0.12), at(0.5, 0.48));
      break;
    case Glyph::Gear: {
      // Eight spokes at 45° steps run from the rim radius r out to 1.45 r, around a hub of 0.38 r.
      const qreal r = s * 0.26;
      for (int k = 0; k < 8; ++k) {
        const qreal a = k * M_PI / 4;
        p.drawLine(m + QPointF(r * std::cos(a), r * std::sin(a)), m + QPointF(r * 1.45 * std::cos(a), r * 1.45 * std::sin(a)));
      }
      p.drawEllipse(m, r, r);
      p.drawEllipse(m, r * 0.38, r * 0.38);
      break;
    }
    case Glyph::Camera:
      p.drawRoundedRect(QRectF(at(0.12, 0.3), at(0.88, 0.8)), s * 0.06, s * 0.06);
      p.drawLine(at(0.36, 0.3), at(0.42, 0.2));
      p.drawLine(at(0.42, 0.2), at(0.58, 0.2));
      p.drawLine(at(0.58, 0.2), at(0.64, 0.3));
      p.drawEllipse(at(0.5, 0.55), s * 0.15, s * 0.15);
      break;
    case Glyph::Speaker:
    case Glyph::SpeakerOff: {
      QPolygonF body({at(0.14, 0.4), at(0.3, 0.4), at(0.5, 0.22), at(0.5, 0.78), at(0.3, 0.6), at(0.14, 0.6)});
      p.setBrush(c);
      p.drawPolygon(body);
      p.setBrush(Qt::NoBrush);
      if (g == Glyph::Speaker) {
        // Both arcs span ±50° about the rightward direction, so the sound waves open to the right.
        // The second arc has a larger box, which makes it the outer wave.
        p.drawArc(QRectF(at(0.42, 0.32), at(0.72, 0.68)), -50 * 16, 100 * 16);
        p.drawArc(QRectF(at(0.42, 0.18), at(0.88, 0.82)), -50 * 16, 100 * 16);
      } else {
        p.drawLine(at(0.62, 0.38), at(0.84, 0.62));
        p.drawLine(at(0.84, 0.38), at(0.62, 0.62));
      }
      break;
    }
    case Glyph::Layout:
      // k % 2 picks the column and k / 2 the row, giving a two-by-two grid of 0.28 by 0.26 cells.
      for (int k = 0; k < 4; ++k) p.drawRect(QRectF(at(0.18 + 0.34 * (k % 2), 0.2 + 0.32 * (k / 2)), QSizeF(s * 0.28, s * 0.26)));
      break;
    case Glyph::Playback:
      p.drawEllipse(m, s * 0.34, s * 0.34);
      tri(at(0.42, 0.33), at(0.42, 0.67), at(0.68, 0.5));
      break;
    case Glyph::Log:
      p.drawRoundedRect(QRectF(at(0.24, 0.14), at(0.76, 0.86)), s * 0.04, s * 0.04);
      for (qreal y : {0.34, 0.5, 0.66}) p.drawLine(at(0.34, y), at(0.66, y));
      break;
    case Glyph::Lock:
      p.drawArc(QRectF(at(0.32, 0.14), at(0.68, 0.54)), 0, 180 * 16);
      p.drawLine(at(0.32, 0.34), at(0.32, 0.46));
      p.drawLine(at(0.68, 0.34), at(0.68, 0.46));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(at(0.22, 0.44), at(0.78, 0.86)), s * 0.05, s * 0.05);
      break;
    case Glyph::FullScreen:
      for (int k = 0; k < 4; ++k) {
        // k % 2 selects a right corner and k / 2 a bottom one. dx and dy point back toward the
        // centre, so each corner draws two 0.2-long strokes inward.
        const qreal x = k % 2 ? 0.8 : 0.2, y = k / 2 ? 0.78 : 0.22, dx = k % 2 ? -0.2 : 0.2, dy = k / 2 ? -0.2 : 0.2;
        p.drawLine(at(x, y), at(x + dx, y));
        p.drawLine(at(x, y), at(x, y + dy));
      }
      break;
    case Glyph::Loop:
    // Loop and Auto share the circular arrow. Auto's radius is smaller, 0.24 s against 0.3 s.
    case Glyph::Auto: circularArrow(s * (g == Glyph::Auto ? 0.24 : 0.3)); break;
    case Glyph::PageUp:
      tri(at(0.5, 0.28), at(0.24, 0.6), at(0.76, 0.6));
      p.drawLine(at(0.28, 0.72), at(0.72, 0.72));
      break;
    case Glyph::PageDown:
      tri(at(0.5, 0.72), at(0.24, 0.4), at(0.76, 0.4));
      p.drawLine(at(0.28, 0.28), at(0.72, 0.28));
      break;
    case Glyph::Views: {
      // 8 and 12 are the only counts drawn as non-square grids. Any other count becomes a square
      // grid of the rounded square root: 25 gives 5 by 5, and 1 gives a single frame with no inner
      // lines.
      int cols = 1, rows = 1;
      if (param == 8) cols = 4, rows = 2;
      else if (param == 12) cols = 4, rows = 3;
      else cols = rows = static_cast<int>(std::lround(std::sqrt(param)));
      const QRectF area(at(0.14, 0.2), at(0.86, 0.8));
      // The grid uses a thinner pen, 0.8 of the glyph stroke and never under 1 px.
      p.setPen(Stroke(c, std::max<qreal>(1.0, lw * 0.8)));
      p.drawRect(area);
      // The dividers fall at i/cols of the area's width and j/rows of its height, so the cells
      // come out equal.
      for (int i = 1; i < cols; ++i) p.drawLine(QPointF(area.left() + area.width() * i / cols, area.top()), QPointF(area.left() + area.width() * i / cols, area.bottom()));
      for (int j = 1; j < rows; ++j) p.drawLine(QPointF(area.left(), area.top() + area.height() * j / rows), QPointF(area.right(), area.top() + area.height() * j / rows));
      break;
    }
    case Glyph::Plus:
      p.drawLine(at(0.28, 0.5), at(0.72, 0.5));
      p.drawLine(at(0.5, 0.28), at(0.5, 0.72));
      break;
    case Glyph::Minus: p.drawLine(at(0.28, 0.5), at(0.72, 0.5)); break;
    case Glyph::PresetSet:
    case Glyph::PresetClear:
    case Glyph::PresetGoto: {
      QPainterPath pin;
      pin.moveTo(at(0.36, 0.82));
      pin.lineTo(at(0.36, 0.18));
      pin.lineTo(at(0.7, 0.3));
      pin.lineTo(at(0.36, 0.44));
      p.drawPath(pin);
      if (g == Glyph::PresetSet) {
        p.drawLine(at(0.62, 0.66), at(0.86, 0.66));
        p.drawLine(at(0.74, 0.54), at(0.74, 0.78));
      } else if (g == Glyph::PresetClear) {
        p.drawLine(at(0.64, 0.56), at(0.84, 0.76));
        p.drawLine(at(0.84, 0.56), at(0.64, 0.76));
      } else {
        p.drawLine(at(0.1, 0.66), at(0.3, 0.66));
        tri(at(0.3, 0.56), at(0.3, 0.76), at(0.4, 0.66));
      }
      break;
    }
    case Glyph::Up: tri(at(0.5, 0.3), at(0.28, 0.64), at(0.72, 0.64)); break;
    case Glyph::Down: tri(at(0.5, 0.7), at(0.28, 0.36), at(0.72, 0.36)); break;
    case Glyph::Left: tri(at(0.3, 0.5), at(0.64, 0.28), at(0.64, 0.72)); break;
    case Glyph::Right: tri(at(0.7, 0.5), at(0.36, 0.28), at(0.36, 0.72)); break;
    case Glyph::StartAll:
      // StartAll is always a red disc and ignores c, so it looks the same in every state. StopAll
      // uses the state colour.
      p.setBrush(kRed);
      p.setPen(Qt::NoPen);
      p.drawEllipse(m, s * 0.22, s * 0.22);
      break;
    case Glyph::StopAll:
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(at(0.3, 0.3), at(0.7, 0.7)), s * 0.04, s * 0.04);
      break;
    case Glyph::Light:
      p.drawEllipse(at(0.5, 0.42), s * 0.2, s * 0.2);
      p.drawLine(at(0.42, 0.7), at(0.58, 0.7));
      p.drawLine(at(0.44, 0.8), at(0.56, 0.8));
      break;
    case Glyph::Motor:
    case Glyph::PtzSettings:
      // Motor and PtzSettings reuse the gear, inset by 8% of s on each side. The inner call draws
      // Gear, which does not recurse again.
      DrawGlyph(p, Glyph::Gear, 0, b.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), c);
      break;
    case Glyph::Network:
    case Glyph::NetworkOff: {
      // NetworkOff keeps a fixed grey globe whatever the state, and adds a red slash. Network
      // draws the globe in c with a green dot at the lower right.
      const QColor globe = g == Glyph::Network ? c : QColor(0x7A, 0x80, 0x8A);
      p.setPen(Stroke(globe, lw));
      p.drawEllipse(m, s * 0.32, s * 0.32);
      p.drawEllipse(m, s * 0.13, s * 0.32);
      p.drawLine(m - QPointF(s * 0.32, 0), m + QPointF(s * 0.32, 0));
      if (g == Glyph::Network) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(at(0.8, 0.8), s * 0.09, s * 0.09);
      } else {
        p.setPen(Stroke(kRed, lw));
        p.drawLine(at(0.2, 0.8), at(0.8, 0.2));
      }
      break;
    }
    case Glyph::PtzPanel:
      // The arc runs from 180° through 180°, so it draws the lower half of the circle below the
      // line at 0.46.
      p.drawArc(QRectF(at(0.24, 0.2), at(0.76, 0.72)), 180 * 16, 180 * 16);
      p.drawLine(at(0.2, 0.46), at(0.8, 0.46));
      p.drawLine(at(0.5, 0.2), at(0.5, 0.46));
      p.drawEllipse(at(0.5, 0.6), s * 0.06, s * 0.06);
      break;
    case Glyph::PresetForm:
      for (qreal y : {0.3, 0.5, 0.7}) {
        p.drawPoint(at(0.24, y));
        p.drawLine(at(0.36, y), at(0.78, y));
      }
      break;
    case Glyph::Focus:
      // No button row uses Focus, Zoom or Iris. They are drawn only through Lens on the
      // StdPtzPanel piece.
      p.drawEllipse(m, s * 0.34, s * 0.34);
      p.drawEllipse(m, s * 0.16, s * 0.16);
      break;
    case Glyph::Zoom:
      p.drawEllipse(at(0.44, 0.44), s * 0.24, s * 0.24);
      p.drawLine(at(0.62, 0.62), at(0.84, 0.84));
      break;
    case Glyph::Save:  // an arrow down into a tray
      p.drawLine(at(0.5, 0.16), at(0.5, 0.58));
      p.drawLine(at(0.32, 0.42), at(0.5, 0.6));
      p.drawLine(at(0.68, 0.42), at(0.5, 0.6));
      p.drawPolyline(QPolygonF({at(0.2, 0.62), at(0.2, 0.82), at(0.8, 0.82), at(0.8, 0.62)}));
      break;
    case Glyph::Iris: {
      QPolygonF hex;
      // The hexagon's corners are at 60° steps. Each corner is joined to a point on an inner
      // circle two steps further round, which gives the blades of a shutter.
      for (int k = 0; k < 6; ++k) hex << m + QPointF(s * 0.34 * std::cos(k * M_PI / 3), s * 0.34 * std::sin(k * M_PI / 3));
      p.drawPolygon(hex);
      for (int k = 0; k < 6; ++k) p.drawLine(hex[k], m + QPointF(s * 0.14 * std::cos((k + 2) * M_PI / 3), s * 0.14 * std::sin((k + 2) * M_PI / 3)));
      break;
    }
  }
}

QImage NewImage(int w, int h) {
  // Premultiplied ARGB filled with transparent, so any pixel left unpainted stays see-through in
  // the saved PNG.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

QImage DrawButton(const ButtonArt &b, State st) {
  QImage img = NewImage(b.width, b.height);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so a 1 px outline lands on pixel centres and stays crisp.
  const QRectF r(0.5, 0.5, b.width - 1, b.height - 1);
  // Pad keys are rounded at 0.3 of their shorter side (48×12 gives 3.6). Other looks use a quarter
  // of the shorter side, capped at 4: 52×26 gives 4, and 26×24 gives 4.
  const qreal radius = b.look == Look::Pad ? std::min(b.width, b.height) * 0.3 : std::min<qreal>(4, std::min(b.width, b.height) / 4.0);
  if (b.look == Look::Raised || b.look == Look::Pad) {
    QLinearGradient grad(0, 0, 0, b.height);
    QColor top(0x3A, 0x3F, 0x48), bottom(0x2A, 0x2E, 0x35), border(0x4A, 0x51, 0x5C);
    // At most one of these three overrides applies. Normal keeps the colours set just above.
    if (st == Hover) top = QColor(0x46, 0x4F, 0x5E), bottom = QColor(0x32, 0x39, 0x44), border = kAccent;
    if (st == Pressed) top = QColor(0x20, 0x23, 0x28), bottom = QColor(0x2B, 0x30, 0x37), border = QColor(0x2F, 0x5F, 0x99);
    if (st == Disabled) top = bottom = QColor(0x29, 0x2C, 0x31), border = QColor(0x34, 0x38, 0x3F);
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setBrush(grad);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(r, radius, radius);
    // A faint top highlight is drawn only in the normal and hover states, so a pressed key looks
    // sunk.
    if (st == Normal || st == Hover) {
      p.setPen(QPen(QColor(255, 255, 255, 28), 1));
      p.drawLine(QPointF(radius, 1.5), QPointF(b.width - radius, 1.5));
    }
  } else if (b.look == Look::Flat) {
    // A Flat button has no background when normal or disabled. Hover lays a light disc behind the
    // glyph and pressed lays a dark one.
    if (st == Hover || st == Pressed) {
      p.setPen(Qt::NoPen);
      p.setBrush(st == Hover ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 70));
      p.drawRoundedRect(r, radius + 2, radius + 2);
    }
  } else if (b.look == Look::Header) {
    QLinearGradient grad(0, 0, 0, b.height);
    // The header fills the whole image. Hover lifts the top colour and pressed darkens the bottom
    // one, and the bottom rule turns to the accent in every state but Normal.
    grad.setColorAt(0, st == Hover ? QColor(0x36, 0x3E, 0x4C) : QColor(0x2E, 0x34, 0x3F));
    grad.setColorAt(1, st == Pressed ? QColor(0x1E, 0x22, 0x29) : QColor(0x24, 0x28, 0x30));
    p.fillRect(img.rect(), grad);
    p.setPen(QPen(st == Normal ? kEdge : kAccent, 1));
    p.drawLine(0, b.height - 1, b.width, b.height - 1);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(0, 0, b.width, 0);
  }
  // The glyph box is 0.82 of the shorter side for Flat and 0.72 otherwise: 64×56 Flat gives 45.92
  // px. A pressed glyph shifts half a pixel down and to the right.
  const qreal box = std::min(b.width, b.height) * (b.look == Look::Flat ? 0.82 : 0.72);
  QRectF glyphBox(QPointF(0, 0), QSizeF(box, box));
  glyphBox.moveCenter(QPointF(b.width / 2.0, b.height / 2.0) + (st == Pressed ? QPointF(0.5, 0.5) : QPointF()));
  DrawGlyph(p, b.glyph, b.param, glyphBox, GlyphColour(st));
  return img;
}

// ---- frame pieces

void VerticalBar(QPainter &p, const QRect &r, QColor top, QColor bottom) {
  // The gradient runs from r's top row to its bottom row, so it stays vertical whatever r's
  // offset.
  QLinearGradient g(0, r.top(), 0, r.bottom());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

void Brand(QPainter &p, QPointF at, int px) {
  // at is the text baseline. The name is set bold at px, and the suffix follows in the accent at
  // px − 3.
  p.setPen(QColor(0xE1, 0xE5, 0xEA));
  p.setFont(Sans(px, QFont::Bold));
  p.drawText(at, "Castora");
  // Measured with a trailing space, so the suffix starts one space after the name.
  const qreal w = QFontMetricsF(Sans(px, QFont::Bold)).horizontalAdvance("Castora ");
  p.setPen(kAccent);
  p.setFont(Sans(px - 3, QFont::DemiBold));
  p.drawText(at + QPointF(w, 0), "DVR");
}

void Well(QPainter &p, const QRectF &r) {
  // A recessed box: the deepest fill, with a faint outline.
  p.setPen(QPen(QColor(0x2A, 0x2E, 0x35), 1));
  p.setBrush(kDeep);
  p.drawRoundedRect(r, 4, 4);
}

void Card(QPainter &p, const QRectF &r, QColor fill = QColor(0x26, 0x2A, 0x31)) {
  // A raised box with an edge-coloured outline. The default fill is slightly lighter than the
  // panel.
  p.setPen(QPen(kEdge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, 5, 5);
}

void Lens(QPainter &p, Glyph g, QPointF centre, qreal size, QColor c = QColor(0x8C, 0x94, 0xA0)) {
  // Centres a square glyph box of the given size on centre and draws the glyph there in a muted
  // grey unless another colour is passed.
  QRectF box(QPointF(0, 0), QSizeF(size, size));
  box.moveCenter(centre);
  DrawGlyph(p, g, 0, box, c);
}

// Indicator: a small rounded lamp; V1 lamps are light, with room for a black channel number.
void Indicator(QPainter &p, int w, int h, Piece piece, int style) {
  // Off is grey, On green and Rec red.
  QColor lamp = piece == Piece::IndicatorOff ? QColor(0x4A, 0x4F, 0x58) : piece == Piece::IndicatorOn ? kGreen : kRed;
  // Style 2 swaps in lighter tints and draws a flat rounded plate with a soft vertical gradient,
  // then returns before the round lamp below is drawn.
  if (style == 2) {
    lamp = piece == Piece::IndicatorOff ? QColor(0xA9, 0xB0, 0xBB) : piece == Piece::IndicatorOn ? QColor(0x8E, 0xCF, 0x91) : QColor(0xEE, 0x8C, 0x86);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, lamp.lighter(112));
    g.setColorAt(1, lamp.darker(108));
    p.setPen(QPen(QColor(0x12, 0x14, 0x18), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2, 2);
    return;
  }
  p.fillRect(0, 0, w, h, kDeep);
  // The highlight is centred up and to the left, at 42% and 38% of the size, and fades to the lamp
  // colour over half the width.
  QRadialGradient g(QPointF(w * 0.42, h * 0.38), w * 0.5);
  g.setColorAt(0, lamp.lighter(150));
  g.setColorAt(1, lamp);
  p.setPen(QPen(QColor(0x0E, 0x10, 0x13), 1));
  p.setBrush(g);
  // The disc is inset 2.5 px so it sits within the deep square fill with room for its dark
  // outline.
  p.drawEllipse(QRectF(2.5, 2.5, w - 5, h - 5));
}

QImage DrawPiece(const PieceArt &a) {
  QImage img = NewImage(a.width, a.height);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = a.width, h = a.height;
  const QRect all(0, 0, w, h);
  // Paints the bar gradient over the top barHeight rows with a dark rule on the last of them.
  // StdTopLeft passes its whole height of 30, while StdTopRight and OemTopRight draw a 30 or 20 px
  // bar over a 102 px tall panel.
  auto topBar = [&](int barHeight) {
    VerticalBar(p, QRect(0, 0, w, barHeight), kBar0, kBar1);
    p.fillRect(0, barHeight - 1, w, 1, QColor(0x0D, 0x0F, 0x12));
  };
  auto bottomBar = [&] {
    VerticalBar(p, all, QColor(0x21, 0x25, 0x2B), QColor(0x18, 0x1A, 0x1E));
    p.fillRect(0, 0, w, 1, kEdge);
  };
  // The left sides darken toward the outer edge and end in a dark 1 px line at their right column.
  auto sideLeft = [&] {
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(0x1A, 0x1D, 0x21));
    g.setColorAt(1, QColor(0x21, 0x24, 0x2A));
    p.fillRect(all, g);
    p.fillRect(w - 1, 0, 1, h, QColor(0x0D, 0x0F, 0x12));
  };
  // Right-hand panels start with a dark column then an edge column, which is the seam against the
  // view area.
  auto panel = [&] {
    p.fillRect(all, kPanel);
    p.fillRect(0, 0, 1, h, QColor(0x0D, 0x0F, 0x12));
    p.fillRect(1, 0, 1, h, kEdge);
  };
  // Every case draws at fixed pixel positions sized for its row's width and height; StdTopRight's
  // card, for example, spans 12 to 192 of its 204 width. If a size in the table changes, these
  // coordinates must follow.
  switch (a.piece) {
    case Piece::StdTopLeft:
      topBar(h);
      Brand(p, QPointF(14, 21), 16);
      break;
    case Piece::StdTopTile:
    case Piece::OemTopTile:
    // OemTopLeft gets only the plain bar, the same as the tiles.
    case Piece::OemTopLeft: topBar(h); break;
    case Piece::StdTopRight:
      panel();
      topBar(30);
      Card(p, QRectF(12, 40, 180, 48));
      Lens(p, Glyph::Camera, QPointF(36, 64), 26, kAccent);
      p.setPen(QPen(kEdge, 1));
      for (int k = 0; k < 4; ++k) p.drawLine(QPointF(60, 52 + k * 8), QPointF(60 + 110 - k * 22, 52 + k * 8));
      break;
    case Piece::StdLeftTile:
    case Piece::StdLeftLower:
    case Piece::OemLeftTop:
    case Piece::OemLeftTile: sideLeft(); break;
    case Piece::StdRightTile:
    case Piece::OemRightTile: panel(); break;
    case Piece::StdBottomLeft:
      bottomBar();
      Well(p, QRectF(28.5, 6.5, 158, 72));
      break;
    case Piece::StdBottomA:
    case Piece::StdBottomB:
    case Piece::StdBottomTile:
    case Piece::OemBottomTile: bottomBar(); break;
    case Piece::StdBottomButtons:
      bottomBar();
      p.fillRect(120, 12, 1, 62, kEdge);
      break;
    case Piece::StdPtzPanel:
      panel();
      p.fillRect(12, 40, 180, 1, kEdge);
      Card(p, QRectF(12, 44, 180, 86));
      Lens(p, Glyph::Iris, QPointF(96, 116), 20);
      Lens(p, Glyph::Focus, QPointF(96, 57), 20);
      Lens(p, Glyph::Zoom, QPointF(96, 87), 20);
      p.fillRect(12, 138, 180, 1, kEdge);
      {
        // The dish centred at (105, 271) with radius 68 sits between the lens card's lower rule at
        // y 138 and the well at y 354.5.
        QRadialGradient dish(QPointF(105, 271), 68);
        dish.setColorAt(0, QColor(0x2C, 0x31, 0x39));
        dish.setColorAt(0.85, QColor(0x1C, 0x1F, 0x24));
        dish.setColorAt(1, QColor(0x17, 0x19, 0x1D));
        p.setPen(QPen(kEdge, 1));
        p.setBrush(dish);
        p.drawEllipse(QPointF(105, 271), 68, 68);
      }
      Well(p, QRectF(46.5, 354.5, 76, 21));
      break;
    case Piece::OemTopRight:
      panel();
      topBar(20);
      Brand(p, QPointF(16, 62), 20);
      p.fillRect(12, 84, w - 24, 1, kEdge);
      break;
    case Piece::OemBottomLeft:
      bottomBar();
      Well(p, QRectF(8.5, 36.5, 372, 48));
      break;
    case Piece::OemInfo:
      panel();
      Card(p, QRectF(10.5, 68.5, 128, 64));
      break;
    case Piece::OemBottomRight:
      bottomBar();
      p.fillRect(535, 14, 1, 64, kEdge);
      break;
    case Piece::V1Tile: p.fillRect(all, QColor(0x1A, 0x1D, 0x22)); break;
    case Piece::V1Top:
      VerticalBar(p, all, QColor(0x26, 0x2B, 0x33), QColor(0x1A, 0x1D, 0x22));
      p.fillRect(0, 0, 1, h, QColor(0x0D, 0x0F, 0x12));
      Lens(p, Glyph::Camera, QPointF(61, 36), 34, kAccent);
      p.setFont(Sans(15, QFont::Bold));
      p.setPen(QColor(0xE1, 0xE5, 0xEA));
      p.drawText(QRectF(0, 58, w, 22), Qt::AlignCenter, "Castora");
      p.fillRect(14, h - 2, w - 28, 1, kEdge);
      break;
    case Piece::V1Clock:
      // The clock captions fill their own navy; the card around them has the same colour.
      p.fillRect(all, QColor(0x1A, 0x1D, 0x22));
      Card(p, QRectF(8.5, 4.5, w - 12, h - 9), QColor(16, 29, 63));
      break;
    case Piece::V1PtzPanel:
      p.fillRect(all, QColor(0x1A, 0x1D, 0x22));
      Card(p, QRectF(4.5, 4.5, w - 9, 82), QColor(0x22, 0x26, 0x2D));
      {
        QRadialGradient dish(QPointF(59, 49), 40);
        dish.setColorAt(0, QColor(0x2E, 0x33, 0x3B));
        dish.setColorAt(1, QColor(0x1B, 0x1E, 0x23));
        p.setPen(QPen(kEdge, 1));
        p.setBrush(dish);
        p.drawEllipse(QPointF(59, 50), 40, 36);
      }
      // The lens rows carry dark captions: a light card behind them.
      Card(p, QRectF(4.5, 91.5, w - 9, h - 96), QColor(0xC6, 0xCE, 0xDA));
      break;
    case Piece::IndicatorOff:
    case Piece::IndicatorOn:
    case Piece::IndicatorRec: Indicator(p, w, h, a.piece, a.style); break;
    case Piece::TreeChannel: Lens(p, Glyph::Camera, QPointF(8, 8), 16, QColor(0xB5, 0xBC, 0xC6)); break;
    case Piece::TreeRoot:
      p.setPen(QPen(kAccent, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1.5, 1.5);
      p.drawLine(QPointF(5, 14), QPointF(11, 14));
      p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
      break;
    case Piece::SliderThumb:
      // Three 5 px bars at a 6 px pitch fill the 18 px width: x from 0.5, 6.5 and 12.5.
      for (int k = 0; k < 3; ++k) {
        const QColor c = k == 0 ? QColor(0xC9, 0xCE, 0xD6) : k == 1 ? QColor(0xFF, 0xFF, 0xFF) : kAccent;
        p.setPen(QPen(QColor(0x10, 0x12, 0x15), 1));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(k * 6 + 0.5, 0.5, 5, 11), 2, 2);
      }
      break;
    case Piece::SliderLow:
    case Piece::SliderHigh:
      p.fillRect(all, kDeep);
      p.setPen(Qt::NoPen);
      // The groove is 4 px tall at y 7, in accent for the filled side and grey for the empty side.
      p.setBrush(a.piece == Piece::SliderLow ? kAccent : QColor(0x3A, 0x3F, 0x48));
      p.drawRoundedRect(QRectF(2, 7, w - 4, 4), 2, 2);
      break;
  }
  return img;
}

}  // namespace
}  // namespace skin_art

int main(int argc, char **argv) {
  // A QGuiApplication is enough, since only images and fonts are used and no widget is created.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: skin_art <output folder>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // Creates the folder and any missing parents.
  QDir().mkpath(out);
  std::set<int> drawn;
  int failed = 0;
  auto save = [&](int id, const QImage &img) {
    // insert fails for an id already seen, so each id is written once and the first drawing made
    // for it is kept. The printed count is of distinct ids, including any whose write failed.
    if (!drawn.insert(id).second) return;
    if (!img.save(out + "/" + QString::number(id) + ".png")) ++failed;
  };
  for (const auto &b : skin_art::Buttons())
    for (int s = 0; s < 4; ++s) save(b.ids[s], skin_art::DrawButton(b, static_cast<skin_art::State>(s)));
  // Pieces are saved after buttons, so if an id had already come from a button, that button's
  // drawing would stay.
  for (const auto &piece : skin_art::Pieces()) save(piece.id, skin_art::DrawPiece(piece));
  std::printf("skin_art: %zu bitmaps in %s\n", drawn.size(), argv[1]);
  // The exit status is 1 if any write failed and 0 otherwise.
  return failed ? 1 : 0;
}
