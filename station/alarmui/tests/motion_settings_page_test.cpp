// The alarm page under the offscreen platform, over the shipped capture library on the simulator,
// the motion library and the real settings file, driven by the manual clock: the motion alarm
// switch and its main-stream consumer, the action boxes, the channel choice, the mail edits, the
// areas dragged on the view, the sound file and the help link.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "recording_fixture.h"
#include "station/alarmui/motion_settings_page.h"
#include "station/core/config_file.h"
#include "station/core/string_table.h"
#include "platform/controls/captions.h"

namespace station::alarmui {
namespace {

using station::test::CountingFanOut;
using station::test::LocalMs;
using station::test::RecordingStation;

// Walks every descendant widget of page and returns the first one whose control id matches, cast
// to T; the result is nullptr when no widget has the id or when the first match is not a T.
template <typename T>
T *Control(QWidget *page, int id) {
  for (QWidget *w : page->findChildren<QWidget *>())
    if (plat::ui::ControlId(w) == id) return dynamic_cast<T *>(w);
  return nullptr;
}

// Reads the settings file back into a fresh config, so a test checks what was written rather than
// the live settings; the expectation fails when loading fell back to the defaults.
StationConfig Saved() {
  StationConfig saved{};
  EXPECT_NE(ConfigSource::Defaults, LoadStationConfig(saved));
  return saved;
}

class AlarmPage : public ::testing::Test {
 protected:
  // Order matters: the channel names are set and saved before the motion analysis and the page
  // exist, so both start from a settings file that already names the channels.
  void SetUp() override {
    plat::ui::test::App();
    SetUiLanguage(kLangEnglish);
    ASSERT_EQ(kCaptureReady, station_.StartCapture({devsim::CaptureDevice(41, 2)}));
    // Counts the frames of each channel's streams, which is how the tests see whether the main
    // stream has a consumer.
    station_.Rec().SetLiveFanOut(&fanOut_);
    SetText(station_.Channel(0).szName, "Door");
    SetText(station_.Channel(1).szName, "Gate");
    ASSERT_TRUE(SaveStationConfig(station_.Config()));
    motion_ = std::make_unique<MotionAnalysis>(MotionAnalysisPeers{station_.Config(), station_.Api(), station_.Channels(),
                                                                   station_.MainThread(), nullptr});
    // The motion analysis receives raw stream frames through this callback; TearDown clears it
    // before the analysis is destroyed.
    ASSERT_EQ(-1, station_.Api().RegisterStreamReadCallback(&MotionAnalysis::OnMotionRawFrame, motion_.get()));
    services_.config = &station_.Config();
    services_.channels = &station_.Channels();
    services_.motion = motion_.get();
    // The library as loaded, from its file (the program folder is a temporary one by now).
    Dl_info loaded{};
    // dladdr maps the address of an entry point to the file of the library that holds it, and that
    // file is what the page's capture table is loaded from.
    ASSERT_NE(0, ::dladdr(reinterpret_cast<void *>(station_.Api().Set_Main_Enable), &loaded));
    ASSERT_TRUE(LoadMotionPageCapture(services_.capture, loaded.dli_fname));
    // Saving writes the live settings; log lines are collected in log_ so tests can compare them
    // exactly.
    services_.saveConfig = [this] { return SaveStationConfig(station_.Config()); };
    services_.appendLog = [this](const std::string &text) { log_.push_back(text); };
  }
  // The page goes first, then the frame callback is unregistered before the motion analysis is
  // freed, so no frame arrives at a destroyed analysis.
  void TearDown() override {
    page_.reset();
    station_.Api().RegisterStreamReadCallback(nullptr, nullptr);
    motion_.reset();
  }

