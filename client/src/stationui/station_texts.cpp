#include "station_texts.h"

#include <QHeaderView>

#include "client/client_strings.h"

namespace client::stationui {

QString Text(uint32_t id) { return QString::fromStdString(ClientString(id)); }

QString ChannelText(int number) { return Text(495) + QString::number(number); }

void SetListColumns(vexo::controls::CComboListCtrl *list, std::initializer_list<std::pair<uint32_t, int>> columns) {
  QStringList titles;
  for (const auto &column : columns) titles << Text(column.first);
  list->setColumnCount(static_cast<int>(titles.size()));
  list->setHeaderLabels(titles);
  int index = 0;
  for (const auto &column : columns) list->setColumnWidth(index++, column.second);
  list->header()->setStretchLastSection(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Grid lines between the cells. A style sheet that styles the items takes their selected look
  // over as well, which then drew the selected row's text in its background colour: the selection
  // is given the palette's highlight colours explicitly.
  list->setStyleSheet(
      "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
      "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
}

}  // namespace client::stationui
