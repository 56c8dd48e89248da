/*
 * Runs the alarm page of the settings dialog. The constructor builds the controls, lays them out
 * and connects each one to a handler. It then fills them from the current channel's settings and
 * binds the live view when motion alarm is on. Each handler returns early while `filling_` is set,
 * writes into the station settings and calls the capture library through `CallCapture`, so a
 * missing export is logged instead of crashing. All handlers except the mail edits then save.
 * `Channel()` and `Handle()` both read the current channel shared in `CaptureChannels`, so every
 * handler acts on whichever channel the main window or the channel combo last stored.
 */
#include "station/alarmui/motion_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/controls/captions.h"
#include "platform/system.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::alarmui {

namespace {

// Control ids of the page's template.
enum : int {
  // Each widget carries one of these numbers through `SetControlId`, so it can be found by the
  // template's id; the handler declarations in the header use the same numbers.
  kIdView = 1085, kIdChannel = 1049, kIdMotionAlarm = 1227, kIdSensitivity = 1229, kIdMail = 1228,
  kIdBuzzer = 1230, kIdAlarmRecord = 1231, kIdVideoLoss = 1232, kIdSound = 1234, kIdSoundFile = 1270,
  kIdChooseSound = 1001, kIdContinuousSound = 1237, kIdMailTo = 1043, kIdSubject = 1042, kIdSmtp = 1044,
  kIdSender = 1045, kIdPassword = 1046, kIdHelp = 1262,
};

// String-table texts.
enum : uint32_t {
  kStrChannelSelect = 526, kStrChannel = 455, kStrMotionGroup = 513, kStrMotionAlarm = 515, kStrSensitivity = 514,
  kStrAreaTip = 518, kStrMail = 603, kStrBuzzer = 604, kStrAlarmRecord = 608, kStrVideoLoss = 644,
  kStrSound = 648, kStrContinuousSound = 1237, kStrMailGroup = 519, kStrMailTo = 521, kStrSubject = 520,
  kStrSmtp = 711, kStrSender = 712, kStrPassword = 713, kStrChooseChannel = 673, kStrMotionOn = 676,
  kStrMotionOff = 677,
};

// `ViewRect` is derived from the widget's actual size, so with this fixed size the shrunk
// rectangle is {1, 1, 351, 287}.
constexpr int kViewWidth = 352, kViewHeight = 288;  // a CIF picture, unscaled
// The byte size of the channel's sound path field, terminator included: the edit allows one
// character less, and `OnChooseSoundFile` refuses paths of this length or more.
constexpr size_t kSoundFileBytes = sizeof(ChannelConfig::szAlarmSound);

QString Res(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

// The static mutex lets any thread call this. `insert` reports a text it has already seen as not
// new, so each distinct text is logged at most once per process, and later calls with it do
// nothing.
void LogMissingOnce(const char *what) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> hold(mutex);
  if (logged.insert(what).second) LogDebug("alarm page: %s is missing \n", what);
}

// Returns -1 without calling when the export was not resolved, otherwise whatever the export
// returns; every caller on this page ignores the result.
template <typename F, typename... Args>
int CallCapture(F function, const char *name, Args... args) {
  if (!function) {
    LogMissingOnce(name);
    return -1;
  }
  return function(args...);
}

QCheckBox *MakeCheck(QWidget *parent, int id, uint32_t textId) {
  auto *box = new QCheckBox(Res(textId), parent);
  plat::ui::SetControlId(box, id);
  return box;
}

// One character is kept back for the terminator, so a 64-byte field takes at most 63 typed
// characters.
QLineEdit *MakeEdit(QWidget *parent, int id, int fieldBytes) {
  auto *edit = new QLineEdit(parent);
  edit->setMaxLength(fieldBytes - 1);
  plat::ui::SetControlId(edit, id);
  return edit;
}

QLabel *MakeLabel(QWidget *parent, uint32_t textId) { return new QLabel(Res(textId), parent); }

}  // namespace

