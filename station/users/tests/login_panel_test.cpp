/*
 * Tests of the login panel admin_login_form and of the add and edit user dialogs, driven by
 * simulated keys and clicks. The fixture builds the panel with a save callback that counts saves
 * and writes the config, so tests can tell when the panel persisted settings. The cases cover
 * Enter navigation, accepted and refused logins, byte limits on name and password, Auto Login
 * persistence and the file's contents, and the result of RunLogin. The dialog cases cover
 * refusals, kept values and what the store holds afterwards.
 */
#include "station/users/login_panel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "station/core/config_image.h"
#include "station/users/user_dialogs.h"
#include "users_fixture.h"

namespace station::users::test {
namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoginPanelTest : public UsersTest {
 protected:
  void SetUp() override {
    UsersTest::SetUp();
    // Each save the panel requests is counted and also written to the config file, so later checks
    // can read it back.
    panel_ = std::make_unique<admin_login_form>(nullptr, config_, users_, [this] {
      ++saves_;
      SaveStationConfig(config_);
    });
    panel_->show();
  }
  void TearDown() override {
    // The panel refers to the fixture's config and store, so it is destroyed before they are torn
    // down.
    panel_.reset();
    UsersTest::TearDown();
  }
  // Enter on the control that has the panel's focus.
  void Enter() { QTest::keyClick(panel_->focusWidget(), Qt::Key_Return); }
  void ClickAutoLogin() {
    QCheckBox *box = panel_->AutoLoginBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }

  std::unique_ptr<admin_login_form> panel_;
  int saves_ = 0;
};

TEST_F(LoginPanelTest, AFreshStationLogsAdminInWithTheEmptyPasswordByEnterTwice) {
  EXPECT_EQ(panel_->UserEdit()->text(), "admin");
  EXPECT_EQ(panel_->focusWidget(), panel_->PasswordEdit());
  Enter();
  EXPECT_EQ(panel_->focusWidget(), panel_->LoginButton()) << "the first Enter moves on to Login";
  EXPECT_EQ(panel_->m_bLoginOk, 0);
  Enter();
  EXPECT_EQ(panel_->m_bLoginOk, 1);
  EXPECT_EQ(panel_->result(), QDialog::Accepted);
  EXPECT_FALSE(panel_->isVisible());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(saves_, 0) << "without Auto Login the login stays in memory";
}

TEST_F(LoginPanelTest, EnterMovesTheFocusAlongThePanelAndPressesOnlyLogin) {
  struct Step {
    QWidget *from;
    QWidget *to;
  };
  // Each step puts focus on "from" and expects Enter to move it to "to". The panel staying visible
  // shows that no step pressed a button.
  const std::vector<Step> steps = {
      {panel_->PasswordEdit(), panel_->LoginButton()},
      {panel_->UserEdit(), panel_->ExitButton()},
      {panel_->ExitButton(), panel_->AutoLoginBox()},
      {panel_->AutoLoginBox(), panel_->PasswordEdit()},
  };
  for (const Step &s : steps) {
    s.from->setFocus();
    Enter();
    EXPECT_EQ(panel_->focusWidget(), s.to) << s.from->metaObject()->className();
    EXPECT_TRUE(panel_->isVisible()) << "Enter pressed no button but Login";
  }
  EXPECT_EQ(config_.global.bRememberLogin, 0) << "Enter on Auto Login does not tick it";
}

TEST_F(LoginPanelTest, RefusedLoginsKeepThePanelOpenAndChangeNothing) {
  ASSERT_EQ(users_.AddUser("bob", "secret", ""), kUserDone);
  struct Case {
    const char *user;
    const char *password;
  };
  // The cases are a wrong password, a name in different case, an empty name with and without a
  // password, and an unknown user. All of them get message 495.
  for (const Case c : {Case{"bob", "wrong"}, Case{"Bob", "secret"}, Case{"", ""}, Case{"", "secret"}, Case{"nobody", ""}}) {
    boxes_.clear();
    panel_->UserEdit()->setText(QString::fromUtf8(c.user));
    panel_->PasswordEdit()->setText(QString::fromUtf8(c.password));
    QTest::mouseClick(panel_->LoginButton(), Qt::LeftButton);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{LoadResString(495)}) << c.user;
    EXPECT_EQ(boxes_[0].caption, "Waring");
    EXPECT_TRUE(panel_->isVisible());
    EXPECT_EQ(panel_->m_bLoginOk, 0);
    EXPECT_EQ(panel_->UserEdit()->text(), QString::fromUtf8(c.user)) << "the typed name stays";
    // A refused login leaves the config's current user as "admin".
    EXPECT_EQ(TextOf(config_.global.szUser), "admin");
  }
  EXPECT_EQ(saves_, 0);
}

