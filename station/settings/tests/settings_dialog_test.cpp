// The settings dialog over small test pages: opening, the tab rules with and without the
// camera-control right, OK, Exit, Esc, Enter and the close request.
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <fstream>

#include "settings_fixture.h"
#include "station/core/string_table.h"
#include "station/settings/settings_dialog.h"
#include "station/settings/settings_rules.h"

namespace station::settings::test {
namespace {

// A page that records what the dialog tells it and has an edit to press Enter in.
class TestPage final : public SettingsPage {
 public:
  // Every Activate and Deactivate call is appended to the shared events list with this page's tab
  // index. The edit is a focus target for the Enter and Escape key tests.
  TestPage(QWidget *parent, int tab, std::vector<std::string> &events) : SettingsPage(parent), tab_(tab), events_(events) {
    edit = new QLineEdit(this);
  }
  void Activate(int channel) override { events_.push_back("activate " + std::to_string(tab_) + " ch" + std::to_string(channel)); }
  void Deactivate() override { events_.push_back("deactivate " + std::to_string(tab_)); }
  QLineEdit *edit;

 private:
  int tab_;
  std::vector<std::string> &events_;
};

// Gives the dialog four opened channels with handles 10 to 13, and a TestPage factory for every
// tab.
class SettingsDialogTest : public SettingsTest {
 protected:
  SettingsDialogTest() {
    channels_.count = 4;
    for (int c = 0; c < 4; ++c) channels_.handles[static_cast<size_t>(c)] = 10 + c;
    for (int t = 0; t < kSettingsTabCount; ++t)
      factories_[static_cast<size_t>(t)] = [this, t](QWidget *parent) { return new TestPage(parent, t, events_); };
  }

  // The right-check lambda reads allowed_ each time it is called, so a test can change it before
  // Open. The reinit and restore callbacks only record their names into events_.
  std::unique_ptr<sys_conf> Open() {
    SettingsDialogHost host{config_, channels_, capture_, alarms_, [this] { return allowed_; }, LogCollector(),
                            SaveCounter(), [this] { events_.push_back("reinit"); },
                            [this] { events_.push_back("restore"); }, folder_.Path()};
    auto dialog = std::make_unique<sys_conf>(host, factories_, QRect(100, 80, 800, 600));
    dialog->show();
    return dialog;
  }
  bool Shown(sys_conf &d, SettingsTab tab) { return d.Page(tab)->isVisible(); }

