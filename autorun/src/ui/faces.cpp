/*
 * Renders the ARGB faces of shape, balloon, note and fade-button controls into QImages of the
 * control's size. Each renderer starts from a fully transparent face from NewFace, paints colour
 * with QPainter, and then sets per-pixel alpha in a separate pass. Shape faces take alpha from the
 * red channel of a parallel RGB mask. Balloon faces take it from a box test plus 12×12 corner
 * tables and a 22×18 tail table, with colours chosen from a 256-entry palette built from the back
 * and border colours. Note faces compare two masks painted on black and on white, and fade buttons
 * use fixed edge and corner values.
 */
#include "autorun/ui/faces.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "autorun/drawing.h"
#include "autorun/ui/effect_text.h"
#include "autorun/ui/object_views.h"

namespace autorun {
namespace {

// An RGB32 canvas filled with one colour, used as an alpha mask. Only its colour values are read
// back, so a black fill means every pixel starts as fully transparent.
QImage BlackMask(int w, int h, QColor fill = Qt::black) {
  QImage mask(w, h, QImage::Format_RGB32);
  mask.fill(fill);
  return mask;
}

// Every face pixel's alpha := the mask's red value.
void AlphaFromMaskRed(QImage &face, const QImage &mask) {
  // Only the top byte of each face pixel changes; the RGB bits stay. The face is non-premultiplied
  // ARGB32, so colour needs no rescaling. Mask red 128 gives alpha 128. The mask must be at least
  // as large as the face; every caller builds both at W×H.
  for (int y = 0; y < face.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(face.scanLine(y));
    const auto *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
    for (int x = 0; x < face.width(); ++x) row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(qRed(m[x])) << 24);
  }
}

void SetAlpha(QImage &face, int x, int y, int alpha) {
  // Coordinates off the face are ignored, so callers can write corner and tail tables that
  // overhang the image.
  if (x < 0 || y < 0 || x >= face.width() || y >= face.height()) return;
  auto *row = reinterpret_cast<QRgb *>(face.scanLine(y));
  row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void SetPixel(QImage &face, int x, int y, Color c, int alpha) {
  // Writes colour and alpha together, with the same silent clipping as SetAlpha.
  if (x < 0 || y < 0 || x >= face.width() || y >= face.height()) return;
  reinterpret_cast<QRgb *>(face.scanLine(y))[x] = qRgba(RedOf(c), GreenOf(c), BlueOf(c), alpha);
}

Color MeanColour(Color a, Color b) {
  // Averages each channel with integer truncation, e.g. (255,0,10) and (0,0,5) give (127,0,7).
  return MakeColor((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2, (BlueOf(a) + BlueOf(b)) / 2);
}

QPen PenOf(const QColor &colour, int width) {
  // A width of zero or less gives no pen, so the figure is drawn by its brush alone. Square caps
  // and miter joins keep line ends and corners square.
  return width > 0 ? QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin) : QPen(Qt::NoPen);
}

// The Shape figure on one canvas with the painter's pen and brush.
void DrawFigure(QPainter &p, const ShapeControl &s, int W, int H, int hp) {
  // The box is inset by half the pen width plus one, so a stroke centred on the outline stays on
  // the canvas. r is built from the box's corners, so its width is right minus left. For W=100 and
  // hp=2, the box spans x 3 to 97 and r is 94 wide.
  const QRect box(QPoint(hp + 1, hp + 1), QPoint(W - hp - 1, H - hp - 1));
  const QRect r(box.left(), box.top(), box.right() - box.left(), box.bottom() - box.top());
  // Codes 0–2 and 34–37 are drawn directly. The four lines run between the half-pen insets without
  // the extra pixel. Every other code goes to ShapePolygon, which returns an empty list for
  // unknown codes, so nothing is drawn.
  switch (s.shape) {
    case 0: p.drawRect(r); return;
    case 1: p.drawRoundedRect(r, s.round / 2.0, s.round / 2.0, Qt::AbsoluteSize); return;
    case 2: p.drawEllipse(r); return;
    case 34: p.drawLine(hp, H / 2, W - hp, H / 2); return;
    case 35: p.drawLine(W / 2, hp, W / 2, H - hp); return;
    case 36: p.drawLine(hp, hp, W - hp, H - hp); return;
    case 37: p.drawLine(W - hp, hp, hp, H - hp); return;
    default: break;
  }
  const std::vector<QPoint> points = ShapePolygon(s.shape, W, H, hp);
  if (!points.empty()) p.drawPolygon(points.data(), int(points.size()));
}

}  // namespace

QImage NewFace(int w, int h) {
  // Negative sizes clamp to zero and give a null image, which every renderer checks first. fill(0)
  // makes each pixel transparent black.
  QImage face(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32);
  face.fill(0);
  return face;
}

void DrawLabelText(QPainter &painter, const QString &text, QRect rect, bool wordWrap, int layout, int alignment,
                   const QFont &font, const QColor &colour) {
  // Alignment 1 is right, 2 is centre, and anything else is left. Layout 1 centres vertically, 2
  // aligns to the bottom, and anything else stays at the top.
  int flags = Qt::TextExpandTabs | Qt::AlignTop;
  flags |= alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  if (wordWrap) flags |= Qt::TextWordWrap;
  painter.setFont(font);
  painter.setPen(colour);  // measuring needs a pen: without one the painter measures nothing
  painter.setBrush(Qt::NoBrush);
  if (layout == 1 || layout == 2) {
    // The height is measured with the same flags and width as the final draw, so word wrapping
    // matches.
    const int th = painter.boundingRect(rect, flags, text).height();
    if (layout == 2) {
      // The rect becomes exactly th rows tall, ending at the old bottom. With a bottom of 99 and
      // th of 30, the top becomes 70.
      rect.setTop(rect.bottom() + 1 - th);
    } else {
      // With a 100-pixel rect and 30 pixels of text, the inset is 35 on each side. Text taller
      // than the rect gives a negative inset, which grows the rect instead.
      const int inset = (rect.height() - th) / 2;
      rect.setTop(rect.top() + inset);
      rect.setBottom(rect.bottom() - inset);
    }
  }
  painter.drawText(rect, flags, text);
}

void DrawWithAlphaMax(QImage &face, const QImage &graphic, int x, int y) {
  // The painter composites colour with SourceOver. Afterwards each covered pixel's alpha is set to
  // the larger of the face's earlier alpha and the graphic's own alpha, so a translucent graphic
  // never makes the face more transparent.
  if (graphic.isNull()) return;
  const QImage g = graphic.convertToFormat(QImage::Format_ARGB32);
  std::vector<uint8_t> before;
  // The earlier alphas are recorded row by row, in the order the final loop reads them through i.
  // Pixels off the face are recorded as 0, and SetAlpha skips them anyway.
  before.reserve(size_t(g.width()) * g.height());
  for (int gy = 0; gy < g.height(); ++gy) {
    for (int gx = 0; gx < g.width(); ++gx) {
      const int fx = x + gx, fy = y + gy;
      before.push_back(fx >= 0 && fy >= 0 && fx < face.width() && fy < face.height() ? qAlpha(face.pixel(fx, fy)) : 0);
    }
  }
  {
    QPainter painter(&face);
    painter.drawImage(x, y, g);
  }
  size_t i = 0;
  for (int gy = 0; gy < g.height(); ++gy) {
    const auto *src = reinterpret_cast<const QRgb *>(g.constScanLine(gy));
    for (int gx = 0; gx < g.width(); ++gx, ++i) SetAlpha(face, x + gx, y + gy, std::max<int>(before[i], qAlpha(src[gx])));
  }
}

std::vector<QPoint> ShapePolygon(int shape, int W, int H, int h) {
  // Points use canvas coordinates: h is the inset, and r and b are the inset right and bottom
  // edges. Proportional points use k with integer division, so W=500 gives k(W,115,600)=95.
  const int r = W - h - 1, b = H - h - 1;
  auto mirror = [&](std::vector<QPoint> pts) {  // 22 from 21: x of the form W*k/500 mirrored
    // The inset edges swap exactly, and any other x becomes W−x. With W=500 and h=2, x 195 becomes
    // 305 and x 2 becomes 497.
    for (QPoint &pt : pts) pt.setX(pt.x() == h ? r : pt.x() == r ? h : W - pt.x());
    return pts;
  };
  auto k = [](int size, int num, int den) { return size * num / den; };
  // 3 is a diamond through the edge midpoints. 4–7 are triangles whose apex is at the top, left,
  // bottom and right. 8–11 are right triangles with the square corner at the bottom-left,
  // bottom-right, top-right and top-left. 12 and 13 are a pentagon and a hexagon, and 14–17 are
  // arrows pointing right, left, up and down. 18–20 alternate outer and inner points into stars
  // with 4, 5 and 6 points.
  switch (shape) {
    case 3: return {{h, H / 2}, {W / 2, h}, {r, H / 2}, {W / 2, b}};
    case 4: return {{h, b}, {W / 2, h}, {r, b}};
    case 5: return {{r, b}, {h, H / 2}, {r, h}};
    case 6: return {{h, h}, {W / 2, b}, {r, h}};
    case 7: return {{h, b}, {r, H / 2}, {h, h}};
    case 8: return {{h, b}, {r, b}, {h, h}};
    case 9: return {{h, b}, {r, b}, {r, h}};
    case 10: return {{r, b}, {r, h}, {h, h}};
    case 11: return {{h, b}, {r, h}, {h, h}};
    case 12: return {{W / 2, h}, {h, k(H, 230, 600)}, {k(W, 115, 600), b}, {W - k(W, 115, 600), b}, {r, k(H, 230, 600)}};
    case 13: return {{W / 2, h}, {h, H / 4}, {h, 3 * H / 4}, {W / 2, b}, {r, 3 * H / 4}, {r, H / 4}};
    case 14: return {{h, H / 4}, {h, 3 * H / 4}, {W / 2, 3 * H / 4}, {W / 2, b}, {r, H / 2}, {W / 2, h}, {W / 2, H / 4}};
    case 15: return {{r, H / 4}, {r, 3 * H / 4}, {W / 2, 3 * H / 4}, {W / 2, b}, {h, H / 2}, {W / 2, h}, {W / 2, H / 4}};
    case 16: return {{W / 2, h}, {h, H / 2}, {W / 4, H / 2}, {W / 4, b}, {3 * W / 4, b}, {3 * W / 4, H / 2}, {r, H / 2}};
    case 17: return {{W / 2, b}, {h, H / 2}, {W / 4, H / 2}, {W / 4, h}, {3 * W / 4, h}, {3 * W / 4, H / 2}, {r, H / 2}};
    case 18: {
      const int x = k(W, 380, 1000), y = k(H, 380, 1000);
      return {{W / 2, h}, {x, y}, {h, H / 2}, {x, H - y}, {W / 2, b}, {W - x, H - y}, {r, H / 2}, {W - x, y}};
    }
    case 19:
      return {{W / 2, h}, {k(W, 190, 500), k(H, 190, 500)}, {h, k(H, 195, 500)}, {k(W, 150, 500), k(H, 310, 500)},
              {k(W, 95, 500), b}, {W / 2, k(H, 388, 500)}, {W - k(W, 95, 500), b}, {W - k(W, 150, 500), k(H, 310, 500)},
              {r, k(H, 195, 500)}, {W - k(W, 190, 500), k(H, 190, 500)}};
    case 20: {
      const int x1 = k(W, 160, 500), y1 = k(H, 125, 500), x2 = k(W, 80, 500);
      return {{W / 2, h}, {x1, y1}, {h, y1}, {x2, H / 2}, {h, H - y1}, {x1, H - y1},
              {W / 2, b}, {W - x1, H - y1}, {r, H - y1}, {W - x2, H / 2}, {r, y1}, {W - x1, y1}};
    }
    case 21:
    case 22: {
      // The bolt outline repeats its first point as its last.
      std::vector<QPoint> bolt = {{k(W, 195, 500), h}, {h, k(H, 95, 500)}, {k(W, 175, 500), k(H, 195, 500)},
                                  {k(W, 120, 500), k(H, 225, 500)}, {k(W, 280, 500), k(H, 320, 500)},
                                  {k(W, 235, 500), k(H, 345, 500)}, {r, b}, {k(W, 340, 500), k(H, 295, 500)},
                                  {k(W, 380, 500), k(H, 275, 500)}, {k(W, 260, 500), k(H, 160, 500)},
                                  {k(W, 295, 500), k(H, 140, 500)}, {k(W, 195, 500), h}};
      return shape == 21 ? bolt : mirror(bolt);
    }
    default: return {};
  }
}

QImage RenderShapeFace(const ShapeControl &s, int W, int H) {
  QImage face = NewFace(W, H);
  if (face.isNull()) return face;  // no size, or more than the memory holds
  // The mask starts black, so everything the figure does not cover ends up transparent.
  QImage mask = BlackMask(W, H);
  if (mask.isNull()) return face;
  const int hp = s.penWidth / 2;
  bool faceBrush = false, maskBrush = false;
  // Brush style 0 fills both face and mask. 1001 fills neither, leaving only the outline. Any
  // other style paints a gradient over the whole face, and the mask's white brush limits it to the
  // figure.
  if (s.brushStyle == 0) {
    faceBrush = maskBrush = true;
  } else if (s.brushStyle != 1001) {
    FillGradientRect(face, s.brushStyle, s.brushColor, QRect(0, 0, W, H), s.gradientColor);
    maskBrush = true;
  }
  const QImage picture = DecodePicture(s.image);
  // Shape −1 means no figure. A PNG's own alpha, scaled to W×H, goes into the mask's red channel.
  // Any other picture makes the whole face opaque over the brush colour.
  if (s.shape == -1 && !picture.isNull()) {
    if (s.image.className == "TPNGObject") {  // the picture's own alpha shapes the face
      const QImage alpha = picture.convertToFormat(QImage::Format_ARGB32).scaled(W, H);
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) mask.setPixel(x, y, qRgb(qAlpha(alpha.pixel(x, y)), 0, 0));
      }
    } else {
      if (faceBrush) face.fill(ToQColor(s.brushColor));
      mask.fill(Qt::white);
    }
  }
  {
    // Both painters draw the same figure with the same pen width, so the mask's white covers
    // exactly the face pixels the figure coloured, whatever the face's pen colour.
    QPainter fp(&face), mp(&mask);
    fp.setBrush(faceBrush ? QBrush(ToQColor(s.brushColor)) : QBrush(Qt::NoBrush));
    mp.setBrush(maskBrush ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    fp.setPen(PenOf(ToQColor(s.penColor), s.penWidth));
    mp.setPen(PenOf(Qt::white, s.penWidth));
    if (s.shape != -1) {
      DrawFigure(fp, s, W, H, hp);
      DrawFigure(mp, s, W, H, hp);
    }
    // The picture is stretched over the whole face and then trimmed by the mask.
    if (!picture.isNull()) fp.drawImage(QRect(0, 0, W, H), picture);
    if (!s.text.empty()) {
      // The text rect is inset by the margin on every side, using inclusive corners.
      DrawLabelText(fp, QString::fromStdString(s.text), QRect(QPoint(s.margin, s.margin), QPoint(W - s.margin - 1, H - s.margin - 1)),
                    true, s.layout, s.alignment, ToQFont(s.font), ToQColor(s.font.color));
    }
  }
  // The picture and the text colour only what the figure made visible.
  AlphaFromMaskRed(face, mask);
  return face;
}

