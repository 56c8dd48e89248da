// The form that registers an account at the central server (the station's administrator account
// or a remote user): account, masked password and e-mail address; an empty account or password is
// refused with its message before anything is sent. The subclass sends the request.
//
// Threads: UI thread. Lifetime: the services' settings and client outlive the dialog.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "station/netui/net_ui_services.h"

class QLineEdit;

namespace station::netui {

class AccountForm : public QDialog {
 public:
  // The string ids of the title, the three labels and the OK button, and the labels' control ids.
  struct Texts {
    uint32_t title, account, password, email, ok;
    int accountLabelId, passwordLabelId, emailLabelId;
  };
  AccountForm(const NetUiServices &services, const Texts &texts, QWidget *parent);
  // Empties the edits, then runs the dialog.
  int exec() override;

 protected:
  // The fields are not empty; sends the registration and closes the dialog when it succeeded.
  virtual void Submit(const std::string &account, const std::string &password, const std::string &email) = 0;
  NetUiServices s_;

 private:
  QLineEdit *account_;
  QLineEdit *password_;
  QLineEdit *email_;
};

}  // namespace station::netui