// All four exports are resolved into a local copy first, so `api` is left untouched when any one
// is missing; the library handle is never released, which keeps the resolved pointers valid.
bool LoadMotionPageCapture(MotionPageCapture &api, const std::string &path) {
  plat::LibraryHandle library = plat::LoadLibraryFile(path);
  if (!library) return false;
  MotionPageCapture loaded;
  loaded.StartMotionDetection =
      reinterpret_cast<decltype(loaded.StartMotionDetection)>(plat::LibrarySymbol(library, "StartMotionDetection"));
  loaded.StopMotionDetection =
      reinterpret_cast<decltype(loaded.StopMotionDetection)>(plat::LibrarySymbol(library, "StopMotionDetection"));
  loaded.AdjustMotionDetectPrecision = reinterpret_cast<decltype(loaded.AdjustMotionDetectPrecision)>(
      plat::LibrarySymbol(library, "AdjustMotionDetectPrecision"));
  loaded.Set_Main_Enable = reinterpret_cast<decltype(loaded.Set_Main_Enable)>(plat::LibrarySymbol(library, "Set_Main_Enable"));
  if (!loaded.StartMotionDetection || !loaded.StopMotionDetection || !loaded.AdjustMotionDetectPrecision ||
      !loaded.Set_Main_Enable)
    return false;
  api = loaded;
  return true;
}

// ---- CMotionView ----------------------------------------------------------------------------

CMotionView::CMotionView(CaptureChannels &channels, QWidget *parent) : VideoWidget(parent), model_(channels) {
  plat::ui::SetControlId(this, kIdView);
}

// The item data carries the command, and the checked item is whichever the model's `Menu()` state
// names, so at most one of the two is checked. Triggering an item forwards its command to the
// model. The object name, built from `kMenuMotionView`, lets tests find the menu while it is open.
QMenu *CMotionView::BuildMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menu%1").arg(kMenuMotionView));
  const MotionViewModel::MenuState state = model_.Menu();
  for (const auto &[command, textId] : {std::pair{kCommandSearchArea, kStringSearchArea},
                                        std::pair{kCommandMinTargetArea, kStringMinTargetArea}}) {
    QAction *item = menu->addAction(Res(static_cast<uint32_t>(textId)));
    item->setData(command);
    item->setCheckable(true);
    item->setChecked(command == state.checkedCommand);
    const int chosen = command;
    QObject::connect(item, &QAction::triggered, this, [this, chosen] { model_.OnCommand(chosen); });
  }
  return menu;
}

void CMotionView::mousePressEvent(QMouseEvent *event) {
  // The press position is passed to the model in the view's own pixel coordinates, and the base
  // class still gets the event afterwards.
  if (event->button() == Qt::LeftButton) model_.OnLeftButtonDown(event->position().toPoint().x(), event->position().toPoint().y());
  VideoWidget::mousePressEvent(event);
}

void CMotionView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) model_.OnLeftButtonUp(event->position().toPoint().x(), event->position().toPoint().y());
  VideoWidget::mouseReleaseEvent(event);
}

void CMotionView::contextMenuEvent(QContextMenuEvent *event) {
  // `exec` blocks until the user picks an item or dismisses the menu. A new menu is built for each
  // right-click and deleted right after, so its checked state always reflects the model at that
  // moment.
  QMenu *menu = BuildMenu();
  menu->exec(event->globalPos());
  delete menu;
}

// ---- CMotion_Seting -------------------------------------------------------------------------

const char *CMotion_Seting::HelpLink() { return "https://www.castora.example/help/alarm-settings"; }

