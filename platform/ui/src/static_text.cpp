#include "platform/ui/static_text.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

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

bool HeaderTitleFits(const QHeaderView *header, int section) {
  if (!header || !header->model()) return true;
  const QString title = header->model()->headerData(section, header->orientation()).toString();
  return HeaderTitleWidth(header, title) <= header->sectionSize(section);
}

int HeaderTitleWidth(const QHeaderView *header, const QString &title) {
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  return QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin;
}

namespace {

QHeaderView *ColumnHeader(QAbstractItemView *list) {
  if (auto *tree = qobject_cast<QTreeView *>(list)) return tree->header();
  if (auto *table = qobject_cast<QTableView *>(list)) return table->horizontalHeader();
  return nullptr;
}

void TipHeaderSection(QHeaderView *header, int section) {
  QAbstractItemModel *model = header->model();
  const QString tip = HeaderTitleFits(header, section) ? QString() : model->headerData(section, header->orientation()).toString();
  if (model->headerData(section, header->orientation(), Qt::ToolTipRole).toString() != tip)
    model->setHeaderData(section, header->orientation(), tip, Qt::ToolTipRole);
}

}  // namespace

void TipCutHeaders(QAbstractItemView *list) {
  QHeaderView *header = ColumnHeader(list);
  if (!header || !header->model()) return;
  for (int section = 0; section < header->count(); ++section) TipHeaderSection(header, section);
  // Once per header: a stretched last section is resized with the list, a dragged one by the user.
  if (header->property("plat.tipCutHeaders").toBool()) return;
  header->setProperty("plat.tipCutHeaders", true);
  QObject::connect(header, &QHeaderView::sectionResized, header,
                   [header](int section, int, int) { TipHeaderSection(header, section); });
}

}  // namespace plat::ui
