/*
 * Builds the two modal forms for adding a local user and for changing a user's password and
 * description. LocalUserDialog lays out three label/edit rows from a Form table, where each row
 * gives a label control id, a string id and an edit control id, and the second row is masked as a
 * password. It adds an OK/Exit row under them: OK runs the subclass's OnOk, and Exit rejects the
 * dialog. CRegLocal_User checks the name and the field lengths, then asks the store to add the
 * user on behalf of the logged-in caller. CLocalUserModify shows the given name in a disabled edit
 * and stores the new password and description under that name.
 */
#include "station/users/user_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "station/core/station_helpers.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "user_messages.h"

namespace station::users {
namespace {

// One form row: a label of the string table and an edit with its control id.
QLineEdit *AddRow(QGridLayout *grid, int row, int labelId, uint32_t textId, int editId, bool password) {
  // The layout is already installed on the dialog, so its parent widget is the dialog, and Qt
  // deletes the label and edit together with it.
  auto *parent = grid->parentWidget();
  auto *label = new QLabel(Res(textId), parent);
  plat::ui::SetControlId(label, labelId);
  auto *edit = new QLineEdit(parent);
  plat::ui::SetControlId(edit, editId);
  edit->setMinimumWidth(200);
  if (password) edit->setEchoMode(QLineEdit::Password);
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

// The OK / Exit row under the form: OK is the default button (Enter presses it), Exit rejects.
QPushButton *AddButtons(QDialog *dialog, QGridLayout *grid, int okId, uint32_t okText, int exitId) {
  auto *row = new QHBoxLayout;
  auto *ok = new QPushButton(Res(okText), dialog);
  plat::ui::SetControlId(ok, okId);
  // Being the default button, OK is pressed by Enter in any of the edits; the add-dialog test
  // relies on Return in the description edit.
  ok->setDefault(true);
  auto *exit = new QPushButton(Res(384), dialog);
  plat::ui::SetControlId(exit, exitId);
  // Exit never becomes the default, not even while it has focus, so Enter keeps pressing OK.
  exit->setAutoDefault(false);
  QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(exit);
  // The button row spans both columns on the row after the form; with form rows 0 to 2, rowCount()
  // is 3.
  grid->addLayout(row, grid->rowCount(), 0, 1, 2);
  return ok;
}

}  // namespace

LocalUserDialog::LocalUserDialog(QWidget *parent, UserStore &users, std::string loggedInUser, const Form &form)
    : QDialog(parent), users_(users), loggedInUser_(std::move(loggedInUser)) {
  setWindowTitle(Res(form.caption));
  auto *grid = new QGridLayout(this);
  // These are addresses of the member pointers, so the loop fills user_, password_ and
  // description_ in the order of form.rows.
  QLineEdit **edits[3] = {&user_, &password_, &description_};
  for (int r = 0; r < 3; ++r)
    *edits[r] = AddRow(grid, r, form.rows[r][0], static_cast<uint32_t>(form.rows[r][1]), form.rows[r][2], r == 1);
  ok_ = AddButtons(this, grid, dialog_id::kOk, 383, dialog_id::kCancel);
  // OK is connected only to OnOk and never to accept. The dialog therefore stays open until the
  // subclass's OnOk accepts it.
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
}

CRegLocal_User::CRegLocal_User(QWidget *parent, UserStore &users, std::string loggedInUser)
    : LocalUserDialog(parent, users, std::move(loggedInUser),
                      {576,
                       {{1162, 568, dialog_id::kAddUser},
                        {1163, 380, dialog_id::kAddPassword},
                        {1164, 598, dialog_id::kAddDescription}}}) {}

void CRegLocal_User::OnOk() {
  const std::string user = Utf8(user_->text());
  const std::string password = Utf8(password_->text());
  // The empty name is refused here, because FitsLoginFields lets an empty name pass.
  if (user.empty()) {
    ShowStringBox(this, text::kNameEmpty, text::kWarning, plat::ui::MB_OK);
    return;
  }
  if (!FitsLoginFields(this, user, password)) return;
  // The store decides whether the caller may add users; the tests show a non-admin caller gets a
  // negative result. kUserExists is tested first, so a taken name gets its own message. Every
  // non-negative result accepts. On any refusal the edits keep what was typed.
  const int result = users_.AddUserAs(loggedInUser_, user, password, Utf8(description_->text()));
  if (result == kUserExists) ShowStringBox(this, text::kNameExists, text::kWarning, plat::ui::MB_OK);
  else if (result < 0) ShowStringBox(this, text::kRegisterFailed, text::kWarning, plat::ui::MB_OK);
  else accept();
}

CLocalUserModify::CLocalUserModify(QWidget *parent, UserStore &users, std::string loggedInUser,
                                   std::string userName, const std::string &description)
    : LocalUserDialog(parent, users, std::move(loggedInUser),
                      {342,
                       {{1162, 568, dialog_id::kEditUser},
                        {1138, 345, dialog_id::kEditPassword},
                        {1164, 598, dialog_id::kEditDescription}}}),
      m_strUser(std::move(userName)) {
  // The edit only displays the name; OnOk uses m_strUser.
  user_->setText(QString::fromStdString(m_strUser));
  user_->setEnabled(false);
  description_->setText(QString::fromStdString(description));
  // The name cannot be changed, so focus starts in the password edit.
  password_->setFocus(Qt::OtherFocusReason);
}

void CLocalUserModify::OnOk() {
  const std::string password = Utf8(password_->text());
  // An empty name always passes, so only the password length is checked.
  if (!FitsLoginFields(this, std::string(), password)) return;
  // The name given by the page, not the (display-only) edit.
  if (!users_.UpdateUserPasswordAs(loggedInUser_, m_strUser, password, Utf8(description_->text())))
    LogDebug("users: password of %s not changed \n", m_strUser.c_str());
  // The dialog accepts even when the store refuses the update; only a debug log line records the
  // refusal.
  accept();
}

}  // namespace station::users