// The balloon's tables. Corners follow a circle of radius 11 whose rim is the border; inside it
// the shading of the straight edges continues (light on the top and left, dark on the bottom and
// right, whose visible edge lies one pixel further in). Tail A tapers from the box's full width to
// its tip in column 1 with a border-coloured outline.
uint32_t BalloonCornerEntry(int corner, int row, int col) {
  // Corners are 0 top-left, 1 top-right, 2 bottom-right and 3 bottom-left, matching cornerX and
  // cornerY. Folding row and col into top-left orientation, shifted one pixel on the right and
  // bottom, lets one circle test serve all four corners.
  const bool right = corner == 1 || corner == 2, bottom = corner == 2 || corner == 3;
  const int dr = (bottom ? 11 - row : row) - (bottom ? 1 : 0);
  const int dc = (right ? 11 - col : col) - (right ? 1 : 0);
  // d is the distance of the pixel centre from (12,12).
  const double d = std::hypot(12.0 - (dc + 0.5), 12.0 - (dr + 0.5));
  const double depth = 11.0 - d;
  // A result holds alpha in bits 16–23 and a palette selector in the low bits. Pixels a full pixel
  // or more outside the rim are transparent.
  if (depth <= -1.0) return 0;
  // The rim pixel gets partial alpha in border colour 143. For d=11.5, depth is −0.5 and alpha is
  // 127.
  if (depth < 0.0) return (uint32_t(255 * (1.0 + depth)) << 16) | 143;
  static const int kLight[] = {143, 127, 114, 93, 72, 65, 64};
  static const int kDark[] = {143, 38, 19, 6, 2, 0, 0};
  // Pixels nearer the right or bottom side take the dark ramp. The index saturates at 6, so deep
  // pixels get the flat shade of the box interior.
  const bool dark = (right && dc < dr) || (bottom && dr <= dc);
  const int i = std::min(int(depth), 6);
  return (255u << 16) | uint32_t(dark ? kDark[i] : kLight[i]);
}

