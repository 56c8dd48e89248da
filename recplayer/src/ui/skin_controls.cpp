/*
 * Draws the player's skin pictures in code and uses them in three controls. PlayerArt turns an art
 * id into a pixmap: an id listed in kButtonArt gives a rounded gradient button in its normal,
 * hover or pressed state, a few other ids give panels and 8×8 tiles, and any other id gives a null
 * pixmap. SkinButton picks its picture by state and greys a disabled one. SkinLabel tiles a
 * background and wraps text to what fits, with a tooltip when text is cut. CVideoSliderBar draws
 * its groove, played part and knob, and posts the seek position only when a drag ends.
 */
#include "skin_controls.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

#include "platform/ui/messages.h"
#include "player_messages.h"

namespace recplayer::ui {
namespace {

// A button's pictures: normal, mouse over, pressed (the disabled one is drawn from the normal).
struct ButtonArt {
  // Art ids of the three states; PlayerArt draws this entry in the state whose id matches.
  int normal, hover, pressed;
  // Pixel size of the drawn picture, which SetArtAt also uses as the button's size.
  int width, height;
  // UTF-8 text drawn centred on the button; an empty glyph draws only the frame.
  const char *glyph;
};
// PlayerArt searches this table in order, so the first entry holding an id decides how it is
// drawn.
constexpr ButtonArt kButtonArt[] = {
    {295, 294, 296, 20, 20, "\u2715"}, {298, 297, 299, 20, 20, "\u2013"}, {301, 300, 302, 20, 20, "?"},
    {194, 195, 184, 22, 18, "\u00bb"}, {188, 189, 190, 22, 18, "\u203a"}, {185, 186, 187, 22, 18, "\u2039"},
    {191, 192, 193, 22, 18, "\u00ab"},
    {307, 306, 308, 60, 36, "\u2630"}, {310, 309, 311, 60, 36, "\u231a"}, {313, 312, 314, 60, 36, "\u21e9"},
    {322, 321, 323, 44, 26, "4"}, {328, 327, 329, 44, 26, "9"}, {325, 324, 326, 44, 26, "16"},
    {319, 318, 320, 44, 26, "36"}, {316, 315, 317, 32, 26, "\u26f6"},
    {355, 354, 356, 28, 22, "\u25be"}, {358, 357, 359, 58, 22, ""},
    {274, 273, 275, 44, 30, "\u23cf"}, {277, 276, 278, 44, 30, "\u25b6"}, {280, 279, 281, 44, 30, "\u25a0"},
    {363, 362, 364, 44, 30, "\u275a\u275a"}, {283, 282, 284, 44, 30, "\u25b6\u25b6"}, {286, 285, 287, 44, 30, "\u25b7"},
    {289, 288, 290, 44, 30, "\u25b6|"}, {292, 291, 293, 44, 30, "\u25c0\u25c0"}, {331, 330, 332, 44, 30, "\u25c9"},
    {334, 333, 335, 44, 30, "\u2702"}, {337, 336, 338, 44, 30, "\u2702|"}, {340, 339, 341, 44, 30, "\u25b6\u25b6\u25b6"},
    {343, 342, 344, 44, 30, "\u25a0\u25a0"}, {347, 345, 348, 44, 30, "\u266a"}, {346, 349, 350, 44, 30, "\u2205"},
};

// kInk is the normal text, kAccent the hover frame, logo, played part and accent bar, kDeep the
// logo's lens.
const QColor kInk(0xC9, 0xCE, 0xD6), kAccent(0x4C, 0x8D, 0xDB), kDeep(0x14, 0x16, 0x1A);

QFont Sans(int px, bool bold = false) {
  QFont f;
  // Families in order, so glyphs missing from the first come from the second.
  f.setFamilies({"Liberation Sans", "WenQuanYi Micro Hei"});
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// state 0 is normal, 1 hover, 2 pressed. The font is half the height plus one, at least 9 px: an
// 18-high button gives 10 px, a 30-high one 16 px.
QPixmap DrawButton(const ButtonArt &b, int state) {
  QImage image(b.width, b.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, b.height);
  const QColor top = state == 2 ? QColor(0x1B, 0x2A, 0x44) : state == 1 ? QColor(0x3A, 0x45, 0x58) : QColor(0x2E, 0x34, 0x3E);
  fill.setColorAt(0, top);
  fill.setColorAt(1, top.darker(140));
  p.setPen(QPen(state == 1 ? kAccent : QColor(0x45, 0x4C, 0x58), 1));
  p.setBrush(fill);
  // The half-pixel offset and the one-pixel shrink keep the 1 px antialiased border inside the
  // image.
  p.drawRoundedRect(QRectF(0.5, 0.5, b.width - 1, b.height - 1), 4, 4);
  p.setPen(state == 2 ? QColor(0xA9, 0xC8, 0xF0) : state == 1 ? QColor(Qt::white) : kInk);
  p.setFont(Sans(std::max(9, b.height / 2 + 1)));
  p.drawText(QRect(0, 0, b.width, b.height), Qt::AlignCenter, QString::fromUtf8(b.glyph));
  return QPixmap::fromImage(image);
}

// An opaque w×h panel with a vertical gradient and a 1 px border; only ids 305 and 353 add more.
QPixmap DrawPanel(int id, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, QColor(0x26, 0x2B, 0x34));
  fill.setColorAt(1, QColor(0x1C, 0x20, 0x27));
  p.fillRect(image.rect(), fill);
  p.setPen(QColor(0x34, 0x3A, 0x45));
  p.drawRect(0, 0, w - 1, h - 1);
  if (id == 305) {  // the logo: a lens in a ring and the program's name
    p.setPen(QPen(kAccent, 2));
    p.setBrush(kDeep);
    p.drawEllipse(QPointF(22, h / 2.0), 14, 14);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(22, h / 2.0), 5, 5);
    p.setPen(kInk);
    p.setFont(Sans(13, true));
    p.drawText(QRect(40, 0, w - 40, h), Qt::AlignVCenter | Qt::AlignLeft, "nivo");
  }
  if (id == 353) {  // the title strip: an accent bar on the left
    p.fillRect(QRect(0, 0, 4, h), kAccent);
  }
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap PlayerArt(int id) {
  // Button ids are tried before the panels and tiles, so a button entry wins over the switch.
  for (const ButtonArt &b : kButtonArt) {
    if (id == b.normal) return DrawButton(b, 0);
    if (id == b.hover) return DrawButton(b, 1);
    if (id == b.pressed) return DrawButton(b, 2);
  }
  switch (id) {
    case 272: {  // the background tile: a fine dark texture
      QImage tile(8, 8, QImage::Format_RGB32);
      tile.fill(QColor(0x20, 0x24, 0x2B));
      // Lighter pixels on the diagonal, so tiling the 8×8 picture gives diagonal lines.
      for (int i = 0; i < 8; ++i) tile.setPixelColor(i, i, QColor(0x23, 0x27, 0x2F));
      return QPixmap::fromImage(tile);
    }
    case 303: return DrawPanel(id, 220, 118);
    case 304: return DrawPanel(id, 220, 233);
    case 305: return DrawPanel(id, 91, 51);
    case 353: return DrawPanel(id, 220, 32);
    case 351: {
      QImage tile(8, 8, QImage::Format_RGB32);
      tile.fill(kAccent);
      return QPixmap::fromImage(tile);
    }
    case 352: {
      QImage tile(8, 8, QImage::Format_RGB32);
      tile.fill(QColor(0xE6, 0xEA, 0xF0));
      return QPixmap::fromImage(tile);
    }
    default: return QPixmap();
  }
}

void SkinButton::SetArtAt(int normal, int hover, int pressed, int disabled, int x, int y) {
  art_ = {normal, hover, pressed, disabled};
  for (size_t i = 0; i < art_.size(); ++i) pictures_[i] = PlayerArt(art_[i]);
  // Greying keeps alpha and halves the grey value: a pixel of grey 200 becomes 100.
  if (!pictures_[3].isNull()) {  // the disabled picture greyed
    QImage grey = pictures_[3].toImage().convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < grey.height(); ++row)
      for (int col = 0; col < grey.width(); ++col) {
        const QRgb c = grey.pixel(col, row);
        const int g = qGray(c) / 2;
        grey.setPixel(col, row, qRgba(g, g, g, qAlpha(c)));
      }
    pictures_[3] = QPixmap::fromImage(grey);
  }
  // A normal id that draws nothing gives the button no area; paintEvent then leaves the drawing to
  // CJButton.
  if (pictures_[0].isNull()) {
    setGeometry(0, 0, 0, 0);
  } else {
    setGeometry(x, y, pictures_[0].width(), pictures_[0].height());
  }
  // Placed below its siblings so other controls at the same spot are drawn over it.
  lower();
  show();
}

void SkinButton::paintEvent(QPaintEvent *event) {
  if (pictures_[0].isNull()) {
    CJButton::paintEvent(event);
    return;
  }
  QPainter p(this);
  // Disabled takes precedence over pressed, and pressed over hover; a state without a picture
  // falls back to the normal one.
  const size_t state = !isEnabled() ? 3 : isDown() ? 2 : Hovered() ? 1 : 0;
  const QPixmap &picture = pictures_[state].isNull() ? pictures_[0] : pictures_[state];
  p.drawPixmap(0, 0, picture);
  if (m_bDrawText && !text().isEmpty()) {
    p.setPen(m_crText);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
}

void SkinLabel::SetBackgroundArt(int id) {
  backgroundId_ = id;
  background_ = PlayerArt(id);
  setAttribute(Qt::WA_OpaquePaintEvent, !background_.isNull());
  update();
}

// Wraps the text at the contents width and keeps lines while their total height fits and each
// trimmed line fits the width, stopping at the first that does not. With a 40 px area and 15 px
// lines, two lines are kept (30) and a third would need 45.
QStringList SkinLabel::ShownLines() {
  QStringList lines;
  const QString all = text();
  QTextLayout layout(all, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  const QRect area = contentsRect();
  const QFontMetrics metrics(font());
  int used = 0, shownEnd = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(area.width());
    const QString shown = all.mid(line.textStart(), line.textLength()).trimmed();
    if (used + metrics.height() > area.height() || metrics.horizontalAdvance(shown) > area.width()) break;
    used += metrics.height();
    lines << shown;
    shownEnd = line.textStart() + line.textLength();
  }
  layout.endLayout();
  // The full text becomes the tooltip only when non-blank text remains after the last shown line;
  // otherwise the tooltip is cleared. It is set only when it changes.
  const QString tip = all.mid(shownEnd).trimmed().isEmpty() ? QString() : all;
  if (toolTip() != tip) setToolTip(tip);
  return lines;
}

void SkinLabel::paintEvent(QPaintEvent *event) {
  if (!background_.isNull()) {
    QPainter p(this);
    vexo::controls::TileBitmap(p, rect(), background_);
  }
  if (wordWrap() && !text().isEmpty()) {
    const QStringList lines = ShownLines();
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    // Centres the block of shown lines vertically in the contents area.
    int y = area.top() + (area.height() - metrics.height() * static_cast<int>(lines.size())) / 2;
    for (const QString &line : lines) {
      p.drawText(QRect(area.left(), y, area.width(), metrics.height()), (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
      y += metrics.height();
    }
  } else {
    QLabel::paintEvent(event);
  }
  // The overlay is painted last, over the background and the text.
  if (overlay_) {
    QPainter p(this);
    overlay_(p);
  }
}

CVideoSliderBar::CVideoSliderBar(QWidget *parent) : QWidget(parent) {
  plat::ui::SetControlId(this, id::kPositionSlider);
  LoadBrushes();
}

void CVideoSliderBar::LoadBrushes() {
  const auto brush = [](int id) {
    const QPixmap picture = PlayerArt(id);
    return picture.isNull() ? QBrush(Qt::white) : QBrush(picture);
  };
  background_ = brush(272);
  played_ = brush(351);
  knob_ = brush(352);
  update();
}

void CVideoSliderBar::SetSliderPos(int position) {
  position = std::clamp(position, 0, maximum_);
  // The position is clamped before the check, but it is ignored during a drag so playback updates
  // do not pull the knob from under the mouse.
  if (dragging_) return;
  position_ = position;
  // Width 200, maximum 1000 and position 250 put the knob at x 50; a zero maximum puts it at 0.
  knobX_ = drawnKnobX_ = maximum_ > 0 ? width() * position / maximum_ : 0;
  update();
}

// The inverse of SetSliderPos: x 50 on a 200-wide bar with maximum 1000 gives 250; a zero width
// gives minimum_.
int CVideoSliderBar::PositionAt(int x) const { return width() > 0 ? x * maximum_ / width() : minimum_; }

void CVideoSliderBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  const int w = width(), h = height();
  // The groove covers the middle half of the height: h 20 gives top 5 and height 10.
  const QRect groove(0, h / 4, w, h * 3 / 4 - h / 4);
  p.setPen(QColor(173, 184, 255));
  p.setBrush(Qt::NoBrush);
  p.drawRect(groove.adjusted(0, 0, -1, -1));
  // Keeps the knob at least 2 px from either edge; on a bar narrower than 4 px it stays at 2.
  drawnKnobX_ = std::clamp(drawnKnobX_, 2, std::max(2, w - 2));
  p.fillRect(QRect(QPoint(groove.left() + 1, groove.top() + 1), QPoint(drawnKnobX_, groove.bottom() - 2)), played_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::white);
  p.setBrush(knob_);
  p.drawEllipse(QPointF(drawnKnobX_, h / 2.0), h / 2.0 - 0.5, h / 2.0 - 0.5);
}

void CVideoSliderBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // A press only starts the drag; the knob moves on the following moves and the release.
  dragging_ = true;
  drawnKnobX_ = knobX_;
}

void CVideoSliderBar::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_) return;
  knobX_ = std::clamp(event->position().toPoint().x(), 0, width());
  drawnKnobX_ = knobX_;
  position_ = PositionAt(knobX_);
  update();
}

void CVideoSliderBar::mouseReleaseEvent(QMouseEvent *event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  knobX_ = std::clamp(event->position().toPoint().x(), 0, width());
  dragging_ = false;
  drawnKnobX_ = knobX_;
  position_ = PositionAt(knobX_);
  update();
  // Seeks once per drag, when it ends: the position as the first parameter and the slider as the
  // second, and only when an owner is set.
  if (owner_) plat::ui::PostMessage(owner_, WM_PLAYER_SEEK_PERCENT, static_cast<uintptr_t>(position_),
                                    reinterpret_cast<intptr_t>(this));
}

}  // namespace recplayer::ui