  // The station's current channel is set before construction, so the page opens on that channel;
  // any previous page is destroyed when page_ is replaced.
  CMotion_Seting &Page(int channel) {
    station_.Channels().current.store(channel);
    page_ = std::make_unique<CMotion_Seting>(services_);
    page_->show();
    return *page_;
  }
  template <typename T>
  T *Get(int id) {
    return Control<T>(page_.get(), id);
  }
  // Moves manual time on, running the main thread's tasks and the window's events.
  bool Run(int ms, const std::function<bool()> &done = [] { return false; }) {
    // Main-thread tasks drain on every step, but window events are processed only on every 16th
    // step (16, 32, ...).
    int step = 0;
    return station_.Drive(
        [&] {
          station_.MainThread().Drain();
          if (++step % 16 == 0) QApplication::processEvents();
          return done();
        },
        ms);
  }
  // The number of main-stream video frames the fan-out has counted for the channel.
  int MainFrames(int channel) { return fanOut_.main.video[static_cast<size_t>(channel)].load(); }

  // The manual clock starts at a fixed local time, so every run sees the same times.
  RecordingStation station_{LocalMs(2024, 3, 5, 10, 0, 0)};
  CountingFanOut fanOut_;
  std::unique_ptr<MotionAnalysis> motion_;
  MotionPageServices services_;
  std::vector<std::string> log_;
  std::unique_ptr<CMotion_Seting> page_;
};

// The six action boxes, which are enabled only while the motion alarm box 1227 is checked.
constexpr int kActionBoxes[] = {1228, 1230, 1231, 1232, 1234, 1237};

TEST_F(AlarmPage, MotionAlarmSwitchAddsAndRemovesTheMainStreamConsumerAndBindsTheView) {
  CMotion_Seting &page = Page(1);
  auto *alarm = Get<QCheckBox>(1227);
  ASSERT_NE(alarm, nullptr);
  EXPECT_FALSE(alarm->isChecked());
  for (int id : kActionBoxes) EXPECT_FALSE(Get<QCheckBox>(id)->isEnabled()) << id;
  Run(500);
  // Before the switch is turned on, nothing consumes channel 1's main stream, so no frames are
  // counted.
  EXPECT_EQ(MainFrames(1), 0) << "no consumer: channel 1 is not encoded";

  // One click both sets the field and writes the settings file, which is why Saved() already sees
  // it.
  alarm->click();
  EXPECT_EQ(station_.Channel(1).bMotionAlarm, 1);
  EXPECT_EQ(Saved().channels[1].bMotionAlarm, 1);
  for (int id : kActionBoxes) EXPECT_TRUE(Get<QCheckBox>(id)->isEnabled()) << id;
  EXPECT_EQ(motion_->Worker(1).analysisOn.load(), 1);
  // The main stream now has a consumer, and the motion library draws its tracking picture into
  // the page's view.
  ASSERT_TRUE(Run(5000, [&] { return MainFrames(1) > 5; }));
  ASSERT_TRUE(Run(5000, [&] { return !page.View()->LastPicture().isNull(); })) << "the view is not bound";
  // Only the chosen channel gets a consumer; channel 0 stays at zero frames.
  EXPECT_EQ(MainFrames(0), 0);

  alarm->click();
  EXPECT_EQ(station_.Channel(1).bMotionAlarm, 0);
  EXPECT_EQ(Saved().channels[1].bMotionAlarm, 0);
  for (int id : kActionBoxes) EXPECT_FALSE(Get<QCheckBox>(id)->isEnabled()) << id;
  EXPECT_EQ(motion_->Worker(1).analysisOn.load(), 0);
  EXPECT_EQ(motion_->Worker(1).started.load(), 0);
  Run(300);  // pictures already encoded drain
  // A snapshot after the drain; any growth during the next second would mean frames are still
  // being encoded.
  const int frames = MainFrames(1);
  Run(1000);
  EXPECT_EQ(MainFrames(1), frames) << "the consumer was not removed";
  // One line for turning detection on and one for turning it off, each naming the channel number
  // and its name.
  EXPECT_EQ(log_, (std::vector<std::string>{"Startup motion detecting :[1]-[Gate]", "Close motion detecting :[1]-[Gate]"}));
}

TEST_F(AlarmPage, ActionBoxesChangeTheirSettingOnlyWhileTheMotionAlarmIsOn) {
  // Each box is paired with a pointer to its own field, so one loop checks every box against its
  // setting.
  struct Box {
    int id;
    int32_t ChannelConfig::*field;
  };
  const Box boxes[] = {{1228, &ChannelConfig::bMailOnAlarm}, {1230, &ChannelConfig::bBuzzer},
                       {1231, &ChannelConfig::bAlarmRecord}, {1232, &ChannelConfig::bVideoLossAlarm},
                       {1234, &ChannelConfig::bAlarmSound},  {1237, &ChannelConfig::bContinuousSound}};
  // The fields are cleared first, so a change to 1 shows.
  for (const Box &b : boxes) station_.Channel(0).*b.field = 0;
  Page(0);
  for (const Box &b : boxes) {
    Get<QCheckBox>(b.id)->click();
    EXPECT_EQ(station_.Channel(0).*b.field, 0) << b.id << " changed with the motion alarm off";
  }
  // Turns the motion alarm on, which enables the boxes for the second loop.
  Get<QCheckBox>(1227)->click();
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.id);
    Get<QCheckBox>(b.id)->click();
    EXPECT_EQ(station_.Channel(0).*b.field, 1);
    EXPECT_EQ(Saved().channels[0].*b.field, 1);
    // Channel 1's saved value must equal its live one: a click changes only the page's channel.
    EXPECT_EQ(Saved().channels[1].*b.field, station_.Channel(1).*b.field) << "another channel";
    Get<QCheckBox>(b.id)->click();
    EXPECT_EQ(station_.Channel(0).*b.field, 0);
  }
}