uint32_t BalloonTailEntry(int row, int col) {
  // Rows 0–3 are opaque selector 0, which is palette[0], the unchanged back colour, and blend into
  // the box.
  if (row < 4) return 255u << 16;
  if (row == 4) return (255u << 16) | (col == 0 ? 143u : col == 1 ? 128u : 0u);
  // For row 10, edge is 12, so columns 1 and 12 are outline, columns 2–11 are fill, and the rest
  // are transparent.
  const int edge = 17 - (row - 5);  // 17 at the box's edge, 1 at the tip
  if (col == 1 || col == edge) return (255u << 16) | 128u;
  if (col > 1 && col < edge) return 255u << 16;
  return 0;
}

QImage RenderBalloonFace(const BalloonControl &balloon, int W, int H) {
  QImage face = NewFace(W, H);
  if (face.isNull()) return face;  // no size, or more than the memory holds
  const int arrow = balloon.arrow;
  // L, T, R and B are the box's inclusive edges. Arrows 1–8 give up 18 pixels on one side for the
  // tail.
  int L = 0, T = 0, R = W - 1, B = H - 1;
  if (arrow == 1 || arrow == 2) L = 18;
  if (arrow == 3 || arrow == 4) T = 18;
  if (arrow == 5 || arrow == 6) R = W - 19;
  if (arrow == 7 || arrow == 8) B = H - 19;
  const Color C = ResolveColor(balloon.backColor), K = ResolveColor(balloon.borderColor);
  Color palette[256];
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  // Entries 0–63 darken the back colour by 2 per step. 64–127 lighten it, with the step doubled on
  // bases whose red is below 64 and halved when red is 192 or more. 128–255 are all the border
  // colour.
  for (int i = 0; i < 64; ++i) palette[i] = MakeColor(clamp(RedOf(C) - 2 * i), clamp(GreenOf(C) - 2 * i), clamp(BlueOf(C) - 2 * i));
  for (int i = 64; i < 128; ++i) {
    int d = i - 64;
    if (RedOf(C) < 64) d *= 2;
    else if (RedOf(C) >= 192) d /= 2;
    palette[i] = MakeColor(clamp(RedOf(C) + d), clamp(GreenOf(C) + d), clamp(BlueOf(C) + d));
  }
  for (int i = 128; i < 256; ++i) palette[i] = K;
  {
    QPainter p(&face);
    p.fillRect(QRect(QPoint(L, T), QPoint(R, B)), ToQColor(C));
    auto hline = [&](int y, int entry) { p.setPen(ToQColor(palette[entry])); p.drawLine(L, y, R, y); };
    auto vline = [&](int x, int entry) { p.setPen(ToQColor(palette[entry])); p.drawLine(x, T, x, B); };
    const int light[] = {125, 112, 92, 70}, dark[] = {2, 6, 19, 38};
    for (int i = 0; i < 4; ++i) {
      hline(T + 2 + i, light[i]);
      vline(L + 2 + i, light[i]);
    }
    for (int i = 0; i < 4; ++i) {
      hline(B - 6 + i, dark[i]);
      vline(R - 6 + i, dark[i]);
    }
    for (int dist : {2, 1}) {
      hline(B - dist, 143);
      vline(R - dist, 143);
    }
    hline(T + 1, 143);
    vline(L + 1, 143);
  }
  for (int y = 0; y < H; ++y) {
    // The inner box is opaque and everything else transparent. The corner squares and the tail
    // then set their own alpha, overwriting these values.
    for (int x = 0; x < W; ++x) SetAlpha(face, x, y, y >= T + 1 && y <= B - 2 && x >= L + 1 && x <= R - 2 ? 255 : 0);
  }
  auto put = [&](int x, int y, uint32_t entry) {
    const int alpha = int(entry >> 16), sel = int(entry & 0xFFFF);
    const Color colour = sel < 256 ? palette[sel] : MeanColour(palette[sel & 0xFF], palette[(sel >> 8) & 0xFF]);
    SetPixel(face, x, y, colour, alpha);
  };
  // Each corner's 12×12 table is placed flush with the box's outer corner.
  const int cornerX[] = {L, R - 11, R - 11, L}, cornerY[] = {T, T, B - 11, B - 11};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 12; ++row) {
      for (int col = 0; col < 12; ++col) put(cornerX[c] + col, cornerY[c] + row, BalloonCornerEntry(c, row, col));
    }
  }
  // Tails B, C and D are tail A mirrored across its columns, its rows, or both.
  auto tail = [&](char which, int row, int col) {
    // 21−row and 17−col reflect within the 22×18 table.
    const bool flipCols = which == 'B' || which == 'C', flipRows = which == 'C' || which == 'D';
    return BalloonTailEntry(flipRows ? 21 - row : row, flipCols ? 17 - col : col);
  };
  // transposed swaps row and column, turning a table made for the top or bottom edges sideways. A
  // zero table means an arrow outside 1–8, so no tail is drawn. For arrow 8 the table starts at
  // B−6, overlapping the bottom shading, and its tip row lands at H−4.
  struct Placement {
    char table;
    bool transposed;
    int top, left;
  };
  Placement place{};
  switch (arrow) {
    case 8: place = {'A', false, B - 6, L + 12}; break;
    case 7: place = {'B', false, B - 6, R - 30}; break;
    case 4: place = {'C', false, T - 16, R - 30}; break;
    case 3: place = {'D', false, T - 16, L + 12}; break;
    case 2: place = {'D', true, T + 12, L - 16}; break;
    case 1: place = {'C', true, B - 30, L - 16}; break;
    case 5: place = {'A', true, T + 12, R - 6}; break;
    case 6: place = {'B', true, B - 30, R - 6}; break;
    default: break;
  }
  if (place.table) {
    for (int row = 0; row < 22; ++row) {
      for (int col = 0; col < 18; ++col) {
        const uint32_t entry = tail(place.table, row, col);
        if (place.transposed) put(place.left + row, place.top + col, entry);
        else put(place.left + col, place.top + row, entry);
      }
    }
  }
  const int m = balloon.margin;
  // The text keeps the margin on every side and also gives up the tail's 18 pixels on its side.
  QRect text(m, m, W - 2 * m, H - 2 * m);
  if (arrow == 1 || arrow == 2) text.setLeft(m + 18);
  if (arrow == 5 || arrow == 6) text.setWidth(text.width() - 18);
  if (arrow == 3 || arrow == 4) text.setTop(m + 18);
  if (arrow == 7 || arrow == 8) text.setHeight(text.height() - 18);
  QPainter p(&face);
  DrawLabelText(p, QString::fromStdString(balloon.text), text, true, balloon.layout, balloon.alignment, ToQFont(balloon.font),
                ToQColor(balloon.font.color));
  return face;
}

