/*
 * Builds the pan-tilt-zoom settings page for one channel: camera type, serial line, protocol,
 * address, speed, flips, a cruise list and a pad of direction keys. RefreshPtzPage copies the
 * current ChannelConfig into the widgets with their signals silenced. Each combo and check box
 * handler writes its own field back at once, mostly under StationConfigLock, and saves. Apply
 * writes every widget in one pass. An application-wide event filter turns a left press on a
 * direction key into a PTZ command and any left release inside the page into a stop. Platform
 * messages from the cruise list validate its stay cells.
 */
#include "station/ptzui/ptz_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/controls/list_controls.h"
#include "platform/ui/static_text.h"
#include "station/core/config_file.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/ptzui/video_tables.h"

namespace station::ptzui {
namespace {

// kCruiseListId is both the cruise list's control id and the wParam that OnMessage matches. Column
// kDwellColumn holds the stay value and is the only editable column, since column 0 is made
// read-only.
constexpr int kCruiseListId = 1233, kDwellColumn = 1;

// A dwell cell keeps its text when it is empty or holds a digit or a point.
bool KeepsDwellText(const QString &text) {
  if (text.isEmpty()) return true;
  for (QChar ch : text)
    if ((ch >= u'0' && ch <= u'9') || ch == u'.') return true;
  return false;
}

// QCheckBox emits toggled even for setChecked from code. SetChecked blocks it so a refresh never
// runs OnFlip, OnPtzControl or OnAutoCruise, and nothing is written back or saved. Select does the
// same for a combo's index signals.
void Select(QComboBox *combo, int index) {
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

void SetChecked(QCheckBox *box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

}  // namespace

CYuntai_Seting::CYuntai_Seting(const StationPageContext &context, CPtzControl &ptz, QWidget *parent)
    : SettingsPage(parent),
      ctx_(context),
      ptz_(ptz),
      port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })) {
  preview_ = MakePagePreview(this);

  // Wide enough for the longest camera type ("Controlled Camera") whole.
  MakeGroup(this, 1172, ResText(525), 260, 4, 432, 52);
  MakeLabel(this, 0, ResText(526), 270, 24, 106, 22);
  channel_ = MakeCombo(this, 1049, 376, 22, 80);
  MakeLabel(this, 0, ResText(528), 462, 24, 94, 22);
  cameraType_ = MakeCombo(this, 1050, 556, 22, 132);

  MakeGroup(this, 1259, ResText(527), 260, 60, 390, 190);
  // Each entry gives where the created combo pointer is stored, its control id, its label's string
  // id and its top-left corner.
  const struct {
    CloseUpComboBox **combo;
    int id;
    unsigned label;
    int x, y;
  } combos[] = {{&protocol_, 1051, 529, 270, 80},  {&com_, 1053, 531, 476, 80},     {&baud_, 1054, 532, 270, 108},
                {&dataBits_, 1055, 533, 476, 108}, {&parity_, 1056, 534, 270, 136}, {&stopBits_, 1057, 536, 476, 136}};
  for (const auto &c : combos) {
    // The left column's labels ("Control Protocol：") need more room than the right one's.
    const int labelWidth = c.x == 270 ? 106 : 96;
    MakeLabel(this, 0, ResText(c.label), c.x, c.y + 2, labelWidth, 22);
    *c.combo = MakeCombo(this, c.id, c.x + labelWidth, c.y, c.x == 270 ? 90 : 74);
  }
  MakeLabel(this, 0, ResText(530), 270, 166, 106, 22);
  address_ = MakeEdit(this, 1238, 376, 164, 90);
  MakeLabel(this, 0, ResText(535), 476, 166, 60, 22);
  speed_ = MakeSlider(this, 1035, 0, 63, 536, 166, 110);
  speed_->setPageStep(8);
  flipLeftRight_ = MakeCheck(this, 1039, ResText(717), 270, 194, 180);
  flipUpDown_ = MakeCheck(this, 1040, ResText(718), 476, 194, 170);
  // These two boxes get zero width and are hidden. They are still loaded by RefreshPtzPage and
  // written back by OnApply, so their stored values survive an apply.
  lensReverse_ = MakeCheck(this, 1041, QStringLiteral("镜头反转"), 270, 194, 0);
  focusReverse_ = MakeCheck(this, 1042, QStringLiteral("焦距反转"), 270, 194, 0);
  lensReverse_->hide();
  focusReverse_->hide();
  ptzControl_ = MakeCheck(this, 1044, ResText(537), 270, 220, 200);

  const struct {
    int id;
    QString text;
    int x, y;
    PtzKey key;
    unsigned log;
  } keys[] = {
      {1043, ResText(556), 270, 262, PtzKey::UpLeft, 556},  {1038, ResText(557), 326, 262, PtzKey::Up, 548},
      {1242, ResText(558), 382, 262, PtzKey::UpRight, 558}, {1235, ResText(559), 270, 294, PtzKey::Left, 550},
      {1234, ResText(560), 382, 294, PtzKey::Right, 551},   {1241, ResText(561), 270, 326, PtzKey::DownLeft, 561},
      {1236, ResText(562), 326, 326, PtzKey::Down, 549},    {1244, ResText(563), 382, 326, PtzKey::DownRight, 563},
  };
  // keys_ maps each direction button to its PtzKey and the string id logged on press; eventFilter
  // finds the pressed widget here. The centre [A] key is kept apart in autoKey_ and is not in
  // keys_.
  for (const auto &k : keys) keys_[MakeButton(this, k.id, k.text, k.x, k.y, 52, 28)] = {k.key, k.log};
  auto *autoKey = MakeButton(this, 1237, QStringLiteral("[A]"), 326, 294, 52, 28);
  autoKey_ = autoKey;
  auto *apply = MakeButton(this, 1239, ResText(471), 470, 262, 176);
  auto *applyAll = MakeButton(this, 1240, ResText(473), 470, 294, 176);
  MakeHelpLink(this, 1184, "云台设置详细界面介绍", ctx_.config.global.nSkinVariant, 470, 330, 176);

  MakeGroup(this, 1260, ResText(538), 10, 196, 246, 296);
  cruise_ = new vexo::controls::CComboListCtrl(this, kCruiseListId);
  cruise_->setGeometry(16, 216, 234, 244);
  cruise_->setColumnCount(2);
  cruise_->setHeaderLabels({ResText(523), ResText(524)});
  cruise_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  cruise_->setRootIsDecorated(false);
  {
    // Both columns inside the list's visible width (beside its scroll bar, the 256 rows never fit):
    // the stay column as wide as its title up to half of it, the preset column the rest. A title
    // still too wide is its column's tooltip.
    QHeaderView *header = cruise_->header();
    // room is the list width less both frame edges and the scroll bar. With a 1-pixel frame and a
    // 17-pixel bar, room = 234 - 2 - 17 = 215, so the stay column gets at most 107 and the preset
    // column the remainder.
    const int room = cruise_->width() - 2 * cruise_->frameWidth() -
                     cruise_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cruise_->verticalScrollBar());
    const int stay = std::min(plat::ui::HeaderTitleWidth(header, ResText(524)), room / 2);
    header->setStretchLastSection(true);
    cruise_->setColumnWidth(0, room - stay);
    cruise_->setColumnWidth(1, stay);
    plat::ui::TipCutHeaders(cruise_);
  }
  cruise_->m_readOnlyColumns = {0};
  autoCruise_ = MakeCheck(this, 1045, ResText(707), 16, 464, 200);

  // activated is emitted only for a user's choice, so the index changes made by RefreshPtzPage
  // never reach these handlers.
  connect(channel_, qOverload<int>(&QComboBox::activated), this, &CYuntai_Seting::OnChannelSelected);
  connect(cameraType_, qOverload<int>(&QComboBox::activated), this, &CYuntai_Seting::OnCameraType);
  // A protocol choice is only logged here; nPtzProtocol is written by OnApply alone.
  connect(protocol_, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { ctx_.Log(EntryLogText(683, protocol_->itemText(index).toStdString())); });
  // A pointer to the ChannelConfig field travels with each combo. One handler, OnLineSelected,
  // then serves all five serial-line combos.
  const struct {
    CloseUpComboBox *combo;
    int32_t ChannelConfig::*field;
    unsigned log;
  } lines[] = {{com_, &ChannelConfig::nComIndex, 679},
               {baud_, &ChannelConfig::nBaudIndex, 680},
               {dataBits_, &ChannelConfig::nDataBitsIndex, 684},
               {parity_, &ChannelConfig::nParityIndex, 681},
               {stopBits_, &ChannelConfig::nStopBitsIndex, 682}};
  for (const auto &l : lines)
    connect(l.combo, qOverload<int>(&QComboBox::activated), this,
            [this, l](int index) { OnLineSelected(l.combo, l.field, l.log, index); });
  connect(flipLeftRight_, &QCheckBox::toggled, this, [this](bool on) { OnFlip(&ChannelConfig::bFlipLeftRight, on); });
  connect(flipUpDown_, &QCheckBox::toggled, this, [this](bool on) { OnFlip(&ChannelConfig::bFlipUpDown, on); });
  connect(ptzControl_, &QCheckBox::toggled, this, &CYuntai_Seting::OnPtzControl);
  connect(autoCruise_, &QCheckBox::toggled, this, &CYuntai_Seting::OnAutoCruise);
  // The scan starts on the [A] key's click, after release; eventFilter only logs its press.
  connect(autoKey, &QPushButton::clicked, this, [this] { ptz_.PtzAutoScan(ctx_.Current()); });
  connect(apply, &QPushButton::clicked, this, &CYuntai_Seting::OnApply);
  connect(applyAll, &QPushButton::clicked, this, &CYuntai_Seting::OnApplyToAll);

  // A release anywhere in the page stops the camera: every widget's mouse events pass here.
  qApp->installEventFilter(this);
  RefreshPtzPage();
}

