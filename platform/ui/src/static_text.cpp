#include "platform/ui/static_text.h"

#include <QFontMetrics>
#include <QLabel>

namespace plat::ui {

bool StaticTextFits(const QLabel *label, const QString &text) {
  const QRect area = label->contentsRect();
  const QRect needed = QFontMetrics(label->font()).boundingRect(area, Qt::TextWordWrap | label->alignment(), text);
  return needed.width() <= area.width() && needed.height() <= area.height();
}

void SetStaticText(QLabel *label, const QString &text) {
  if (!label) return;
  label->setWordWrap(true);
  label->setText(text);
  label->setToolTip(StaticTextFits(label, text) ? QString() : text);
}

}  // namespace plat::ui
