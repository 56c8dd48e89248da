// The network page against the central-server double, the real settings files, log table, web
// server and the network controller's adapter list; the gateway mapping is counted (the
// controller's own tests drive it against a gateway).
#include "station/netui/net_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <atomic>
#include <thread>

#include "free_port.h"
#include "netui_fixture.h"
#include "platform/controls/captions.h"
#include "station/net/net_controller.h"
#include "station/net/web_server.h"
#include "station/netui/account_dialogs.h"
#include "station/netui/remote_user_dialogs.h"

namespace station::netui::test {
namespace {

// Adds to the shared fixture a real network controller whose adapter hook always reports the same
// two adapters, a real web server, and counters or records for the page's other service callbacks.
// Each test can then tell which callbacks the page made and how often.
class NetSettingsPageTest : public NetUiTest {
 protected:
  NetSettingsPageTest()
      : controller_(station::net::NetCtlSettings{}, config_, *central_, [] {
          station::net::NetCtlHooks hooks;
          hooks.adapters = [] {
            return std::vector<station::net::NetAdapter>{{"192.0.2.10", "192.0.2.1", 2}, {"198.51.100.7", "198.51.100.1", 3}};
          };
          return hooks;
        }()) {
    SetText(config_.global.szStationName, "Yard");
    config_.global.nAdapterCount = 1;
    SetText(config_.global.szAdapterIp[0], "10.0.0.5");
    config_.global.nSelAdapter = 0;
    SaveStationConfig(config_);
  }

  // Starts from the fixture's services and replaces the network-side callbacks. Adapter refresh
  // goes to the real controller and the web-server callbacks drive the real server. The remaining
  // callbacks only count their calls or record them in order.
  NetUiServices PageServices() {
    NetUiServices s = Services();
    s.refreshAdapterList = [this] { controller_.RefreshAdapterList(); };
    // Records the calling thread so a test can check that mapping ran off the UI thread. The
    // returned count is what the page receives as the mapping result.
    s.mapStationPorts = [this] {
      mappingThread_ = std::this_thread::get_id();
      return ++mappings_;
    };
    s.stopNetCtl = [this] { return ++netCtlStops_; };
    s.startNetCtl = [this] { return ++netCtlStarts_; };
    s.startQQRemoteTimer = [this] { qq_.push_back("start"); };
    s.stopQQRemoteTimer = [this] { qq_.push_back("stop"); };
    s.startWebServer = [this](const station::net::WebServerSettings &settings) {
      // Stopping first lets a repeated start with new settings begin from a stopped server.
      web_.Stop();
      return web_.Start(settings);
    };
    s.stopWebServer = [this] { web_.Stop(); };
    return s;
  }
  // Yields nullptr when no control has the id or when the control is of another type.
  template <typename T>
  static T *Control(QWidget *page, int id) {
    return dynamic_cast<T *>(Find(page, id));
  }
  // Tries a label, then a button, then a line edit. Any other widget, or no widget, gives "?",
  // which matches no expected text, so the comparison fails rather than crashing.
  static std::string TextOfControl(QWidget *page, int id) {
    QWidget *w = Find(page, id);
    if (auto *label = dynamic_cast<QLabel *>(w)) return label->text().toStdString();
    if (auto *button = dynamic_cast<QAbstractButton *>(w)) return button->text().toStdString();
    if (auto *edit = dynamic_cast<QLineEdit *>(w)) return edit->text().toStdString();
    return "?";
  }

