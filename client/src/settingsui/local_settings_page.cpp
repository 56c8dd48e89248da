/*
 * Builds the local settings tab: one group holds the drive list with a reserve button, the other
 * the recording-file length in minutes with an apply button. Unlike the disk manager, each change
 * is saved at once. Toggling a drive writes its bUse flag and calls SaveClientConfig. The reserve
 * button runs a size dialog and stores the accepted value. Apply parses the minutes text. Drive
 * space is refreshed once, when the page is made, not each time it is shown.
 */
#include "client/settingsui/local_settings_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "drive_list.h"
#include "client/client_strings.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/station_helpers.h"
#include "station/settings/free_disk_dialog.h"

namespace client::settingsui {
namespace {

// Control ids given to the page's child widgets through SetControlId.
enum Control {
  kDriveGroup = 1168,
  kDriveList = 1101,
  kReserveButton = 1001,
  kLocalGroup = 1169,
  kAdminButton = 1002,
  kMinutesLabel = 1190,
  kMinutesEdit = 1134,
  kMinutesUnit = 1191,
  kRecordFileTime = 1004,
};

// Tags a freshly created widget with its control id and returns it, so creation and tagging fit in
// one expression.
template <class W>
W *Made(W *widget, int id) {
  plat::ui::SetControlId(widget, id);
  return widget;
}

}  // namespace

// Zero, negative or missing numbers give kDefaultSegmentMinutes, and anything above 60 is clamped.
// For example, a parsed 90 becomes 60 and a parsed 0 becomes the default.
int RecordFileMinutes(const QString &text) {
  const int n = station::LeadingNumber(text.toStdString());
  if (n <= 0) return kDefaultSegmentMinutes;
  return n > 60 ? 60 : n;
}

CPc_seting::CPc_seting(ClientSettings &settings, RecordDrives &drives, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_driveStore(drives) {
  plat::ui::SetControlId(this, 158);
  auto *drivesGroup = Made(new QGroupBox(ClientText(450), this), kDriveGroup);
  m_drives = MakeDriveList(drivesGroup, kDriveList, 240);
  auto *reserve = Made(new QPushButton(ClientText(451), drivesGroup), kReserveButton);
  auto *drivesLayout = new QVBoxLayout(drivesGroup);
  drivesLayout->addWidget(m_drives);
  drivesLayout->addWidget(reserve, 0, Qt::AlignRight);

  auto *localGroup = Made(new QGroupBox(ClientText(454), this), kLocalGroup);
  // The administrator button has no function in the client: it stays hidden.
  auto *admin = Made(new QPushButton(ClientText(453), localGroup), kAdminButton);
  admin->hide();
  auto *label = Made(new QLabel(ClientText(483), localGroup), kMinutesLabel);
  m_minutes = Made(new QLineEdit(localGroup), kMinutesEdit);
  auto *unit = Made(new QLabel(ClientText(484), localGroup), kMinutesUnit);
  auto *apply = Made(new QPushButton(ClientText(452), localGroup), kRecordFileTime);
  auto *localLayout = new QHBoxLayout(localGroup);
  localLayout->addWidget(label);
  localLayout->addWidget(m_minutes);
  localLayout->addWidget(unit);
  localLayout->addStretch();
  localLayout->addWidget(apply);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(drivesGroup, 1);
  layout->addWidget(localGroup);

  // Drive space is refreshed before the first fill so the free and total columns are current when
  // the page opens.
  m_driveStore.RefreshDriveSpace();
  FillDriveList(m_drives, m_settings.global);
  m_minutes->setText(QString::number(m_settings.global.nSegmentMinutes));
  connect(m_drives, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { OnDriveChanged(item); });
  connect(reserve, &QPushButton::clicked, this, [this] { OnReserve(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnRecordFileTime(); });
  // Set last, as a guard, so that no itemChanged raised while the page is being built is taken as
  // a user tick.
  m_initialised = true;
}

void CPc_seting::OnDriveChanged(QTreeWidgetItem *item) {
  const int row = m_drives->indexOfTopLevelItem(item);
  if (m_initialised && row >= 0 && row < m_settings.global.nDriveCount)
    m_settings.global.DriveTable[row].bUse = item->checkState(0) == Qt::Checked ? 1 : 0;
  // Saves after every toggle, so the choice persists even if the settings dialog is cancelled
  // later.
  SaveClientConfig(m_settings);
}

void CPc_seting::OnReserve() {
  // The size dialog edits this local copy. The settings take it only after the check below passes.
  uint64_t reserve = m_settings.global.qwReserveBytes;
  station::settings::CFree_disk_Set dialog(reserve, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A reserve no drive can hold would make every drive full for ever, and freeing would delete
  // every recording trying to reach it.
  const uint64_t largest = m_driveStore.LargestDriveBytes();
  // A largest size of zero skips the check, so any reserve is accepted in that case.
  if (largest != 0 && reserve > largest) {
    plat::ui::MessageBox(this, ClientString(524), ClientString(490), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  m_settings.global.qwReserveBytes = reserve;
  SaveClientConfig(m_settings);
}

void CPc_seting::OnRecordFileTime() {
  // The edit's text is not rewritten, so it may still show what was typed rather than the stored,
  // clamped value.
  m_settings.global.nSegmentMinutes = RecordFileMinutes(m_minutes->text());
  SaveClientConfig(m_settings);
}

}  // namespace client::settingsui