TEST_F(AlarmPage, ChoosingAChannelMakesItTheStationsCurrentChannelAndShowsItsSettings) {
  station_.Channel(0).bMotionAlarm = 1;
  station_.Channel(0).nMotionSensitivity = 5;
  station_.Channel(0).bBuzzer = 1;
  station_.Channel(1).nMotionSensitivity = 2;
  Page(1);
  auto *channel = Get<QComboBox>(1049);
  // One entry for each channel, named from 1: entry 1 reads "CH 02".
  ASSERT_EQ(channel->count(), station_.Channels().count.load());
  EXPECT_EQ(channel->itemText(1), "CH 02");
  EXPECT_EQ(Get<QComboBox>(1229)->count(), 7);
  // The sensitivity list shows the channel's value as its index: channel 1 has sensitivity 2, so
  // index 2 is selected.
  EXPECT_EQ(Get<QComboBox>(1229)->currentIndex(), 2);
  EXPECT_EQ(motion_->Worker(0).analysisOn.load(), 0);

  channel->setCurrentIndex(0);
  // setCurrentIndex alone does not emit activated, so the signal is sent by hand to act as a
  // user's choice.
  emit channel->activated(0);
  EXPECT_EQ(station_.Channels().current.load(), 0) << "the main window's channel follows";
  // Channel 0's sensitivity of 5 is now shown as index 5.
  EXPECT_EQ(Get<QComboBox>(1229)->currentIndex(), 5);
  EXPECT_TRUE(Get<QCheckBox>(1227)->isChecked());
  EXPECT_TRUE(Get<QCheckBox>(1230)->isChecked());
  EXPECT_TRUE(Get<QCheckBox>(1230)->isEnabled());
  EXPECT_EQ(motion_->Worker(0).analysisOn.load(), 1) << "the view is bound to the channel";
  EXPECT_EQ(log_, std::vector<std::string>{"Choose video channel:[0]-[Door]"});

  auto *sensitivity = Get<QComboBox>(1229);
  sensitivity->setCurrentIndex(6);
  emit sensitivity->activated(6);
  EXPECT_EQ(station_.Channel(0).nMotionSensitivity, 6);
  EXPECT_EQ(Saved().channels[0].nMotionSensitivity, 6);
}

