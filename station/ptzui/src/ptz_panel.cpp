/*
 * Shows a frameless floating PTZ panel of bitmap keys, and a small preset window that the panel
 * opens beside itself. Both install themselves as event filters on their own buttons. A left press
 * sends a command for the current channel, and a left release goes through StopPtzOnRelease. The
 * preset window is created on first use and is hidden rather than destroyed when closed; m_bShown
 * records whether it is up.
 */
#include "station/ptzui/ptz_panel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/controls/bitmap_button.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "station/ptzui/page_widgets.h"

namespace station::ptzui {
namespace {

constexpr int kPanelWidth = 111, kPanelHeight = 342;
// The preset form opens kFormWidth to the left of the panel, so its right edge meets the panel's
// left edge.
constexpr int kFormWidth = 230, kFormHeight = 100;
// These three keys act through clicked connections instead of the press filter: return hides the
// panel, auto starts a scan, and preset opens the form.
constexpr int kReturnKey = 1279, kAutoKey = 1282, kPresetKey = 1015;

// The four bitmap ids go to SetBitmapsAt in the order stored, followed by the key's position.
struct KeyPlace {
  int id;
  int bitmaps[4];
  int x, y;
};
constexpr KeyPlace kKeys[] = {
    {1279, {790, 789, 791, 790}, 7, 8},    {1280, {793, 792, 794, 793}, 37, 35},  {1281, {801, 803, 802, 801}, 12, 60},
    {1282, {805, 805, 804, 805}, 42, 63},  {1283, {795, 797, 796, 795}, 70, 60},  {1006, {798, 800, 799, 798}, 37, 90},
    {1007, {807, 806, 808, 807}, 13, 162}, {1009, {818, 817, 819, 818}, 15, 220}, {1011, {821, 820, 822, 821}, 13, 266},
    {1008, {810, 809, 811, 810}, 80, 160}, {1010, {824, 823, 825, 824}, 80, 216}, {1014, {827, 826, 828, 827}, 80, 262},
    {1015, {813, 815, 816, 813}, 13, 292}, {1017, {814, 814, 814, 814}, 43, 310}, {1016, {812, 812, 812, 812}, 74, 290},
};

// The type is compared before the cast, so only a mouse event of the given type is read as
// QMouseEvent.
bool IsLeft(QEvent *event, QEvent::Type type) {
  return event->type() == type && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

bool IsEnterOrEscape(QKeyEvent *event) {
  const int k = event->key();
  return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
}

}  // namespace

// A stop is sent only while PTZ control is on and the controller reports movement, so an idle
// release sends nothing.
void StopPtzOnRelease(StationPageContext &ctx, CPtzControl &ptz) {
  const int cur = ctx.Current();
  if (ctx.Channel(cur).bPtzControl && ptz.Moving()) ptz.PtzStop(cur);
}

// ---- CDlgPtzPosForm ---------------------------------------------------------------------------

CDlgPtzPosForm::CDlgPtzPosForm(const StationPageContext &context, CPtzControl &ptz, QWidget *parent)
    : QWidget(parent, Qt::Tool), ctx_(context), ptz_(ptz) {
  setWindowTitle(QStringLiteral("预置位设置"));
  setFixedSize(kFormWidth, kFormHeight);
  channel_ = MakeEdit(this, 1092, 10, 10, 60);
  // The channel field only displays the 1-based current channel.
  channel_->setEnabled(false);
  presets_ = MakeCombo(this, 1015, 80, 10, 140);
  const struct {
    int id;
    const char *text;
    int x;
  } buttons[] = {{3, "设置", 10}, {4, "调用", 82}, {5, "删除", 154}};
  for (const auto &b : buttons)
    MakeButton(this, b.id, QString::fromUtf8(b.text), b.x, 56, 66)->installEventFilter(this);
  // Combo index 0 is preset 1. The chosen number is held in the controller, and set, call and
  // delete then act on it.
  connect(presets_, qOverload<int>(&QComboBox::activated), this, [this](int index) { ptz_.SetPreset(index + 1); });
}

// m_x and m_y must be set before this is called; OnPresetKey sets them from the panel's own
// position.
void CDlgPtzPosForm::Place() {
  setGeometry(m_x, m_y, kFormWidth, kFormHeight);
  RefreshPresetForm();
}

// The list always holds 1..256 and selects the controller's preset: a preset of 7 selects index 6.
// A preset of 0 gives index -1, which leaves no item selected.
void CDlgPtzPosForm::RefreshPresetForm() {
  channel_->setText(QString::number(ctx_.Current() + 1));
  presets_->clear();
  for (int i = 1; i <= 256; ++i) presets_->addItem(QString::number(i));
  presets_->setCurrentIndex(ptz_.Preset() - 1);
}

// Set, call and delete act on the press, not the click. The result of QWidget::eventFilter is
// passed on so the buttons still process the event.
bool CDlgPtzPosForm::eventFilter(QObject *watched, QEvent *event) {
  if (IsLeft(event, QEvent::MouseButtonPress)) {
    const int cur = ctx_.Current();
    switch (plat::ui::ControlId(static_cast<QWidget *>(watched))) {
      case 3:
        ptz_.PtzSetPreset(cur);
        break;
      case 4:
        ptz_.PtzGotoPreset(cur);
        break;
      case 5:
        ptz_.PtzClearPreset(cur);
        break;
      default:
        break;
    }
  } else if (IsLeft(event, QEvent::MouseButtonRelease)) {
    StopPtzOnRelease(ctx_, ptz_);
  }
  return QWidget::eventFilter(watched, event);
}

void CDlgPtzPosForm::keyPressEvent(QKeyEvent *event) {
  if (IsEnterOrEscape(event)) return event->accept();
  QWidget::keyPressEvent(event);
}

// Ignoring the close and hiding keeps the object for OnPresetKey to show again, and clearing
// m_bShown lets it do so.
void CDlgPtzPosForm::closeEvent(QCloseEvent *event) {
  m_bShown = 0;
  event->ignore();
  hide();
}

// ---- CPtzFormCtl ------------------------------------------------------------------------------

CPtzFormCtl::CPtzFormCtl(const StationPageContext &context, CPtzControl &ptz, int x, int y, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ctx_(context), ptz_(ptz), m_x(x), m_y(y) {
  setGeometry(m_x, m_y, kPanelWidth, kPanelHeight);
  for (const KeyPlace &k : kKeys) {
    auto *b = new vexo::controls::CJButton(this, k.id);
    b->SetBitmapsAt(k.bitmaps[0], k.bitmaps[1], k.bitmaps[2], k.bitmaps[3], k.x, k.y);
    b->installEventFilter(this);
  }
  // Only these ten keys send commands on press. 1279, 1282 and 1015 are handled through clicks,
  // and 1016 and 1017 are in neither place.
  const std::pair<int, PtzKey> keys[] = {
      {1280, PtzKey::Up},       {1006, PtzKey::Down},      {1281, PtzKey::Left},   {1283, PtzKey::Right},
      {1008, PtzKey::FocusFar}, {1007, PtzKey::FocusNear}, {1014, PtzKey::ZoomIn}, {1011, PtzKey::ZoomOut},
      {1010, PtzKey::IrisOpen}, {1009, PtzKey::IrisClose},
  };
  // keys_ is keyed by widget pointer, looked up by control id from the buttons created above.
  for (const auto &[id, key] : keys) keys_[plat::ui::FindControl(this, id)] = key;
  connect(static_cast<QAbstractButton *>(plat::ui::FindControl(this, kReturnKey)), &QAbstractButton::clicked, this,
          &QWidget::hide);
  connect(static_cast<QAbstractButton *>(plat::ui::FindControl(this, kAutoKey)), &QAbstractButton::clicked, this,
          [this] { ptz_.PtzAutoScan(ctx_.Current()); });
  connect(static_cast<QAbstractButton *>(plat::ui::FindControl(this, kPresetKey)), &QAbstractButton::clicked, this,
          &CPtzFormCtl::OnPresetKey);
}

// The form is built once, placed at (m_x - 230, m_y + 250): a panel at (800, 100) puts it at (570,
// 350). Later presses only refresh and show it, and do nothing while it is already showing.
void CPtzFormCtl::OnPresetKey() {
  if (!presetForm_) {
    presetForm_ = new CDlgPtzPosForm(ctx_, ptz_, this);
    presetForm_->m_x = m_x - kFormWidth;
    presetForm_->m_y = m_y + 250;
    presetForm_->Place();
  }
  if (presetForm_->m_bShown) return;
  presetForm_->RefreshPresetForm();
  presetForm_->show();
  presetForm_->m_bShown = 1;
}

bool CPtzFormCtl::eventFilter(QObject *watched, QEvent *event) {
  if (IsLeft(event, QEvent::MouseButtonPress)) {
    const int cur = ctx_.Current();
    const ChannelConfig &settings = ctx_.Channel(cur);
    const auto key = keys_.find(watched);
    // Sends a command only when PTZ control is on and the pressed widget is one of the ten mapped
    // keys.
    if (settings.bPtzControl && key != keys_.end()) SendPtzKey(ptz_, cur, settings, key->second);
  } else if (IsLeft(event, QEvent::MouseButtonRelease)) {
    StopPtzOnRelease(ctx_, ptz_);
  }
  return QWidget::eventFilter(watched, event);
}

void CPtzFormCtl::mouseReleaseEvent(QMouseEvent *event) {
  // A left release on the panel's own background also goes through the stop check.
  if (event->button() == Qt::LeftButton) StopPtzOnRelease(ctx_, ptz_);
  QWidget::mouseReleaseEvent(event);
}

void CPtzFormCtl::keyPressEvent(QKeyEvent *event) {
  if (IsEnterOrEscape(event)) return event->accept();  // the panel never closes by keyboard
  QWidget::keyPressEvent(event);
}

// The background bitmap is tiled over the whole panel. The captions are centred in a 45-wide box
// at x 35, between the left key column near x 13 and the right column at x 80.
void CPtzFormCtl::paintEvent(QPaintEvent *) {
  QPainter p(this);
  vexo::controls::TileBitmap(p, rect(), plat::ui::LoadBitmap(788));
  // What the key pairs between the direction pad and the presets change.
  p.setPen(QColor(0xB8, 0xBE, 0xC8));
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  const struct {
    const char *text;
    int y;
  } captions[] = {{"Focus", 162}, {"Iris", 219}, {"Zoom", 265}};
  for (const auto &c : captions) p.drawText(QRect(35, c.y, 45, 20), Qt::AlignCenter, QString::fromLatin1(c.text));
}

}  // namespace station::ptzui
