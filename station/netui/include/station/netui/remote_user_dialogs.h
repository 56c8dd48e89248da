// The remote-user dialogs, all modal and shown with exec(); every list and change is the central
// server's (the central-server client's requests), nothing is kept here:
// - CNET_USER_M: the station's remote users; register, search and add, remove (after asking),
//   refresh, and the channel rights of the selected user.
// - CNET_SUB_USER_LIST: every user of the server; adds the ticked ones to the station; a click on
//   a user's row opens the password change for that user.
// - CNET_SUB_USER_REG: registers a new remote user.
// - CCAM_CH_EN_SET: the 36 channel rights of one user.
//
// Threads: UI thread; the requests block it for their waits. Lifetime: the services' client
// outlives the dialogs.
#pragma once

#include <QDialog>

#include <string>

#include "station/netui/account_form.h"
#include "station/netui/net_ui_services.h"

class QTableWidget;

namespace station::netui {

class CCheng_User_PS;

class CCAM_CH_EN_SET : public QDialog {
 public:
  CCAM_CH_EN_SET(const NetUiServices &services, QWidget *parent = nullptr);
  // Set by the opener before exec(): the user's row in the manager's list and the user's name.
  int m_nRow = -1;
  std::string m_userName;
  int exec() override;

 private:
  void OnModify();
  NetUiServices s_;
  QTableWidget *list_;
};

class CNET_SUB_USER_REG : public AccountForm {
 public:
  CNET_SUB_USER_REG(const NetUiServices &services, QWidget *parent = nullptr);

 private:
  void Submit(const std::string &account, const std::string &password, const std::string &email) override;
};

class CNET_SUB_USER_LIST : public QDialog {
 public:
  CNET_SUB_USER_LIST(const NetUiServices &services, QWidget *parent = nullptr);
  int exec() override;

 private:
  void OnAdd();
  void OnRowClicked(int row, int column);
  NetUiServices s_;
  QTableWidget *list_;
  CCheng_User_PS *changePassword_;
};

class CNET_USER_M : public QDialog {
 public:
  CNET_USER_M(const NetUiServices &services, QWidget *parent = nullptr);
  int exec() override;

 private:
  void Refresh();
  void OnRemove();
  void OnPermissions();
  NetUiServices s_;
  QTableWidget *list_;
  CNET_SUB_USER_REG *register_;
  CNET_SUB_USER_LIST *search_;
  CCAM_CH_EN_SET *rights_;
};

}  // namespace station::netui
