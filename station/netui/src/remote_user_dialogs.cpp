/*
 * Provides the remote-user dialogs reached from the network page: a manager listing the station's
 * users, a search list for adding users, a registration form, and an editor for one user's channel
 * rights. CNET_USER_M owns the registration, search and rights dialogs, and refreshes its list
 * after registration or search returns. CNET_SUB_USER_LIST owns a password-change dialog that
 * opens when a row is clicked. The tables are rebuilt from s_.central on every exec, so nothing
 * carries over between openings.
 */
#include "station/netui/remote_user_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialog_kit.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/string_table.h"
#include "station/netui/account_dialogs.h"

namespace station::netui {

using namespace detail;

namespace {

// The leading stretch pushes the buttons to the right edge, in the order given.
QHBoxLayout *ButtonRow(std::initializer_list<QWidget *> buttons) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  for (QWidget *button : buttons) row->addWidget(button);
  return row;
}

}  // namespace

// ---- CCAM_CH_EN_SET ----

CCAM_CH_EN_SET::CCAM_CH_EN_SET(const NetUiServices &services, QWidget *parent) : QDialog(parent), s_(services) {
  // Column 0 is the checkable rights label and column 1 the channel name; exec fills both.
  list_ = MakeCheckList(this, 1131, {{347, 100}, {350, 170}});
  list_->setMinimumSize(300, 360);
  QPushButton *modify = MakeButton(this, 1, 348);
  QPushButton *exit = MakeButton(this, 2, 384);
  auto *column = new QVBoxLayout(this);
  column->addWidget(list_);
  column->addLayout(ButtonRow({modify, exit}));
  connect(modify, &QPushButton::clicked, this, [this] { OnModify(); });
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// m_nRow and m_userName must be set before exec, as OnPermissions does. The table is rebuilt from
// QueryRemoteChannelRights each time, so ticks from an earlier opening do not carry over.
int CCAM_CH_EN_SET::exec() {
  setWindowTitle(Res(347) + "(" + Res(349) + ":" + QString::fromStdString(m_userName) + ")");
  std::vector<net::ChannelRightsRow> rows;
  s_.central->QueryRemoteChannelRights(m_nRow, &rows);
  list_->clearContents();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto *right = new QTableWidgetItem(QString::fromStdString(rows[i].label));
    right->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    right->setCheckState(rows[i].checked ? Qt::Checked : Qt::Unchecked);
    list_->setItem(static_cast<int>(i), 0, right);
    list_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].channelName)));
  }
  return QDialog::exec();
}

void CCAM_CH_EN_SET::OnModify() {
  std::vector<bool> checked;
  // Sends one flag per row, in row order. Every row has a column-0 item because exec creates one
  // for each.
  for (int row = 0; row < list_->rowCount(); ++row) checked.push_back(list_->item(row, 0)->checkState() == Qt::Checked);
  s_.central->SetRemoteChannelRights(m_nRow, checked);
  accept();
}

// ---- CNET_SUB_USER_REG ----

CNET_SUB_USER_REG::CNET_SUB_USER_REG(const NetUiServices &services, QWidget *parent)
    : AccountForm(services, {440, 441, 442, 443, 485, 1159, 1160, 1161}, parent) {}

// A refused registration shows a warning and leaves the form open for another try; only kCentralOk
// shows the confirmation and closes it.
void CNET_SUB_USER_REG::Submit(const std::string &account, const std::string &password, const std::string &email) {
  if (s_.central->RegisterRemoteUser(account, password, email) != net::kCentralOk)
    return Box(this, 637, kCaptionWarning);
  Box(this, 643, 641);
  accept();
}

// ---- CNET_SUB_USER_LIST ----

CNET_SUB_USER_LIST::CNET_SUB_USER_LIST(const NetUiServices &services, QWidget *parent)
    : QDialog(parent), s_(services), changePassword_(new CCheng_User_PS(services, this)) {
  setWindowTitle(Res(385));
  list_ = MakeUserList(this, 1128, 100, 120);
  list_->setMinimumSize(320, 300);
  QPushButton *add = MakeButton(this, 1, 389);
  QPushButton *exit = MakeButton(this, 2, 384);
  auto *column = new QVBoxLayout(this);
  column->addWidget(list_);
  column->addLayout(ButtonRow({add, exit}));
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTableWidget::cellClicked, this, [this](int row, int column) { OnRowClicked(row, column); });
}

int CNET_SUB_USER_LIST::exec() {
  std::vector<net::RemoteUserRow> rows;
  // This list passes true to ListRemoteUsers, where CNET_USER_M::Refresh passes false.
  s_.central->ListRemoteUsers(true, &rows);
  FillUserList(list_, rows);
  return QDialog::exec();
}

