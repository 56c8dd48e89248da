// The remote-user dialogs against the central-server double: the lists they show, the requests
// their buttons send, and the rights of one user.
#include "station/netui/remote_user_dialogs.h"

#include <QTableWidget>

#include "netui_fixture.h"
#include "station/netui/account_dialogs.h"

namespace station::netui::test {
namespace {

// Concatenates one record per user in the order given, and only the first record gets the masks
// passed in. The list ends with a record numbered 0xFFFFFFFF with an empty name. For example,
// {5,"ann"},{6,"bob"} with {0x2,0x2} gives ann both masks 0x2 and bob none.
std::vector<uint8_t> UserList(std::initializer_list<std::pair<uint32_t, std::string>> users,
                              std::pair<uint32_t, uint32_t> firstMasks = {0, 0}) {
  std::vector<uint8_t> bytes;
  bool first = true;
  for (const auto &[number, name] : users) {
    auto record = first ? UserRecord(number, name, firstMasks.first, firstMasks.second) : UserRecord(number, name);
    first = false;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  auto end = UserRecord(0xFFFFFFFF, "");
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

// Yields nullptr when the control is missing or is not a table.
QTableWidget *List(QWidget *dialog, int id) { return dynamic_cast<QTableWidget *>(NetUiTest::Find(dialog, id)); }

// Sets column 0's check state directly rather than through a mouse click.
void Tick(QTableWidget *list, int row) { list->item(row, 0)->setCheckState(Qt::Checked); }

// A mouse click in a cell, as the user makes it.
void ClickCell(QTableWidget *list, int row, int column) {
  // Scrolling first keeps the cell inside the viewport, so the centre of its rectangle is a point
  // that can actually be clicked.
  list->scrollToItem(list->item(row, column));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, column)).center());
}

// The user numbers in a run of add or remove requests (bytes 10..13 of each).
std::vector<uint32_t> UserNumbers(const std::vector<std::vector<uint8_t>> &requests, uint16_t command) {
  std::vector<uint32_t> numbers;
  for (const auto &r : requests)
    if (wire::DnsdCommand(r.data(), r.size()) == command)
      numbers.push_back(r[10] | r[11] << 8 | r[12] << 16 | static_cast<uint32_t>(r[13]) << 24);
  return numbers;
}

// Every test starts logged in. The login reply carries 11 and 22, and list, add and remove
// requests are answered with fixed replies.
class RemoteUserDialogsTest : public NetUiTest {
 protected:
  RemoteUserDialogsTest() {
    AnswerCommand(wire::kDnsdLogin, Reply(1, "", 11, 22));
    AnswerCommand(wire::kDnsdListStationUsers, UserList({{5, "ann"}, {6, "bob"}, {7, "cy"}}, {0x2, 0x2}));
    AnswerCommand(wire::kDnsdListAllUsers, UserList({{5, "ann"}, {6, "bob"}, {7, "cy"}, {8, "dee"}}));
    AnswerCommand(wire::kDnsdAddUser, Reply(1));
    AnswerCommand(wire::kDnsdRemoveUser, Reply(1));
    // A return of 0 means the login succeeded. The 22 from the reply is the station id later found
    // at byte 14 of a removal.
    EXPECT_EQ(0, central_->LoginStationAccount("acct", "pw", "Yard"));  // station id 22
  }
};

// Runs once with No and once with Yes. Rows 0, 1 and 2 are ticked, but row 2's number becomes "x7"
// and row 1's becomes "0", so only row 0, user 5, qualifies for removal.
TEST_F(RemoteUserDialogsTest, ManagerListsTheStationsUsersAndRemovesTheTickedOnesAfterAsking) {
  for (int answer : {plat::ui::IDNO, plat::ui::IDYES}) {
    SCOPED_TRACE(answer);
    boxAnswer_ = answer;
    boxes_.clear();
    CNET_USER_M manager(Services());
    const size_t before = server_.Requests().size();
    WhenShown<CNET_USER_M>([&](CNET_USER_M *m) {
      QTableWidget *list = List(m, 1121);
      ASSERT_EQ(3, list->rowCount());
      // Column 0 counts rows from 1, column 1 holds the user number and column 2 the name.
      EXPECT_EQ("1", list->item(0, 0)->text().toStdString());
      EXPECT_EQ("6", list->item(1, 1)->text().toStdString());
      EXPECT_EQ("cy", list->item(2, 2)->text().toStdString());
      EXPECT_EQ("NO", list->horizontalHeaderItem(0)->text().toStdString());
      Tick(list, 0);
      Tick(list, 2);
      list->item(2, 1)->setText("x7");  // a row whose number is no number is skipped
      Tick(list, 1);
      list->item(1, 1)->setText("0");   // and so is one whose number is not above 0
      Click(m, 1003);
      Click(m, 2);
    });
    manager.exec();
    const auto requests = server_.Requests();
    // Drops the requests sent before the dialog opened, such as the login, so only the dialog's
    // own requests are counted.
    const std::vector<std::vector<uint8_t>> mine(requests.begin() + static_cast<long>(before), requests.end());
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION, boxes_[0].type);
    if (answer == plat::ui::IDNO) {
      EXPECT_TRUE(UserNumbers(mine, wire::kDnsdRemoveUser).empty());
      EXPECT_EQ(1u, mine.size());  // the opening's list only
    } else {
      EXPECT_EQ(std::vector<uint32_t>{5}, UserNumbers(mine, wire::kDnsdRemoveUser));
      // After Yes, the dialog sends the removal and then lists the station's users again.
      ASSERT_EQ(3u, mine.size());  // list, removal, list
      EXPECT_EQ(wire::kDnsdListStationUsers, wire::DnsdCommand(mine[2].data(), mine[2].size()));
      EXPECT_EQ(22, mine[1][14]);  // the station id
    }
  }
}

