/*
 * Widgets that paint one line of text. CaptionBase holds the shared paint state (brush, font, text
 * colour, indent, clickability) and PaintCaption; CStaticCaption and CFreshCaption call
 * PaintCaption from paintEvent and differ only in where their text and background come from. A
 * clickable caption posts a record-toggle message to its top-level window, carrying its channel
 * and its own pointer. CLabel stands apart: it keeps font family, height, weight and underline
 * separately, rebuilds its font through Recreate after each setter, and can open a link when
 * clicked.
 */
#include "platform/controls/captions.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"

namespace vexo::controls {

using namespace plat::ui;

CaptionBase::CaptionBase(QWidget *parent, int controlId) : QWidget(parent) {
  SetControlId(this, controlId);
  // Captions start not clickable, so presses pass through to whatever lies beneath until
  // SetClickable turns them on.
  SetClickable(0);
}

void CaptionBase::SetClickable(int clickable) {
  m_bClickable = clickable;
  // While this attribute is set, mousePressEvent below never runs, so m_bClickable only matters
  // once it is nonzero.
  setAttribute(Qt::WA_TransparentForMouseEvents, clickable == 0);
}

void CaptionBase::PaintCaption(const QString &text, bool fill) {
  QPainter p(this);
  QRect r = rect();
  // Filling happens only when a brush exists. The origin at 0,0 makes a bitmap brush tile from the
  // widget's top-left corner.
  if (fill && m_brush) {
    p.setBrushOrigin(0, 0);
    p.fillRect(r, *m_brush);
  }
  // The indent moves only the text; the fill above has already covered the whole rect. Empty text
  // still gets its background.
  r.setLeft(r.left() + m_nIndent);
  if (text.isEmpty()) return;
  const QFont font = m_font ? *m_font : DefaultGuiFont();
  p.setFont(font);
  p.setPen(m_crText);
  // Text is elided to the indented width; max(0) keeps a negative width from reaching elidedText
  // (widget 50 wide, indent 60 gives -10, so 0).
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, r.width()));
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

void CaptionBase::mousePressEvent(QMouseEvent *event) {
  // The message is posted, not sent, so the window handles it after this press returns; the base
  // handler still runs.
  if (event->button() == Qt::LeftButton && m_bClickable)
    PostMessage(HandleOf(window()), WM_CHANNEL_RECORD_TOGGLE, static_cast<uintptr_t>(m_nChannel), reinterpret_cast<intptr_t>(this));
  QWidget::mousePressEvent(event);
}

CStaticCaption::CStaticCaption(QWidget *parent, int controlId) : CaptionBase(parent, controlId) {}

void CStaticCaption::SetBackgroundBitmap(int bitmapId) {
  const QPixmap bmp = LoadBitmap(bitmapId);
  // A bitmap that fails to load falls back to plain white.
  m_brush = bmp.isNull() ? QBrush(Qt::white) : QBrush(bmp);
  update();
}

void CStaticCaption::SetBackgroundFile(const std::string &path) {
  // A missing file keeps any brush already set and uses white only when none exists. The font is
  // replaced in every case.
  if (QFileInfo::exists(QString::fromStdString(path))) {
    const QPixmap bmp = LoadBitmapFile(path);
    m_brush = bmp.isNull() ? QBrush(Qt::white) : QBrush(bmp);
  } else if (!m_brush) {
    m_brush = QBrush(Qt::white);
  }
  m_font = MakeFont("Microsoft Sans Serif", 20, 20);
  update();
}

void CStaticCaption::SetText(const QString &text) {
  // Unchanged text schedules no repaint.
  if (text == m_text) return;
  m_text = text;
  update();
}

// m_bNoFill turns the background fill off.
void CStaticCaption::paintEvent(QPaintEvent *) { PaintCaption(m_text, !m_bNoFill); }

CFreshCaption::CFreshCaption(QWidget *parent, int controlId) : CaptionBase(parent, controlId) {
  // The dark blue fill is fixed, and paintEvent always fills with it.
  m_brush = QBrush(QColor(16, 29, 63));
}

void CFreshCaption::paintEvent(QPaintEvent *) { PaintCaption(m_strText, true); }

CLabel::CLabel(QWidget *parent, int controlId) : QWidget(parent) {
  SetControlId(this, controlId);
  // Colours are taken from the palette once at construction, so later palette changes do not reach
  // this label.
  m_crText = palette().color(QPalette::WindowText);
  m_hBrush = QBrush(palette().color(QPalette::Button));
  m_family = QStringLiteral("Liberation Sans");
  // -12 is also the height SetFontSize restores.
  m_height = -12;
  Recreate();
}

// Rebuilding from all four stored parts lets each setter change one part and keep the others.
// repaint draws at once rather than scheduling.
void CLabel::Recreate() {
  m_font = MakeFont(m_family, m_height, m_weight, false, m_underline);
  repaint();
}

void CLabel::SetFontBold() {
  m_weight = 700;
  Recreate();
}
void CLabel::SetFontUnderline() {
  m_underline = true;
  Recreate();
}
void CLabel::SetFontSize() {
  m_height = -12;
  Recreate();
}
void CLabel::SetFontName(const QString &name) {
  // Family names are cut to their first 31 characters.
  m_family = name.left(31);
  Recreate();
}

void CLabel::SetText(const QString &text) {
  m_text = text;
  update();
}

void CLabel::SetCursor(std::optional<QCursor> cursor) {
  m_hCursor = std::move(cursor);
  ApplyCursor(this, m_hCursor);
}

void CLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), m_hBrush);
  p.setFont(m_font);
  p.setPen(m_crText);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

// A label that takes clicks opens its link; without a link the click is swallowed.
void CLabel::mousePressEvent(QMouseEvent *event) {
  // When m_bNotify is off, the press goes to the default handling and is not accepted here.
  if (!m_bNotify) return QWidget::mousePressEvent(event);
  // Every press is accepted, right and middle buttons included, so none of them reaches the
  // parent.
  event->accept();
  if (event->button() == Qt::LeftButton && !m_strLink.isEmpty()) QDesktopServices::openUrl(QUrl(m_strLink));
}

}  // namespace vexo::controls