// The filter is on qApp, so it must come off before the page goes, or the application would call
// into a destroyed object.
CYuntai_Seting::~CYuntai_Seting() { qApp->removeEventFilter(this); }

// The clamped channel goes into the shared current index first, because RefreshPtzPage reads
// everything through ctx_.Current().
void CYuntai_Seting::Activate(int currentChannel) {
  ctx_.channels.current.store(StationPageContext::ClampChannel(currentChannel));
  StartPreviewIn(ctx_, preview_, ctx_.Current());
  RefreshPtzPage();
}

// Leaving the page gives the current channel's video back to the main view.
void CYuntai_Seting::Deactivate() { ctx_.ShowInMainView(ctx_.Current()); }

// A filled camera-type combo marks every list as filled, so later refreshes skip this. Config
// fields store positions in these lists, so their order is the stored meaning: baud index 3 is
// "9600", and stop-bits index 1 is "1.5".
void CYuntai_Seting::FillListsOnce() {
  if (cameraType_->count() > 0) return;
  cameraType_->addItems({ResText(539), ResText(540), ResText(541)});
  protocol_->addItems({QStringLiteral("Pelco-D"), QStringLiteral("Pelco-P"), QStringLiteral("Pelco-D1")});
  for (int i = 1; i <= 36; ++i) com_->addItem(QStringLiteral("COM%1").arg(i));
  for (const char *b : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}) baud_->addItem(b);
  dataBits_->addItems({QStringLiteral("7"), QStringLiteral("8")});
  parity_->addItems({ResText(553), ResText(554), ResText(555)});
  stopBits_->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
}

