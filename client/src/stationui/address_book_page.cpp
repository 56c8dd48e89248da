/*
 * Shows the station address book as a read-only six-column list and lets the user add, edit and
 * delete stations. A right-click menu offers add and delete, and a left double-click on a row
 * opens the edit dialog. After any dialog that sets the store's changed flag, the list is reloaded
 * from the store. Window slots in the shared settings refer to stations by list index, so deleting
 * a station also clears the slots that used it and moves every later index down by one.
 */
#include "client/stationui/address_book_page.h"

#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <mutex>
#include <string>

#include "client/client_strings.h"
#include "client/stationui/station_edit_dialog.h"
#include "platform/debug_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station_texts.h"

namespace client::stationui {

namespace {

// Reads a fixed 32-byte field that may lack a terminating zero: strnlen stops at 32, and the bytes
// are decoded as UTF-8.
QString Field(const char (&field)[32]) { return QString::fromUtf8(field, static_cast<qsizetype>(::strnlen(field, 32))); }

}  // namespace

CCLIENT_ADDRESS::CCLIENT_ADDRESS(StationStore &store, ClientSettings &settings, QWidget *parent)
    : QWidget(parent), m_store(store), m_settings(settings) {
  plat::ui::SetControlId(this, 451);
  m_list = new vexo::controls::CComboListCtrl(this, kAddressListId);
  SetListColumns(m_list, {{506, 180}, {500, 200}, {413, 100}, {414, 100}, {415, 100}, {388, 140}});
  // Every column is read-only, so all changes go through the edit dialog rather than in-place
  // editing.
  m_list->m_readOnlyColumns = {0, 1, 2, 3, 4, 5};
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { ShowMenu(m_list->viewport()->mapToGlobal(pos)); });
  // The filter sits on the viewport because that is where the list's mouse events arrive. See
  // eventFilter.
  m_list->viewport()->installEventFilter(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
  Fill();
}

void CCLIENT_ADDRESS::Fill() {
  // Reloads from the store first, so the rows match what the store holds after any dialog.
  m_store.LoadStations();
  m_list->clear();
  for (const StationEntry &entry : m_store.Stations()) {
    auto *row = new QTreeWidgetItem(m_list);
    row->setText(0, Field(entry.name));
    row->setText(1, Field(entry.address));
    row->setText(2, QString::number(entry.viewPort));
    row->setText(3, QString::number(entry.playbackPort));
    row->setText(4, QString::number(entry.infoPort));
    row->setText(5, Field(entry.user));
  }
}

// With several rows selected, the lowest row index wins. -1 means nothing is selected.
int CCLIENT_ADDRESS::SelectedRow() const {
  const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
  int first = -1;
  for (QTreeWidgetItem *item : selected) {
    const int row = m_list->indexOfTopLevelItem(item);
    if (row >= 0 && (first < 0 || row < first)) first = row;
  }
  return first;
}

QMenu *CCLIENT_ADDRESS::ShowMenu(const QPoint &globalPos) {
  // The menu's texts follow the user-interface language (menus 456 and 454).
  const bool chinese = ClientLanguage() == 2052;
  auto *menu = new QMenu(this);
  // The menu deletes itself once it closes, so a new menu on every right-click does not pile up.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *add = menu->addAction(chinese ? QString::fromUtf8("添加地址") : QStringLiteral("Add Addres"));
  add->setData(kAddAddressCommand);
  QAction *remove = menu->addAction(chinese ? QString::fromUtf8("删除地址") : QStringLiteral("Delete Address"));
  remove->setData(kDeleteAddressCommand);
  // Delete is still listed when no row is selected, but it is greyed out.
  remove->setEnabled(SelectedRow() >= 0);
  // Queued, so the command runs after the menu has closed.
  connect(add, &QAction::triggered, this, [this] { OnAdd(); }, Qt::QueuedConnection);
  connect(remove, &QAction::triggered, this, [this] { OnDelete(); }, Qt::QueuedConnection);
  menu->popup(globalPos);
  return menu;
}

bool CCLIENT_ADDRESS::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      // A double click below the last row hits row -1 and opens nothing, but the event is still
      // consumed.
      const int row = m_list->HitTestCell(mouse->position().toPoint()).first;
      // An existing selection takes precedence over the row that was clicked.
      if (row >= 0) OnEdit(SelectedRow() >= 0 ? SelectedRow() : row);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CCLIENT_ADDRESS::OnAdd() {
  // Reset so that only a change made by this dialog triggers the refill.
  m_store.changed = 0;
  CAddr_Client_Address dialog(m_store, kAddStation, this);
  dialog.exec();
  if (m_store.changed) Fill();
}

void CCLIENT_ADDRESS::OnEdit(int row) {
  m_store.changed = 0;
  // The dialog reads the station to edit from selectedIndex.
  m_store.selectedIndex = row;
  CAddr_Client_Address dialog(m_store, kEditStation, this);
  dialog.exec();
  if (m_store.changed) Fill();
}

void CCLIENT_ADDRESS::OnDelete() {
  const int row = SelectedRow();
  if (const StationEntry *entry = m_store.At(row)) {
    QString question = Text(522);
    // Only the first %s in the question is replaced by the station name.
    const qsizetype at = question.indexOf(QStringLiteral("%s"));
    if (at >= 0) question.replace(at, 2, Field(entry->name));
    const int answer = plat::ui::MessageBox(this, question.toStdString(), Text(508).toStdString(),
                                            plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
    if (answer != plat::ui::IDYES) return;
    // Slots are renumbered only when the store returns exactly 1. The list is refilled either way.
    if (m_store.DeleteStation(entry->ID) == 1)
      UnassignDeleted(row);
    else
      plat::ui::MessageBox(this, Text(523).toStdString(), Text(490).toStdString(),
                           plat::ui::MB_OK | plat::ui::MB_ICONERROR);
  }
  Fill();
}

void CCLIENT_ADDRESS::UnassignDeleted(int row) {
  {
    // The lock covers only the renumbering. The save below runs after it is released.
    std::lock_guard<plat::CriticalSection> lock(ClientConfigLock());
    for (WindowSlot &slot : m_settings.windowSlots) {
      // Example: deleting row 2 sets slots on station 2 to -1 for both station and channel, moves
      // a slot on station 4 to 3, and leaves a slot on station 1 alone.
      if (slot.nStation == row) {
        slot.nStation = -1;
        slot.nRemoteChannel = -1;
      } else if (slot.nStation > row) {
        --slot.nStation;  // the reloaded list moves this window's station down by one
      }
    }
  }
  if (!SaveClientConfig(m_settings)) plat::DebugOutput("address book: the window assignments could not be saved\n");
}

}  // namespace client::stationui