// The order matters: controls first, then layout, then signal connections, then `FillPage`. The
// owner hook is set last, so a drag on the view only reaches `OnMotionRect` once the page is
// complete.
CMotion_Seting::CMotion_Seting(MotionPageServices services, QWidget *parent)
    : SettingsPage(parent), s_(std::move(services)) {
  view_ = new CMotionView(*s_.channels, this);
  view_->setFixedSize(kViewWidth, kViewHeight);

  channel_ = new QComboBox(this);
  plat::ui::SetControlId(channel_, kIdChannel);
  motionAlarm_ = MakeCheck(this, kIdMotionAlarm, kStrMotionAlarm);
  sensitivity_ = new QComboBox(this);
  plat::ui::SetControlId(sensitivity_, kIdSensitivity);
  mail_ = MakeCheck(this, kIdMail, kStrMail);
  buzzer_ = MakeCheck(this, kIdBuzzer, kStrBuzzer);
  alarmRecord_ = MakeCheck(this, kIdAlarmRecord, kStrAlarmRecord);
  videoLoss_ = MakeCheck(this, kIdVideoLoss, kStrVideoLoss);
  sound_ = MakeCheck(this, kIdSound, kStrSound);
  soundFile_ = MakeEdit(this, kIdSoundFile, static_cast<int>(kSoundFileBytes));
  soundFile_->setReadOnly(true);  // filled by the file dialog
  chooseSound_ = new QPushButton(QStringLiteral("..."), this);
  chooseSound_->setAutoDefault(false);
  plat::ui::SetControlId(chooseSound_, kIdChooseSound);
  continuousSound_ = MakeCheck(this, kIdContinuousSound, kStrContinuousSound);
  mailTo_ = MakeEdit(this, kIdMailTo, sizeof(GlobalConfig::szMailTo));
  subject_ = MakeEdit(this, kIdSubject, sizeof(GlobalConfig::szMailSubject));
  smtp_ = MakeEdit(this, kIdSmtp, sizeof(GlobalConfig::szSmtpServer));
  sender_ = MakeEdit(this, kIdSender, sizeof(GlobalConfig::szMailFrom));
  password_ = MakeEdit(this, kIdPassword, sizeof(GlobalConfig::szMailPassword));
  password_->setEchoMode(QLineEdit::Password);  // a secret is not shown on the screen
  help_ = new vexo::controls::CLabel(this, kIdHelp);
  help_->SetText(QStringLiteral("报警设置详细界面介绍"));

  // Layout: the view and the channel choice on the left, the motion settings and the actions on
  // the right, the mail settings below.
  auto *motionGroup = new QGroupBox(Res(kStrMotionGroup), this);
  // Rows: the alarm switch takes row 0, sensitivity row 1 and the area tip row 2. The five action
  // checks take rows 3 to 7, which leaves `row` at 8 for the sound file row and 9 for continuous
  // sound.
  auto *motionGrid = new QGridLayout(motionGroup);
  labels_[0] = MakeLabel(motionGroup, kStrSensitivity);
  labels_[1] = MakeLabel(motionGroup, kStrAreaTip);
  labels_[1]->setWordWrap(true);
  motionGrid->addWidget(motionAlarm_, 0, 0, 1, 2);
  motionGrid->addWidget(labels_[0], 1, 0);
  motionGrid->addWidget(sensitivity_, 1, 1);
  motionGrid->addWidget(labels_[1], 2, 0, 1, 2);
  int row = 3;
  for (QCheckBox *box : {mail_, buzzer_, alarmRecord_, videoLoss_, sound_}) motionGrid->addWidget(box, row++, 0, 1, 2);
  auto *soundRow = new QHBoxLayout;
  soundRow->addWidget(soundFile_);
  soundRow->addWidget(chooseSound_);
  motionGrid->addLayout(soundRow, row++, 0, 1, 2);
  motionGrid->addWidget(continuousSound_, row, 0, 1, 2);

  auto *mailGroup = new QGroupBox(Res(kStrMailGroup), this);
  auto *mailGrid = new QGridLayout(mailGroup);
  // Each mail entry's label and edit go two entries per grid row. Entry i goes to row i / 2, with
  // the label in column (i % 2) * 2 and the edit in the next column. The password (i = 4)
  // therefore lands on row 2, columns 0 and 1, and its label in `labels_[6]`.
  const std::pair<uint32_t, QLineEdit *> mailRows[] = {
      {kStrMailTo, mailTo_}, {kStrSubject, subject_}, {kStrSmtp, smtp_}, {kStrSender, sender_}, {kStrPassword, password_}};
  row = 0;
  for (const auto &[textId, edit] : mailRows) {
    labels_[static_cast<size_t>(2 + row)] = MakeLabel(mailGroup, textId);
    mailGrid->addWidget(labels_[static_cast<size_t>(2 + row)], row / 2, (row % 2) * 2);
    mailGrid->addWidget(edit, row / 2, (row % 2) * 2 + 1);
    ++row;
  }

  labels_[7] = MakeLabel(this, kStrChannelSelect);
  auto *left = new QVBoxLayout;
  auto *channelRow = new QHBoxLayout;
  channelRow->addWidget(labels_[7]);
  channelRow->addWidget(channel_, 1);
  left->addLayout(channelRow);
  left->addWidget(view_);
  left->addWidget(help_);
  left->addStretch(1);
  auto *top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(motionGroup, 1);
  auto *page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addWidget(mailGroup);
  page->addStretch(1);

  // `activated` and `clicked` fire only on user action, so `FillPage` setting these controls never
  // reaches a handler. `textChanged` below also fires on `setText`, which is what the `filling_`
  // guard in `OnMailEdit` is for.
  connect(channel_, &QComboBox::activated, this, [this](int index) { OnChannelSelected(index); });
  connect(motionAlarm_, &QCheckBox::clicked, this, [this](bool on) { OnMotionAlarm(on); });
  connect(sensitivity_, &QComboBox::activated, this, [this](int index) { OnSensitivity(index); });
  connect(mail_, &QCheckBox::clicked, this, [this](bool on) { OnMailOrBuzzer(&ChannelConfig::bMailOnAlarm, on); });
  connect(buzzer_, &QCheckBox::clicked, this, [this](bool on) { OnMailOrBuzzer(&ChannelConfig::bBuzzer, on); });
  connect(alarmRecord_, &QCheckBox::clicked, this, [this](bool on) { OnChannelFlag(&ChannelConfig::bAlarmRecord, on); });
  connect(videoLoss_, &QCheckBox::clicked, this, [this](bool on) { OnChannelFlag(&ChannelConfig::bVideoLossAlarm, on); });
  connect(sound_, &QCheckBox::clicked, this, [this](bool on) { OnChannelFlag(&ChannelConfig::bAlarmSound, on); });
  connect(continuousSound_, &QCheckBox::clicked, this,
          [this](bool on) { OnChannelFlag(&ChannelConfig::bContinuousSound, on); });
  connect(chooseSound_, &QPushButton::clicked, this, [this] { OnChooseSoundFile(); });
  // `Global()` is read on every keystroke rather than captured, so the edits always write into the
  // settings object the page currently has.
  connect(mailTo_, &QLineEdit::textChanged, this, [this](const QString &t) { OnMailEdit(Global().szMailTo, t); });
  connect(subject_, &QLineEdit::textChanged, this, [this](const QString &t) { OnMailEdit(Global().szMailSubject, t); });
  connect(smtp_, &QLineEdit::textChanged, this, [this](const QString &t) { OnMailEdit(Global().szSmtpServer, t); });
  connect(sender_, &QLineEdit::textChanged, this, [this](const QString &t) { OnMailEdit(Global().szMailFrom, t); });
  connect(password_, &QLineEdit::textChanged, this, [this](const QString &t) { OnMailEdit(Global().szMailPassword, t); });

  // OnInitDialog: filled, the view bound when the motion alarm is on, the page the view's owner.
  FillPage();
  // The shrunk rectangle is used when binding on construction, activation and channel change; only
  // switching the alarm on in `OnMotionAlarm` binds with the full rectangle.
  if (Channel().bMotionAlarm) SelectCurrentChannel(true);
  view_->Model().SetOwner([this](const std::array<int, 4> &points) { OnMotionRect(points); });
  // The help link is shown only for skin variant 0 with a Simplified Chinese interface; otherwise
  // it stays hidden and none of the link styling is applied.
  const bool helpShown = Global().nSkinVariant == 0 && UiLanguage() == kLangSimplifiedChinese;
  help_->setVisible(helpShown);
  if (helpShown) {
    help_->m_bNotify = true;
    help_->m_crText = QColor(255, 0, 0);
    help_->SetFontName(QStringLiteral("Arial"));
    help_->SetFontUnderline();
    help_->SetCursor(QCursor(Qt::PointingHandCursor));
    help_->m_strLink = QString::fromLatin1(HelpLink());
  }
}