  station::net::NetController controller_;
  station::net::WebServer web_;
  // Atomic because the mapping callback increments it on another thread while the test thread
  // reads it.
  std::atomic<int> mappings_{0};
  std::thread::id mappingThread_;
  int netCtlStops_ = 0;
  int netCtlStarts_ = 0;
  std::vector<std::string> qq_;
};

// Builds a fresh page for the offline state and again for the online state. The ports 9600, 9601
// and 9602 are never set here, so they come from the defaults the fixture applies.
TEST_F(NetSettingsPageTest, OpeningShowsTheSettingsAndTheConnectionState) {
  for (int online : {0, 1}) {
    config_.global.bNetwork = online;
    config_.global.bWebService = 1;
    SetText(config_.global.szQQContact, "friend");
    CNet_Seting page(PageServices());
    page.show();
    EXPECT_EQ("9600", TextOfControl(&page, 1041));
    EXPECT_EQ("9601", TextOfControl(&page, 1044));
    EXPECT_EQ("9602", TextOfControl(&page, 1045));
    EXPECT_EQ(std::to_string(config_.global.nWebPort), TextOfControl(&page, 1048));
    EXPECT_EQ("friend", TextOfControl(&page, 1046));
    EXPECT_TRUE(Control<QCheckBox>(&page, 1043)->isChecked());
    auto *adapters = Control<QComboBox>(&page, 1015);
    // Opening does not refresh the adapters, so the combo holds only the one stored adapter.
    ASSERT_EQ(1, adapters->count());
    EXPECT_EQ("10.0.0.5", adapters->currentText().toStdString());
    EXPECT_EQ(online ? "Disconnect" : "Connect", TextOfControl(&page, 1112));
    EXPECT_EQ(online ? "Connected" : "Not Connect", TextOfControl(&page, 1122));
    EXPECT_EQ(online == 1, Find(&page, 1004)->isEnabled());
    EXPECT_EQ(online == 0, Find(&page, 1002)->isEnabled());
    // These controls stay hidden whether the station is online or not.
    for (int hidden : {1113, 1039, 1042, 1005, 1002, 1003, 1148, 1151, 1114})
      EXPECT_TRUE(Find(&page, hidden)->isHidden()) << hidden;
  }
}

// Each refused text is tried in each of the three port edits on a fresh page. "70000" and "65536"
// are above 65535, "0" and "-5" are below 1, and "", "abc" and "12x" are not numbers. Clearing
// boxes_ each round makes the check for exactly one message hold per attempt.
TEST_F(NetSettingsPageTest, PortsThatAreNoPortAreRefusedWithAMessageAndNothingIsTaken) {
  const char *refused[] = {"abc", "", "70000", "65536", "0", "-5", "12x"};
  for (int edit : {1041, 1044, 1045}) {
    for (const char *text : refused) {
      SCOPED_TRACE(std::to_string(edit) + " '" + text + "'");
      boxes_.clear();
      CNet_Seting page(PageServices());
      page.show();
      Type(&page, edit, text);
      Click(&page, 1111);
      ASSERT_EQ(1u, boxes_.size());
      EXPECT_EQ("A port must be a number from 1 to 65535", boxes_[0].text);
      // The saved file and the in-memory config are both checked, so neither took any of the
      // ports.
      EXPECT_EQ(9600, Saved().global.nLivePort);
      EXPECT_EQ(9601, config_.global.nPort2);
      EXPECT_EQ(9602, config_.global.nPlaybackPort);
      EXPECT_EQ(1, config_.global.nAdapterCount);  // the adapter list was not refreshed
    }
  }
  // The bounds are accepted: 65535 is taken as it is, and " 1 " with surrounding spaces is taken
  // as 1.
  CNet_Seting page(PageServices());
  page.show();
  Type(&page, 1041, "65535");
  Type(&page, 1044, " 1 ");
  Click(&page, 1111);
  EXPECT_EQ(65535, Saved().global.nLivePort);
  EXPECT_EQ(1, Saved().global.nPort2);
}

// nSelAdapter is 1 while only one adapter is stored. After the refresh brings in the two hook
// adapters, index 1 selects 198.51.100.7.
TEST_F(NetSettingsPageTest, SetLocalIpRefreshesTheAdaptersAndMapsOffTheUiThreadOnlyWhenAutomatic) {
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    config_.global.bAutoUpnp = automatic;
    config_.global.nSelAdapter = 1;
    mappings_ = 0;
    CNet_Seting page(PageServices());
    page.show();
    Type(&page, 1041, "9700");
    Click(&page, 1111);
    auto *adapters = Control<QComboBox>(&page, 1015);
    ASSERT_EQ(2, adapters->count());
    EXPECT_EQ("198.51.100.7", adapters->currentText().toStdString());
    const StationConfig saved = Saved();
    EXPECT_EQ(9700, saved.global.nLivePort);
    EXPECT_EQ(2, saved.global.nAdapterCount);
    EXPECT_EQ("192.0.2.10", TextOf(saved.global.szAdapterIp[0]));
    if (automatic) {
      // Mapping runs asynchronously, so the test waits for one run before reading the thread id
      // and the count.
      ASSERT_TRUE(page.Mapping().WaitForRuns(1));
      EXPECT_NE(std::this_thread::get_id(), mappingThread_);
    }
    // Without automatic mapping, the count stays 0 after the click.
    EXPECT_EQ(automatic, mappings_.load());
  }
}

// Changing the combo alone saves the selection; no button is pressed.
TEST_F(NetSettingsPageTest, AdapterChoiceIsSavedAndMappedOnlyWhenAutomatic) {
  config_.global.nAdapterCount = 2;
  SetText(config_.global.szAdapterIp[1], "10.0.0.6");
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    config_.global.bAutoUpnp = automatic;
    config_.global.nSelAdapter = 0;
    mappings_ = 0;
    CNet_Seting page(PageServices());
    page.show();
    Control<QComboBox>(&page, 1015)->setCurrentIndex(1);
    EXPECT_EQ(1, Saved().global.nSelAdapter);
    if (automatic) {
      ASSERT_TRUE(page.Mapping().WaitForRuns(1));
    }
    EXPECT_EQ(automatic, mappings_.load());
  }
}