void CNET_SUB_USER_LIST::OnAdd() {
  // Each ticked user is added under this station's id; with nothing ticked the dialog simply
  // closes.
  for (uint32_t number : TickedUserNumbers(list_)) s_.central->AddRemoteUser(s_.central->StationId(), number);
  accept();
}

void CNET_SUB_USER_LIST::OnRowClicked(int row, int column) {
  // The first column holds the tick box: a click there ticks the row and opens nothing.
  if (column == 0 || row < 0) return;
  // Column 2 holds the account name; a missing item leaves m_account empty.
  const QTableWidgetItem *name = list_->item(row, 2);
  // Admin mode 0 with a cleared old password prepares the dialog for a remote user; the tests show
  // its old-password edit disabled in that case.
  changePassword_->m_nAdminMode = 0;
  changePassword_->m_userNumber = RowUserNumber(list_, row);
  changePassword_->m_account = name ? name->text().toStdString() : std::string();
  changePassword_->m_oldPassword.clear();
  changePassword_->exec();
}

// ---- CNET_USER_M ----

CNET_USER_M::CNET_USER_M(const NetUiServices &services, QWidget *parent)
    : QDialog(parent),
      s_(services),
      register_(new CNET_SUB_USER_REG(services, this)),
      search_(new CNET_SUB_USER_LIST(services, this)),
      rights_(new CCAM_CH_EN_SET(services, this)) {
  setWindowTitle(Res(390));
  list_ = MakeUserList(this, 1121, 85, 360);
  list_->setMinimumSize(540, 300);
  QPushButton *reg = MakeButton(this, 1001, 391);
  QPushButton *search = MakeButton(this, 1002, 392);
  QPushButton *remove = MakeButton(this, 1003, 393);
  QPushButton *rights = MakeButton(this, 1004, 395);
  QPushButton *refresh = MakeButton(this, 1005, 394);
  QPushButton *ok = MakeButton(this, 1, 383);
  QPushButton *exit = MakeButton(this, 2, 384);
  auto *column = new QVBoxLayout(this);
  column->addWidget(list_);
  column->addLayout(ButtonRow({reg, search, remove, refresh, rights}));
  column->addLayout(ButtonRow({ok, exit}));
  // The list is refreshed whenever the registration or search dialog closes, whether it was
  // accepted or not.
  connect(reg, &QPushButton::clicked, this, [this] {
    register_->exec();
    Refresh();
  });
  connect(search, &QPushButton::clicked, this, [this] {
    search_->exec();
    Refresh();
  });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(rights, &QPushButton::clicked, this, [this] { OnPermissions(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // The first column holds the tick box: a click there ticks the row and opens nothing.
    if (column != 0 && row >= 0) OnPermissions();
  });
}

int CNET_USER_M::exec() {
  Refresh();
  return QDialog::exec();
}

// The rows are cleared before the query, so a query that yields nothing leaves an empty list, not
// stale rows.
void CNET_USER_M::Refresh() {
  std::vector<net::RemoteUserRow> rows;
  list_->setRowCount(0);
  s_.central->ListRemoteUsers(false, &rows);
  FillUserList(list_, rows);
}

// With nothing ticked there is no question and no removal, only a refresh. Otherwise a Yes removes
// each ticked user from this station; any other answer returns with the list untouched.
void CNET_USER_M::OnRemove() {
  const std::vector<uint32_t> numbers = TickedUserNumbers(list_);
  // A removal takes the user's access to this station: it is asked for first.
  if (!numbers.empty() &&
      plat::ui::MessageBox(this, OwnString(OwnText::ConfirmRemove), LoadResString(kCaptionWarning),
                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES)
    return;
  for (uint32_t number : numbers) s_.central->RemoveRemoteUser(s_.central->StationId(), number);
  Refresh();
}

void CNET_USER_M::OnPermissions() {
  // A current row is not enough; something must also be selected, or a warning appears. m_nRow is
  // a list row index, not a user number. It is passed unchanged to the central rights queries, so
  // it names the right user only while the list keeps the order Refresh loaded.
  const int row = list_->currentRow();
  if (row < 0 || list_->selectedItems().isEmpty()) return Box(this, 634, kCaptionWarning);
  const QTableWidgetItem *name = list_->item(row, 2);
  rights_->m_nRow = row;
  rights_->m_userName = name ? name->text().toStdString() : std::string();
  rights_->exec();
}

}  // namespace station::netui