namespace {

Color AdjustPercent(Color c, int percent) {
  // Each channel moves toward 255 by a percentage of its headroom, and negative percentages move
  // it away. For v=200, 50 gives 227 and −10 gives 195, with C++ division truncating toward zero.
  auto ch = [&](int v) { return std::clamp(v + percent * (255 - v) / 100, 0, 255); };
  return MakeColor(ch(RedOf(c)), ch(GreenOf(c)), ch(BlueOf(c)));
}

QPolygon NoteTail(int style, int W, int H, int t, int o) {
  // P is half the smaller side. For W=200 and H=100, P is 50 and D is 36. style must be 0–11,
  // which the caller ensures through hasTail.
  const int P = std::min(W / 2, H / 2), D = (P - 7) * 50 / 100 + 15;
  struct Row {
    QPoint a, b, c;
    QPoint step;
  };
  const Row rows[12] = {
      {{15, H - 15}, {D, H - P - 8}, {P + 8, H - D}, {2, -2}},
      {{5, H - 15}, {P + 4, H - 15}, {P + 4, H - P - 14}, {2, -1}},
      {{5, 15}, {P + 4, 15}, {P + 4, P + 14}, {2, 1}},
      {{15, 15}, {P + 8, D}, {D, P + 8}, {2, 2}},
      {{15, 5}, {15, P + 4}, {P + 14, P + 4}, {1, 2}},
      {{W - 15, 5}, {W - 15, P + 4}, {W - P - 14, P + 4}, {-1, 2}},
      {{W - 15, 15}, {W - P - 8, D}, {W - D, P + 8}, {-2, 2}},
      {{W - 5, 15}, {W - P - 4, 15}, {W - P - 4, P + 14}, {-2, 1}},
      {{W - 5, H - 15}, {W - P - 4, H - 15}, {W - P - 4, H - P - 14}, {-2, -1}},
      {{W - 15, H - 15}, {W - D, H - P - 8}, {W - P - 8, H - D}, {-2, -2}},
      {{W - 15, H - 5}, {W - 15, H - P - 4}, {W - P - 14, H - P - 4}, {-1, -2}},
      {{15, H - 5}, {15, H - P - 4}, {P + 14, H - P - 4}, {1, -2}},
  };
  const Row &r = rows[style];
  // t slides the triangle by step once per layer, and o shifts it diagonally for the shadow.
  const QPoint move = r.step * t + QPoint(o, o);
  return QPolygon({r.a + move, r.b + move, r.c + move});
}

}  // namespace

