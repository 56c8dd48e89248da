/*
 * Helpers shared by the drive dialogs: text lookup by id, creation of the three-column checkable
 * drive list, and filling that list from the drive table in the global config.
 */
#include "drive_list.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "client/client_strings.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/settings/settings_rules.h"

namespace client::settingsui {

// Converts the client's std::string text for the id into a QString.
QString ClientText(uint32_t id) { return QString::fromStdString(ClientString(id)); }

QTreeWidget *MakeDriveList(QWidget *parent, int id, int totalWidth) {
  auto *list = new QTreeWidget(parent);
  plat::ui::SetControlId(list, id);
  list->setColumnCount(3);
  list->setHeaderLabels({ClientText(353), ClientText(354), ClientText(355)});
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->header()->resizeSection(0, 150);
  list->header()->resizeSection(1, 110);
  // Only the last column's width comes from the caller. The first two are fixed at 150 and 110.
  list->header()->resizeSection(2, totalWidth);
  return list;
}

void FillDriveList(QTreeWidget *list, const ClientGlobalConfig &global) {
  // Blocking signals stops clear() and setCheckState from firing itemChanged, which the dialogs
  // would otherwise write back into the drive table.
  const QSignalBlocker block(list);
  list->clear();
  for (int i = 0; i < global.nDriveCount; ++i) {
    const DriveRow &row = global.DriveTable[i];
    auto *item = new QTreeWidgetItem(list);
    item->setText(0, QString::fromStdString(std::string(station::TextOf(row.szRoot))));
    item->setText(1, QString::fromStdString(station::settings::GigabytesText(row.qwFreeBytes)));
    item->setText(2, QString::fromStdString(station::settings::GigabytesText(row.qwTotalBytes)));
    // Row i mirrors DriveTable[i]. The callers rely on this index match to map a toggled item back
    // to its drive.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.bUse ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace client::settingsui
