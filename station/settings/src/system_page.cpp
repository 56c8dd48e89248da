/*
 * Builds the system settings page: the record drive table with reserve and segment fields, a
 * column of check boxes for local options, version labels, the station name, and the skin and
 * updater buttons. The constructor fills every control from GlobalConfig before connecting any
 * handler, then sets m_bReady, so filling never writes back. Each handler writes its GlobalConfig
 * field through m_ctx.config. Those that call Save persist at once through the context's save
 * callback; the rest rely on a later save. Check boxes and edits are found again by template id
 * through Box and Edit.
 */
#include "station/settings/system_page.h"

#include "page_helpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "platform/controls/captions.h"
#include "platform/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/settings/help_link.h"
#include "station/settings/settings_rules.h"
#include "station/ui/skin_layout.h"

namespace station::settings {

namespace {

using plat::ui::SetControlId;

// Template ids.
enum : int {
  kDriveGroup = 1168, kDriveList = 1101, kReserveEdit = 1137, kReserveSet = 1001, kReserveLabel = 1248,
  kSegmentEdit = 1134, kSegmentSet = 1004, kSegmentLabel = 1249, kLocalGroup = 1169, kSoftwareVersion = 1222,
  kHardwareVersion = 1224, kSoftwareLabel = 1250, kHardwareLabel = 1252, kCheckVersion = 1251, kNameLabel = 1143,
  kNameEdit = 1054, kStartWithSystem = 1045, kFullScreen = 1047, kMinimized = 1046, kRotation = 1049,
  kRotationEdit = 1124, kRotationSet = 1108, kRecordBlink = 1091, kTopMost = 1044, kAutoConnect = 1051,
  kOverwrite = 1052, kRgbMode = 1048, kNoCardMode = 1055, kForceEnglish = 1288, kSkinSwitch = 1290, kSystemHelpLink = 1144,
};

// Shown on the page as V2.8.4.
constexpr int kSoftwareMajor = 2, kSoftwareMinor = 8, kSoftwareBuild = 4;
// Values of nStartupMode and nDisplayMode; the window and display boxes map onto them in
// ShowFields, OnWindowMode and OnDisplayMode.
constexpr int kModeNormal = 0, kModeMinimized = 1, kModeFullScreen = 2;
constexpr int kDisplayRgb = 2, kDisplayNoCard = 3;



}  // namespace

CPc_seting::CPc_seting(SystemPageContext context, QWidget *parent) : SettingsPage(parent), m_ctx(std::move(context)) {
  GlobalConfig &g = m_ctx.config.global;

  // 1. The skin byte.
  m_nSkin = station::ui::ReadSkinByte(m_ctx.programFolder + "/" + kSysSkinFile);

  // 2. The controls and their texts.
  auto *drives = Made(new QGroupBox(ResText(450), this), kDriveGroup);
  m_drives = Made(new QTreeWidget(drives), kDriveList);
  m_drives->setColumnCount(3);
  m_drives->setHeaderLabels({ResText(353), ResText(354), ResText(355)});
  // The mount path needs the room more than the sizes ("1863 G"); a path wider still is the row's
  // tooltip.
  m_drives->setColumnWidth(0, 150);
  m_drives->setColumnWidth(1, 90);
  m_drives->setColumnWidth(2, 90);
  m_drives->setRootIsDecorated(false);
  m_drives->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_drives->setAllColumnsShowFocus(true);
  auto *reserveEdit = Made(new QLineEdit(drives), kReserveEdit);
  auto *reserveSet = Made(new QPushButton(ResText(511), drives), kReserveSet);
  auto *segmentEdit = Made(new QLineEdit(drives), kSegmentEdit);
  auto *segmentSet = Made(new QPushButton(ResText(511), drives), kSegmentSet);
  auto *driveLayout = new QGridLayout(drives);
  driveLayout->addWidget(m_drives, 0, 0, 1, 3);
  driveLayout->addWidget(Made(new QLabel(ResText(510), drives), kReserveLabel), 1, 0);
  driveLayout->addWidget(reserveEdit, 1, 1);
  driveLayout->addWidget(reserveSet, 1, 2);
  driveLayout->addWidget(Made(new QLabel(ResText(512), drives), kSegmentLabel), 2, 0);
  driveLayout->addWidget(segmentEdit, 2, 1);
  driveLayout->addWidget(segmentSet, 2, 2);

  auto *local = Made(new QGroupBox(ResText(454), this), kLocalGroup);
  auto *localLayout = new QVBoxLayout(local);
  auto box = [&](int id, uint32_t textId) {
    auto *b = Made(new QCheckBox(ResText(textId), local), id);
    localLayout->addWidget(b);
    return b;
  };
  box(kStartWithSystem, 587);
  box(kFullScreen, 588);
  box(kMinimized, 589);
  auto *rotationRow = new QHBoxLayout;
  auto *rotation = Made(new QCheckBox(ResText(590), local), kRotation);
  auto *rotationEdit = Made(new QLineEdit(local), kRotationEdit);
  rotationEdit->setMaximumWidth(60);
  auto *rotationSet = Made(new QPushButton(ResText(511), local), kRotationSet);
  rotationRow->addWidget(rotation);
  rotationRow->addWidget(rotationEdit);
  rotationRow->addWidget(rotationSet);
  localLayout->addLayout(rotationRow);
  box(kRecordBlink, 591);
  box(kTopMost, 592);
  box(kAutoConnect, 565);
  box(kOverwrite, 647);
  box(kRgbMode, 699);
  box(kNoCardMode, 1055);
  box(kForceEnglish, 719);
  // Caption 762 when the skin byte is above 0, otherwise 763.
  auto *skinSwitch = Made(new QPushButton(ResText(m_nSkin > 0 ? 762 : 763), local), kSkinSwitch);
  localLayout->addWidget(skinSwitch);
  localLayout->addStretch(1);

  auto *about = new QWidget(this);
  auto *aboutLayout = new QGridLayout(about);
  aboutLayout->addWidget(Made(new QLabel(ResText(585), about), kSoftwareLabel), 0, 0);
  char text[64];
  std::snprintf(text, sizeof text, "V%d.%d.%d", kSoftwareMajor, kSoftwareMinor, kSoftwareBuild);
  aboutLayout->addWidget(Made(new QLabel(text, about), kSoftwareVersion), 0, 1);
  const int handle = m_ctx.channels.Handle(m_ctx.channels.current.load());
  // The hardware number is 0 when the capture API lacks the call or the current channel has no
  // handle (-1). The label reads V-<skin variant>-<number>, for example V-0-0.
  const int hardware = m_ctx.capture.GetSystem_Version && handle != -1 ? m_ctx.capture.GetSystem_Version(handle) : 0;
  std::snprintf(text, sizeof text, "V-%d-%d", g.nSkinVariant, hardware);
  aboutLayout->addWidget(Made(new QLabel(ResText(701), about), kHardwareLabel), 1, 0);
  aboutLayout->addWidget(Made(new QLabel(text, about), kHardwareVersion), 1, 1);
  auto *checkVersion = Made(new QPushButton(ResText(586), about), kCheckVersion);
  aboutLayout->addWidget(checkVersion, 0, 2, 2, 1);
  aboutLayout->addWidget(Made(new QLabel(ResText(397), about), kNameLabel), 2, 0);
  auto *name = Made(new QLineEdit(about), kNameEdit);
  aboutLayout->addWidget(name, 2, 1, 1, 2);
  auto *help = Made(new vexo::controls::CLabel(about, kSystemHelpLink), kSystemHelpLink);
  help->setMinimumHeight(18);
  aboutLayout->addWidget(help, 3, 0, 1, 3);

  auto *left = new QVBoxLayout;
  left->addWidget(drives, 1);
  left->addWidget(about);
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addWidget(local, 1);

  // 3. The drive table, refreshed, one row per drive.
  if (m_ctx.storage) {
    // Runs before FillDriveList, which reads the table these calls update.
    m_ctx.storage->RefreshDriveTable();
    m_ctx.storage->UpdateDriveFreeSpace();
  }
  FillDriveList();

  // 4. Every field in its control.
  ShowFields();

  // 5. Without network functions there is no updater and no auto-connect.
  if (FileExists(m_ctx.programFolder + "/" + kNoNetworkMarker)) {
    checkVersion->hide();
    Box(kAutoConnect)->hide();
  }

  // 6. The help link for the Simplified Chinese interface of the standard skin.
  SetUpHelpLink(*help, g.nSkinVariant);

  // The handlers, connected after the fields are shown so that showing them changes nothing.
  connect(m_drives, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { OnDriveChanged(item); });
  connect(reserveSet, &QPushButton::clicked, this, [this] { OnSetReserve(); });
  connect(segmentSet, &QPushButton::clicked, this, [this] { OnSetSegment(); });
  connect(rotationSet, &QPushButton::clicked, this, [this] { OnSetRotation(); });
  // Routes a box's clicked(bool) to a member handler through a member pointer.
  auto onBox = [this](int id, auto handler) {
    connect(Box(id), &QCheckBox::clicked, this, [this, handler](bool checked) { (this->*handler)(checked); });
  };
  // Binds a box to one int field of GlobalConfig through a member pointer: checked writes 1,
  // unchecked writes 0. Passing save as false leaves auto-connect and overwrite for a later save.
  auto onFlag = [this](int id, int32_t GlobalConfig::*field, bool save) {
    connect(Box(id), &QCheckBox::clicked, this, [this, field, save](bool checked) {
      m_ctx.config.global.*field = checked ? 1 : 0;
      if (save) Save();
    });
  };
  onFlag(kRotation, &GlobalConfig::bPatrol, true);
  onFlag(kRecordBlink, &GlobalConfig::bRecordBlink, true);
  onFlag(kTopMost, &GlobalConfig::bTopMost, true);
  onFlag(kAutoConnect, &GlobalConfig::bAutoConnect, false);
  onFlag(kOverwrite, &GlobalConfig::bOverwrite, false);
  onFlag(kForceEnglish, &GlobalConfig::bForceEnglish, true);
  onBox(kStartWithSystem, &CPc_seting::OnStartWithSystem);
  // clicked fires only on user clicks, not on setChecked, so the handlers' setChecked calls on the
  // partner box do not re-enter them.
  connect(Box(kMinimized), &QCheckBox::clicked, this, [this](bool checked) { OnWindowMode(kMinimized, checked); });
  connect(Box(kFullScreen), &QCheckBox::clicked, this, [this](bool checked) { OnWindowMode(kFullScreen, checked); });
  connect(Box(kRgbMode), &QCheckBox::clicked, this, [this](bool checked) { OnDisplayMode(kRgbMode, checked); });
  connect(Box(kNoCardMode), &QCheckBox::clicked, this, [this](bool checked) { OnDisplayMode(kNoCardMode, checked); });
  connect(name, &QLineEdit::textEdited, this, [this](const QString &text) { OnStationName(text); });
  connect(skinSwitch, &QPushButton::clicked, this, [this] { OnSkinSwitch(); });
  connect(checkVersion, &QPushButton::clicked, this, [this] { OnCheckVersion(); });

  // 7. Ready: from now on a drive's check box is its record flag.
  m_bReady = true;
}

// Finds a control by template id and casts it without checking, so the id must belong to a control
// of that type on this page.
QCheckBox *CPc_seting::Box(int id) const { return static_cast<QCheckBox *>(plat::ui::FindControl(this, id)); }
QLineEdit *CPc_seting::Edit(int id) const { return static_cast<QLineEdit *>(plat::ui::FindControl(this, id)); }

void CPc_seting::Save() {
  if (m_ctx.save) m_ctx.save();
}

void CPc_seting::Log(const std::string &text) {
  if (m_ctx.appendLog) m_ctx.appendLog(text);
}

void CPc_seting::FillDriveList() {
  const GlobalConfig &g = m_ctx.config.global;
  // Blocks itemChanged while the rows are rebuilt, since setCheckState would otherwise call
  // OnDriveChanged and save.
  const QSignalBlocker quiet(m_drives);
  m_drives->clear();
  // nDriveCount is clamped to 0..kDriveRows, so a bad count shows at most the table's rows.
  const int count = std::clamp(g.nDriveCount, 0, kDriveRows);
  for (int i = 0; i < count; ++i) {
    const DriveRow &row = g.DriveTable[i];
    auto *item = new QTreeWidgetItem(m_drives);
    const QString root = QString::fromUtf8(TextOf(row.szRoot).data(), static_cast<qsizetype>(TextOf(row.szRoot).size()));
    item->setText(0, root);
    item->setToolTip(0, root);
    item->setText(1, QString::fromStdString(GigabytesText(row.qwFreeBytes)));
    item->setText(2, QString::fromStdString(GigabytesText(row.qwTotalBytes)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The check box belongs to column 0 and mirrors bUse; toggling it reaches OnDriveChanged.
    item->setCheckState(0, row.bUse ? Qt::Checked : Qt::Unchecked);
  }
}

void CPc_seting::ShowFields() {
  const GlobalConfig &g = m_ctx.config.global;
  // The reserve is shown in whole megabytes; the station name is read through TextOf from its
  // fixed buffer.
  Edit(kReserveEdit)->setText(QString::number(WholeMegabytes(g.qwMinFree)));
  Edit(kSegmentEdit)->setText(QString::number(g.nSegmentMinutes));
  Edit(kRotationEdit)->setText(QString::number(g.nPatrolSeconds));
  Edit(kNameEdit)->setText(QString::fromUtf8(TextOf(g.szStationName).data(),
                                             static_cast<qsizetype>(TextOf(g.szStationName).size())));
  Box(kStartWithSystem)->setChecked(g.bStartWithWindows != 0);
  // An nStartupMode of 0 leaves both window boxes clear; 1 checks Minimized and 2 checks Full
  // screen.
  Box(kMinimized)->setChecked(g.nStartupMode == kModeMinimized);
  Box(kFullScreen)->setChecked(g.nStartupMode == kModeFullScreen);
  Box(kRotation)->setChecked(g.bPatrol != 0);
  Box(kRecordBlink)->setChecked(g.bRecordBlink != 0);
  Box(kTopMost)->setChecked(g.bTopMost != 0);
  Box(kAutoConnect)->setChecked(g.bAutoConnect != 0);
  Box(kOverwrite)->setChecked(g.bOverwrite != 0);
  // Display mode 2 checks RGB, 3 checks no-card, and any other value checks neither.
  Box(kRgbMode)->setChecked(g.nDisplayMode == kDisplayRgb);
  Box(kNoCardMode)->setChecked(g.nDisplayMode == kDisplayNoCard);
  Box(kForceEnglish)->setChecked(g.bForceEnglish != 0);
}

void CPc_seting::OnDriveChanged(QTreeWidgetItem *item) {
  const int row = m_drives->indexOfTopLevelItem(item);
  // Writes only once the page is ready and the item is a table row, and does so under the station
  // config lock. The row index equals the DriveTable index because FillDriveList adds rows in
  // table order.
  if (m_bReady && row >= 0 && row < kDriveRows) {
    plat::CsLock lock(StationConfigLock());
    m_ctx.config.global.DriveTable[row].bUse = item->checkState(0) == Qt::Checked ? 1 : 0;
  }
  Save();
}

void CPc_seting::OnSetReserve() {
  const std::optional<uint64_t> bytes = ReserveBytes(Edit(kReserveEdit)->text().toStdString());
  // A refused entry keeps the old reserve and shows the refusal; an accepted one is not saved
  // here.
  if (!bytes) return RefuseReserve(this);
  m_ctx.config.global.qwMinFree = *bytes;
}

void CPc_seting::OnSetSegment() {
  // The typed number is snapped and written back to the edit, so typing 12 shows and stores 20.
  const int minutes = SnapSegmentMinutes(LeadingNumber(Edit(kSegmentEdit)->text().toStdString()));
  m_ctx.config.global.nSegmentMinutes = minutes;
  Edit(kSegmentEdit)->setText(QString::number(minutes));
  Save();
}

void CPc_seting::OnSetRotation() {
  GlobalConfig &g = m_ctx.config.global;
  // With rotation off, the typed period is ignored and nothing is logged.
  if (!g.bPatrol) return;
  const int seconds = LeadingNumber(Edit(kRotationEdit)->text().toStdString());
  // 0 keeps the old period but still logs it; any other value below 1 is stored as 1.
  if (seconds != 0) {
    g.nPatrolSeconds = std::max(1, seconds);
    Save();
  }
  char text[256];
  std::snprintf(text, sizeof text, "%s:%ds", LoadResString(667).c_str(), g.nPatrolSeconds);
  Log(text);
}

void CPc_seting::OnStartWithSystem(bool checked) {
  GlobalConfig &g = m_ctx.config.global;
  if (checked) {
    // The flag follows the click even when the autostart entry could not be written or removed;
    // the error goes only to the debug log, and nothing is saved here.
    if (int error = plat::SetAutostartEntry(kAutostartName, m_ctx.programPath))
      LogDebug("start at log-in: entry not written (%d) \n", error);
    g.bStartWithWindows = 1;
    Log(LoadResString(694));
  } else {
    if (int error = plat::RemoveAutostartEntry(kAutostartName))
      LogDebug("start at log-in: entry not removed (%d) \n", error);
    g.bStartWithWindows = 0;
    Log(LoadResString(695));
  }
}

void CPc_seting::OnWindowMode(int box, bool checked) {
  // Minimized and Full screen exclude each other: checking one clears the other, and unchecking
  // one returns to normal only if the other is also clear.
  const int other = box == kMinimized ? kFullScreen : kMinimized;
  int &mode = m_ctx.config.global.nStartupMode;
  if (checked) {
    Box(other)->setChecked(false);
    mode = box == kMinimized ? kModeMinimized : kModeFullScreen;
  } else if (!Box(other)->isChecked()) {
    mode = kModeNormal;
  }
}

void CPc_seting::OnStationName(const QString &text) {
  GlobalConfig &g = m_ctx.config.global;
  std::fill(std::begin(g.szStationName), std::end(g.szStationName), '\0');
  const std::string name = text.toStdString();
  if (!StationNameFits(name)) {
    // A name longer than kStationNameMaxBytes bytes, counted in UTF-8, is refused with a message
    // and not saved.
    plat::ui::MessageBox(this, LoadResString(564), LoadResString(491), plat::ui::MB_OK);
    return;
  }
  SetText(g.szStationName, name);
  Save();
}

void CPc_seting::OnDisplayMode(int box, bool checked) {
  int &mode = m_ctx.config.global.nDisplayMode;
  if (checked) {
    // Checking RGB gives mode 2 and clears no-card; checking no-card gives 3 and clears RGB;
    // unchecking either gives 0.
    mode = box == kRgbMode ? kDisplayRgb : kDisplayNoCard;
    Box(box == kRgbMode ? kNoCardMode : kRgbMode)->setChecked(false);
  } else {
    mode = 0;
  }
  // Only the no-card box passes the mode to the capture API, including 0 when it is unchecked.
  if (box == kNoCardMode && m_ctx.capture.SetDisplayCard_Mode) m_ctx.capture.SetDisplayCard_Mode(mode);
  Save();
}

void CPc_seting::OnSkinSwitch() {
  const int written = SwitchSkinFile(m_ctx.programFolder, m_nSkin);
  // A failed write returns -1 and leaves m_nSkin unchanged.
  if (written >= 0) m_nSkin = written;
}

void CPc_seting::OnCheckVersion() {
  LaunchUpdater(m_ctx.programFolder);
  // Logged whatever LaunchUpdater returned.
  Log(LoadResString(665));
}

}  // namespace station::settings
