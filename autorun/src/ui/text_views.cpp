/*
 * Qt widgets that draw the project's text controls: labels, multi-line texts, hover links,
 * scrolling texts, animated simple texts, and read-only plain and rich text boxes. Each widget
 * holds a reference to its control record and lays the text out again from it on every paint, so
 * changes to the record show on the next paint. The animated widgets step their state on a timer,
 * then call update() and let paintEvent draw the new state. Rich text is converted both ways, from
 * a parsed RichDocument into a QTextDocument and back again. BuildTextView picks the widget from
 * the control's type.
 */
#include "autorun/ui/text_views.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>

#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/object_views.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// A link's hover level runs from 0 to kHot, and paintEvent uses that level as a fraction of full
// opacity.
constexpr int kHot = 1000;
// The interval of a link's hover fade.
constexpr uint32_t kLinkStepMs = 25;

// std::string is read as UTF-8.
QString Q(const std::string &s) { return QString::fromStdString(s); }

// The margin around an effect text, held to what a window can show.
int Margin(int32_t border) { return std::clamp(border, 0, 10000); }

// The widget's rectangle shrunk by the margin on every side: a 100 x 40 widget with border 5 gives
// 90 x 30 at (5, 5).
QRect Inner(const QWidget &w, int32_t border) {
  const int b = Margin(border);
  return w.rect().adjusted(b, b, -b, -b);
}

// Negative or tiny delays are raised to kMinTimerMs.
uint32_t TimerMs(int32_t ms) { return static_cast<uint32_t>(std::max(ms, kMinTimerMs)); }

// The extent an effect's shadow adds to the text.
QSize ShadowExtent(const TextEffect &effect) {
  // Each offset is clamped to ±100 and only its size counts: offsetX -3 adds 3 to the width.
  if (!effect.shadow.enabled) return {};
  return {std::abs(std::clamp(effect.shadow.offsetX, -100, 100)), std::abs(std::clamp(effect.shadow.offsetY, -100, 100))};
}

// The last field is false only for quality 3.
EffectTextLook Look(const Font &font, uint8_t alignment, uint8_t quality) { return {ToQFont(font), font.color, alignment, quality != 3}; }

}  // namespace

// Copies font, effect, caption and fade into the FadeLabel base. With autoSize on, the size is
// written back into the control: text 80 x 16, shadow offset (2, 2) and border 4 give 90 x 26, or
// minWidth and minHeight if those are larger.
LabelView::LabelView(LabelControl &label, QWidget *parent) : FadeLabel(parent), label_(label) {
  SetTextFont(label.font);
  effect() = label.effect.fontEffect;
  SetLines({Q(label.caption)});
  fade().params = label.fade;
  fade().Rest(label.fade.alpha);
  if (label.autoSize) {
    const TextBlock block = LayOutText(Q(label.caption), font(), 0, false, false, 0);
    const QSize shadow = ShadowExtent(label.effect.fontEffect);
    label.width = std::max(block.width + shadow.width() + 2 * Margin(label.border), label.minWidth);
    label.height = std::max(block.height + shadow.height() + 2 * Margin(label.border), label.minHeight);
  }
}

// Background first, then the text inside the margin, placed vertically by the effect's layout; the
// design frame goes on top only in design mode.
void LabelView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const EffectParams &e = label_.effect;
  DrawEffectBackground(painter, rect(), e.transparent, e.backColor, e.backGround, e.backGroundMode);
  const QRect inner = Inner(*this, label_.border);
  // Drawn from the control, so that a change of its caption or font shows on the next paint.
  const TextBlock block = LayOutText(Q(label_.caption), ToQFont(label_.font), inner.width(), false, false, 0);
  DrawEffectText(painter, inner, block, LayoutTop(inner, block.height, e.layout), Look(label_.font, e.alignment, e.quality), effect());
  if (Globals().DesignMode()) DrawDesignFrame(painter, rect());
}

// CRLF is tried before LF and CR, so a Windows line ending makes one break and not an empty line.
TextView::TextView(TextControl &text, QWidget *parent) : FadeText(parent), text_(text) {
  SetTextFont(text.font);
  effect() = text.text.fontEffect;
  SetLines(Q(text.text.lines).split(QRegularExpression("\r\n|\n|\r")));
  fade().params = text.fade;
  fade().Rest(text.fade.alpha);
  if (text.autoSize) {
    // Only the height adapts: the lines wrap to the control's width less both margins, and a
    // negative width counts as 0.
    const TextBlock block = LayOutText(Q(text.text.lines), font(), std::max(text.width, 0) - 2 * Margin(text.border), true, text.text.wordWrap,
                                       text.text.rowPitch);
    text.height = std::max(block.height + ShadowExtent(text.text.fontEffect).height() + 2 * Margin(text.border), text.minHeight);
  }
}