// Each ticked row sends its own removal, but the list is fetched again only once, after all of
// them.
TEST_F(RemoteUserDialogsTest, TwoTickedRowsSendTwoRemovalsThenOneList) {
  boxAnswer_ = plat::ui::IDYES;
  CNET_USER_M manager(Services());
  const size_t before = server_.Requests().size();
  WhenShown<CNET_USER_M>([&](CNET_USER_M *m) {
    Tick(List(m, 1121), 0);
    Tick(List(m, 1121), 1);
    Click(m, 1003);
    m->accept();
  });
  manager.exec();
  std::vector<uint16_t> commands = Commands();
  commands.erase(commands.begin(), commands.begin() + static_cast<long>(before));
  EXPECT_EQ((std::vector<uint16_t>{wire::kDnsdListStationUsers, wire::kDnsdRemoveUser, wire::kDnsdRemoveUser,
                                   wire::kDnsdListStationUsers}),
            commands);
}

// Ann's masks are 0x2 and 0x2. Bit 1 of the first mask denies channel 1, and bit 1 of the second
// denies channel 33 (32+1), so those two rows show unticked. Granting channel 1 and denying
// channel 2 gives a first mask of 0x4 and leaves the second at 0x2.
TEST_F(RemoteUserDialogsTest, PermissionsNeedASelectedUserAndShowItsDeniedChannelsUnticked) {
  wire::StationInfo rightsReply;
  for (int ch = 0; ch < 36; ++ch) rightsReply.channelNames.push_back("Cam" + std::to_string(ch));
  const auto rightsBytes = wire::EncodeStationInfo(rightsReply);
  AnswerCommand(wire::kDnsdQueryRights, std::vector<uint8_t>(rightsBytes.begin(), rightsBytes.end()));
  AnswerCommand(wire::kDnsdSetRights, std::vector<uint8_t>{});
  CNET_USER_M manager(Services());
  std::vector<bool> shown;
  WhenShown<CNET_USER_M>([&](CNET_USER_M *m) {
    // Pressing the rights button with no row selected only shows a box.
    Click(m, 1004);  // nothing selected
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ("\"Please select a user", boxes_[0].text);
    EXPECT_EQ("Waring", boxes_[0].caption);
    WhenShown<CCAM_CH_EN_SET>([&](CCAM_CH_EN_SET *d) {
      EXPECT_EQ("Permissions(User:ann)", d->windowTitle().toStdString());
      QTableWidget *rights = List(d, 1131);
      ASSERT_EQ(36, rights->rowCount());
      for (int row = 0; row < 36; ++row) shown.push_back(rights->item(row, 0)->checkState() == Qt::Checked);
      EXPECT_EQ("Cam35", rights->item(35, 1)->text().toStdString());
      rights->item(1, 0)->setCheckState(Qt::Checked);  // grant channel 1 again
      rights->item(2, 0)->setCheckState(Qt::Unchecked);
      Click(d, 1);
    });
    List(m, 1121)->selectRow(0);
    Click(m, 1004);
    m->reject();
  });
  manager.exec();
  ASSERT_EQ(36u, shown.size());
  for (int ch = 0; ch < 36; ++ch) EXPECT_EQ(ch != 1 && ch != 33, shown[static_cast<size_t>(ch)]) << ch;
  // The last request the server received is the one the rights dialog's OK sent.
  const auto sent = server_.WaitForRequests(server_.Requests().size()).back();
  ASSERT_EQ(wire::kDnsdSetRights, wire::DnsdCommand(sent.data(), sent.size()));
  wire::RemoteUserRecord record(sent.data());
  EXPECT_EQ(0x4u, record.Mask0());  // channel 2 denied, 1 granted
  EXPECT_EQ(0x2u, record.Mask1());  // channel 33 still denied
}