  SettingsPageFactories factories_;
  std::vector<std::string> events_;
  bool allowed_ = true;
};

// A current channel of 9 is beyond the four opened channels, and opening resets it to 0. Every
// page has the same geometry as the container's page area, and only the System page is visible at
// first.
TEST_F(SettingsDialogTest, OpensOnTheSystemPageWithEveryPageInTheTabArea) {
  channels_.current = 9;  // beyond the opened channels
  auto dialog = Open();
  EXPECT_EQ(0, channels_.current.load());
  ASSERT_EQ(kSettingsTabCount, dialog->Tabs()->count());
  const char *texts[] = {"System Settings", "Video Settings", "Alarm Settings", "PTZ Settings",
                         "Network Status",  "Record Schedule", "User Settings"};
  for (int t = 0; t < kSettingsTabCount; ++t) {
    EXPECT_EQ(texts[t], dialog->Tabs()->tabText(t).toStdString());
    EXPECT_EQ(sys_conf::PageArea(dialog->Page(SettingsTab::System)->parentWidget()->size()),
              dialog->Page(static_cast<SettingsTab>(t))->geometry());
    EXPECT_EQ(t == 0, Shown(*dialog, static_cast<SettingsTab>(t))) << t;
  }
  EXPECT_EQ("OK", dialog->OkButton()->text().toStdString());
  EXPECT_EQ("Exit", dialog->ExitButton()->text().toStdString());
  EXPECT_EQ(QRect(100, 80, 800, 600), dialog->geometry());
  EXPECT_TRUE(logs_.empty());  // opening logs nothing
  EXPECT_TRUE(events_.empty());
}

// Without the right, the Video, Alarm and PTZ tabs still become current but show no page and log
// nothing. Every tab except Alarm unbinds the motion windows whether or not its page shows. A page
// that shows is activated with the current channel, 2 here. The last case, System, checks that
// coming back to the first tab also logs.
TEST_F(SettingsDialogTest, TabsShowTheirPagesAndTheCameraPagesNeedTheRight) {
  struct Case {
    SettingsTab tab;
    uint32_t logId;
    bool needsRight;
    bool detaches;
  } cases[] = {
      {SettingsTab::Video, 658, true, true},      {SettingsTab::Alarm, 659, true, false},
      {SettingsTab::Ptz, 660, true, true},        {SettingsTab::Network, 662, false, true},
      {SettingsTab::Schedule, 663, false, true},  {SettingsTab::Users, 664, false, true},
      {SettingsTab::System, 661, false, true},
  };
  // A fresh dialog is opened for each value of the right, so tab state from the first pass does
  // not carry into the second.
  for (bool allowed : {false, true}) {
    allowed_ = allowed;
    channels_.current = 2;
    auto dialog = Open();
    for (const Case &c : cases) {
      logs_.clear();
      events_.clear();
      alarms_.calls.clear();
      const int t = static_cast<int>(c.tab);
      dialog->Tabs()->setCurrentIndex(t);
      const bool shows = allowed || !c.needsRight;
      EXPECT_EQ(t, dialog->CurrentTab());
      EXPECT_EQ(shows, Shown(*dialog, c.tab)) << t << " allowed " << allowed;
      EXPECT_EQ(shows ? std::vector<std::string>{LoadResString(c.logId)} : std::vector<std::string>{}, logs_) << t;
      EXPECT_EQ(c.detaches ? std::vector<std::string>{"unbind"} : std::vector<std::string>{}, alarms_.calls) << t;
      if (shows) {
        EXPECT_EQ("activate " + std::to_string(t) + " ch2", events_.back());
      }
      for (int other = 0; other < kSettingsTabCount; ++other) {
        if (other != t) {
          EXPECT_FALSE(Shown(*dialog, static_cast<SettingsTab>(other))) << other;
        }
      }
    }
  }
}

// Each switch to the Schedule tab and each switch back to System logs again, giving four lines.
// The second-to-last event is the Schedule page being deactivated just before System is activated.
TEST_F(SettingsDialogTest, SelectingTheSystemTabAgainLogsEachTime) {
  auto dialog = Open();
  for (int round = 0; round < 2; ++round) {
    dialog->Tabs()->setCurrentIndex(5);
    dialog->Tabs()->setCurrentIndex(0);
  }
  const std::string system = LoadResString(661), schedule = LoadResString(663);
  EXPECT_EQ((std::vector<std::string>{schedule, system, schedule, system}), logs_);
  EXPECT_EQ("deactivate 5", events_[events_.size() - 2]);
}

TEST_F(SettingsDialogTest, WithoutNetworkTheNetworkTabHasNoTextAndNoPage) {
  // An empty marker file in the program folder is enough: tab 4 loses its text, and selecting it
  // shows no page and logs nothing.
  std::ofstream(folder_.File(kNoNetworkMarker)) << "";
  auto dialog = Open();
  EXPECT_EQ("", dialog->Tabs()->tabText(4).toStdString());
  dialog->Tabs()->setCurrentIndex(4);
  EXPECT_FALSE(Shown(*dialog, SettingsTab::Network));
  EXPECT_TRUE(logs_.empty());
}

// A null factory still leaves a plain, childless page widget for the tab. That page is shown when
// the tab is selected.
TEST_F(SettingsDialogTest, AMissingPageLeavesItsTabEmpty) {
  factories_[static_cast<size_t>(SettingsTab::Users)] = nullptr;
  auto dialog = Open();
  ASSERT_NE(nullptr, dialog->Page(SettingsTab::Users));
  EXPECT_EQ(nullptr, dynamic_cast<TestPage *>(dialog->Page(SettingsTab::Users)));
  dialog->Tabs()->setCurrentIndex(6);
  EXPECT_TRUE(Shown(*dialog, SettingsTab::Users));
  EXPECT_TRUE(dialog->Page(SettingsTab::Users)->children().isEmpty());
}

// OK accepts and hides the dialog, logs resource 653, saves once and unbinds. It runs reinit
// before deactivating the current page. Colours are pushed with two calls per opened channel, and
// the handle of -1 is skipped. That gives 3 × 2 = 6 calls: entries 2 and 3 belong to handle 11 and
// entry 4 to handle 13.
TEST_F(SettingsDialogTest, OkLogsReinitialisesPushesColoursSavesAndDetaches) {
  config_.channels[1].nBrightness = 77;
  config_.channels[1].nSharpness = 3;
  channels_.handles[2] = -1;  // not opened
  auto dialog = Open();
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  EXPECT_EQ(QDialog::Accepted, dialog->result());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(std::vector<std::string>{LoadResString(653)}, logs_);
  EXPECT_EQ(1, saves_);
  EXPECT_EQ(std::vector<std::string>{"unbind"}, alarms_.calls);
  EXPECT_EQ((std::vector<std::string>{"reinit", "deactivate 0"}), events_);
  const auto &capture = CaptureCalls::Log();
  ASSERT_EQ(6u, capture.size());  // channels 0, 1 and 3
  const ChannelConfig &c1 = config_.channels[1];
  EXPECT_EQ("para 11 77 " + std::to_string(c1.nContrast) + " " + std::to_string(c1.nSaturation) + " " +
                std::to_string(c1.nHue),
            capture[2]);
  EXPECT_EQ("sharp 11 3", capture[3]);
  EXPECT_EQ("para 13", capture[4].substr(0, 7));
}

// Return and Enter do not close the dialog, whether pressed in a page edit or on the dialog
// itself. close() returns false and nothing is saved. Escape then works like Exit: the dialog is
// rejected and hidden, saved once, restore runs before deactivation, colours are pushed for all
// four channels (8 calls), and no line is logged.
TEST_F(SettingsDialogTest, EnterNeverClosesEscActsAsExitAndACloseRequestIsIgnored) {
  auto dialog = Open();
  auto *page = static_cast<TestPage *>(dialog->Page(SettingsTab::System));
  QTest::keyClick(page->edit, Qt::Key_Return);
  QTest::keyClick(page->edit, Qt::Key_Enter);
  QTest::keyClick(dialog.get(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->close());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(0, saves_);

  QTest::keyClick(page->edit, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(QDialog::Rejected, dialog->result());
  EXPECT_EQ(1, saves_);
  EXPECT_EQ((std::vector<std::string>{"restore", "deactivate 0"}), events_);
  EXPECT_EQ(8u, CaptureCalls::Log().size());  // the colours of the four opened channels
  EXPECT_TRUE(logs_.empty());
}

}  // namespace
}  // namespace station::settings::test
