/*
 * Shows the drive list with check boxes in a dialog over the shared ClientSettings and the
 * RecordDrives store. Each time the dialog is shown it enumerates the drives again and refills the
 * list. Ticking a box writes that drive's bUse flag into the settings in memory, and Confirm
 * clears bShowDiskManager and saves everything before accepting. Cancel closes without saving, but
 * ticks already made stay in the in-memory settings.
 */
#include "client/settingsui/disk_manager_dialog.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "drive_list.h"
#include "platform/ui/messages.h"

namespace client::settingsui {

CSYS_Disk_Seting::CSYS_Disk_Seting(ClientSettings &settings, RecordDrives &drives, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_driveStore(drives) {
  plat::ui::SetControlId(this, 351);
  setWindowTitle(ClientText(352));
  m_drives = MakeDriveList(this, 1121, 215);
  m_progress = new QProgressBar(this);
  plat::ui::SetControlId(m_progress, 1192);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  auto *confirm = new QPushButton(ClientText(486), this);
  plat::ui::SetControlId(confirm, 1);
  confirm->setDefault(true);
  auto *cancel = new QPushButton(ClientText(384), this);
  plat::ui::SetControlId(cancel, 2);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_drives, 1);
  layout->addWidget(m_progress);
  layout->addLayout(buttons);
  resize(520, 320);

  connect(m_drives, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { OnDriveChanged(item); });
  connect(confirm, &QPushButton::clicked, this, [this] { OnConfirm(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSYS_Disk_Seting::showEvent(QShowEvent *event) {
  // The rebuild runs here rather than in the constructor, so each showing reflects the drives
  // present now and not those present when the dialog was made.
  Rebuild();
  QDialog::showEvent(event);
}

void CSYS_Disk_Seting::Rebuild() {
  // Cleared around the refill so that item changes made during it are not taken as user ticks.
  // FillDriveList also blocks the list's signals.
  m_initialised = false;
  m_driveStore.EnumerateDrives();
  FillDriveList(m_drives, m_settings.global);
  m_progress->setValue(0);
  m_initialised = true;
}

void CSYS_Disk_Seting::OnDriveChanged(QTreeWidgetItem *item) {
  const int row = m_drives->indexOfTopLevelItem(item);
  // The row index is the drive table index, since FillDriveList adds one row per entry in order.
  // Items outside the table (row -1 or at least nDriveCount) are ignored.
  if (m_initialised && row >= 0 && row < m_settings.global.nDriveCount)
    m_settings.global.DriveTable[row].bUse = item->checkState(0) == Qt::Checked ? 1 : 0;
}

void CSYS_Disk_Seting::OnConfirm() {
  // Cleared before the save so the stored configuration also has the flag off.
  m_settings.global.bShowDiskManager = 0;
  SaveClientConfig(m_settings);
  accept();
}

}  // namespace client::settingsui
