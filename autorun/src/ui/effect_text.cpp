/*
 * Draws text with effects by building it in offscreen images the size of the target rectangle.
 * LayOutText splits and wraps the text and measures each line. LayoutTop places the resulting
 * block vertically. DrawEffectText then draws the glyphs as a white mask, paints a gradient,
 * colour or texture and keeps it only where the mask has alpha, and applies spray, noise and blur
 * in that order. After that it puts an optional shadow, made from the mask, underneath, mirrors
 * the result, and paints it with the effect's opacity and rotation. DrawEffectText reads
 * block.widths for each of block.lines, as LayOutText fills them, with metrics from look.font.
 */
#include "autorun/ui/effect_text.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <random>

#include "autorun/ui/object_views.h"

namespace autorun {
namespace {

// A box blur of radius r over a premultiplied image, rows then columns.
void BoxBlur(QImage &image, int r) {
  // The radius is capped at 16, so each pass sums at most 33 samples per pixel. The four channels
  // are summed and averaged separately.
  if (r <= 0 || image.isNull()) return;
  r = std::min(r, 16);
  const int w = image.width(), h = image.height();
  std::vector<QRgb> line;
  auto pass = [&](bool rows) {
    const int count = rows ? h : w, length = rows ? w : h;
    line.resize(static_cast<size_t>(length));
    for (int a = 0; a < count; ++a) {
      // The row or column is copied first, so the averages read unblurred values while results are
      // written back into the same image.
      for (int b = 0; b < length; ++b) line[static_cast<size_t>(b)] = rows ? image.pixel(b, a) : image.pixel(a, b);
      for (int b = 0; b < length; ++b) {
        int sum[4] = {0, 0, 0, 0};
        const int from = std::max(0, b - r), to = std::min(length - 1, b + r);
        for (int k = from; k <= to; ++k) {
          const QRgb p = line[static_cast<size_t>(k)];
          sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        // The divisor is the full window even where the window is clipped at an edge. Example: r =
        // 2 at b = 0 sums only samples 0 to 2 but divides by 5, so a fully opaque edge pixel gets
        // alpha 255 × 3 / 5 = 153.
        const int n = 2 * r + 1;  // the edges blur into transparency
        const QRgb out = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
        rows ? image.setPixel(b, a, out) : image.setPixel(a, b, out);
      }
    }
  };
  pass(true);
  pass(false);
}

// Spray: every pixel of the text takes the colour of a pixel at a random offset of at most r
// (spray percent of half the row height), so the glyphs look sprayed on. The generator starts
// from the same seed on every paint, so a repaint shows the same grains.
void Spray(QImage &image, int percent, int rowHeight) {
  // Example: spray 50 with a 20-pixel row gives r = 50 × 20 / 200 = 5, so pixels are taken from up
  // to 5 pixels away in x and y.
  const int r = std::clamp(percent, 0, 100) * std::max(rowHeight, 1) / 200;
  if (r <= 0 || image.isNull()) return;
  // Samples come from a copy, so a pixel that was already moved is not moved again.
  const QImage source = image.copy();
  std::minstd_rand random(0x5EED);
  std::uniform_int_distribution<int> offset(-r, r);
  const int w = image.width(), h = image.height();
  for (int y = 0; y < h; ++y) {
    auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int sx = x + offset(random), sy = y + offset(random);
      // A sample that falls outside the image gives a transparent pixel, which thins the text near
      // the image edges.
      out[x] = sx >= 0 && sy >= 0 && sx < w && sy < h ? reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx] : 0;
    }
  }
}

// Noise: the brightness of every drawn pixel moves by a random amount of up to half the
// strength (0-255) either way.
void Noise(QImage &image, int strength) {
  // Example: strength 100 gives half = 50, so each drawn pixel shifts by −50 to +50.
  const int half = std::clamp(strength, 0, 255) / 2;
  if (half <= 0 || image.isNull()) return;
  std::minstd_rand random(0x5EED);
  std::uniform_int_distribution<int> change(-half, half);
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Transparent pixels are skipped before a number is drawn, so the sequence of shifts depends
      // on which pixels are covered.
      if (qAlpha(line[x]) == 0) continue;
      // The pixel is unpremultiplied so the shift applies to its true colour, then premultiplied
      // again. The same d goes to all three channels, which changes brightness but not hue.
      const QRgb p = qUnpremultiply(line[x]);
      const int d = change(random);
      line[x] = qPremultiply(qRgba(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) + d, 0, 255),
                                   std::clamp(qBlue(p) + d, 0, 255), qAlpha(p)));
    }
  }
}

