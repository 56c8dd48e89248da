// The station's account dialogs at the central server, all modal and shown with exec():
// - CDVR_LOGIN_FORM: connects the station (login, status report, network controller); on its
//   first opening with no account it registers one with a generated password.
// - CNET_US_REG: registers an administrator account.
// - CNET_NEW_DVR_NAME: registers a new station name.
// - CCFDDNSForm: the cloud-platform account, kept in "ddns.dll" in the program folder.
// - CCheng_User_PS: changes the remote administrator's password or a remote user's.
//
// What the dialogs keep lives in the settings (szStationName, szRemoteId, szRemotePassword, all
// saved with the configuration), the log table and "ddns.dll". Passwords are never logged.
//
// Threads: UI thread; the central-server requests block it for their waits. Lifetime: the
// services' settings and central-server client outlive the dialogs.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "station/netui/account_form.h"
#include "station/netui/net_ui_services.h"
#include "stationfiles/station_files.h"

class QLineEdit;
class QPushButton;

namespace station::netui {

inline constexpr const char *kCloudAccountFileName = stationfiles::kCloudAccount;
inline constexpr size_t kCloudAccountFileSize = 64;

// The password-change dialog.
class CCheng_User_PS : public QDialog {
 public:
  CCheng_User_PS(const NetUiServices &services, QWidget *parent = nullptr);

  // Set by the opener before exec(): non-zero, the station's remote administrator password
  // (ChangeRemoteAdminPassword); 0, a remote user's (ChangeRemoteUserPassword with m_userNumber).
  int m_nAdminMode = 0;
  std::string m_account;
  std::string m_oldPassword;
  uint32_t m_userNumber = 0;

  int exec() override;
  // Takes the station's remote administrator account and password from the settings and runs the
  // dialog in the administrator mode.
  int ExecForAdministrator();

 private:
  void OnOk();
  NetUiServices s_;
  QLineEdit *account_;
  QLineEdit *old_;
  QLineEdit *new_;
};

class CNET_US_REG : public AccountForm {
 public:
  CNET_US_REG(const NetUiServices &services, QWidget *parent = nullptr);

 private:
  void Submit(const std::string &account, const std::string &password, const std::string &email) override;
};

class CNET_NEW_DVR_NAME : public QDialog {
 public:
  CNET_NEW_DVR_NAME(const NetUiServices &services, QWidget *parent = nullptr);
  int exec() override;

 private:
  void OnOk();
  NetUiServices s_;
  QLineEdit *name_;
  QLineEdit *account_;
  QLineEdit *password_;
};

class CDVR_LOGIN_FORM : public QDialog {
 public:
  CDVR_LOGIN_FORM(const NetUiServices &services, QWidget *parent = nullptr);
  // Fills the form (and registers an account when there is none), then runs it.
  int exec() override;

 private:
  void InitDialog();
  void OnConnect();
  void OnRegisterAccount();
  void OnChangePassword();
  NetUiServices s_;
  QLineEdit *name_;
  QLineEdit *account_;
  QLineEdit *password_;
  CNET_US_REG *register_;
  CCheng_User_PS *changePassword_;
  CNET_NEW_DVR_NAME *newName_;
};

// The cloud-platform account: two station-wide fields that start empty.
struct CloudAccount {
  char id[32];
  char password[32];
};
CloudAccount &StationCloudAccount();
// The 64-byte record of "ddns.dll": the id, then the password, each zero-padded.
std::array<uint8_t, kCloudAccountFileSize> EncodeCloudAccount(const CloudAccount &account);

class CCFDDNSForm : public QDialog {
 public:
  // programFolder: where "ddns.dll" is written.
  CCFDDNSForm(std::string programFolder, QWidget *parent = nullptr);

 private:
  void OnOk();
  std::string folder_;
  QLineEdit *id_;
  QLineEdit *password_;
};

// The station names and generated passwords the login form proposes: digits from the system's
// random source.
std::string ProposeStationName();      // "%08d" of 1..99999999
std::string GenerateRemotePassword();  // eight digits

}  // namespace station::netui