QImage NotePinImage(int graphic) {
  // Graphic 13 gets a 96×16 canvas and 14 a 24×28 canvas. Any other value returns a transparent
  // 24×28 image. Antialiasing leaves partial alpha at the edges, which DrawWithAlphaMax keeps.
  QImage pin = NewFace(graphic == 13 ? 96 : 24, graphic == 13 ? 16 : 28);
  QPainter p(&pin);
  p.setRenderHint(QPainter::Antialiasing);
  if (graphic == 13) {  // a binding: six rings over the top edge
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) p.drawEllipse(QRect(4 + i * 16, 1, 9, 13));
  } else if (graphic == 14) {  // a pushpin
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRect(4, 1, 16, 16));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(12, 17, 12, 27);
  }
  return pin;
}

QImage RenderNoteFace(const NoteControl &note, int W, int H) {
  QImage face = NewFace(W, H);
  if (face.isNull()) return face;  // no size, or more than the memory holds
  QImage mask1 = BlackMask(W, H), mask2 = BlackMask(W, H, Qt::white);
  if (mask1.isNull() || mask2.isNull()) return face;
  const int g = note.graphic;
  // Graphics 0–11 are tail styles and move one or two box edges in by 22. Graphics 13 and 14 move
  // the top in to make room for the pin.
  const bool hasTail = g >= 0 && g <= 11;
  const int boxL = hasTail && g <= 3 ? 22 : 5;
  const int boxT = (hasTail && g >= 3 && g <= 6) || g == 13 || g == 14 ? 22 : 5;
  const int boxR = hasTail && g >= 6 && g <= 9 ? W - 22 : W - 5;
  const int boxB = hasTail && (g == 0 || g >= 9) ? H - 22 : H - 5;
  const Color back = ResolveColor(note.backColor);
  // Draws the rounded box shrunk by inset and shifted by offset, together with the tail triangle
  // moved the same way. The −1 keeps the box inside its inclusive corners.
  auto layer = [&](QImage &canvas, int inset, int offset, Color colour) {
    QPainter p(&canvas);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(colour));
    const QRect box(QPoint(boxL + inset + offset, boxT + inset + offset), QPoint(boxR - inset + offset - 1, boxB - inset + offset - 1));
    p.drawRoundedRect(box, note.round / 2.0, note.round / 2.0, Qt::AbsoluteSize);
    if (hasTail) p.drawPolygon(NoteTail(g, W, H, inset, offset));
  };
  // The four shadow layers sit 4 pixels down and right and shrink as they get lighter, so the
  // shadow is darkest (128) at its centre and fades to 32 at its edge.
  if (note.shadow) {
    const int greys[] = {32, 64, 96, 128};
    for (int i = 0; i < 4; ++i) layer(mask1, i, 4, MakeColor(greys[i], greys[i], greys[i]));
  }
  auto everywhere = [&](int inset, Color colour) {
    layer(face, inset, 0, colour);
    layer(mask1, inset, 0, colour);
    layer(mask2, inset, 0, colour);
  };
  // Each smaller ring overpaints the last and leaves a one-pixel band: a slightly darker band,
  // then two lighter bands, then the back colour.
  if (!note.flat) {
    const int percents[] = {-10, 50, 25};
    for (int i = 0; i < 3; ++i) everywhere(i, AdjustPercent(back, percents[i]));
    everywhere(3, back);
  } else {
    everywhere(0, back);
  }
  for (int y = 0; y < H; ++y) {
    const auto *m1 = reinterpret_cast<const QRgb *>(mask1.constScanLine(y));
    const auto *m2 = reinterpret_cast<const QRgb *>(mask2.constScanLine(y));
    // Pixels that both masks saw painted match and become opaque. Pixels only a shadow layer
    // reached use that grey as alpha, so grey 96 gives 96. Pixels nothing reached stay black
    // against white and give alpha 0.
    for (int x = 0; x < W; ++x) SetAlpha(face, x, y, (m1[x] & 0xFFFFFF) == (m2[x] & 0xFFFFFF) ? 255 : qBlue(m1[x]));
  }
  const int m = note.margin;
  QRect area(m, m, W - 2 * m, H - 2 * m);
  // The text area gives up 17 pixels on the tail's side, or at the top for a pin.
  if (hasTail && g <= 3) area.setLeft(area.left() + 17);
  if ((hasTail && g >= 3 && g <= 6) || g == 13 || g == 14) area.setTop(area.top() + 17);
  if (hasTail && g >= 6 && g <= 9) area.setRight(area.right() - 17);
  if (hasTail && (g == 0 || g >= 9)) area.setBottom(area.bottom() - 17);
  {
    QPainter p(&face);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);  // the text keeps the face's alpha
    if (area.isValid()) {
      // The note's text object: its lines word-wrapped at the row pitch, drawn with its effect on
      // the note's colour.
      p.fillRect(area, ToQColor(back));
      const QFont font = ToQFont(note.font);
      // The text is wrapped to the area's width at the note's row pitch and drawn from the area's
      // top.
      const TextBlock block = LayOutText(QString::fromStdString(note.text), font, area.width(), true, true, note.rowPitch);
      const EffectTextLook look{font, note.font.color, note.alignment, true};
      DrawEffectText(p, area, block, area.top(), look, note.effect);
    }
  }
  if (g == 13 || g == 14) {
    const QImage pin = NotePinImage(g);
    // The pin is centred across the top. Taking the maximum alpha keeps it visible over the
    // transparent strip above the box.
    DrawWithAlphaMax(face, pin, (W - pin.width()) / 2, 0);
  }
  return face;
}