// The fill of the text before the glyphs cut it out: the gradient or the font colour, then the
// texture picture over it.
void PaintFill(QImage &layer, const QRect &blockRect, const EffectTextLook &look, const TextEffect &effect) {
  QPainter p(&layer);
  const auto &g = effect.gradual;
  if (g.enabled) {
    const QColor a = ToQColor(g.startColor), b = ToQColor(g.endColor);
    const QRectF r = blockRect;
    QLinearGradient gradient;
    switch (g.style) {
      case 1: gradient = QLinearGradient(r.topRight(), r.topLeft()); break;      // right to left
      case 2: gradient = QLinearGradient(r.topLeft(), r.bottomLeft()); break;    // top to bottom
      case 3: gradient = QLinearGradient(r.bottomLeft(), r.topLeft()); break;    // bottom to top
      // Styles 4 and 5 start at the block's centre line, with the other coordinate at 0, and end
      // at its top-left corner. ReflectSpread mirrors the ramp past the start point, so the start
      // colour sits in the middle and the end colour lies toward both sides.
      case 4: gradient = QLinearGradient(QPointF(r.center().x(), 0), r.topLeft()); gradient.setSpread(QGradient::ReflectSpread); break;
      case 5: gradient = QLinearGradient(QPointF(0, r.center().y()), r.topLeft()); gradient.setSpread(QGradient::ReflectSpread); break;
      default: gradient = QLinearGradient(r.topLeft(), r.topRight()); break;     // left to right
    }
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    // The whole layer is filled, not only blockRect; the glyph mask cuts it down afterwards.
    p.fillRect(layer.rect(), gradient);
  } else {
    p.fillRect(layer.rect(), ToQColor(look.color));
  }
  if (effect.texture.enabled) {
    // The texture is decoded again on every paint. Mode 1 stretches it over blockRect, 2 centres
    // it, 3 puts it at the top-left, and any other mode tiles it over the layer.
    const QImage texture = DecodePicture(effect.texture.picture);
    if (!texture.isNull() && texture.width() > 0 && texture.height() > 0) {
      switch (effect.texture.mode) {
        case 1: p.drawImage(blockRect, texture); break;
        case 2: p.drawImage(blockRect.center() - QPoint(texture.width() / 2, texture.height() / 2), texture); break;
        case 3: p.drawImage(blockRect.topLeft(), texture); break;
        default: p.fillRect(layer.rect(), QBrush(texture)); break;
      }
    }
  }
}

}  // namespace

