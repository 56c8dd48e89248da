// CUser_Setting: the "User Settings" page of the settings dialog. It lists the local users, opens
// the add and edit dialogs, deletes users (after a question) and edits the six rights of a user.
//
// Who is logged in (GlobalConfig's current user) decides what the page offers: "admin" sees every
// user and may add, delete and change rights; anyone else sees only the own row and may only edit
// the own password and description. The store checks the same again for every change.
//
// Rights are those of camera 1, whichever channel row is clicked: the boxes stay disabled until a
// channel row was clicked, and a box click before that stores nothing. Choosing another user while
// the boxes show rights shows that user's rights, so a box click never writes the rights shown for
// one user onto another.
//
// Add, edit and delete are logged ("Add user ", "Edit users", "Delete a user ") through the
// appendLog callback. Enter on the page presses nothing and does not close the dialog.
//
// Threads: the user-interface thread. Lifetime: made by the settings dialog for one run and
// destroyed with it; config and users outlive it.
#pragma once

#include <QCheckBox>

#include <array>
#include <functional>
#include <string>

#include "station/core/station_config.h"
#include "station/core/user_store.h"
#include "station/settings/settings_page.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace vexo::controls {
class CLabel;
}

namespace station::users {

namespace page_id {
inline constexpr int kUserList = 1207;
inline constexpr int kChannelList = 1122;
inline constexpr int kFirstRight = 1211;  // 1211..1216
inline constexpr int kSelectedUser = 1156;
inline constexpr int kAdd = 1217;
inline constexpr int kEdit = 1218;
inline constexpr int kDelete = 1219;
inline constexpr int kHelpLink = 1290;
}  // namespace page_id

// What the page needs of the station.
struct UserPageContext {
  StationConfig *config = nullptr;
  UserStore *users = nullptr;
  // g_channelCount: the channels opened.
  std::function<int()> channelCount;
  // AppendLogEntry with the logged-in user.
  std::function<void(const std::string &text)> appendLog;
};

class CUser_Setting final : public station::settings::SettingsPage {
 public:
  CUser_Setting(QWidget *parent, UserPageContext context);

  // The selected user ("" when none) and the camera whose rights the boxes show (0 until a
  // channel row was clicked).
  const std::string &SelectedUser() const { return m_strSelUser; }
  int RightsCamera() const { return m_nRightsCamera; }

  QTableWidget *UserList() const { return userList_; }
  QTableWidget *ChannelList() const { return channelList_; }
  QCheckBox *RightBox(int index) const { return rights_[static_cast<size_t>(index)]; }
  QPushButton *AddButton() const { return add_; }
  QPushButton *EditButton() const { return edit_; }
  QPushButton *DeleteButton() const { return delete_; }
  vexo::controls::CLabel *HelpLink() const { return help_; }

  // The handlers (the widgets' signals call them; the dialogs they open are modal).
  void OnUserClicked(int row);
  void OnUserDoubleClicked(int row);
  void OnEdit();
  void OnAdd();
  void OnDelete();
  void OnChannelClicked();
  void OnRightClicked();

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  std::string LoggedInUser() const;
  void FillUsers();
  void FillChannels();
  void ShowRights();
  void EditRow(int row);
  void Log(uint32_t textId);

  UserPageContext ctx_;
  std::string m_strSelUser;
  int m_nRightsCamera = 0;
  QTableWidget *userList_;
  QTableWidget *channelList_;
  std::array<QCheckBox *, 6> rights_{};
  QLabel *selected_;
  QPushButton *add_;
  QPushButton *edit_;
  QPushButton *delete_;
  vexo::controls::CLabel *help_;
};

// The settings dialog's factory for this page.
station::settings::SettingsPageFactory MakeUserPageFactory(UserPageContext context);

}  // namespace station::users