void TextView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const EffectParams &t = text_.text;
  // The background colour comes from the control's own colour, not from the effect's backColor.
  DrawEffectBackground(painter, rect(), t.transparent, text_.color, t.backGround, t.backGroundMode);
  const QRect inner = Inner(*this, text_.border);
  const TextBlock block = LayOutText(Q(t.lines), ToQFont(text_.font), inner.width(), true, t.wordWrap, t.rowPitch);
  DrawEffectText(painter, inner, block, LayoutTop(inner, block.height, t.layout), Look(text_.font, t.alignment, t.quality), effect());
  if (Globals().DesignMode()) DrawDesignFrame(painter, rect());
}

// The hover fade timer calls Step at kLinkStepMs intervals; autoSize sizes the link the same way
// as a label.
LinkView::LinkView(LinkControl &link, QWidget *parent)
    : QWidget(parent), link_(link), timer_(kLinkStepMs, [this] { Step(); }) {
  setFont(ToQFont(link.font));
  setCursor(Qt::PointingHandCursor);
  if (link.autoSize) {
    const TextBlock block = LayOutText(Q(link.caption), font(), 0, false, false, 0);
    link.width = std::max(block.width + ShadowExtent(link.effect.fontEffect).width() + 2 * Margin(link.border), link.minWidth);
    link.height = std::max(block.height + ShadowExtent(link.effect.fontEffect).height() + 2 * Margin(link.border), link.minHeight);
  }
}

std::string LinkView::Target(const std::string &url) {
  if (url.empty()) return {};
  const size_t colon = url.find(':');
  const bool address = colon != std::string::npos && colon >= 2 &&
                       std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
                         return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                       });
  if (address) return url;
  if (url.size() > 4 && QString::fromStdString(url.substr(0, 4)).compare("www.", Qt::CaseInsensitive) == 0) return "http://" + url;
  return ProjectPath(url);
}

// With the fade off or a delay of zero or less, the level jumps to the goal at once; otherwise the
// timer runs only while the level differs from the goal.
void LinkView::MoveTo(int goal) {
  goal_ = goal;
  if (!link_.hotLink.fade || link_.hotLink.fadeDelay <= 0) {
    hot_ = goal_;
    timer_.SetEnabled(false);
    update();
    return;
  }
  timer_.SetEnabled(hot_ != goal_);
}

void LinkView::Step() {
  // The step is scaled so the whole fade takes fadeDelay: a delay of 500 ms gives 1000 × 25 / 500
  // = 50 per tick, which is 20 ticks. The step is never below 1.
  const int step = std::max<int>(1, static_cast<int>(int64_t(kHot) * kLinkStepMs / std::max(link_.hotLink.fadeDelay, 1)));
  // Moves toward the goal without going past it.
  hot_ = hot_ < goal_ ? std::min(hot_ + step, goal_) : std::max(hot_ - step, goal_);
  if (hot_ == goal_) timer_.SetEnabled(false);
  update();
}

// In design mode hovering does not change the link's look.
void LinkView::enterEvent(QEnterEvent *) {
  if (!Globals().DesignMode()) MoveTo(kHot);
}

void LinkView::leaveEvent(QEvent *) {
  if (!Globals().DesignMode()) MoveTo(0);
}