// Disconnecting stops the controller once and leaves auto-connect set. It logs the station name in
// brackets before "Disconnect" and sends nothing to the central server.
TEST_F(NetSettingsPageTest, DisconnectStopsTheControllerAndKeepsAutoConnect) {
  config_.global.bNetwork = 1;
  config_.global.bAutoConnect = 1;
  CNet_Seting page(PageServices());
  page.show();
  Click(&page, 1112);
  EXPECT_EQ(1, netCtlStops_);
  const StationConfig saved = Saved();
  EXPECT_EQ(0, saved.global.bNetwork);
  EXPECT_EQ(1, saved.global.bAutoConnect);
  EXPECT_EQ("Connect", TextOfControl(&page, 1112));
  EXPECT_EQ("Not Connect", TextOfControl(&page, 1122));
  EXPECT_FALSE(Find(&page, 1004)->isEnabled());
  EXPECT_EQ("[Yard]Disconnect\n", LogTexts());
  EXPECT_TRUE(server_.Requests().empty());
}

// The controller is stopped before the login form's outcome is known, so the stop count is 1 even
// after a cancel. A successful login starts it again, sets auto-connect although it was 0, and
// logs the login.
TEST_F(NetSettingsPageTest, ConnectRunsTheLoginFormAndFollowsItsOutcome) {
  SetText(config_.global.szRemoteId, "acct");
  SetText(config_.global.szRemotePassword, "pw");
  config_.global.bAutoConnect = 0;
  CNet_Seting page(PageServices());
  page.show();
  // Cancelled: offline, nothing changed.
  WhenShown<CDVR_LOGIN_FORM>([](CDVR_LOGIN_FORM *f) { Click(f, 2); });
  Click(&page, 1112);
  EXPECT_EQ(1, netCtlStops_);
  EXPECT_EQ("Not Connect", TextOfControl(&page, 1122));
  EXPECT_EQ(0, Saved().global.bAutoConnect);
  EXPECT_EQ("", LogTexts());
  // Connected.
  WhenShown<CDVR_LOGIN_FORM>([](CDVR_LOGIN_FORM *f) { Click(f, 1); });
  Click(&page, 1112);
  EXPECT_EQ(1, netCtlStarts_);
  EXPECT_EQ("Disconnect", TextOfControl(&page, 1112));
  EXPECT_EQ("Connected", TextOfControl(&page, 1122));
  EXPECT_TRUE(Find(&page, 1004)->isEnabled());
  EXPECT_FALSE(Find(&page, 1003)->isEnabled());
  const StationConfig saved = Saved();
  EXPECT_EQ(1, saved.global.bNetwork);
  EXPECT_EQ(1, saved.global.bAutoConnect);
  EXPECT_EQ("[Yard]Net DVR Login\n", LogTexts());
  // The remote-user manager opens from the page while online.
  WhenShown<CNET_USER_M>([](CNET_USER_M *m) { m->reject(); });
  Click(&page, 1004);
}