TEST_F(AlarmPage, MailEditsTakeTheTextLiterallyUpToTheFieldAndAreSavedWithTheNextSave) {
  SetText(station_.Config().global.szMailSubject, "warning!");
  ASSERT_TRUE(SaveStationConfig(station_.Config()));
  Page(0);
  struct Edit {
    int id;
    const char *typed;
    std::string stored;
    // A pointer to a 64-character member array, so one loop can read back each mail field.
    char (GlobalConfig::*field)[64];
  };
  const std::string longText(70, 'a');
  // The texts containing % check that nothing is expanded as a format; the 70 'a's keep only 63
  // characters, which leaves room for the terminating zero.
  const Edit edits[] = {{1042, "%s 100% %n alarm", "%s 100% %n alarm", &GlobalConfig::szMailSubject},
                        {1043, "guard@example.org", "guard@example.org", &GlobalConfig::szMailTo},
                        {1044, "smtp.example.org", "smtp.example.org", &GlobalConfig::szSmtpServer},
                        {1045, longText.c_str(), longText.substr(0, 63), &GlobalConfig::szMailFrom},
                        {1046, "pa%ss", "pa%ss", &GlobalConfig::szMailPassword}};
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.id);
    auto *edit = Get<QLineEdit>(e.id);
    // Cleared first; each typed key then updates the live setting.
    edit->clear();
    QTest::keyClicks(edit, e.typed);
    EXPECT_EQ(std::string(TextOf(station_.Config().global.*e.field)), e.stored);
  }
  EXPECT_EQ(Get<QLineEdit>(1046)->echoMode(), QLineEdit::Password);
  // The subject saved before the page opened is still in the file, because typing does not save.
  EXPECT_EQ(std::string(TextOf(Saved().global.szMailSubject)), "warning!") << "saved only with the next save";
}

TEST_F(AlarmPage, ADragOnTheViewSetsTheSearchAreaOrTheMinimumTargetChosenInItsMenu) {
  station_.Channel(0).bMotionAlarm = 1;
  CMotion_Seting &page = Page(0);
  // Waits until the channel's search area reaches 352 on the right, the same width the view is
  // checked to have on the next line.
  ASSERT_TRUE(Run(5000, [&] { return station_.Channel(0).anSearchArea[kAreaRight] == 352; }));
  CMotionView *view = page.View();
  ASSERT_EQ(view->size(), QSize(352, 288));  // one view pixel is one picture pixel

  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 100));
  // The drag ends up and to the left, yet it is stored as left 50, top 25, right 150, bottom 100:
  // the corners are put in order.
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 25));  // up and to the left
  const ChannelConfig &cfg = station_.Channel(0);
  EXPECT_EQ((std::vector<int>{50, 25, 150, 100}), (std::vector<int>{cfg.anSearchArea[kAreaLeft], cfg.anSearchArea[kAreaTop],
                                                                     cfg.anSearchArea[kAreaRight], cfg.anSearchArea[kAreaBottom]}));
  EXPECT_EQ(Saved().channels[0].anSearchArea[kAreaRight], 150);

  // The menu is owned here and rebuilt after each change, so its check marks show the current
  // mode.
  std::unique_ptr<QMenu> menu(view->BuildMenu());
  ASSERT_EQ(menu->actions().size(), 2);
  // The search-area mode is checked when the page opens.
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  EXPECT_EQ(menu->actions()[0]->text(), "Motion tracking Area setting");
  menu->actions()[1]->trigger();  // minimum target
  menu.reset(view->BuildMenu());
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  EXPECT_EQ(menu->actions()[1]->text(), "Minimum target size setting");

  // In the minimum-target mode a drag sets only the minimum target.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(30, 22));
  EXPECT_EQ((std::vector<int>{10, 5, 30, 22}), (std::vector<int>{cfg.anMinTarget[kAreaLeft], cfg.anMinTarget[kAreaTop],
                                                                  cfg.anMinTarget[kAreaRight], cfg.anMinTarget[kAreaBottom]}));
  EXPECT_EQ(cfg.anSearchArea[kAreaRight], 150) << "unchanged";
  EXPECT_EQ(Saved().channels[0].anMinTarget[kAreaBottom], 22);

  // Hidden, the page lets the motion library go of the view: no more pictures reach it.
  page.Deactivate();
  Run(200);
  const QImage last = view->LastPicture();
  Run(1000);
  EXPECT_TRUE(view->LastPicture() == last) << "the moving block still drawn";
}

