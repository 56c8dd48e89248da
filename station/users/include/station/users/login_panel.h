// admin_login_form: the login panel the main window runs modally whenever a command needs a
// logged-in user (and the exit command when nobody is logged in).
//
// It checks the typed name and password with the users store. On success the name becomes
// GlobalConfig's current user and the password its remembered password (which the settings files
// never store: it stays in memory), the settings are saved when "Auto Login" is on, the success
// flag becomes 1 and the panel closes with Accepted. A refusal shows "User name or password is
// incorrect" and keeps the panel open with the typed name. Names longer than 63 bytes and
// passwords longer than 31 (the fields they go to) are refused with a message before the store is
// asked. Ticking "Auto Login" saves the settings at once.
//
// Enter never presses a button but Login: on any other control it moves the focus along the
// panel's order (password, Login, user, Exit, Auto Login), so typing the password and pressing
// Enter twice logs in.
//
// Threads: the user-interface thread. Lifetime: a child of the main window, made once and run
// again for every login; config and users outlive it.
#pragma once

#include <QDialog>
#include <QImage>

#include <functional>

#include "station/core/station_config.h"
#include "station/core/user_store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace station::users {

// Controls of the panel (FindControl ids).
namespace login_id {
inline constexpr int kLogin = 1;
inline constexpr int kExit = 2;
inline constexpr int kAutoLogin = 1039;
inline constexpr int kUser = 1046;
inline constexpr int kPassword = 1047;
inline constexpr int kUserLabel = 1117;
inline constexpr int kPasswordLabel = 1118;
inline constexpr int kReminder = 1119;
}  // namespace login_id

// The picture file in the program folder that replaces the built-in background.
inline constexpr const char *kLoginBackgroundFile = "adminlogo.dll";

class admin_login_form final : public QDialog {
 public:
  // saveConfig writes the settings files (SaveStationConfig of the station's settings).
  admin_login_form(QWidget *parent, StationConfig &config, UserStore &users, std::function<void()> saveConfig);

  // 1 after a successful login, 0 after a refused one; the caller clears it before each run.
  int m_bLoginOk = 0;

  // Clears the success flag and runs the panel modally; true when someone logged in.
  bool RunLogin();

  QLineEdit *UserEdit() const { return user_; }
  QLineEdit *PasswordEdit() const { return password_; }
  QPushButton *LoginButton() const { return login_; }
  QPushButton *ExitButton() const { return exit_; }
  QCheckBox *AutoLoginBox() const { return autoLogin_; }

 protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void OnLogin();
  void OnAutoLogin(bool checked);

  StationConfig &config_;
  UserStore &users_;
  std::function<void()> saveConfig_;
  QImage background_;
  QLineEdit *user_;
  QLineEdit *password_;
  QCheckBox *autoLogin_;
  QPushButton *login_;
  QPushButton *exit_;
};

}  // namespace station::users