TextBlock LayOutText(const QString &text, const QFont &font, int width, bool multiLine, bool wordWrap, int rowPitch) {
  TextBlock block;
  const QFontMetrics metrics(font);
  // rowPitch is a percentage added to the font height. Example: height 16 with rowPitch 50 gives a
  // step of 16 + 8 = 24. rowPitch −100 gives 0, which is raised to 1.
  block.lineStep = std::max(1, metrics.height() + metrics.height() * std::clamp(rowPitch, -100, 150) / 100);
  // \r\n is matched first, so it counts as a single break and not as two.
  QStringList paragraphs = text.split(QRegularExpression("\r\n|\n|\r"));
  // A single-line object joins all paragraphs with spaces into one line.
  if (!multiLine) paragraphs = QStringList{paragraphs.join(' ')};
  for (const QString &paragraph : paragraphs) {
    // An empty paragraph stays as an empty line, so blank lines keep their row. Lines are not
    // wrapped when wrapping is off or the width is 0 or less.
    if (!wordWrap || width <= 0 || paragraph.isEmpty()) {
      block.lines << paragraph;
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      // Each wrapped line is trimmed, so the space at a break is neither drawn nor counted in the
      // width measured below.
      block.lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  for (const QString &line : block.lines) {
    block.widths.push_back(metrics.horizontalAdvance(line));
    block.width = std::max(block.width, block.widths.back());
  }
  // split always returns at least one string, so there is at least one line. Example: 3 lines,
  // height 16, step 24 give 16 + 24 × 2 = 64.
  block.height = metrics.height() + block.lineStep * (static_cast<int>(block.lines.size()) - 1);
  return block;
}

int LayoutTop(const QRect &rect, int h, uint8_t layout) {
  // Layout 1 centres the block and 2 puts it at the bottom; anything else puts it at the top.
  // Example: rect top 10, height 100, block 40 gives 40 when centred and 109 + 1 − 40 = 70 at the
  // bottom. A block taller than the rect starts above the rect's top in both cases.
  if (layout == 1) return rect.top() + (rect.height() - h) / 2;
  if (layout == 2) return rect.bottom() + 1 - h;
  return rect.top();
}

void DrawEffectText(QPainter &painter, const QRect &rect, const TextBlock &block, int top, const EffectTextLook &look,
                    const TextEffect &effect) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const int alpha = std::clamp(effect.alpha, 0, 100);
  // At 0 % opacity nothing would show, so none of the images are built.
  if (alpha == 0) return;
  // The glyphs as a mask of the rectangle's size.
  QImage mask(rect.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  const QFontMetrics metrics(look.font);
  QRect blockRect;
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing, look.smooth);
    m.setRenderHint(QPainter::TextAntialiasing, look.smooth);
    QFont font = look.font;
    if (!look.smooth) font.setStyleStrategy(QFont::NoAntialias);
    m.setFont(font);
    m.setPen(Qt::white);
    for (int i = 0; i < block.lines.size(); ++i) {
      const int w = block.widths[static_cast<size_t>(i)];
      // Alignment 1 puts the line at the right edge, 2 centres it, and anything else puts it at
      // the left. x is measured inside the mask, from the rect's left edge.
      const int x = look.alignment == 1 ? rect.width() - w : look.alignment == 2 ? (rect.width() - w) / 2 : 0;
      // top is in the painter's coordinates, so rect.top() is subtracted to get mask coordinates.
      // The baseline sits one ascent below the line's top.
      const int baseline = top - rect.top() + i * block.lineStep + metrics.ascent();
      // blockRect is the union of the line boxes and sets the area for the gradient and texture.
      // The width is at least 1, so an empty line still adds its row.
      blockRect |= QRect(x, baseline - metrics.ascent(), std::max(w, 1), metrics.height());
      if (effect.outline) {
        QPainterPath path;
        path.addText(x, baseline, font, block.lines[i]);
        // With outline, the glyph outlines are stroked 1 pixel wide and not filled.
        m.strokePath(path, QPen(Qt::white, 1));
      } else {
        m.drawText(x, baseline, block.lines[i]);
      }
    }
  }
  QImage text(rect.size(), QImage::Format_ARGB32_Premultiplied);
  text.fill(Qt::transparent);
  // If there is no line box, the fill uses the whole image.
  PaintFill(text, blockRect.isEmpty() ? text.rect() : blockRect, look, effect);
  {
    QPainter t(&text);
    // DestinationIn keeps the fill only where the mask has alpha, scaled by that alpha.
    // Antialiased glyph edges stay soft this way.
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, mask);
  }
  // Spray, noise and blur change only the coloured text; the shadow is made from the untouched
  // mask.
  Spray(text, effect.spray, metrics.height());
  Noise(text, effect.noise);
  BoxBlur(text, effect.blur);
  QImage composite(rect.size(), QImage::Format_ARGB32_Premultiplied);
  composite.fill(Qt::transparent);
  {
    QPainter c(&composite);
    if (effect.shadow.enabled) {
      // The shadow is the glyph mask recoloured by SourceIn and then blurred with its own radius.
      // Any part moved past the composite's edges by the offset is cut off.
      QImage shadow = mask;
      {
        QPainter s(&shadow);
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shadow.rect(), ToQColor(effect.shadow.color));
      }
      BoxBlur(shadow, effect.shadow.blur);
      c.setOpacity(std::clamp(effect.shadow.alpha, 0, 100) / 100.0);
      c.drawImage(effect.shadow.offsetX, effect.shadow.offsetY, shadow);
      c.setOpacity(1);
    }
    c.drawImage(0, 0, text);
  }
  // Mirroring comes after the shadow is added, so the shadow's offset is mirrored too.
  if (effect.horzMirror || effect.vertMirror) composite = composite.mirrored(effect.horzMirror, effect.vertMirror);
  painter.save();
  // The effect's opacity is multiplied into the painter's current opacity, not put in its place.
  painter.setOpacity(painter.opacity() * alpha / 100.0);
  if (effect.angle % 360 != 0) {
    const QPointF centre = QRectF(rect).center();
    painter.translate(centre);
    painter.rotate(-double(effect.angle % 360));  // counter-clockwise, as angles of text go
    painter.translate(-centre);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, look.smooth);
  }
  painter.drawImage(rect.topLeft(), composite);
  painter.restore();
}

void DrawEffectBackground(QPainter &painter, const QRect &rect, bool transparent, Color color, const Picture &picture,
                          uint8_t mode) {
  // The picture modes match the texture modes in PaintFill: 1 stretch, 2 centre, 3 top-left,
  // anything else tile.
  if (!transparent) painter.fillRect(rect, ToQColor(color));
  const QImage image = DecodePicture(picture);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
  switch (mode) {
    case 1: painter.drawImage(rect, image); break;
    case 2: painter.drawImage(rect.center() - QPoint(image.width() / 2, image.height() / 2), image); break;
    case 3: painter.drawImage(rect.topLeft(), image); break;
    default: painter.fillRect(rect, QBrush(image)); break;
  }
}

void DrawDesignFrame(QPainter &painter, const QRect &rect) {
  painter.save();
  painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  // Shrinking the rect by one pixel keeps the 1-pixel frame's right and bottom edges inside rect.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace autorun