// Opens the target only when the left button is released over the link; an empty target does
// nothing.
void LinkView::mouseReleaseEvent(QMouseEvent *event) {
  if (Globals().DesignMode() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  const std::string target = Target(link_.hotLink.url);
  if (target.empty()) return;
  ShellExecuteAndWait("open", target, "", false, 1, "");
}

// Cross-fades the two looks: at hot_ 250 the normal look is drawn at 0.75 opacity and the hover
// look at 0.25. Both use the same layout and top, so the text does not move.
void LinkView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const EffectParams &e = link_.effect;
  const HotLinkParams &h = link_.hotLink;
  const QRect inner = Inner(*this, link_.border);
  const TextBlock block = LayOutText(Q(link_.caption), font(), inner.width(), false, false, 0);
  const int top = LayoutTop(inner, block.height, e.layout);
  if (hot_ < kHot) {
    painter.setOpacity(1.0 - hot_ / double(kHot));
    DrawEffectBackground(painter, rect(), e.transparent, e.backColor, e.backGround, e.backGroundMode);
    DrawEffectText(painter, inner, block, top, Look(link_.font, e.alignment, e.quality), e.fontEffect);
  }
  if (hot_ > 0) {
    painter.setOpacity(hot_ / double(kHot));
    DrawEffectBackground(painter, rect(), h.transparent, h.backColor, h.backGround, h.backGroundMode);
    Font hotFont = link_.font;
    hotFont.color = h.color;
    if (h.underLine) hotFont.style |= Font::Underline;
    DrawEffectText(painter, inner, block, top, Look(hotFont, e.alignment, e.quality), h.fontEffect);
  }
  painter.setOpacity(1);
  if (Globals().DesignMode()) DrawDesignFrame(painter, rect());
}

ScrollTextView::ScrollTextView(ScrollTextControl &scroll, QWidget *parent)
    : QWidget(parent), scroll_(scroll), timer_(TimerMs(scroll.scrollDelay), [this] { Step(); }) {
  setFont(ToQFont(scroll.font));
  // Clamped to the largest height a widget can take.
  setMinimumHeight(std::clamp(scroll.minHeight, 0, 32767));  // a window is never higher
  timer_.SetEnabled(scroll.active);
}

// Laid out at the current width on each call, so a resize re-wraps the lines.
TextBlock ScrollTextView::Block() const {
  return LayOutText(Q(scroll_.text.lines), font(), width(), true, scroll_.text.wordWrap, scroll_.text.rowPitch);
}

int ScrollTextView::TextTop() const {
  // A still text (design mode) shows its lines from the top; a scrolling one enters from below.
  const int64_t top = scroll_.active ? int64_t(height()) - offset_ + scroll_.headSpace : scroll_.headSpace;
  // 250 high with headSpace 10 and offset 0 puts the top at 260, below the widget; each step lifts
  // it by scrollStep. The value is clamped to half the int range.
  return static_cast<int>(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2));
}

// After each pass the next tick only pauses: offset_ goes back to 0 and the scroll delay returns,
// so the text enters from below again. In a widget 100 high with no headSpace, a 300-pixel block,
// tailSpace 20 and step 2, a pass ends once offset reaches 420, which is 210 ticks.
void ScrollTextView::Step() {
  if (pausing_) {
    pausing_ = false;
    offset_ = 0;
    timer_.SetInterval(TimerMs(scroll_.scrollDelay));
    update();
    return;
  }
  offset_ = static_cast<int>(std::clamp<int64_t>(int64_t(offset_) + scroll_.scrollStep, INT32_MIN / 2, INT32_MAX / 2));
  if (int64_t(TextTop()) + Block().height + scroll_.tailSpace <= 0) {
    ++passes_;
    // A repeatCount of zero or less repeats without end.
    if (scroll_.repeatCount > 0 && passes_ >= scroll_.repeatCount) {
      timer_.SetEnabled(false);  // the last pass has gone out of view
    } else {
      pausing_ = true;
      timer_.SetInterval(TimerMs(std::clamp(scroll_.repeatDelay, 0, 65535)));
    }
  }
  update();
}

void ScrollTextView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const EffectParams &t = scroll_.text;
  DrawEffectBackground(painter, rect(), t.transparent, t.backColor, t.backGround, t.backGroundMode);
  // The text is drawn on a transparent layer of its own so that the fade bands thin out only the
  // text, not the background.
  QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter l(&layer);
    DrawEffectText(l, rect(), Block(), TextTop(), Look(scroll_.font, t.alignment, t.quality), t.fontEffect);
    // Limited to half the height so the two bands never overlap.
    const int fh = std::clamp(scroll_.fadeHeight, 0, height() / 2);
    if (scroll_.fade && fh > 0) {
      // The lines fade in over the bottom band and out over the top band.
      l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient topBand(0, 0, 0, fh);
      topBand.setColorAt(0, Qt::transparent);
      topBand.setColorAt(1, Qt::black);
      l.fillRect(0, 0, width(), fh, topBand);
      QLinearGradient bottomBand(0, height() - fh, 0, height());
      bottomBand.setColorAt(0, Qt::black);
      bottomBand.setColorAt(1, Qt::transparent);
      l.fillRect(0, height() - fh, width(), fh, bottomBand);
    }
  }
  painter.drawImage(0, 0, layer);
  if (Globals().DesignMode()) DrawDesignFrame(painter, rect());
}

