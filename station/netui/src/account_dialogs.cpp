/*
 * Builds the station's account dialogs and runs their exchanges with the central server.
 * CDVR_LOGIN_FORM is the connection form: it opens CNET_US_REG (an AccountForm) to register an
 * account, CCheng_User_PS to change the password and CNET_NEW_DVR_NAME to register a name.
 * CCFDDNSForm edits the in-memory cloud account and writes it to a file. After a successful
 * register, name or connect request, the typed fields go back into GlobalConfig through
 * StoreAccount, under the settings' lock, and are then saved and logged. The connection form
 * leaves bNetwork set or cleared, and RunNetworkStatusCommand reads it after the form closes to
 * tell whether the station went online.
 */
#include "station/netui/account_dialogs.h"
#include "station/netui/network_status_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

#include "dialog_kit.h"
#include "platform/controls/captions.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::netui {

using namespace detail;

namespace {

// Labels in the left column, edits in the right, the buttons in a row below.
QGridLayout *FormLayout(QDialog *dialog, std::initializer_list<std::pair<QWidget *, QWidget *>> rows,
                        std::initializer_list<QWidget *> buttons) {
  auto *grid = new QGridLayout(dialog);
  int r = 0;
  for (const auto &[label, edit] : rows) {
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
    ++r;
  }
  auto *row = new QHBoxLayout;
  row->addStretch();
  for (QWidget *button : buttons) row->addWidget(button);
  // The buttons take the row after the last field and span both columns, so three fields put them
  // in row 3.
  grid->addLayout(row, r, 0, 1, 2);
  // The grid is returned so a caller can add rows beneath it at rowCount(), as CCFDDNSForm does
  // with its link.
  return grid;
}

// The arrow comes back whichever way the connect handler leaves.
struct WaitCursor {
  // Qt stacks override cursors, so each set needs exactly one restore; the destructor supplies it
  // on every return path of OnConnect.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

std::string Digits8(uint32_t value) {
  char text[16];
  // Zero-padded to eight digits, so 42 becomes "00000042". Both callers pass at most 99999999, so
  // the text always has eight digits.
  std::snprintf(text, sizeof text, "%08u", value);
  return text;
}

// Writes the account fields given (null: left as they are) under the settings' lock: the P2P
// service reads the account on its own thread at each poll.
void StoreAccount(GlobalConfig &g, const std::string *name, const std::string *account, const std::string *password) {
  // All three writes happen under one hold, so a reader taking the same lock never sees the
  // account from one call and the password from another.
  plat::CsLock hold(StationConfigLock());
  if (name) SetText(g.szStationName, *name);
  if (account) SetText(g.szRemoteId, *account);
  if (password) SetText(g.szRemotePassword, *password);
}

}  // namespace

// RandomBelow(99999999) gives 0 to 99999998, so the proposal runs from 00000001 to 99999999 and is
// never all zeros. The password below can be any of 100000000 equally likely values, 00000000
// included.
std::string ProposeStationName() { return Digits8(RandomBelow(99999999) + 1); }
std::string GenerateRemotePassword() { return Digits8(RandomBelow(100000000)); }

// ---- CCheng_User_PS ----

CCheng_User_PS::CCheng_User_PS(const NetUiServices &services, QWidget *parent) : QDialog(parent), s_(services) {
  setWindowTitle(Res(439));
  // Each edit's length is bounded by the size of the GlobalConfig field its text belongs to.
  account_ = MakeEdit(this, 1125, sizeof(GlobalConfig::szRemoteId));
  old_ = MakeEdit(this, 1132, sizeof(GlobalConfig::szRemotePassword), true);
  new_ = MakeEdit(this, 1133, sizeof(GlobalConfig::szRemotePassword), true);
  QPushButton *ok = MakeButton(this, 1, 435);
  QPushButton *cancel = MakeButton(this, 2, 384);
  FormLayout(this, {{MakeLabel(this, 0, 436), account_}, {MakeLabel(this, 0, 437), old_}, {MakeLabel(this, 0, 438), new_}},
             {ok, cancel});
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CCheng_User_PS::exec() {
  account_->setText(QString::fromStdString(m_account));
  old_->setText(QString::fromStdString(m_oldPassword));
  // The old-password edit is usable only in administrator mode; in user mode OnOk identifies the
  // user by m_userNumber and sends no old password.
  old_->setEnabled(m_nAdminMode != 0);
  new_->clear();
  return QDialog::exec();
}

int CCheng_User_PS::ExecForAdministrator() {
  const GlobalConfig &g = s_.config->global;
  // Administrator mode prefills the edits from the station's own account before exec() copies them
  // in.
  m_nAdminMode = 1;
  m_account = std::string(TextOf(g.szRemoteId));
  m_oldPassword = std::string(TextOf(g.szRemotePassword));
  return exec();
}

void CCheng_User_PS::OnOk() {
  const std::string account = Text(account_);
  const std::string newPassword = Text(new_);
  const int result = m_nAdminMode != 0 ? s_.central->ChangeRemoteAdminPassword(account, Text(old_), newPassword)
                                       : s_.central->ChangeRemoteUserPassword(m_userNumber, account, newPassword);
  // A refused change keeps the dialog open with the typed values for another try. Neither path
  // here writes anything to the settings.
  if (result != net::kCentralOk) return Box(this, 623, 618);
  Box(this, 621, 622);
  accept();
}

// ---- AccountForm, CNET_US_REG ----

AccountForm::AccountForm(const NetUiServices &services, const Texts &texts, QWidget *parent)
    : QDialog(parent), s_(services) {
  setWindowTitle(Res(texts.title));
  account_ = MakeEdit(this, 1125, sizeof(GlobalConfig::szRemoteId));
  password_ = MakeEdit(this, 1042, sizeof(GlobalConfig::szRemotePassword), true);
  email_ = MakeEdit(this, 1043, 64);
  QPushButton *ok = MakeButton(this, 1, texts.ok);
  QPushButton *cancel = MakeButton(this, 2, 384);
  // The label ids and texts all come from Texts, so subclasses differ only in these numbers and in
  // Submit.
  FormLayout(this,
             {{MakeLabel(this, texts.accountLabelId, texts.account), account_},
              {MakeLabel(this, texts.passwordLabelId, texts.password), password_},
              {MakeLabel(this, texts.emailLabelId, texts.email), email_}},
             {ok, cancel});
  connect(ok, &QPushButton::clicked, this, [this] {
    const std::string account = Text(account_);
    const std::string password = Text(password_);
    // The checks run in order, so with both fields empty only the account message appears. The
    // dialog stays open and Submit is not called; the e-mail may be empty.
    if (account.empty()) return Box(this, 638, kCaptionWarning);
    if (password.empty()) return Box(this, 639, kCaptionWarning);
    Submit(account, password, Text(email_));
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int AccountForm::exec() {
  // Clearing on each exec() means a reopened form never shows the previous attempt's password.
  account_->clear();
  password_->clear();
  email_->clear();
  return QDialog::exec();
}

CNET_US_REG::CNET_US_REG(const NetUiServices &services, QWidget *parent)
    : AccountForm(services, {444, 398, 399, 447, 383, 1162, 1163, 1164}, parent) {}

void CNET_US_REG::Submit(const std::string &account, const std::string &password, const std::string &email) {
  // On refusal the dialog stays open with its fields for another try.
  if (s_.central->RegisterRemoteAccount(account, password, email) != net::kCentralOk)
    return Box(this, 637, kCaptionWarning);
  Box(this, 642, 641);
  GlobalConfig &g = s_.config->global;
  // Only the account and password are stored; the station name stays as it was. OnRegisterAccount
  // reloads its edits from these fields after this dialog closes.
  StoreAccount(g, nullptr, &account, &password);
  Save(s_);
  Log(s_, LoadResString(640) + account);
  accept();
}

// ---- CNET_NEW_DVR_NAME ----

CNET_NEW_DVR_NAME::CNET_NEW_DVR_NAME(const NetUiServices &services, QWidget *parent) : QDialog(parent), s_(services) {
  setWindowTitle(Res(448));
  name_ = MakeEdit(this, 1127, sizeof(GlobalConfig::szStationName));
  account_ = MakeEdit(this, 1125, sizeof(GlobalConfig::szRemoteId));
  password_ = MakeEdit(this, 1042, sizeof(GlobalConfig::szRemotePassword), true);
  QPushButton *ok = MakeButton(this, 1, 383);
  QPushButton *cancel = MakeButton(this, 2, 384);
  FormLayout(this,
             {{MakeLabel(this, 1165, 449), name_}, {MakeLabel(this, 1166, 445), account_},
              {MakeLabel(this, 1167, 446), password_}},
             {ok, cancel});
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CNET_NEW_DVR_NAME::exec() {
  const GlobalConfig &g = s_.config->global;
  // The stored name, account and password are shown on every open, so each registration starts
  // from the current values.
  name_->setText(QString::fromStdString(std::string(TextOf(g.szStationName))));
  account_->setText(QString::fromStdString(std::string(TextOf(g.szRemoteId))));
  password_->setText(QString::fromStdString(std::string(TextOf(g.szRemotePassword))));
  return QDialog::exec();
}

void CNET_NEW_DVR_NAME::OnOk() {
  const std::string name = Text(name_);
  const std::string account = Text(account_);
  const std::string password = Text(password_);
  // A refused name is reported and nothing is stored. All three fields are written only after the
  // server accepted them.
  if (s_.central->RegisterStationName(account, password, name) != net::kCentralOk) return Box(this, 645, 635);
  GlobalConfig &g = s_.config->global;
  StoreAccount(g, &name, &account, &password);
  Save(s_);
  Log(s_, LoadResString(640) + name);
  accept();
}

// ---- CDVR_LOGIN_FORM ----

CDVR_LOGIN_FORM::CDVR_LOGIN_FORM(const NetUiServices &services, QWidget *parent)
    : QDialog(parent),
      s_(services),
      register_(new CNET_US_REG(services, this)),
      changePassword_(new CCheng_User_PS(services, this)),
      newName_(new CNET_NEW_DVR_NAME(services, this)) {
  setWindowTitle(Res(396));
  name_ = MakeEdit(this, 1127, sizeof(GlobalConfig::szStationName));
  account_ = MakeEdit(this, 1125, sizeof(GlobalConfig::szRemoteId));
  password_ = MakeEdit(this, 1042, sizeof(GlobalConfig::szRemotePassword), true);
  QPushButton *connectButton = MakeButton(this, 1, 400);
  QPushButton *exit = MakeButton(this, 2, 384);
  QPushButton *addAccount = MakeButton(this, 1003, 606);
  QPushButton *editAccount = MakeButton(this, 1005, 607);
  QPushButton *registerName = MakeButton(this, 1002, 448);
  // While hidden, this form offers no way to reach the name-registration dialog.
  registerName->hide();
  FormLayout(this,
             {{MakeLabel(this, 1139, 397), name_}, {MakeLabel(this, 1140, 398), account_},
              {MakeLabel(this, 1141, 399), password_}},
             {addAccount, editAccount, registerName, connectButton, exit});
  connect(connectButton, &QPushButton::clicked, this, [this] { OnConnect(); });
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(addAccount, &QPushButton::clicked, this, [this] { OnRegisterAccount(); });
  connect(editAccount, &QPushButton::clicked, this, [this] { OnChangePassword(); });
  connect(registerName, &QPushButton::clicked, this, [this] { newName_->exec(); });
}

int CDVR_LOGIN_FORM::exec() {
  // InitDialog runs on every exec(). While no account is stored, each opening of the form
  // registers a new one.
  InitDialog();
  return QDialog::exec();
}

void CDVR_LOGIN_FORM::InitDialog() {
  GlobalConfig &g = s_.config->global;
  std::string name(TextOf(g.szStationName));
  // A proposal only: it reaches the settings when a connect stores the typed name.
  if (name.empty()) name = ProposeStationName();
  if (TextOf(g.szRemoteId).empty()) {
    // The password is the new account's only secret: drawn from the system's random source and
    // long enough that it cannot be guessed in a few thousand tries.
    const std::string password = GenerateRemotePassword();
    // The account and e-mail are sent empty. The id shown afterwards is read back from the
    // settings, not taken from this call.
    if (s_.central->RegisterRemoteAccount("", password, "") != net::kCentralOk) {
      Box(this, 637, kCaptionWarning);
    } else {
      const std::string id(TextOf(g.szRemoteId));
      Box(this,
          LoadResString(642) + "\n" + LoadResString(398) + ": " + id + "\n" + LoadResString(399) + ": " + password,
          641);
      // Only the generated password is stored here. After a failed registration the form opens
      // with an empty account and the proposed name.
      StoreAccount(g, nullptr, nullptr, &password);
      Save(s_);
      Log(s_, LoadResString(640) + id);
    }
  }
  name_->setText(QString::fromStdString(name));
  account_->setText(QString::fromStdString(std::string(TextOf(g.szRemoteId))));
  password_->setText(QString::fromStdString(std::string(TextOf(g.szRemotePassword))));
}

void CDVR_LOGIN_FORM::OnConnect() {
  WaitCursor wait;
  const std::string name = Text(name_);
  const std::string account = Text(account_);
  const std::string password = Text(password_);
  s_.central->RegisterStationName(account, password, name);  // an existing name is no failure
  GlobalConfig &g = s_.config->global;
  // If the station is already online, the form closes without logging in again and without storing
  // the typed fields.
  if (g.bNetwork) return accept();
  // bNetwork and bNextStatus are saved before the login request, so the saved settings show the
  // station online while it runs; the failure path below sets bNetwork back to 0.
  g.bNetwork = 1;
  g.bNextStatus = 1;
  Save(s_);
  const int result = s_.central->LoginStationAccount(account, password, name);
  if (result == net::kCentralOk) {
    StoreAccount(g, &name, &account, &password);
    Save(s_);
    // Without a status hook, a default StationStatus is reported rather than none.
    s_.central->ReportStationStatus(s_.status ? s_.status() : net::StationStatus{});
    // The controller's start result is not checked, so the form closes as connected either way.
    CallOr(s_.startNetCtl, "the network controller", 0);
    return accept();
  }
  // Any result other than the ones named below keeps this general failure text.
  uint32_t text = 698;
  if (result == net::kCentralRefused) text = 627;
  if (result == net::kCentralSendFailed || result == net::kCentralNoConnection) text = 697;
  Box(this, text, 626);
  // The name and account are kept for the next try; a password the server refused is not, so a
  // mistyped password never replaces the one that works. The station is offline in what is saved.
  StoreAccount(g, &name, &account, nullptr);
  g.bNetwork = 0;
  Save(s_);
}

void CDVR_LOGIN_FORM::OnRegisterAccount() {
  // The edits are reloaded whether the registration was accepted or cancelled, so anything typed
  // in them before is replaced by the stored account.
  register_->exec();
  const GlobalConfig &g = s_.config->global;
  account_->setText(QString::fromStdString(std::string(TextOf(g.szRemoteId))));
  password_->setText(QString::fromStdString(std::string(TextOf(g.szRemotePassword))));
}

void CDVR_LOGIN_FORM::OnChangePassword() {
  // Going offline and saving comes first, so a password change always leaves the station
  // disconnected. Afterwards only the password edit is refreshed from the settings.
  GoOffline(s_, 628);
  changePassword_->ExecForAdministrator();
  password_->setText(QString::fromStdString(std::string(TextOf(s_.config->global.szRemotePassword))));
}

// ---- CCFDDNSForm ----

CloudAccount &StationCloudAccount() {
  // A function-local static: one zero-initialised record per process, shared by the form and every
  // caller of StationCloudAccount.
  static CloudAccount account{};
  return account;
}

std::array<uint8_t, kCloudAccountFileSize> EncodeCloudAccount(const CloudAccount &account) {
  // Working on a copy terminates the texts without touching the shared record. The id is copied
  // from byte 0 and the password from byte 32, each without its terminator, and the zero bytes
  // after each text end it.
  std::array<uint8_t, kCloudAccountFileSize> bytes{};
  CloudAccount copy = account;
  TerminateText(copy.id);
  TerminateText(copy.password);
  std::memcpy(bytes.data(), copy.id, ::strnlen(copy.id, sizeof copy.id));
  std::memcpy(bytes.data() + 32, copy.password, ::strnlen(copy.password, sizeof copy.password));
  return bytes;
}

CCFDDNSForm::CCFDDNSForm(std::string programFolder, QWidget *parent) : QDialog(parent), folder_(std::move(programFolder)) {
  setWindowTitle(Res(720));
  const CloudAccount &account = StationCloudAccount();
  id_ = MakeEdit(this, 1125, sizeof account.id);
  password_ = MakeEdit(this, 1042, sizeof account.password, true);
  // The edits are prefilled from the in-memory record, not from the file.
  id_->setText(QString::fromStdString(std::string(TextOf(account.id))));
  password_->setText(QString::fromStdString(std::string(TextOf(account.password))));
  auto *link = new vexo::controls::CLabel(this, 1164);
  link->SetText(UiLanguage() == kLangSimplifiedChinese ? QStringLiteral("云平台账号") : QStringLiteral("Cloud platform account"));
  StyleLinkLabel(link);
  link->setMinimumSize(200, 20);
  QPushButton *ok = MakeButton(this, 1263, 383);
  QPushButton *exit = MakeButton(this, 1264, 384);
  QGridLayout *grid =
      FormLayout(this, {{MakeLabel(this, 1162, 721), id_}, {MakeLabel(this, 1163, 722), password_}}, {ok, exit});
  // The link takes the row below the buttons, across both columns.
  grid->addWidget(link, grid->rowCount(), 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void CCFDDNSForm::OnOk() {
  CloudAccount &account = StationCloudAccount();
  // The shared record is updated before the file is written, so it holds the new values even when
  // the write fails.
  SetText(account.id, Text(id_));
  SetText(account.password, Text(password_));
  const auto bytes = EncodeCloudAccount(account);
  // The record holds a password: the file is its owner's alone, whatever mode an older copy had.
  const std::string path = folder_ + "/" + kCloudAccountFileName;
  // The mode given to open applies only when it creates the file; the fchmod below sets 0600 on a
  // file that already existed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // If the file cannot be opened, nothing is written and nothing is reported. The dialog closes as
  // accepted either way.
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      LogDebug("network page: %s not written whole \n", kCloudAccountFileName);
    ::close(fd);
  }
  accept();
}

// ---- the main window's network-status command ----

bool RunNetworkStatusCommand(const NetUiServices &services, QWidget *parent) {
  GlobalConfig &g = services.config->global;
  // The controller is stopped on both paths: before going offline, and before the form, whose
  // successful connect starts it again.
  CallOr(services.stopNetCtl, "the network controller", 0);
  if (g.bNetwork) {
    g.bNetwork = 0;
    Save(services);
    return false;
  }
  CDVR_LOGIN_FORM form(services, parent);
  form.exec();
  // Only a successful login in the form leaves bNetwork at 1 here. An exit or a failure returns
  // false without saving again.
  if (!g.bNetwork) return false;
  g.bAutoConnect = 1;
  Save(services);
  return true;
}

}  // namespace station::netui
