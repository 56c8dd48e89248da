/*
 * Builds and runs the login panel: a frameless, fixed-size dialog that draws a background image
 * behind transparent labels and a form placed by hand. showEvent refills the form from the global
 * config each time the panel is shown. The event filter on the five input controls turns Enter
 * into a focus move or a Login click. OnLogin checks the credentials and writes them back into the
 * config before it accepts. m_bLoginOk carries the result: RunLogin resets it, OnLogin sets it,
 * and Exit leaves it at 0.
 */
#include "station/users/login_panel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <array>

#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "user_messages.h"

namespace station::users {
namespace {

// The panel is fixed to this size, and the built-in background is drawn at the same size so that
// it covers the panel exactly.
constexpr int kPanelWidth = 360;
constexpr int kPanelHeight = 230;

// The built-in background: a calm panel with a title band, drawn at the panel's size.
QImage BuiltInBackground() {
  QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient fill(0, 0, 0, kPanelHeight);
  fill.setColorAt(0, QColor(236, 240, 245));
  fill.setColorAt(1, QColor(204, 212, 222));
  p.fillRect(image.rect(), fill);
  // A 44-pixel title band across the top, with the product name drawn inside it 16 pixels in from
  // each side.
  p.fillRect(QRect(0, 0, kPanelWidth, 44), QColor(46, 84, 140));
  p.setPen(Qt::white);
  QFont font(QStringLiteral("Liberation Sans"), 14, QFont::Bold);
  p.setFont(font);
  p.drawText(QRect(16, 0, kPanelWidth - 32, 44), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Castora DVR"));
  p.setPen(QColor(120, 130, 145));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  return image;
}

// Labels drawn straight over the background: no fill of their own and black text whatever the
// palette says.
QLabel *TransparentLabel(QWidget *parent, int id, const QString &text) {
  auto *label = new QLabel(text, parent);
  plat::ui::SetControlId(label, id);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(pal);
  return label;
}

}  // namespace

admin_login_form::admin_login_form(QWidget *parent, StationConfig &config, UserStore &users,
                                   std::function<void()> saveConfig)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      config_(config),
      users_(users),
      saveConfig_(std::move(saveConfig)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      autoLogin_(new QCheckBox(this)),
      login_(new QPushButton(this)),
      exit_(new QPushButton(this)) {
  setModal(true);
  // "adminlogo.dll" is a picture file despite its name.
  background_ = QImage(QString::fromStdString(plat::ProgramFile(kLoginBackgroundFile)));
  if (background_.isNull()) background_ = BuiltInBackground();
  setFixedSize(kPanelWidth, kPanelHeight);

  TransparentLabel(this, login_id::kUserLabel, Res(379))->setGeometry(40, 66, 70, 24);
  TransparentLabel(this, login_id::kPasswordLabel, Res(380))->setGeometry(40, 100, 70, 24);
  auto *reminder = TransparentLabel(this, login_id::kReminder, Res(767));
  reminder->setGeometry(40, 196, 290, 22);
  plat::ui::SetControlId(user_, login_id::kUser);
  user_->setGeometry(115, 66, 200, 24);
  plat::ui::SetControlId(password_, login_id::kPassword);
  password_->setGeometry(115, 100, 200, 24);
  password_->setEchoMode(QLineEdit::Password);
  plat::ui::SetControlId(autoLogin_, login_id::kAutoLogin);
  autoLogin_->setText(Res(381));
  autoLogin_->setGeometry(115, 132, 200, 22);
  autoLogin_->setAttribute(Qt::WA_TranslucentBackground);
  plat::ui::SetControlId(login_, login_id::kLogin);
  login_->setText(Res(382));
  login_->setGeometry(115, 160, 90, 28);
  plat::ui::SetControlId(exit_, login_id::kExit);
  exit_->setText(Res(384));
  exit_->setGeometry(225, 160, 90, 28);
  // Enter is ours (eventFilter): no button is pressed by the dialog's default-button rule.
  for (QPushButton *b : {login_, exit_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  const std::array<QWidget *, 5> order = {password_, login_, user_, exit_, autoLogin_};
  // Chains the tab order in the array's sequence, which is what focusNextChild in eventFilter
  // follows.
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  // The filter goes on each control in the order, because keys reach the focused control before
  // they reach the dialog.
  for (QWidget *w : order) w->installEventFilter(this);

  connect(login_, &QPushButton::clicked, this, [this] { OnLogin(); });
  connect(exit_, &QPushButton::clicked, this, [this] { reject(); });
  connect(autoLogin_, &QCheckBox::clicked, this, [this](bool checked) { OnAutoLogin(checked); });
}

bool admin_login_form::RunLogin() {
  m_bLoginOk = 0;
  // Exit rejects without touching the flag, so it returns false; a refused login keeps exec
  // running.
  exec();
  return m_bLoginOk == 1;
}

void admin_login_form::showEvent(QShowEvent *event) {
  autoLogin_->setChecked(config_.global.bRememberLogin != 0);
  user_->setText(QString::fromUtf8(TextOf(config_.global.szUser).data(),
                                   static_cast<qsizetype>(TextOf(config_.global.szUser).size())));
  // The password is never carried over from the last run.
  password_->clear();
  QDialog::showEvent(event);
  // Focus is set after the base class has handled the show, so the panel opens with the cursor in
  // the password field.
  password_->setFocus(Qt::OtherFocusReason);
}

void admin_login_form::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), background_);
}

bool admin_login_form::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter on Login clicks it, and on any other filtered control moves the focus on; returning
      // true stops the key from going any further.
      if (watched == login_) login_->click();
      else focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void admin_login_form::OnLogin() {
  const std::string user = Utf8(user_->text());
  const std::string password = Utf8(password_->text());
  // FitsLoginFields shows its own message when a field is too long, so this just returns.
  if (!FitsLoginFields(this, user, password)) return;
  // Only a result of 1 counts as success; any other value is a refusal.
  if (users_.CheckUserPassword(user, password) != 1) {
    m_bLoginOk = 0;
    ShowStringBox(this, text::kLoginRefused, text::kWarning, plat::ui::MB_OK);
    return;
  }
  SetText(config_.global.szUser, user);
  SetText(config_.global.szPassword, password);
  // With Auto Login off nothing is saved here; the new values live only in config_.
  if (config_.global.bRememberLogin == 1 && saveConfig_) saveConfig_();
  m_bLoginOk = 1;
  accept();
}

void admin_login_form::OnAutoLogin(bool checked) {
  // Stored as 1 or 0, the value that OnLogin compares against 1.
  config_.global.bRememberLogin = checked ? 1 : 0;
  if (saveConfig_) saveConfig_();
}

}  // namespace station::users
