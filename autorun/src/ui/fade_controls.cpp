/*
 * Draws a picture or text whose transparency fades over time. AlphaPngImage keeps an ARGB32 source
 * and a shown copy, and rescales each shown pixel's alpha from the source by a 0..100 percentage.
 * FadePngImage and FadeTextBase each run a timer every kFadeTickMs that ticks a fade object. The
 * fade's callback pushes the current alpha into the widget and repaints it. UpdateAlpha does
 * nothing until SetPng has supplied an image, so a face must be set before its alpha has any
 * effect.
 */
#include "autorun/ui/fade_controls.h"

#include <QPainter>

#include <algorithm>

#include "autorun/ui/effect_text.h"
#include "autorun/ui/object_views.h"

namespace autorun {

AlphaPngImage::AlphaPngImage(QWidget *parent) : QWidget(parent) {
  resize(192, 192);
  setAttribute(Qt::WA_TranslucentBackground);
}

void AlphaPngImage::SetAlpha(int32_t a) {
  // An unchanged alpha skips the per-pixel pass, so ticks of a fade at rest cost nothing.
  if (a == alpha_) return;
  alpha_ = a;
  UpdateAlpha();
}

void AlphaPngImage::SetPng(const QImage &png) {
  source_ = png.convertToFormat(QImage::Format_ARGB32);
  // The shown copy starts at the source's full alpha; alpha_ is applied only by the next
  // UpdateAlpha, which is why callers follow SetPng with ResetFromSource.
  shown_ = source_.copy();
  update();
}

void AlphaPngImage::ResetFromSource() {
  shown_ = source_.copy();
  UpdateAlpha();
}

void AlphaPngImage::UpdateAlpha() {
  if (source_.isNull() || shown_.isNull() || source_.size() != shown_.size()) return;
  // Out-of-range percentages are clamped, so 150 acts as 100 and -5 as 0.
  const int a = std::clamp(alpha_, 0, 100);
  // Only the alpha bytes change per tick; the colours were copied when the face was set.
  for (int y = 0; y < source_.height(); ++y) {
    const auto *src = reinterpret_cast<const QRgb *>(source_.constScanLine(y));
    auto *dst = reinterpret_cast<QRgb *>(shown_.scanLine(y));
    // Keeps the colour bits of dst and writes the scaled source alpha, e.g. source alpha 200 at a
    // = 50 gives 200 * 50 / 100 = 100.
    for (int x = 0; x < source_.width(); ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | (uint32_t(qAlpha(src[x]) * a / 100) << 24);
  }
  update();
}

void AlphaPngImage::paintEvent(QPaintEvent *) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, shown_);
}

FadePngImage::FadePngImage(QWidget *parent)
    : AlphaPngImage(parent), fade_([this](int32_t a) { SetAlpha(a); }), timer_(kFadeTickMs, [this] { fade_.Tick(); }) {
  timer_.SetEnabled(true);
}

FadeTextBase::FadeTextBase(bool multiLine, QWidget *parent)
    : QWidget(parent),
      multiLine_(multiLine),
      fade_([this](int32_t a) {
        // The text fade stores its alpha in the effect that DrawEffectText applies, rather than in
        // a pixel buffer.
        effect_.alpha = a;
        update();
      }),
      timer_(kFadeTickMs, [this] { fade_.Tick(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Applies the initial font_ so the gradient start colour and the widget font agree before any
  // SetTextFont call.
  SetTextFont(font_);
  timer_.SetEnabled(true);
}

void FadeTextBase::SetTextFont(const Font &font) {
  font_ = font;
  effect_.gradual.startColor = font.color;
  setFont(ToQFont(font));
  update();
}

void FadeTextBase::SetLines(const QStringList &lines) {
  // A single-line control joins the lines with spaces, so {"a", "b"} shows as "a b".
  lines_ = multiLine_ ? lines : QStringList{lines.join(' ')};
  update();
}

void FadeTextBase::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const TextBlock block = LayOutText(lines_.join('\n'), font(), width(), multiLine_, false, 0);
  DrawEffectText(painter, rect(), block, 0, {font(), font_.color, 0, true}, effect_);
}

}  // namespace autorun