// The control's run state restarts with every new view; the timer never runs in design mode.
SimpleTextView::SimpleTextView(SimpleTextControl &text, QWidget *parent)
    : QWidget(parent), text_(text), timer_(TimerMs(text.anim.delay), [this] { Tick(); }) {
  setFont(ToQFont(text.font));
  text.run.Restart();
  timer_.SetEnabled(text.animated && !Globals().DesignMode());
}

int SimpleTextView::Flags() const {
  const int align = text_.alignment == 1 ? Qt::AlignRight : text_.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  return align | Qt::TextWordWrap | Qt::TextExpandTabs;  // '&' is shown as it is
}

// Measured wrapped at the widget's width, at least 1, in a box tall enough for any text; an empty
// text is measured as one space so it still has a line's height.
int SimpleTextView::TextHeight(const QString &text) const {
  const QFontMetrics metrics(font());
  return metrics.boundingRect(QRect(0, 0, std::max(width(), 1), 1 << 20), Flags(), text.isEmpty() ? " " : text).height();
}

// The typing style (0) shows a growing prefix: caption "Hello" at progress 3 shows "Hel". Every
// other style shows the whole caption and moves it.
QString SimpleTextView::ShownText() const {
  const QString caption = Q(text_.caption);
  if (!text_.animated || text_.anim.style != 0) return caption;
  int n = std::clamp<int32_t>(text_.run.progress(), 0, static_cast<int>(caption.size()));
  if (n > 0 && n < caption.size() && caption[n - 1].isHighSurrogate()) ++n;  // never half a character
  return caption.left(n);
}

int SimpleTextView::TextTop() const {
  const int h = TextHeight(ShownText());
  // Typed text sits at the top unless it is taller than the widget or fromBottom is set; then its
  // bottom edge meets the widget's bottom.
  if (text_.anim.style == 0) return h > height() || text_.anim.fromBottom ? height() - h : 0;
  // Other styles move up by progress from the bottom or the top edge: height 100 with fromBottom
  // at progress 30 gives 70.
  return static_cast<int>(std::clamp<int64_t>(int64_t(text_.anim.fromBottom ? height() : 0) - text_.run.progress(), INT32_MIN / 2, INT32_MAX / 2));
}

// Nothing is drawn again when the run reports that nothing changed.
void SimpleTextView::Tick() {
  if (!text_.run.Tick()) return;
  // What painting finds decides the next phase: measured here, right after the step.
  if (text_.run.phase() == SimpleTextAnimation::kRunning) {
    if (text_.anim.style == 0) {
      if (ShownText() == Q(text_.caption)) text_.run.InputComplete();
    } else if (TextTop() <= -TextHeight(ShownText())) {
      text_.run.ScrolledOut();
    }
  }
  const uint32_t interval = TimerMs(text_.run.interval());
  // The timer's interval is set only when the run asks for a different one.
  if (interval != timer_.Interval()) timer_.SetInterval(interval);
  update();
}

// A still text is placed by layout: 1 centres it, 2 puts it at the bottom, and any other value at
// the top. A disabled text is drawn twice, a highlight offset by one pixel under the shadow
// colour, which gives an engraved look.
void SimpleTextView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!text_.transparent) painter.fillRect(rect(), ToQColor(text_.color));
  painter.setFont(font());
  const bool animated = text_.animated && !Globals().DesignMode();
  const QString shown = animated ? ShownText() : Q(text_.caption);
  QRect box = rect();
  if (animated) {
    box = QRect(0, TextTop(), width(), TextHeight(shown));
  } else {
    const int h = TextHeight(shown);
    box.setTop(text_.layout == 1 ? (height() - h) / 2 : text_.layout == 2 ? height() - h : 0);
    box.setHeight(h);
  }
  if (isEnabled()) {
    painter.setPen(ToQColor(text_.font.color));
    painter.drawText(box, Flags(), shown);
  } else {
    painter.setPen(ToQColor(kClBtnHighlight));
    painter.drawText(box.translated(1, 1), Flags(), shown);
    painter.setPen(ToQColor(kClBtnShadow));
    painter.drawText(box, Flags(), shown);
  }
  if (Globals().DesignMode()) DrawDesignFrame(painter, rect());
}

