// The account dialogs against the central-server double: what they send, what they show, and
// what reaches "config.dat" and the log table.
#include "station/netui/account_dialogs.h"

#include <sys/stat.h>

#include <QPushButton>

#include <fstream>
#include <iterator>
#include <regex>

#include "netui_fixture.h"
#include "station/netui/network_status_command.h"

namespace station::netui::test {
namespace {

// Raw byte search: the text counts if it appears anywhere in the request bytes.
bool Contains(const std::vector<uint8_t> &bytes, const std::string &text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Used with regex_match, so a whole string must be exactly eight digits.
const std::regex kEightDigits("[0-9]{8}");

class AccountDialogsTest : public NetUiTest {
 protected:
  // Each test starts from a saved config with a name, account and password, so Saved() shows those
  // until a dialog overwrites them.
  AccountDialogsTest() {
    SetText(config_.global.szStationName, "Yard");
    SetText(config_.global.szRemoteId, "acct");
    SetText(config_.global.szRemotePassword, "oldpw");
    SaveStationConfig(config_);
  }
};

// With all three identity fields empty, opening the login form registers an account at once. The
// reply's "88001234" becomes the account shown in the edit and stored.
TEST_F(AccountDialogsTest, FirstOpeningProposesANameAndRegistersAnAccountWithARandomPassword) {
  std::memset(config_.global.szStationName, 0, sizeof config_.global.szStationName);
  std::memset(config_.global.szRemoteId, 0, sizeof config_.global.szRemoteId);
  std::memset(config_.global.szRemotePassword, 0, sizeof config_.global.szRemotePassword);
  AnswerCommand(wire::kDnsdRegisterAccount, Reply(1, "88001234"));
  CDVR_LOGIN_FORM form(Services());
  std::string name, account, password;
  WhenShown<CDVR_LOGIN_FORM>([&](CDVR_LOGIN_FORM *f) {
    name = Edit(f, 1127)->text().toStdString();
    account = Edit(f, 1125)->text().toStdString();
    password = Edit(f, 1042)->text().toStdString();
    EXPECT_EQ(QLineEdit::Password, Edit(f, 1042)->echoMode());
    f->reject();
  });
  form.exec();

  EXPECT_TRUE(std::regex_match(name, kEightDigits)) << name;
  EXPECT_NE("00000000", name);
  EXPECT_EQ("88001234", account);
  EXPECT_TRUE(std::regex_match(password, kEightDigits)) << password;
  // The request carried the generated password with an empty account and e-mail address.
  auto requests = server_.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(wire::kDnsdRegisterAccount, wire::DnsdCommand(requests[0].data(), requests[0].size()));
  EXPECT_TRUE(Contains(requests[0], password));
  ASSERT_EQ(1u, boxes_.size());
  // The box shows the generated password to the user once; the log checked below must not contain
  // it.
  EXPECT_EQ(LoadResString(642) + "\nAdmin User: 88001234\nPS: " + password, boxes_[0].text);
  EXPECT_EQ(LoadResString(641), boxes_[0].caption);
  // The password is saved, the proposed name only shown; the log names the account, never the password.
  const StationConfig saved = Saved();
  EXPECT_EQ(password, TextOf(saved.global.szRemotePassword));
  EXPECT_EQ("88001234", TextOf(saved.global.szRemoteId));
  // The proposed name lives only in the edit; the saved station name stays empty.
  EXPECT_EQ("", TextOf(saved.global.szStationName));
  EXPECT_EQ("User Registration User Name88001234\n", LogTexts());

  // Two generated passwords differ (the random source, not a seeded sequence).
  EXPECT_NE(GenerateRemotePassword(), GenerateRemotePassword());
}

// Status 0 refuses the account: a warning appears, the password edit stays empty, and neither the
// config nor the log changes.
TEST_F(AccountDialogsTest, RefusedAccountRegistrationShowsTheMessageAndStoresNothing) {
  std::memset(config_.global.szRemoteId, 0, sizeof config_.global.szRemoteId);
  std::memset(config_.global.szRemotePassword, 0, sizeof config_.global.szRemotePassword);
  AnswerCommand(wire::kDnsdRegisterAccount, Reply(0));
  CDVR_LOGIN_FORM form(Services());
  WhenShown<CDVR_LOGIN_FORM>([&](CDVR_LOGIN_FORM *f) {
    EXPECT_EQ("Yard", Edit(f, 1127)->text().toStdString());
    EXPECT_EQ("", Edit(f, 1042)->text().toStdString());
    f->reject();
  });
  form.exec();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("User name already exists", boxes_[0].text);
  EXPECT_EQ("Waring", boxes_[0].caption);
  EXPECT_EQ("", TextOf(config_.global.szRemotePassword));
  EXPECT_EQ("", LogTexts());
}

// In every case the typed name and account are saved, but the password, bNetwork and the
// controller start follow only a successful login.
TEST_F(AccountDialogsTest, ConnectStoresTheTypedIdentityOnlyAfterALogin) {
  plat::Socket unused = plat::Socket::Tcp();
  unused.Bind("127.0.0.1", 0);
  const uint16_t closedPort = unused.LocalPort();  // bound, never listening: refused
  struct Case {
    std::vector<uint8_t> loginReply;
    bool unreachable;
    const char *message;  // empty: success
  };
  // The cases, in order: login accepted, login refused, no reply at all, and a central client
  // pointed at the refusing port.
  const Case cases[] = {
      {Reply(1), false, ""},
      {Reply(0), false, "The network logon failed \n Make sure to monitor the host name / username / password is correct"},
      {{}, false, "Failed to connect to the server, make sure that the network connection is normal"},
      {Reply(1), true, "Server routine maintenance, later logoin."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The loop reuses one fixture, so these fields are reset to keep one case's state out of the
    // next.
    config_.global.bNetwork = 0;
    SetText(config_.global.szRemotePassword, "oldpw");
    boxes_.clear();
    AnswerCommand(wire::kDnsdLogin, c.loginReply);
    // Built in every case but swapped into the services only for the unreachable case.
    station::net::CentralServerClient unreachable({"127.0.0.1", closedPort, {}}, config_, [] { return true; });
    NetUiServices s = Services();
    if (c.unreachable) s.central = &unreachable;
    int netCtlStarts = 0;
    s.startNetCtl = [&] { return ++netCtlStarts; };
    s.status = [] { return station::net::StationStatus{3, "192.0.2.5"}; };
    // New requests are counted from here so that earlier cases do not shift the expected numbers.
    const size_t before = server_.Requests().size();
    CDVR_LOGIN_FORM form(s);
    bool stayedOpen = false;
    WhenShown<CDVR_LOGIN_FORM>([&](CDVR_LOGIN_FORM *f) {
      Type(f, 1127, "Gate");
      Type(f, 1125, "acct2");
      Type(f, 1042, "newpw");
      Click(f, 1);
      // Visibility right after the click shows whether the form closed itself; a form still open
      // is rejected so exec can return.
      stayedOpen = f->isVisible();
      if (stayedOpen) f->reject();
    });
    const int result = form.exec();
    const StationConfig saved = Saved();
    EXPECT_EQ("Gate", TextOf(saved.global.szStationName));
    EXPECT_EQ("acct2", TextOf(saved.global.szRemoteId));
    if (*c.message == 0) {
      EXPECT_EQ(QDialog::Accepted, result);
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(1, saved.global.bNetwork);
      EXPECT_EQ("newpw", TextOf(saved.global.szRemotePassword));
      EXPECT_EQ(1, netCtlStarts);
      // Waits until three new requests have reached the double, then checks their order: name
      // registration, login, status.
      auto requests = server_.WaitForRequests(before + 3);
      ASSERT_EQ(before + 3, requests.size());
      const std::vector<uint16_t> commands = Commands();
      EXPECT_EQ((std::vector<uint16_t>{wire::kDnsdRegisterName, wire::kDnsdLogin, wire::kDnsdStatus}),
                std::vector<uint16_t>(commands.begin() + static_cast<long>(before), commands.end()));
    } else {
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(1u, boxes_.size());
      EXPECT_EQ(c.message, boxes_[0].text);
      EXPECT_EQ("Logon failed", boxes_[0].caption);
      EXPECT_EQ(0, saved.global.bNetwork);
      EXPECT_EQ(0, config_.global.bNetwork);
      // A refused password never replaces the one that worked.
      EXPECT_EQ("oldpw", TextOf(saved.global.szRemotePassword));
      EXPECT_EQ(0, netCtlStarts);
    }
  }
}

// When already online, OK only registers the name and accepts, with no login and no message box.
TEST_F(AccountDialogsTest, ConnectWhileOnlineOnlyRegistersTheNameAndCloses) {
  config_.global.bNetwork = 1;
  CDVR_LOGIN_FORM form(Services());
  WhenShown<CDVR_LOGIN_FORM>([&](CDVR_LOGIN_FORM *f) { Click(f, 1); });
  EXPECT_EQ(QDialog::Accepted, form.exec());
  EXPECT_EQ(std::vector<uint16_t>{wire::kDnsdRegisterName}, Commands());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AccountDialogsTest, AccountRegistrationChecksItsFieldsAndStoresTheNewAccount) {
  struct Case {
    const char *account;
    const char *password;
    uint16_t status;
    const char *message;
    bool sent;
    bool closes;
  };
  // An empty account or password is refused before anything is sent. Status 0 is sent but keeps
  // the form open; status 1 closes it and stores the new account.
  const Case cases[] = {
      {"", "pw", 1, "User name is NULL", false, false},
      {"owner", "", 1, "Password is NULL", false, false},
      {"owner", "pw", 0, "User name already exists", true, false},
      {"owner", "pw9", 1, "New remote user is successfully registered, you can use this user registe DVR system", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    boxes_.clear();
    // Each case answers with its status and an id the test does not check.
    AnswerCommand(wire::kDnsdRegisterAccount, Reply(c.status, "srv-id"));
    const size_t before = server_.Requests().size();
    CNET_US_REG dialog(Services());
    bool open = false;
    WhenShown<CNET_US_REG>([&](CNET_US_REG *d) {
      Type(d, 1125, c.account);
      Type(d, 1042, c.password);
      Type(d, 1043, "owner@example.org");
      Click(d, 1);
      open = d->isVisible();
      if (open) d->reject();
    });
    dialog.exec();
    EXPECT_EQ(!c.closes, open);
    EXPECT_EQ(c.sent ? before + 1 : before, server_.Requests().size());
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(c.message, boxes_[0].text);
    if (c.closes) {
      EXPECT_EQ(LoadResString(641), boxes_[0].caption);
      const StationConfig saved = Saved();
      EXPECT_EQ("owner", TextOf(saved.global.szRemoteId));
      EXPECT_EQ("pw9", TextOf(saved.global.szRemotePassword));
      EXPECT_EQ("User Registration User Nameowner\n", LogTexts());
    } else {
      EXPECT_EQ("Waring", boxes_[0].caption);
    }
  }
}

// Status 0 keeps the form open and leaves the old name saved; status 1 closes it, saves the new
// name and logs it. Either way the request carries the typed name.
TEST_F(AccountDialogsTest, StationNameRegistrationStoresTheNameOnlyWhenTheServerTakesIt) {
  for (uint16_t status : {0, 1}) {
    boxes_.clear();
    AnswerCommand(wire::kDnsdRegisterName, Reply(status));
    CNET_NEW_DVR_NAME dialog(Services());
    bool open = false;
    WhenShown<CNET_NEW_DVR_NAME>([&](CNET_NEW_DVR_NAME *d) {
      EXPECT_EQ("Yard", Edit(d, 1127)->text().toStdString());
      EXPECT_EQ("acct", Edit(d, 1125)->text().toStdString());
      Type(d, 1127, "Harbour");
      Click(d, 1);
      open = d->isVisible();
      if (open) d->reject();
    });
    dialog.exec();
    const auto requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(Contains(requests.back(), "Harbour"));
    if (status == 0) {
      EXPECT_TRUE(open);
      ASSERT_EQ(1u, boxes_.size());
      EXPECT_EQ("DVR name registration failed", boxes_[0].caption);
      EXPECT_EQ("Yard", TextOf(Saved().global.szStationName));
    } else {
      EXPECT_FALSE(open);
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ("Harbour", TextOf(Saved().global.szStationName));
      EXPECT_EQ("User Registration User NameHarbour\n", LogTexts());
    }
  }
}

// While online, button 1005 opens the administrator's password change, prefilled with the stored
// account and password. After success the login form shows the new password, the station is
// offline, and only one command was sent.
TEST_F(AccountDialogsTest, PasswordChangeOfTheAdministratorFromTheLoginForm) {
  config_.global.bNetwork = 1;
  AnswerCommand(wire::kDnsdChangeAdminPassword, Reply(1));
  CDVR_LOGIN_FORM form(Services());
  std::string shownAfter;
  WhenShown<CDVR_LOGIN_FORM>([&](CDVR_LOGIN_FORM *f) {
    WhenShown<CCheng_User_PS>([&](CCheng_User_PS *d) {
      EXPECT_EQ("acct", Edit(d, 1125)->text().toStdString());
      EXPECT_EQ("oldpw", Edit(d, 1132)->text().toStdString());
      EXPECT_TRUE(Edit(d, 1132)->isEnabled());
      Type(d, 1133, "fresh-pw");
      Click(d, 1);
    });
    Click(f, 1005);
    shownAfter = Edit(f, 1042)->text().toStdString();
    f->reject();
  });
  form.exec();
  EXPECT_EQ("fresh-pw", shownAfter);
  EXPECT_EQ(0, config_.global.bNetwork);
  EXPECT_EQ("fresh-pw", TextOf(Saved().global.szRemotePassword));
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("Successfully modified", boxes_[0].text);
  EXPECT_EQ("[Yard]Disconnect\n", LogTexts());
  EXPECT_EQ(std::vector<uint16_t>{wire::kDnsdChangeAdminPassword}, Commands());
}

// For a remote user the old-password edit is disabled, and a refusal leaves the dialog open; the
// stored administrator password must not change.
TEST_F(AccountDialogsTest, PasswordChangeOfARemoteUserThatTheServerRefusesStaysOpen) {
  AnswerCommand(wire::kDnsdChangeUserPassword, Reply(0));
  CCheng_User_PS dialog(Services());
  dialog.m_account = "viewer";
  dialog.m_userNumber = 42;
  bool open = false;
  WhenShown<CCheng_User_PS>([&](CCheng_User_PS *d) {
    EXPECT_FALSE(Edit(d, 1132)->isEnabled());
    Type(d, 1133, "x1");
    Click(d, 1);
    open = d->isVisible();
    d->reject();
  });
  dialog.exec();
  EXPECT_TRUE(open);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("User or password is incorrect", boxes_[0].text);
  EXPECT_EQ("FAIL", boxes_[0].caption);
  EXPECT_EQ(std::vector<uint16_t>{wire::kDnsdChangeUserPassword}, Commands());
  EXPECT_EQ("oldpw", TextOf(config_.global.szRemotePassword));
}

// A 100-byte file with mode 0644 is left in place first, so the test proves the write truncates it
// and tightens its mode.
TEST_F(AccountDialogsTest, CloudAccountIsWrittenAsExactly64OwnerOnlyBytes) {
  const std::string path = folder_.File(kCloudAccountFileName);
  {
    std::ofstream older(path);
    older << std::string(100, 'z');
  }
  ::chmod(path.c_str(), 0644);
  CCFDDNSForm form(folder_.Path());
  WhenShown<CCFDDNSForm>([&](CCFDDNSForm *d) {
    EXPECT_EQ("", Edit(d, 1125)->text().toStdString());
    Type(d, 1125, "cloud-id");
    Type(d, 1042, QString(40, 'p'));  // the edit takes 31
    Click(d, 1263);
  });
  form.exec();
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The id sits at offset 0 and the password at offset 32, each NUL-terminated within its 32
  // bytes. "cloud-id" has 8 characters, so byte 8 is its terminator; the 31 p's fill bytes 32 to
  // 62, and byte 63 is the NUL.
  ASSERT_EQ(64u, bytes.size());
  EXPECT_EQ("cloud-id", std::string(bytes.data()));
  EXPECT_EQ(std::string(31, 'p'), std::string(bytes.data() + 32));
  EXPECT_EQ(0, bytes[8]);
  EXPECT_EQ(0, bytes[63]);
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  // Only the owner may read or write the file, whatever mode it had before.
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // Exit keeps the fields and the file as they are; the next opening shows the stored id.
  CCFDDNSForm again(folder_.Path());
  WhenShown<CCFDDNSForm>([&](CCFDDNSForm *d) {
    EXPECT_EQ("cloud-id", Edit(d, 1125)->text().toStdString());
    Type(d, 1125, "other");
    Click(d, 1264);
  });
  again.exec();
  // StationCloudAccount reads the file back, and it still holds "cloud-id", so the typed "other"
  // never reached it.
  EXPECT_EQ("cloud-id", TextOf(StationCloudAccount().id));
}

// stops reaches 2 in the cancelled case because the command calls stopNetCtl even when offline,
// before the form opens.
TEST_F(AccountDialogsTest, NetworkStatusCommandDisconnectsOrConnectsThroughTheForm) {
  int stops = 0, starts = 0;
  NetUiServices s = Services();
  s.stopNetCtl = [&] { return ++stops; };
  s.startNetCtl = [&] { return ++starts; };
  QWidget window;
  // Online: stopped and offline, automatic connection kept.
  config_.global.bNetwork = 1;
  config_.global.bAutoConnect = 1;
  // Returns false after going offline, and bAutoConnect survives a manual disconnect.
  EXPECT_FALSE(RunNetworkStatusCommand(s, &window));
  EXPECT_EQ(1, stops);
  EXPECT_EQ(0, Saved().global.bNetwork);
  EXPECT_EQ(1, Saved().global.bAutoConnect);
  // Offline, the form cancelled: still offline, nothing turned on.
  config_.global.bAutoConnect = 0;
  WhenShown<CDVR_LOGIN_FORM>([](CDVR_LOGIN_FORM *f) { Click(f, 2); });
  EXPECT_FALSE(RunNetworkStatusCommand(s, &window));
  EXPECT_EQ(2, stops);
  EXPECT_EQ(0, config_.global.bAutoConnect);
  EXPECT_EQ(0, config_.global.bNetwork);
  // Offline, connected in the form: online with automatic connection.
  WhenShown<CDVR_LOGIN_FORM>([](CDVR_LOGIN_FORM *f) { Click(f, 1); });
  // Only a completed connection returns true, starts the controller once and turns automatic
  // connection on.
  EXPECT_TRUE(RunNetworkStatusCommand(s, &window));
  EXPECT_EQ(1, starts);
  EXPECT_EQ(1, Saved().global.bNetwork);
  EXPECT_EQ(1, Saved().global.bAutoConnect);
}

}  // namespace
}  // namespace station::netui::test