QImage RenderFadeButtonFace(const FadeButtonControl &button, int W, int H) {
  QImage face = NewFace(W, H);
  if (face.isNull()) return face;  // no size, or more than the memory holds
  const Color back = ResolveColor(button.backColor), border = ResolveColor(button.borderColor);
  {
    QPainter p(&face);
    p.fillRect(QRect(0, 0, W, H), ToQColor(back));
    p.setPen(ToQColor(border));
    p.setBrush(ToQColor(back));
    // With a 1-pixel pen this outline covers x 1 to W−2 and y 1 to H−2, one pixel inside the face.
    p.drawRect(QRect(1, 1, W - 3, H - 3));
  }
  // The size check keeps the four blended inner corner pixels from landing on the border.
  if (W > 4 && H > 4) {
    for (QPoint pt : {QPoint(2, 2), QPoint(2, H - 3), QPoint(W - 3, 2), QPoint(W - 3, H - 3)}) SetPixel(face, pt.x(), pt.y(), MeanColour(back, border), 255);
  }
  for (int y = 0; y < H; ++y) {
    // The outermost ring is 100, a faint edge, and the rest is opaque.
    for (int x = 0; x < W; ++x) SetAlpha(face, x, y, x == 0 || y == 0 || x == W - 1 || y == H - 1 ? 100 : 255);
  }
  // Row and column 0 are the outer corner, so pixel (0,0) gets 0, (1,1) gets 150 and (2,2) gets
  // 230.
  static const int kCorner[3][3] = {{0, 45, 80}, {45, 150, 210}, {80, 210, 230}};
  // On a face too small for four separate corners the nearest corner (the lowest value) wins.
  auto lower = [&](int x, int y, int alpha) {
    // Taking the minimum with the current alpha means overlapping writes keep the lower value, and
    // pixels off the face are skipped.
    if (x >= 0 && y >= 0 && x < W && y < H) SetAlpha(face, x, y, std::min(alpha, qAlpha(face.pixel(x, y))));
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      lower(c, r, kCorner[r][c]);
      lower(W - 1 - c, r, kCorner[r][c]);
      lower(c, H - 1 - r, kCorner[r][c]);
      lower(W - 1 - c, H - 1 - r, kCorner[r][c]);
    }
  }
  return face;
}

}  // namespace autorun