// The channel combo is rebuilt on every refresh from the live channel count. Index 4, for example,
// shows the string-455 text followed by "05".
void CYuntai_Seting::RefreshPtzPage() {
  const int cur = ctx_.Current();
  const ChannelConfig &c = ctx_.CurrentChannel();
  {
    const QSignalBlocker block(channel_);
    channel_->clear();
    for (int i = 0; i < ctx_.channels.count.load(); ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%s %02d", LoadResString(455).c_str(), i + 1);
      channel_->addItem(QString::fromUtf8(text));
    }
    channel_->setCurrentIndex(cur);
  }
  FillListsOnce();
  Select(cameraType_, c.nCameraType);
  // Camera type 0 is the fixed camera.
  if (c.nCameraType == 0) {
    // A fixed camera: the PTZ controls are greyed and keep what they showed.
    EnablePtzControls(false);
  } else {
    Select(protocol_, c.nPtzProtocol);
    Select(com_, c.nComIndex);
    Select(baud_, c.nBaudIndex);
    Select(dataBits_, c.nDataBitsIndex);
    Select(stopBits_, c.nStopBitsIndex);
    Select(parity_, c.nParityIndex);
    SetChecked(flipLeftRight_, c.bFlipLeftRight != 0);
    SetChecked(flipUpDown_, c.bFlipUpDown != 0);
    SetChecked(lensReverse_, c.bLensReverse != 0);
    SetChecked(focusReverse_, c.bFocusReverse != 0);
    address_->setText(QString::number(c.nPtzAddress));
    EnablePtzControls(true);
  }
  // The cruise rows are rebuilt from config. Row k shows k + 1 as two digits (k = 0 gives "01"), a
  // check box from anCruiseA[k] and the stay value anCruiseB[k].
  cruise_->clear();
  for (int k = 0; k < kCruiseEntries; ++k) {
    auto *row = new QTreeWidgetItem(
        cruise_, {QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0')), QString::number(c.anCruiseB[k])});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, c.anCruiseA[k] != 0 ? Qt::Checked : Qt::Unchecked);
    row->setTextAlignment(1, Qt::AlignCenter);
  }
  {
    const QSignalBlocker block(speed_);
    speed_->setValue(c.nPtzSpeed);
  }
  // Only a stored value of exactly 1 ticks these two boxes, whereas the flip boxes tick on any
  // nonzero value.
  SetChecked(ptzControl_, c.bPtzControl == 1);
  SetChecked(autoCruise_, c.bAutoCruise == 1);
}

// Greys the serial-line, address, flip and control widgets, the direction keys and [A]. The camera
// type and channel combos stay enabled, so a fixed camera can still be switched back. The speed
// slider and cruise list are not touched.
void CYuntai_Seting::EnablePtzControls(bool enable) {
  for (QWidget *w :
       std::initializer_list<QWidget *>{protocol_, com_, baud_, dataBits_, parity_, stopBits_, address_, flipLeftRight_,
                                        flipUpDown_, lensReverse_, focusReverse_, ptzControl_})
    w->setEnabled(enable);
  for (const auto &[key, command] : keys_) static_cast<QWidget *>(key)->setEnabled(enable);
  static_cast<QWidget *>(autoKey_)->setEnabled(enable);
}

// An index outside 0..kChannelCount-1 does nothing. Otherwise the preview moves, the page reloads,
// and the log entry takes the config of the chosen channel.
void CYuntai_Seting::OnChannelSelected(int index) {
  if (index < 0 || index >= kChannelCount) return;
  MovePreviewToPage(ctx_, preview_, index);
  RefreshPtzPage();
  ctx_.Log(ChannelLogText(673, index, ctx_.Channel(index)));
  ctx_.Save();
}

// The lock is released before RefreshPtzPage, which then greys or enables the PTZ controls for the
// new type.
void CYuntai_Seting::OnCameraType(int index) {
  {
    std::lock_guard lock(StationConfigLock());
    ctx_.CurrentChannel().nCameraType = index;
  }
  RefreshPtzPage();
  ctx_.Log(EntryLogText(678, cameraType_->itemText(index).toStdString()));
  ctx_.Save();
}

// Writes the list position itself. Choosing the fourth baud entry, for example, stores 3 in
// nBaudIndex.
void CYuntai_Seting::OnLineSelected(CloseUpComboBox *combo, int32_t ChannelConfig::*field, unsigned logId, int index) {
  // The controller reopens the port on its next command, since the line settings differ.
  {
    std::lock_guard lock(StationConfigLock());
    ctx_.CurrentChannel().*field = index;
  }
  ctx_.Log(EntryLogText(logId, combo->itemText(index).toStdString()));
  ctx_.Save();
}

// The new flip value takes effect on the next key press, since SendPtzKey reads it from the
// channel config each time.
void CYuntai_Seting::OnFlip(int32_t ChannelConfig::*field, bool on) {
  ctx_.CurrentChannel().*field = on ? 1 : 0;
  ctx_.Save();
}

void CYuntai_Seting::ClosePortIfOpen() {
  if (ptz_.PortOpen()) ptz_.ClosePtzPort();
}

// The port is closed before the setting changes. While bPtzControl is 0, both eventFilters ignore
// presses.
void CYuntai_Seting::OnPtzControl(bool on) {
  ClosePortIfOpen();
  {
    std::lock_guard lock(StationConfigLock());
    ctx_.CurrentChannel().bPtzControl = on ? 1 : 0;
  }
  ctx_.Save();
  ctx_.Log(LoadResString(693));
}

// Starting the cruise takes no channel, while stopping it names the current one.
void CYuntai_Seting::OnAutoCruise(bool on) {
  {
    std::lock_guard lock(StationConfigLock());
    ctx_.CurrentChannel().bAutoCruise = on ? 1 : 0;
  }
  if (on)
    ptz_.StartPtzCruise();
  else
    ptz_.StopPtzCruise(ctx_.Current());
  ctx_.Save();
}

// Every widget is written into the current channel under one lock. The cruise loop stops at
// kCruiseEntries or at the row count, whichever is smaller. Closing the port after the save lets
// the next command reopen it with the new line settings.
void CYuntai_Seting::OnApply() {
  const int cur = ctx_.Current();
  {
    std::lock_guard lock(StationConfigLock());
    ChannelConfig &c = ctx_.CurrentChannel();
    c.nCameraType = cameraType_->currentIndex();
    c.nPtzProtocol = protocol_->currentIndex();
    c.nPtzAddress = LeadingNumber(address_->text().toStdString());
    c.nComIndex = com_->currentIndex();
    c.nBaudIndex = baud_->currentIndex();
    c.nDataBitsIndex = dataBits_->currentIndex();
    c.nParityIndex = parity_->currentIndex();
    c.nStopBitsIndex = stopBits_->currentIndex();
    c.bFlipLeftRight = flipLeftRight_->isChecked() ? 1 : 0;
    c.bFlipUpDown = flipUpDown_->isChecked() ? 1 : 0;
    c.bLensReverse = lensReverse_->isChecked() ? 1 : 0;
    c.bFocusReverse = focusReverse_->isChecked() ? 1 : 0;
    for (int k = 0; k < kCruiseEntries && k < cruise_->topLevelItemCount(); ++k) {
      const QTreeWidgetItem *row = cruise_->topLevelItem(k);
      c.anCruiseA[k] = row->checkState(0) == Qt::Checked ? 1 : 0;
      c.anCruiseB[k] = LeadingNumber(row->text(kDwellColumn).toStdString());
    }
    c.nPtzSpeed = speed_->value();
  }
  ctx_.Save();
  ClosePortIfOpen();
  ctx_.Log(ChannelLogText(668, cur, ctx_.Channel(cur)));
}

// This spreads what the current channel already holds in config. Edits on the page that were not
// yet applied are not copied.
void CYuntai_Seting::OnApplyToAll() {
  {
    std::lock_guard lock(StationConfigLock());
    CopyPtzSettingsToAll(ctx_.config, ctx_.Current());
  }
  ctx_.Save();
  ClosePortIfOpen();
  ctx_.Log(LoadResString(670));
}

// Answers 0 for any message that is not a valid-characters query from the cruise list. A query
// without edit info or list, or for another column, answers 1. A stay cell that KeepsDwellText
// rejects is emptied before answering 0.
intptr_t CYuntai_Seting::OnMessage(const plat::ui::Message &m) {
  if (m.msg != vexo::controls::WM_COMBOLIST_GET_VALID_CHARS || m.wParam != kCruiseListId) return 0;
  const auto *edit = reinterpret_cast<const vexo::controls::ListEditInfo *>(m.lParam);
  if (!edit || !edit->list || edit->column != kDwellColumn) return 1;
  if (!KeepsDwellText(edit->text)) edit->list->SetCellText(edit->row, edit->column, QString());
  return 0;
}

// Sees events for every object in the application. It acts only on left presses and releases on
// this page or its descendants while the current channel has bPtzControl set. It always returns
// false, so the buttons still get their events and [A] still emits clicked.
bool CYuntai_Seting::eventFilter(QObject *watched, QEvent *event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  auto *mouse = static_cast<QMouseEvent *>(event);
  auto *widget = qobject_cast<QWidget *>(watched);
  if (mouse->button() != Qt::LeftButton || !widget || (widget != this && !isAncestorOf(widget))) return false;
  const int cur = ctx_.Current();
  const ChannelConfig &settings = ctx_.Channel(cur);
  if (!settings.bPtzControl) return false;
  if (type == QEvent::MouseButtonRelease) {
    // A release passed on from a child to its parent is one release: stop once.
    if (mouse->timestamp() == lastRelease_) return false;
    lastRelease_ = mouse->timestamp();
    // A release stops the camera whichever widget gets it, greyed ones included.
    ptz_.PtzStop(cur);
    return false;
  }
  if (!widget->isEnabled()) return false;  // a greyed key (fixed camera) moves nothing
  // Pressing [A] only writes a log line; the scan itself comes from the clicked connection.
  if (watched == autoKey_) {
    ctx_.Log(LoadResString(672) + ":AUTORUN");
  } else if (const auto key = keys_.find(watched); key != keys_.end()) {
    SendPtzKey(ptz_, cur, settings, key->second.first);
    ctx_.Log(LoadResString(672) + ":" + LoadResString(key->second.second));
  }
  return false;
}

void CYuntai_Seting::keyPressEvent(QKeyEvent *event) {
  // Enter and Return are swallowed here; every other key goes to SettingsPage.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
  SettingsPage::keyPressEvent(event);
}

}  // namespace station::ptzui