// Clearing the owner stops the view's model from calling `OnMotionRect` on a page that no longer
// exists.
CMotion_Seting::~CMotion_Seting() { view_->Model().SetOwner({}); }

ChannelConfig &CMotion_Seting::Channel() {
  // The shared index is clamped, so a current channel of -1 reads channel 0 and one past the end
  // reads the last channel; `Handle()` below does not clamp.
  const int channel = std::clamp(s_.channels->current.load(), 0, kChannelCount - 1);
  return s_.config->channels[static_cast<size_t>(channel)];
}

int CMotion_Seting::Handle() const { return s_.channels->Handle(s_.channels->current.load()); }

VexoRect CMotion_Seting::ViewRect(bool shrunk) const {
  const int inset = shrunk ? 1 : 0;
  return VexoRect{inset, inset, view_->width() - inset, view_->height() - inset};
}

void CMotion_Seting::Save() {
  if (s_.saveConfig) s_.saveConfig();
  else LogMissingOnce("saving the settings");
}

// The entry reads "<text>:[<channel>]-[<channel name>]". `snprintf` cuts it at 255 bytes, and the
// number is the unclamped current channel.
void CMotion_Seting::LogChannel(uint32_t textId) {
  const int channel = s_.channels->current.load();
  char text[256];
  std::snprintf(text, sizeof text, "%s:[%d]-[%s]", LoadResString(textId).c_str(), channel,
                std::string(TextOf(Channel().szName)).c_str());
  if (s_.appendLog) s_.appendLog(text);
  else LogMissingOnce("the log table");
}

