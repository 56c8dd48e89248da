#include "platform/ui/static_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

namespace plat::ui {

bool StaticTextFits(const QLabel *label, const QString &text) {
  const QRect area = label->contentsRect();
  const QFontMetrics metrics(label->font());
  // The layout would break a word wider than the line anywhere inside it; that word is cut all
  // the same.
  for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    if (metrics.horizontalAdvance(word) > area.width()) return false;
  const QRect needed = metrics.boundingRect(area, Qt::TextWordWrap | label->alignment(), text);
  return needed.width() <= area.width() && needed.height() <= area.height();
}

void SetStaticText(QLabel *label, const QString &text) {
  if (!label) return;
  label->setText(text);
  // Broken into lines only where that shows it whole; otherwise one line, its start shown (a
  // second line the height cannot hold would cut every line), and the whole text as the tooltip.
  const bool fits = StaticTextFits(label, text);
  label->setWordWrap(fits && QFontMetrics(label->font()).horizontalAdvance(text) > label->contentsRect().width());
  label->setToolTip(fits ? QString() : text);
}

}  // namespace plat::ui
