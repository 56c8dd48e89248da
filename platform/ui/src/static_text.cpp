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
  label->setWordWrap(true);
  label->setText(text);
  label->setToolTip(StaticTextFits(label, text) ? QString() : text);
}

}  // namespace plat::ui