// A click in the tick column of bob's row opens nothing, while a click in his name column opens
// his rights. Leaving those rights with button 2 sends no set-rights request.
TEST_F(RemoteUserDialogsTest, ClickOnARowOpensItsRightsButATickOpensNothing) {
  wire::StationInfo rightsReply;
  for (int ch = 0; ch < 36; ++ch) rightsReply.channelNames.push_back("Cam");
  const auto rightsBytes = wire::EncodeStationInfo(rightsReply);
  AnswerCommand(wire::kDnsdQueryRights, std::vector<uint8_t>(rightsBytes.begin(), rightsBytes.end()));
  CNET_USER_M manager(Services());
  std::string title;
  WhenShown<CNET_USER_M>([&](CNET_USER_M *m) {
    QTableWidget *list = List(m, 1121);
    ClickCell(list, 1, 0);  // the tick column
    WhenShown<CCAM_CH_EN_SET>([&](CCAM_CH_EN_SET *d) {
      title = d->windowTitle().toStdString();
      Click(d, 2);  // exit sends nothing
    });
    ClickCell(list, 1, 2);
    m->reject();
  });
  manager.exec();
  EXPECT_EQ("Permissions(User:bob)", title);
  for (uint16_t command : Commands()) EXPECT_NE(wire::kDnsdSetRights, command);
}

// The search shows all four users. Ticking bob (6) and dee (8) sends two additions in row order,
// followed by one fresh station list.
TEST_F(RemoteUserDialogsTest, SearchListsEveryUserAndAddsTheTickedOnes) {
  CNET_USER_M manager(Services());
  const size_t before = server_.Requests().size();
  WhenShown<CNET_USER_M>([&](CNET_USER_M *m) {
    WhenShown<CNET_SUB_USER_LIST>([&](CNET_SUB_USER_LIST *d) {
      QTableWidget *list = List(d, 1128);
      ASSERT_EQ(4, list->rowCount());
      EXPECT_EQ("dee", list->item(3, 2)->text().toStdString());
      Tick(list, 1);
      Tick(list, 3);
      Click(d, 1);
    });
    Click(m, 1002);
    m->reject();
  });
  manager.exec();
  const auto requests = server_.Requests();
  const std::vector<std::vector<uint8_t>> mine(requests.begin() + static_cast<long>(before), requests.end());
  EXPECT_EQ((std::vector<uint32_t>{6, 8}), UserNumbers(mine, wire::kDnsdAddUser));
  std::vector<uint16_t> commands;
  for (const auto &r : mine) commands.push_back(wire::DnsdCommand(r.data(), r.size()));
  EXPECT_EQ((std::vector<uint16_t>{wire::kDnsdListStationUsers, wire::kDnsdListAllUsers, wire::kDnsdAddUser,
                                   wire::kDnsdAddUser, wire::kDnsdListStationUsers}),
            commands);
}

// Clicking dee's row opens the password form filled with her name and number 8, with edit 1132
// disabled. The sent request carries 8 in byte 10, the low byte of the user number.
TEST_F(RemoteUserDialogsTest, SearchRowClickChangesThatUsersPassword) {
  AnswerCommand(wire::kDnsdChangeUserPassword, Reply(1));
  CNET_SUB_USER_LIST search(Services());
  WhenShown<CNET_SUB_USER_LIST>([&](CNET_SUB_USER_LIST *d) {
    WhenShown<CCheng_User_PS>([&](CCheng_User_PS *p) {
      EXPECT_EQ("dee", Edit(p, 1125)->text().toStdString());
      EXPECT_EQ(8u, p->m_userNumber);
      EXPECT_FALSE(Edit(p, 1132)->isEnabled());
      Type(p, 1133, "dee-new");
      Click(p, 1);
    });
    QTableWidget *list = List(d, 1128);
    ClickCell(list, 3, 2);
    Click(d, 2);
  });
  search.exec();
  const auto sent = server_.Requests().back();
  EXPECT_EQ(wire::kDnsdChangeUserPassword, wire::DnsdCommand(sent.data(), sent.size()));
  EXPECT_EQ(8, sent[10]);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("Successfully modified", boxes_[0].text);
}

// An empty account or password is refused before any request is sent, so the request count stays
// the same. Status 0 means the name exists and the dialog stays open, while status 1 closes it
// with the success message.
TEST_F(RemoteUserDialogsTest, UserRegistrationChecksItsFields) {
  struct Case {
    const char *account;
    const char *password;
    uint16_t status;
    const char *message;
    bool closes;
  };
  const Case cases[] = {
      {"", "pw", 1, "User name is NULL", false},
      {"viewer", "", 1, "Password is NULL", false},
      {"viewer", "pw", 0, "User name already exists", false},
      {"viewer", "pw", 1, "New remote user is successfully registered, you can use this user remote login DVR system", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    boxes_.clear();
    AnswerCommand(wire::kDnsdRegisterUser, Reply(c.status));
    const size_t before = server_.Requests().size();
    CNET_SUB_USER_REG dialog(Services());
    bool open = false;
    WhenShown<CNET_SUB_USER_REG>([&](CNET_SUB_USER_REG *d) {
      Type(d, 1125, c.account);
      Type(d, 1042, c.password);
      Click(d, 1);
      // Visibility is read right after OK. A dialog still showing is rejected so that exec
      // returns.
      open = d->isVisible();
      if (open) d->reject();
    });
    dialog.exec();
    EXPECT_EQ(!c.closes, open);
    EXPECT_EQ(*c.account && *c.password ? before + 1 : before, server_.Requests().size());
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(c.message, boxes_[0].text);
  }
}

}  // namespace
}  // namespace station::netui::test