void CMotion_Seting::SelectCurrentChannel(bool shrunk) {
  // Binds the view's native handle to the current channel, so the motion library draws that
  // channel's tracking picture into it.
  s_.motion->SelectMotionChannel(ViewRect(shrunk), s_.channels->current.load(), view_->Handle());
}

// The flag is held for the whole fill, because `setText` on the mail edits emits `textChanged`,
// which would otherwise write each value straight back. Channel entries are numbered from 1 with
// two digits ("01", "02", …), up to the count clamped to `kChannelCount`.
void CMotion_Seting::FillPage() {
  filling_ = true;
  channel_->clear();
  const int count = std::clamp(s_.channels->count.load(), 0, kChannelCount);
  for (int c = 1; c <= count; ++c) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s %02d", LoadResString(kStrChannel).c_str(), c);
    channel_->addItem(QString::fromUtf8(entry));
  }
  sensitivity_->clear();
  for (int level = 0; level < kSensitivityCount; ++level) sensitivity_->addItem(QString::number(level));
  const ChannelConfig &cfg = Channel();
  // A current channel at or past the listed count leaves the combo with no selection rather than a
  // wrong one; likewise a stored sensitivity outside 0..6 selects nothing.
  channel_->setCurrentIndex(s_.channels->current.load() < count ? s_.channels->current.load() : -1);
  sensitivity_->setCurrentIndex(cfg.nMotionSensitivity >= 0 && cfg.nMotionSensitivity < kSensitivityCount
                                    ? cfg.nMotionSensitivity
                                    : -1);
  motionAlarm_->setChecked(cfg.bMotionAlarm != 0);
  // The action checks can only be changed while motion alarm is on; their handlers also check the
  // flag themselves.
  EnableActions(cfg.bMotionAlarm != 0);
  mail_->setChecked(cfg.bMailOnAlarm != 0);
  buzzer_->setChecked(cfg.bBuzzer != 0);
  alarmRecord_->setChecked(cfg.bAlarmRecord != 0);
  videoLoss_->setChecked(cfg.bVideoLossAlarm != 0);
  sound_->setChecked(cfg.bAlarmSound != 0);
  continuousSound_->setChecked(cfg.bContinuousSound != 0);
  soundFile_->setText(QString::fromUtf8(std::string(TextOf(cfg.szAlarmSound)).c_str()));
  const GlobalConfig &g = Global();
  const std::pair<QLineEdit *, std::string_view> mail[] = {{mailTo_, TextOf(g.szMailTo)},
                                                           {subject_, TextOf(g.szMailSubject)},
                                                           {smtp_, TextOf(g.szSmtpServer)},
                                                           {sender_, TextOf(g.szMailFrom)},
                                                           {password_, TextOf(g.szMailPassword)}};
  for (const auto &[edit, text] : mail) edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  filling_ = false;
}