TEST_F(AlarmPage, TheChosenSoundFileIsStoredAndAPathLongerThanTheFieldIsRefused) {
  station_.Channel(0).bMotionAlarm = 1;
  std::string chosen = "/media/sounds/bell.wav";
  // The chooser captures chosen by reference, so each later assignment changes what the next click
  // returns.
  services_.chooseSoundFile = [&chosen](QWidget *) { return chosen; };
  Page(0);
  auto *choose = Get<QPushButton>(1001);
  choose->click();
  EXPECT_EQ(std::string(TextOf(station_.Channel(0).szAlarmSound)), chosen);
  EXPECT_EQ(Get<QLineEdit>(1270)->text().toStdString(), chosen);
  EXPECT_EQ(std::string(TextOf(Saved().channels[0].szAlarmSound)), chosen);

  const std::string first = chosen;
  // "/media/" is 7 bytes, so 7 + 121 = 128 bytes is refused; the empty path is a cancelled choice;
  // both keep the first path.
  for (const std::string &path : {"/media/" + std::string(121, 'x'), std::string()}) {  // 128 bytes; cancelled
    chosen = path;
    choose->click();
    EXPECT_EQ(std::string(TextOf(station_.Channel(0).szAlarmSound)), first) << path.size();
    EXPECT_EQ(Get<QLineEdit>(1270)->text().toStdString(), first);
  }
  // 7 + 116 + 4 = 127 bytes, one byte shorter than the refused path, and it is stored.
  chosen = "/media/" + std::string(116, 'y') + ".wav";  // 127 bytes: fits
  choose->click();
  EXPECT_EQ(std::string(TextOf(station_.Channel(0).szAlarmSound)), chosen);
}

TEST_F(AlarmPage, TheHelpLinkShowsOnlyOnTheFirstSkinInChinese) {
  struct Case {
    int skin;
    uint32_t language;
    bool shown;
  };
  for (const Case &c : {Case{0, kLangSimplifiedChinese, true}, Case{0, kLangEnglish, false},
                        Case{1, kLangSimplifiedChinese, false}}) {
    // Skin and language in one traced number: for example, skin 1 gives 10000 plus the language
    // value.
    SCOPED_TRACE(c.skin * 10000 + c.language);
    SetUiLanguage(c.language);
    station_.Config().global.nSkinVariant = c.skin;
    // The page is rebuilt for each case, so it reads the language and skin anew.
    Page(0);
    auto *help = Get<vexo::controls::CLabel>(1262);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(help->m_strLink.toStdString(), CMotion_Seting::HelpLink());
    }
  }
  // Puts English back for the tests that run after this one in the same process.
  SetUiLanguage(kLangEnglish);
}

// The page as the settings dialog shows it, with the tracking picture in its view; written to
// $ALARM_PAGE_SCREENSHOT when set (docs/screenshots/alarm_page.png).
TEST_F(AlarmPage, RendersWithTheTrackingPicture) {
  station_.Channel(0).bMotionAlarm = 1;
  station_.Channel(0).bAlarmRecord = 1;
  SetText(station_.Config().global.szMailTo, "guard@example.org");
  CMotion_Seting &page = Page(0);
  // A fixed size, so each screenshot has the same layout.
  page.resize(800, 520);
  ASSERT_TRUE(Run(5000, [&] { return !page.View()->LastPicture().isNull(); }));
  Run(2000);  // past the first pictures, which the device sends before its signal is up
  QApplication::processEvents();
  const QImage shot = page.grab().toImage();
  // The view's centre must differ from the page's top-left corner pixel, showing that a picture is
  // drawn in the view.
  EXPECT_NE(shot.pixel(page.View()->geometry().center()), shot.pixel(2, 2));
  // The file is written only when the variable is set; the test passes without it.
  if (const char *path = std::getenv("ALARM_PAGE_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(path));
  }
}

}  // namespace
}  // namespace station::alarmui
