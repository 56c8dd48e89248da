/*
 * Drives the users settings page with real mouse and key events over a scratch station database.
 * It checks what each logged-in user sees, how the six rights boxes read and write the CAM_FUN_SET
 * rows, and what the page writes to the log. Each test logs in through the fixture and builds the
 * page with MakePage or the page factory. It then clicks rows and buttons and reads back the list
 * widgets, the recorded message boxes and the database through the sqlite shell. Modal dialogs are
 * answered by callbacks queued with WhenModal before the click that opens them, so the callbacks
 * run inside the dialog's own event loop.
 */
#include "station/users/user_page.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "platform/controls/captions.h"
#include "station/settings/help_link.h"
#include "station/core/log_table.h"
#include "station/net/live_station.h"
#include "station/users/user_dialogs.h"
#include "users_fixture.h"

namespace station::users::test {
namespace {

// The text the page shows in a box when a channel row is clicked before any user; it is compared
// with what the message-box hook recorded.
constexpr const char *kChooseUserFirst = "请选择用户后进行设置用户权限";

class UserPageTest : public UsersTest {
 protected:
  void SetUp() override {
    UsersTest::SetUp();
    // Two users besides admin, so an admin's list reads admin, bob, eve in that order; SetUp stops
    // the test unless AddUser reports kUserDone.
    ASSERT_EQ(users_.AddUser("bob", "pw", "day shift"), kUserDone);
    ASSERT_EQ(users_.AddUser("eve", "pw", "night"), kUserDone);
  }
  // channelCount is fixed at 8, which gives the eight channel rows checked later. appendLog takes
  // the name from config_.global.szUser, so LogIn must come before any action that logs. The page
  // is shown so that visualItemRect and isVisible give real answers.
  std::unique_ptr<CUser_Setting> MakePage() {
    UserPageContext ctx;
    ctx.config = &config_;
    ctx.users = &users_;
    ctx.channelCount = [] { return 8; };
    ctx.appendLog = [this](const std::string &text) { AppendLogEntry(db_, TextOf(config_.global.szUser), text); };
    auto page = std::make_unique<CUser_Setting>(nullptr, ctx);
    page->show();
    return page;
  }
  // Clicks the centre of the row's column-0 cell on the viewport, so the page's own click handling
  // runs as it would for a user; the page must be shown.
  static void Click(QTableWidget *list, int row) {
    const QRect cell = list->visualItemRect(list->item(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // A click on the box itself (its label may be narrower than the widget).
  static void ClickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  static std::vector<std::string> Column0(QTableWidget *list) {
    std::vector<std::string> names;
    for (int r = 0; r < list->rowCount(); ++r) names.push_back(list->item(r, 0)->text().toStdString());
    return names;
  }
  // Checked state of rights boxes 0 to 5, in index order.
  static std::vector<bool> Boxes(CUser_Setting &page) {
    std::vector<bool> states;
    for (int i = 0; i < 6; ++i) states.push_back(page.RightBox(i)->isChecked());
    return states;
  }
  // For cameras 1 to 5, gives "N:" plus six flags in the order preview, camera control, replay,
  // system admin, remote, exit, so box i is the i-th flag. For example, clearing boxes 1 and 5
  // turns camera 1 into "1:101110". The shell output ends with a newline.
  std::string Rights(const std::string &user) {
    return Shell("SELECT group_concat(KZ_CAM_NUM || ':' || KZ_PREVIEW || KZ_CAM_CTL || KZ_REPLAY || KZ_SYS_ADMIN || "
                 "KZ_REMOTE || KZ_SYS_EXIT, ' ') FROM (SELECT * FROM CAM_FUN_SET WHERE KZ_ID = (SELECT ID FROM "
                 "KZ_ADMIN WHERE KZ_US = '" + user + "') AND KZ_CAM_NUM <= 5 ORDER BY KZ_CAM_NUM);");
  }
  // Each log row as name=text, joined with "|", plus the shell's trailing newline.
  std::string LogLines() { return Shell("SELECT group_concat(ADMIN_NAME || '=' || LOG_DATA, '|') FROM LOG_TB;"); }
};

TEST_F(UserPageTest, AdminSeesEveryUserAndEveryChannel) {
  LogIn("admin");
  auto page = MakePage();
  EXPECT_EQ(Column0(page->UserList()), (std::vector<std::string>{"admin", "bob", "eve"}));
  EXPECT_EQ(page->UserList()->item(1, 1)->text(), "day shift");
  // Eight rows, from the context's channelCount.
  ASSERT_EQ(page->ChannelList()->rowCount(), 8);
  EXPECT_EQ(page->ChannelList()->item(4, 0)->text(), "5");
  EXPECT_EQ(page->ChannelList()->item(4, 1)->text(), "CH05");
  EXPECT_TRUE(page->AddButton()->isEnabled());
  EXPECT_TRUE(page->DeleteButton()->isEnabled());
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(page->RightBox(i)->isEnabled()) << "disabled until a channel row is clicked";
  EXPECT_FALSE(page->HelpLink()->isVisible()) << "the link is for the Chinese interface";
}

TEST_F(UserPageTest, ANonAdminSeesOnlyTheOwnRowAndMayOnlyEditIt) {
  LogIn("bob");
  auto page = MakePage();
  EXPECT_EQ(Column0(page->UserList()), std::vector<std::string>{"bob"});
  EXPECT_FALSE(page->AddButton()->isEnabled());
  EXPECT_FALSE(page->DeleteButton()->isEnabled());
  EXPECT_TRUE(page->EditButton()->isEnabled());

  Click(page->UserList(), 0);
  EXPECT_EQ(page->SelectedUser(), "bob");
  Click(page->ChannelList(), 2);
  // bob's rows allow everything, and he sees them read-only.
  EXPECT_EQ(Boxes(*page), std::vector<bool>(6, true));
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(page->RightBox(i)->isEnabled());

  // Queued before the Edit click: it checks that the modal is the edit dialog, sets a new password
  // and description, and confirms.
  const auto ran1 = WhenModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<CLocalUserModify *>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->PasswordEdit()->setText("bobs new");
    dialog->DescriptionEdit()->setText("late shift");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(page->EditButton(), Qt::LeftButton);
  // ran1 proves that the edit dialog actually opened.
  EXPECT_TRUE(*ran1);
  EXPECT_EQ(users_.CheckUserPassword("bob", "bobs new"), 1);
  EXPECT_EQ(page->UserList()->item(0, 1)->text(), "late shift") << "the list is filled again";
  // The edit is logged under the logged-in user's name, bob.
  EXPECT_EQ(LogLines(), "bob=Edit users\n");
}

TEST_F(UserPageTest, RightsAreThoseOfCameraOneAndNeedAChannelRowFirst) {
  LogIn("admin");
  auto page = MakePage();
  // A channel row before a user: the Chinese message, the boxes keep their states.
  Click(page->ChannelList(), 0);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kChooseUserFirst});
  EXPECT_EQ(boxes_[0].caption, "警告");
  // 0 means that no camera's rights are on show.
  EXPECT_EQ(page->RightsCamera(), 0);
  EXPECT_EQ(Boxes(*page), std::vector<bool>(6, false));

  // A rights box before any channel row stores nothing.
  Click(page->UserList(), 1);
  ASSERT_EQ(page->SelectedUser(), "bob");
  // The box is still disabled, so this click changes nothing.
  ClickBox(page->RightBox(5));
  page->RightBox(5)->setEnabled(true);
  ClickBox(page->RightBox(5));  // even when the box could be clicked
  // All five rows still read 111111.
  EXPECT_EQ(Rights("bob"), "1:111111 2:111111 3:111111 4:111111 5:111111\n");

  // Channel row 5 shows and edits camera 1's rights.
  Click(page->ChannelList(), 4);
  // Channel row 4 (channel 5) still maps to camera 1.
  EXPECT_EQ(page->RightsCamera(), 1);
  EXPECT_EQ(Boxes(*page), std::vector<bool>(6, true));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(page->RightBox(i)->isEnabled());
  ClickBox(page->RightBox(1));
  ClickBox(page->RightBox(5));
  // Only camera 1's row changed: camera control and exit are cleared.
  EXPECT_EQ(Rights("bob"), "1:101110 2:111111 3:111111 4:111111 5:111111\n");
  // HasExitRight follows camera 1's exit flag; admin, who has no row, keeps it.
  EXPECT_FALSE(users_.HasExitRight("bob"));
  EXPECT_TRUE(users_.HasExitRight("admin"));

  // Another user chosen while the boxes show rights: they show that user's, and a click stores
  // that user's rights, not bob's onto eve.
  Click(page->UserList(), 2);
  EXPECT_EQ(Boxes(*page), std::vector<bool>(6, true));
  ClickBox(page->RightBox(0));
  // Box 0 (preview) is stored for eve, and bob's row is untouched.
  EXPECT_EQ(Rights("eve"), "1:011111 2:111111 3:111111 4:111111 5:111111\n");
  EXPECT_EQ(Rights("bob"), "1:101110 2:111111 3:111111 4:111111 5:111111\n");

  // What the boxes show is what a remote viewer gets, on every channel: eve lost preview, and bob
  // loses remote through the page.
  station::net::StationLiveServices live(config_, users_, {}, [] { return 8; }, [](int ch) { return ch; });
  for (int ch = 0; ch < 8; ++ch) {
    // eve's cleared preview on camera 1 blocks every channel, and bob's rights still let him view
    // all of them.
    EXPECT_FALSE(live.MayViewChannel("eve", ch)) << ch;
    EXPECT_TRUE(live.MayViewChannel("bob", ch)) << ch;
  }
  Click(page->UserList(), 1);
  ClickBox(page->RightBox(4));
  // Box 4 (remote) is cleared too: 101110 becomes 101100.
  EXPECT_EQ(Rights("bob"), "1:101100 2:111111 3:111111 4:111111 5:111111\n");
  for (int ch = 0; ch < 8; ++ch) EXPECT_FALSE(live.MayViewChannel("bob", ch)) << ch;

  // admin has no rights row: shown as allowed everything, not editable.
  Click(page->UserList(), 0);
  EXPECT_EQ(Boxes(*page), std::vector<bool>(6, true));
  // admin's boxes show everything allowed, but they stay disabled.
  EXPECT_FALSE(page->RightBox(0)->isEnabled());
}

TEST_F(UserPageTest, DeletingAsksFirstRefusesAdminAndIsLogged) {
  LogIn("admin");
  auto page = MakePage();
  // Nothing selected.
  QTest::mouseClick(page->DeleteButton(), Qt::LeftButton);
  // With no selection only one box comes up, and nothing is deleted.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{LoadResString(634)});

  struct Case {
    int row;
    int answer;
    std::vector<std::string> boxes;
    std::vector<std::string> usersAfter;
  };
  // The admin row answered yes gets a second box and stays; bob answered no stays; bob answered
  // yes goes.
  const std::vector<Case> cases = {
      {0, plat::ui::IDYES, {LoadResString(3103), LoadResString(633)}, {"admin", "bob", "eve"}},
      {1, plat::ui::IDNO, {LoadResString(3103)}, {"admin", "bob", "eve"}},
      {1, plat::ui::IDYES, {LoadResString(3103)}, {"admin", "eve"}},
  };
  for (const Case &c : cases) {
    // Cleared per case, so each case checks only the boxes of its own click.
    boxes_.clear();
    answer_ = c.answer;
    Click(page->UserList(), c.row);
    QTest::mouseClick(page->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), c.boxes) << c.row;
    EXPECT_EQ(Column0(page->UserList()), c.usersAfter);
  }
  // After a deletion no user is selected.
  EXPECT_EQ(page->SelectedUser(), "");
  EXPECT_EQ(Shell("SELECT count(*) FROM CAM_FUN_SET WHERE KZ_ID NOT IN (SELECT ID FROM KZ_ADMIN);"), "0\n")
      << "the user's rights rows went with the user";
  // Four lines, one for each Delete click: the empty selection, the refused admin, the declined
  // and the real deletion all log.
  EXPECT_EQ(LogLines(), "admin=Delete a user |admin=Delete a user |admin=Delete a user |admin=Delete a user \n");
}

TEST_F(UserPageTest, AddingThroughThePageListsTheNewUserAndLogsIt) {
  LogIn("admin");
  auto page = MakePage();
  // Fills in the add dialog and presses Enter in the password field, which must accept it.
  const auto ran2 = WhenModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<CRegLocal_User *>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->UserEdit()->setText("carl");
    dialog->PasswordEdit()->setText("pw");
    QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Return);
  });
  QTest::mouseClick(page->AddButton(), Qt::LeftButton);
  EXPECT_TRUE(*ran2);
  // The new user is appended after the existing rows, and the add is logged.
  EXPECT_EQ(Column0(page->UserList()), (std::vector<std::string>{"admin", "bob", "eve", "carl"}));
  EXPECT_EQ(LogLines(), "admin=Add user \n");

  // A double click on a row edits it without a log line.
  const auto ran3 = WhenModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<CLocalUserModify *>(modal);
    ASSERT_NE(dialog, nullptr);
    // The double-clicked row's name is filled in; reject leaves the user unchanged.
    EXPECT_EQ(dialog->UserEdit()->text(), "eve");
    dialog->reject();
  });
  const QRect cell = page->UserList()->visualItemRect(page->UserList()->item(2, 0));
  QTest::mouseClick(page->UserList()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(page->UserList()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(*ran3);
  EXPECT_EQ(page->SelectedUser(), "eve");
  // Only the add line is present: cancelling the edit logs nothing.
  EXPECT_EQ(LogLines(), "admin=Add user \n");
}

// Hosts the page in a dialog with a default OK button; Enter on the page's widgets must neither
// close the host nor press a page button.
TEST_F(UserPageTest, EnterOnThePageDoesNotCloseTheSettingsDialog) {
  LogIn("admin");
  QDialog host;
  auto *ok = new QPushButton("OK", &host);
  ok->setDefault(true);
  // The fields are, in order, config, users, channelCount and an empty appendLog.
  UserPageContext ctx{&config_, &users_, [] { return 4; }, {}};
  auto *page = MakeUserPageFactory(ctx)(&host);
  auto *layout = new QVBoxLayout(&host);
  layout->addWidget(page);
  layout->addWidget(ok);
  host.show();
  auto *cup = dynamic_cast<CUser_Setting *>(page);
  ASSERT_NE(cup, nullptr);
  for (QWidget *w : std::initializer_list<QWidget *>{cup->UserList(), cup->EditButton(), cup->RightBox(0)}) {
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(host.isVisible());
  }
  EXPECT_TRUE(boxes_.empty()) << "Enter pressed no button of the page";
}

TEST_F(UserPageTest, TheHelpLinkShowsOnlyWithTheStandardSkinInChinese) {
  LogIn("admin");
  struct Case {
    int skin;
    uint32_t language;
    bool shown;
  };
  // Each case sets the skin and the language before the page is built, and only skin 0 in
  // Simplified Chinese shows the link.
  for (const Case c : {Case{0, kLangSimplifiedChinese, true}, Case{1, kLangSimplifiedChinese, false}, Case{0, kLangEnglish, false}}) {
    config_.global.nSkinVariant = c.skin;
    SetUiLanguage(c.language);
    auto page = MakePage();
    EXPECT_EQ(page->HelpLink()->isVisible(), c.shown) << c.skin << "/" << c.language;
    if (c.shown) {
      // The link goes to the settings help page and is drawn in red.
      EXPECT_EQ(page->HelpLink()->m_strLink.toStdString(), station::settings::kHelpPageLink);
      EXPECT_EQ(page->HelpLink()->m_crText, QColor(255, 0, 0));
    }
  }
  // The UI language is global, so it is set back to English for later tests.
  SetUiLanguage(kLangEnglish);
}

}  // namespace
}  // namespace station::users::test