void CMotion_Seting::EnableActions(bool on) {
  for (QWidget *box : {static_cast<QWidget *>(mail_), static_cast<QWidget *>(buzzer_),
                       static_cast<QWidget *>(alarmRecord_), static_cast<QWidget *>(videoLoss_),
                       static_cast<QWidget *>(sound_), static_cast<QWidget *>(continuousSound_)})
    box->setEnabled(on);
}

void CMotion_Seting::Activate(int currentChannel) {
  // An out-of-range channel from the dialog is ignored, and the page keeps the channel already
  // stored in `CaptureChannels`.
  if (currentChannel >= 0 && currentChannel < kChannelCount) s_.channels->current.store(currentChannel);
  FillPage();
  if (Channel().bMotionAlarm) SelectCurrentChannel(true);
}

// Unbinds every view, not just this page's, so after the page is hidden nothing keeps drawing into
// it.
void CMotion_Seting::Deactivate() { s_.motion->UnbindMotionViews(); }

void CMotion_Seting::OnChannelSelected(int index) {
  // The bound is the smaller of the live count and `kChannelCount`, matching the entries
  // `FillPage` listed.
  if (filling_ || index < 0 || index >= std::min(s_.channels->count.load(), kChannelCount)) return;
  s_.channels->current.store(index);  // the main window's current channel too
  // The settings are saved and the page refilled for the new channel before it is rebound. The
  // view's area mode is reset, so a drag on the new channel starts from the model's initial mode.
  Save();
  FillPage();
  if (Channel().bMotionAlarm) {
    SelectCurrentChannel(true);
    view_->Model().ResetMode();
  }
  LogChannel(kStrChooseChannel);
}

void CMotion_Seting::OnMotionAlarm(bool on) {
  if (filling_) return;
  ChannelConfig &cfg = Channel();
  const int channel = s_.channels->current.load();
  const int handle = Handle();
  const MotionPageCapture &api = s_.capture;
  // Switching on sets the precision from the stored sensitivity before detection starts, enables
  // the action checks, turns the main stream off and binds the view. Switching off reverses the
  // capture calls, unbinds all views, turns analysis off and stops the channel's worker. Both
  // paths save at the end.
  if (on) {
    cfg.bMotionAlarm = 1;
    CallCapture(api.AdjustMotionDetectPrecision, "AdjustMotionDetectPrecision", handle,
                static_cast<int>(cfg.nMotionSensitivity), 0, 0);
    CallCapture(api.StartMotionDetection, "StartMotionDetection", handle);
    EnableActions(true);
    CallCapture(api.Set_Main_Enable, "Set_Main_Enable", handle, 0);  // the analysis needs the main stream
    SelectCurrentChannel(false);
    LogChannel(kStrMotionOn);
  } else {
    cfg.bMotionAlarm = 0;
    CallCapture(api.StopMotionDetection, "StopMotionDetection", handle);
    EnableActions(false);
    CallCapture(api.Set_Main_Enable, "Set_Main_Enable", handle, 1);
    s_.motion->UnbindMotionViews();
    s_.motion->SetAnalysisOn(channel, false);
    s_.motion->StopMotionWorker(channel);
    LogChannel(kStrMotionOff);
  }
  Save();
}