// Each click on the switch saves the toggled flag and starts or stops the timer, giving the
// recorded order start, stop.
TEST_F(NetSettingsPageTest, QQRemoteSwitchAndNicknameCutTo63Bytes) {
  CNet_Seting page(PageServices());
  page.show();
  Click(&page, 1040);
  EXPECT_EQ(1, Saved().global.bQQRemote);
  Click(&page, 1040);
  EXPECT_EQ(0, Saved().global.bQQRemote);
  EXPECT_EQ((std::vector<std::string>{"start", "stop"}), qq_);
  // Seventy ASCII bytes are saved as the first 63, while the edit still shows all seventy.
  const std::string seventy(70, 'n');
  Type(&page, 1046, QString::fromStdString(seventy));
  EXPECT_EQ(seventy.substr(0, 63), TextOf(Saved().global.szQQContact));
  EXPECT_EQ(seventy, TextOfControl(&page, 1046));  // the edit keeps what was typed
  // Forty copies of U+4E2D are 120 bytes in UTF-8. The cut keeps 21 whole characters, which is
  // exactly 63 bytes.
  Type(&page, 1046, QString(40, QChar(0x4E2D)));     // 3 bytes each: cut at a character boundary
  EXPECT_EQ(63u, TextOf(Saved().global.szQQContact).size());
}

// FreeFixedPort returns 0 when it finds no port, and that case stops the test. Ticking the box
// validates the port, saves it and starts the server; unticking stops the server and saves 0.
TEST_F(NetSettingsPageTest, WebServiceStartsTheWebServerOnTheTypedPortAndHost) {
  const uint16_t port = plat::test::FreeFixedPort();
  ASSERT_NE(0, port);
  config_.global.bWebService = 0;
  CNet_Seting page(PageServices());
  page.show();
  // A port that is no port: refused, the box unticked, nothing started.
  Type(&page, 1048, "99999");
  Click(&page, 1043);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_FALSE(Control<QCheckBox>(&page, 1043)->isChecked());
  EXPECT_FALSE(web_.Running());
  EXPECT_EQ(0, Saved().global.bWebService);
  // A host longer than its field is bounded by the edit.
  Type(&page, 1047, QString(200, 'h'));
  EXPECT_EQ(127, Edit(&page, 1047)->text().size());
  // A name in the reserved domain: the server takes it as it is and no name server is asked.
  Type(&page, 1047, "dvr.station.invalid");
  Type(&page, 1048, QString::number(port));
  Click(&page, 1043);
  EXPECT_TRUE(web_.Running());
  StationConfig saved = Saved();
  EXPECT_EQ(1, saved.global.bWebService);
  EXPECT_EQ(port, saved.global.nWebPort);
  EXPECT_EQ("dvr.station.invalid", TextOf(saved.global.szWebHost));
  Click(&page, 1043);
  EXPECT_FALSE(web_.Running());
  EXPECT_EQ(0, Saved().global.bWebService);
}

// Only skin 0 with Simplified Chinese shows the two links, but their red, underlined, notifying
// style is checked in every case. English is set again at the end for whatever runs next in the
// process.
TEST_F(NetSettingsPageTest, HelpLinksOnlyWithTheFirstSkinInSimplifiedChinese) {
  struct Case {
    int skin;
    uint32_t language;
    bool shown;
  };
  const Case cases[] = {{0, kLangSimplifiedChinese, true},
                        {0, kLangEnglish, false},
                        {1, kLangSimplifiedChinese, false},
                        {3, kLangTraditionalChinese, false}};
  for (const Case &c : cases) {
    config_.global.nSkinVariant = c.skin;
    SetUiLanguage(c.language);
    CNet_Seting page(PageServices());
    page.show();
    for (int id : {1153, 1154}) {
      auto *link = Control<vexo::controls::CLabel>(&page, id);
      ASSERT_NE(nullptr, link);
      EXPECT_EQ(c.shown, !link->isHidden()) << c.skin << " " << c.language;
      EXPECT_TRUE(link->m_bNotify);
      EXPECT_EQ(QColor(255, 0, 0), link->m_crText);
      EXPECT_TRUE(link->Font().underline());
    }
    // The link target is the same whether or not the link is shown.
    EXPECT_EQ(CNet_Seting::NetworkHelpLink(), Control<vexo::controls::CLabel>(&page, 1153)->m_strLink.toStdString());
  }
  SetUiLanguage(kLangEnglish);
}

}  // namespace
}  // namespace station::netui::test