TEST_F(LoginPanelTest, NamesAndPasswordsLongerThanTheirFieldsAreRefusedWithAMessage) {
  // chinese21 is 21 characters of 3 bytes each, which is 63 bytes, the same length as name63. The
  // cases thus show that the name limit is in bytes: 64 bytes is refused with 3101. The password
  // passes at 31 bytes and is refused at 32 with 3102.
  const std::string name63(63, 'n'), chinese21 = [] {
    std::string s;
    for (int i = 0; i < 21; ++i) s += "监";  // 3 bytes each: 63
    return s;
  }();
  ASSERT_EQ(users_.AddUser(name63, std::string(31, 'p'), ""), kUserDone);
  ASSERT_EQ(users_.AddUser(chinese21, "pw", ""), kUserDone);
  struct Case {
    std::string user;
    std::string password;
    std::string message;  // empty: logs in
  };
  const std::vector<Case> cases = {
      {name63 + "n", std::string(31, 'p'), LoadResString(3101)},
      {chinese21 + "监", "pw", LoadResString(3101)},
      {name63, std::string(32, 'p'), LoadResString(3102)},
      {chinese21, "pw", ""},
      {name63, std::string(31, 'p'), ""},
  };
  for (const Case &c : cases) {
    boxes_.clear();
    panel_->show();
    // A successful login hides the panel and sets the flag, so each case resets both.
    panel_->m_bLoginOk = 0;
    panel_->UserEdit()->setText(QString::fromStdString(c.user));
    panel_->PasswordEdit()->setText(QString::fromStdString(c.password));
    QTest::mouseClick(panel_->LoginButton(), Qt::LeftButton);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes_.empty()) << c.user.size();
      EXPECT_EQ(panel_->m_bLoginOk, 1);
      EXPECT_EQ(TextOf(config_.global.szUser), c.user);
      EXPECT_EQ(TextOf(config_.global.szPassword), c.password);
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.user.size() << "/" << c.password.size();
      EXPECT_EQ(panel_->m_bLoginOk, 0);
      EXPECT_TRUE(panel_->isVisible());
    }
  }
}