void CMotion_Seting::OnSensitivity(int index) {
  // The combo index is the level itself, 0 most sensitive to 6 least, so it is stored and passed
  // to the capture library unchanged.
  if (filling_ || index < 0 || index >= kSensitivityCount) return;
  Channel().nMotionSensitivity = index;
  CallCapture(s_.capture.AdjustMotionDetectPrecision, "AdjustMotionDetectPrecision", Handle(), index, 0, 0);
  Save();
}

void CMotion_Seting::OnMailOrBuzzer(int32_t ChannelConfig::*field, bool on) {
  // Nothing happens while motion alarm is off. Otherwise detection on the current handle is
  // stopped, the flag written and saved, then detection restarted, so the restart picks up the
  // saved setting.
  if (filling_ || !Channel().bMotionAlarm) return;
  const int handle = Handle();
  CallCapture(s_.capture.StopMotionDetection, "StopMotionDetection", handle);
  Channel().*field = on ? 1 : 0;
  Save();
  CallCapture(s_.capture.StartMotionDetection, "StartMotionDetection", handle);
}

void CMotion_Seting::OnChannelFlag(int32_t ChannelConfig::*field, bool on) {
  // Unlike mail and buzzer, these flags are written and saved without stopping detection.
  if (filling_ || !Channel().bMotionAlarm) return;
  Channel().*field = on ? 1 : 0;
  Save();
}

void CMotion_Seting::OnChooseSoundFile() {
  std::string path;
  // The hook, when present, replaces the file dialog entirely; either way an empty path means
  // cancelled, and nothing changes.
  if (s_.chooseSoundFile) {
    path = s_.chooseSoundFile(this);
  } else {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setNameFilter(QStringLiteral("*.wav"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().front().toStdString();
  }
  if (path.empty()) return;
  // A path longer than the field is refused: a cut path would name another file.
  if (path.size() >= kSoundFileBytes) {
    LogDebug("alarm page: the sound file path is longer than %d bytes; kept the previous one \n",
             static_cast<int>(kSoundFileBytes - 1));
    return;
  }
  // The settings field, the read-only edit and the saved file are all updated only after the
  // length check has passed.
  SetText(Channel().szAlarmSound, path);
  soundFile_->setText(QString::fromStdString(path));
  Save();
}

// Only the global mail settings in memory change here. Nothing is saved, and the `filling_` check
// keeps `FillPage`'s own `setText` calls from writing back.
void CMotion_Seting::OnMailEdit(char (&field)[64], const QString &text) {
  if (filling_) return;
  // Literal text: a "%" in the subject stays as typed.
  SetText(field, text.toStdString());
}

// The view's geometry is relative to the page, so the library gets the view's rectangle in page
// coordinates, with right = left + width. Only that part of the page is repainted afterwards. The
// return value is whatever the motion library returns.
int CMotion_Seting::OnMotionRect(const std::array<int, 4> &points) {
  const QRect inPage = view_->geometry();
  const VexoRect viewRect{inPage.left(), inPage.top(), inPage.left() + inPage.width(), inPage.top() + inPage.height()};
  const int result = s_.motion->OnMotionRect(viewRect, points.data());
  update(inPage);
  return result;
}

}  // namespace station::alarmui