namespace {

// Everything is selected before setAlignment so the alignment reaches every paragraph; moving the
// cursor to the start then clears the selection. scrollBars 1 turns on the horizontal bar, 2 the
// vertical and 3 both.
void SetUpTextBox(QTextEdit *edit, const QString &text, const TextBoxLook &look) {
  edit->setReadOnly(true);
  edit->setAcceptRichText(false);
  edit->setFont(ToQFont(look.font));
  edit->setPlainText(text);
  edit->selectAll();
  edit->setAlignment(look.alignment == 1 ? Qt::AlignRight : look.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
  edit->moveCursor(QTextCursor::Start);
  edit->setLineWrapMode(look.wordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  edit->setHorizontalScrollBarPolicy(look.scrollBars == 1 || look.scrollBars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(look.scrollBars == 2 || look.scrollBars == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, ToQColor(look.color));
  palette.setColor(QPalette::Text, ToQColor(look.font.color));
  edit->setPalette(palette);
  edit->setFrameShape(look.borderStyle == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
  edit->setFocusPolicy(look.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  // An arrow cursor over the text in place of the text-edit cursor, as the box is read-only.
  edit->viewport()->setCursor(Qt::ArrowCursor);
}

}  // namespace

QTextEdit *MakeTextBoxView(TextBoxControl &box, QWidget *parent) {
  auto *edit = new QTextEdit(parent);
  SetUpTextBox(edit, Q(box.text), box.look);
  return edit;
}

Qt::Alignment AlignmentOf(int alignment) {
  return alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Rebuilds the whole document in one edit block. The first paragraph uses the block the cleared
// document already has; each later one gets a new block with empty formats, so no format carries
// over from the paragraph before.
void FillTextDocument(QTextDocument &target, const RichDocument &source, uint8_t alignment) {
  target.clear();
  QTextCursor cursor(&target);
  cursor.beginEditBlock();
  QTextList *list = nullptr;  // the bullet list the paragraphs before joined
  for (size_t p = 0; p < source.paragraphs.size(); ++p) {
    const RichParagraph &para = source.paragraphs[p];
    if (p > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextBlockFormat block;
    // A negative paragraph alignment means the control's own alignment.
    block.setAlignment(AlignmentOf(para.alignment < 0 ? alignment : para.alignment));
    cursor.setBlockFormat(block);
    // Consecutive bullet paragraphs share one disc list; a paragraph without a bullet ends it, so
    // the next bullet starts a new list.
    if (!para.bullet) {
      list = nullptr;
    } else if (list) {
      list->add(cursor.block());
    } else {
      list = cursor.createList(QTextListFormat::ListDisc);
    }
    for (const RichRun &run : para.runs) {
      const RichFormat &f = run.format;
      QTextCharFormat format;
      // A font or colour index outside its table is ignored, and the run keeps the document's
      // default.
      if (f.font >= 0 && static_cast<size_t>(f.font) < source.fonts.size())
        format.setFontFamilies(QStringList{Q(source.fonts[static_cast<size_t>(f.font)])});
      // Sizes are stored in half points: 24 gives 12 pt.
      if (f.halfPoints > 0) format.setFontPointSize(f.halfPoints / 2.0);
      if (f.color >= 0 && static_cast<size_t>(f.color) < source.colors.size()) {
        const Color c = source.colors[static_cast<size_t>(f.color)];
        format.setForeground(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
      }
      format.setFontWeight(f.style & Font::Bold ? QFont::Bold : QFont::Normal);
      format.setFontItalic(f.style & Font::Italic);
      format.setFontUnderline(f.style & Font::Underline);
      QString text = Q(run.text);
      // A line break inside a run becomes a line separator, so it stays in the same paragraph.
      text.replace(QChar('\n'), QChar::LineSeparator);
      cursor.insertText(text, format);
    }
  }
  cursor.endEditBlock();
}

// Starts from the base font and overrides only what the format sets explicitly.
QFont FontOfFormat(const QTextCharFormat &format, const QFont &base) {
  QFont font = base;
  if (format.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty()) font.setFamilies(families);
  }
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0) font.setPointSizeF(format.fontPointSize());
  if (format.hasProperty(QTextFormat::FontWeight)) font.setWeight(static_cast<QFont::Weight>(format.fontWeight()));
  if (format.hasProperty(QTextFormat::FontItalic)) font.setItalic(format.fontItalic());
  if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontUnderline))
    font.setUnderline(format.fontUnderline());
  return font;
}

// The reverse of FillTextDocument. Font names and colours go into tables without duplicates, each
// indexed by the order it first appears. Every block gives one paragraph, even an empty one, and
// each paragraph keeps only right (1), centre (2) or left (0).
RichDocument RichDocumentOf(const QTextDocument &source) {
  RichDocument doc;
  const QFont base = source.defaultFont();
  std::map<QString, int> fonts;
  std::map<QRgb, int> colors;
  for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
    RichParagraph para;
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    para.alignment = a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0;
    para.bullet = block.textList() != nullptr;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      const QFont font = FontOfFormat(format, base);
      RichRun run;
      const auto [font_, added] = fonts.try_emplace(font.family(), static_cast<int>(doc.fonts.size()));
      if (added) doc.fonts.push_back(font.family().toStdString());
      run.format.font = font_->second;
      // Falls back to the document's default size; 0 is stored when neither size is known.
      const double points = font.pointSizeF() > 0 ? font.pointSizeF() : base.pointSizeF();
      run.format.halfPoints = points > 0 ? static_cast<int>(std::lround(points * 2)) : 0;
      // Only a colour the fragment sets explicitly is stored; otherwise the run keeps its default
      // colour.
      if (format.foreground().style() != Qt::NoBrush) {
        const QColor c = format.foreground().color();
        const auto [color, fresh] = colors.try_emplace(c.rgb(), static_cast<int>(doc.colors.size()));
        if (fresh) doc.colors.push_back(MakeColor(c.red(), c.green(), c.blue()));
        run.format.color = color->second;
      }
      run.format.style = static_cast<uint8_t>((font.bold() ? Font::Bold : 0) | (font.italic() ? Font::Italic : 0) |
                                              (font.underline() ? Font::Underline : 0));
      QString text = fragment.text();
      text.replace(QChar::LineSeparator, QChar('\n'));
      text.remove(QChar::ObjectReplacementCharacter);  // pictures are not kept
      run.text = text.toStdString();
      // A run with the same format as the one before is added to it, so the stored runs alternate
      // formats; a new run with empty text is dropped.
      if (!para.runs.empty() && para.runs.back().format == run.format) {
        para.runs.back().text += run.text;
      } else if (!run.text.empty()) {
        para.runs.push_back(std::move(run));
      }
    }
    doc.paragraphs.push_back(std::move(para));
  }
  return doc;
}

void ShowRichText(QTextEdit *edit, const RichTextControl &rich) {
  RichDocument doc;
  // A document that does not parse is shown as plain text as it stands.
  if (!ParseRichText(rich.document, doc)) {
    SetUpTextBox(edit, Q(rich.document), rich.look);
    return;
  }
  SetUpTextBox(edit, QString(), rich.look);
  FillTextDocument(*edit->document(), doc, rich.look.alignment);
  // Filling the document moved the cursor to the end, so it is moved back to the start.
  edit->moveCursor(QTextCursor::Start);
}

QTextEdit *MakeRichTextView(RichTextControl &rich, QWidget *parent) {
  auto *edit = new QTextEdit(parent);
  ShowRichText(edit, rich);
  return edit;
}

// The control is tested against each type in this order and the first match builds the widget; a
// control of none of these types gives nullptr.
QWidget *BuildTextView(AuObject &object, QWidget *parent) {
  ObjectControl *control = object.control.get();
  if (auto *label = dynamic_cast<LabelControl *>(control)) return new LabelView(*label, parent);
  if (auto *text = dynamic_cast<TextControl *>(control)) return new TextView(*text, parent);
  if (auto *link = dynamic_cast<LinkControl *>(control)) return new LinkView(*link, parent);
  if (auto *scroll = dynamic_cast<ScrollTextControl *>(control)) return new ScrollTextView(*scroll, parent);
  if (auto *simple = dynamic_cast<SimpleTextControl *>(control)) return new SimpleTextView(*simple, parent);
  if (auto *box = dynamic_cast<TextBoxControl *>(control)) return MakeTextBoxView(*box, parent);
  if (auto *rich = dynamic_cast<RichTextControl *>(control)) return MakeRichTextView(*rich, parent);
  return nullptr;
}

}  // namespace autorun