TEST_F(LoginPanelTest, AutoLoginIsSavedAtOnceAndThePasswordNeverReachesTheFile) {
  ASSERT_EQ(users_.AddUser("bob", "s3cr3t-pw", ""), kUserDone);
  // Ticking the box saves at once, before anyone logs in.
  ClickAutoLogin();
  EXPECT_EQ(config_.global.bRememberLogin, 1);
  EXPECT_EQ(saves_, 1) << "ticking saves before any login";
  StationConfig saved{};
  ASSERT_EQ(LoadStationConfig(saved), ConfigSource::Main);
  EXPECT_EQ(saved.global.bRememberLogin, 1);

  panel_->UserEdit()->setText("bob");
  panel_->PasswordEdit()->setText("s3cr3t-pw");
  QTest::mouseClick(panel_->LoginButton(), Qt::LeftButton);
  EXPECT_EQ(panel_->m_bLoginOk, 1);
  EXPECT_EQ(saves_, 2) << "with Auto Login the login is saved";
  ASSERT_EQ(LoadStationConfig(saved), ConfigSource::Main);
  EXPECT_EQ(TextOf(saved.global.szUser), "bob");
  // Both the main and the backup file must be non-empty, must not contain the password's bytes,
  // and must not be readable by others.
  for (const char *file : {kConfigFileName, kConfigBackupName}) {
    const std::string bytes = ReadFile(folder_.File(file));
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(bytes.find("s3cr3t-pw"), std::string::npos) << file;
    EXPECT_EQ(std::filesystem::status(folder_.File(file)).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
  }

  // The next run of the panel starts from the settings: the current user, the box, an empty password.
  panel_->hide();
  // Showing the panel again reloads the name and the box from the config and leaves the password
  // empty.
  panel_->show();
  EXPECT_EQ(panel_->UserEdit()->text(), "bob");
  EXPECT_TRUE(panel_->AutoLoginBox()->isChecked());
  EXPECT_TRUE(panel_->PasswordEdit()->text().isEmpty());
  EXPECT_EQ(panel_->PasswordEdit()->echoMode(), QLineEdit::Password);

  // Unticking the box also saves at once.
  ClickAutoLogin();
  ASSERT_EQ(LoadStationConfig(saved), ConfigSource::Main);
  EXPECT_EQ(saved.global.bRememberLogin, 0);
}

TEST_F(LoginPanelTest, ExitClosesWithoutLoggingInAndRunLoginReportsIt) {
  const auto ran1 = WhenModal([this](QWidget *modal) {
    ASSERT_EQ(modal, panel_.get());
    QTest::mouseClick(panel_->ExitButton(), Qt::LeftButton);
  });
  panel_->hide();
  // The flag is set beforehand, so a false result proves that RunLogin clears it.
  panel_->m_bLoginOk = 1;
  EXPECT_FALSE(panel_->RunLogin()) << "the flag is cleared before each run";
  EXPECT_TRUE(*ran1);
  const auto ran2 = WhenModal([this](QWidget *) {
    // The first Enter moves focus from the password edit to Login; the second presses Login.
    QTest::keyClick(panel_->focusWidget(), Qt::Key_Return);
    QTest::keyClick(panel_->focusWidget(), Qt::Key_Return);
  });
  EXPECT_TRUE(panel_->RunLogin());
  EXPECT_TRUE(*ran2);
}

// ---- The add, edit and central-server password dialogs ----

class UserDialogsTest : public UsersTest {};

TEST_F(UserDialogsTest, AddingRefusesEmptyTakenAndOverLongNamesAndKeepsTheTypedValues) {
  ASSERT_EQ(users_.AddUser("bob", "pw", ""), kUserDone);
  struct Case {
    std::string caller, user, password;
    uint32_t message;  // 0: added
  };
  const std::vector<Case> cases = {
      {"admin", "", "typed", 638},
      {"admin", "bob", "x", 637},
      {"admin", std::string(64, 'n'), "x", 3101},
      {"admin", "carl", std::string(32, 'p'), 3102},
      {"bob", "mallory", "x", 636},  // only admin adds: the store refuses
      {"admin", "carl", std::string(31, 'p'), 0},
  };
  for (const Case &c : cases) {
    boxes_.clear();
    CRegLocal_User dialog(nullptr, users_, c.caller);
    dialog.show();
    dialog.UserEdit()->setText(QString::fromStdString(c.user));
    dialog.PasswordEdit()->setText(QString::fromStdString(c.password));
    dialog.DescriptionEdit()->setText("desc");
    // Return in the description edit presses OK, which is the default button.
    QTest::keyClick(dialog.DescriptionEdit(), Qt::Key_Return);
    if (c.message == 0) {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(users_.CheckUserPassword(c.user, c.password), 1);
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{LoadResString(c.message)}) << c.user;
      EXPECT_TRUE(dialog.isVisible());
      // A refused dialog stays open with the typed name and password.
      EXPECT_EQ(dialog.UserEdit()->text().toStdString(), c.user);
      EXPECT_EQ(dialog.PasswordEdit()->text().toStdString(), c.password);
    }
  }
  // Only carl was added by the dialogs, with the description they typed.
  EXPECT_EQ(Shell("SELECT group_concat(KZ_US || ':' || KZ_DESC) FROM KZ_ADMIN ORDER BY ID;"), "admin:,bob:,carl:desc\n");
}

TEST_F(UserDialogsTest, EditingStoresThePasswordEditEvenWhenEmptyForTheGivenName) {
  ASSERT_EQ(users_.AddUser("bob", "old", "day"), kUserDone);
  struct Case {
    std::string caller, password;
    bool stored;
  };
  // bob may set his own empty password and admin may set bob's. eve is refused by the store, yet
  // the dialog still accepts.
  for (const Case &c : {Case{"bob", "", true}, Case{"eve", "stolen", false}, Case{"admin", "set by admin", true}}) {
    CLocalUserModify dialog(nullptr, users_, c.caller, "bob", "day");
    dialog.show();
    EXPECT_FALSE(dialog.UserEdit()->isEnabled());
    EXPECT_EQ(dialog.UserEdit()->text(), "bob");
    EXPECT_EQ(dialog.DescriptionEdit()->text(), "day");
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    dialog.UserEdit()->setText("admin");  // the name comes from the page, not from the edit
    dialog.PasswordEdit()->setText(QString::fromStdString(c.password));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(users_.CheckUserPassword("bob", c.password), c.stored ? 1 : 0) << c.caller;
  }
  EXPECT_EQ(users_.CheckUserPassword("admin", ""), 1);
}

}  // namespace
}  // namespace station::users::test
