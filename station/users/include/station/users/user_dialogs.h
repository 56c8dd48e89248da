// The small dialogs that carry a local user's credentials:
// - CRegLocal_User adds a local user (the users page's Add);
// - CLocalUserModify sets a local user's password and description (Edit, or a double click).
// (The central-server password dialog belongs to the network pages, station/netui.)
//
// Every change goes to the users store on behalf of the logged-in user, so the store refuses what
// that user may not do whatever the dialog shows. Names longer than 63 bytes and passwords longer
// than 31 are refused with a message; the dialog stays open.
//
// Threads: the user-interface thread.
// Lifetime: built for one use by their owner, which outlives them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "station/core/user_store.h"

class QLineEdit;
class QPushButton;

namespace station::users {

namespace dialog_id {
inline constexpr int kOk = 1263;
inline constexpr int kCancel = 1264;
inline constexpr int kAddUser = 1125;
inline constexpr int kAddPassword = 1042;
inline constexpr int kAddDescription = 1043;
inline constexpr int kEditUser = 1119;
inline constexpr int kEditPassword = 1043;
inline constexpr int kEditDescription = 1220;
}  // namespace dialog_id

// What the add and edit dialogs share: a name, a password and a description edit over OK and
// Exit, and the store they write to on behalf of the logged-in user.
class LocalUserDialog : public QDialog {
 public:
  QLineEdit *UserEdit() const { return user_; }
  QLineEdit *PasswordEdit() const { return password_; }
  QLineEdit *DescriptionEdit() const { return description_; }
  QPushButton *OkButton() const { return ok_; }

 protected:
  // The ids: caption, then (label id, text id, edit id) of the name, password and description rows.
  struct Form {
    uint32_t caption;
    int rows[3][3];
  };
  LocalUserDialog(QWidget *parent, UserStore &users, std::string loggedInUser, const Form &form);
  virtual void OnOk() = 0;

  UserStore &users_;
  std::string loggedInUser_;
  QLineEdit *user_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLineEdit *description_ = nullptr;
  QPushButton *ok_ = nullptr;
};

// Add user: OK (or Enter) with an empty name says "User name is NULL", with a name that exists
// "User name already exists", on any other failure "Register fail", and stays open with the typed
// values; a user added closes it with Accepted.
class CRegLocal_User final : public LocalUserDialog {
 public:
  // loggedInUser: the current user of GlobalConfig, on whose behalf the store adds.
  CRegLocal_User(QWidget *parent, UserStore &users, std::string loggedInUser);

 private:
  void OnOk() override;
};

// Edit user: shows the name (not editable) and the description; OK (or Enter) stores the password
// edit (empty sets an empty password) and the description for the name given here, then closes.
class CLocalUserModify final : public LocalUserDialog {
 public:
  CLocalUserModify(QWidget *parent, UserStore &users, std::string loggedInUser, std::string userName,
                   const std::string &description);

 private:
  void OnOk() override;

  std::string m_strUser;
};

}  // namespace station::users
