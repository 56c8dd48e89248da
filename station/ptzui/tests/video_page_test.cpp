// The video page on the shipped capture library and the device simulator: colours tried live reach
// the decoder's registers, the apply buttons store and save, the name limit, the resolution and
// standard lists, restore defaults and the stream-output controls.
#include "station/ptzui/video_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <fstream>
#include <thread>

#include "page_fixture.h"
#include "station/core/fixed_text.h"
#include "station/ptzui/video_tables.h"

namespace station::ptzui::test {
namespace {

// Each test builds its page with Open(), after the simulated capture board is started, so the page
// finds its channels open.
class VideoPageTest : public PageTest {
 protected:
  // Four channels of a board with a paired decoder, whose colour registers the test can read.
  void Open(int model = 41) {
    StartCapture({devsim::CaptureDevice(static_cast<uint8_t>(model), 4)});
    // The page is made only after capture starts and is then activated on channel 0.
    page_ = std::make_unique<CVideo_Seting>(ctx_);
    page_->Activate(0);
  }
  QSlider *Slider(int id) { return Control<QSlider>(page_.get(), id); }
  void Click(int id) { QTest::mouseClick(Control<QPushButton>(page_.get(), id), Qt::LeftButton); }

  std::unique_ptr<CVideo_Seting> page_;
};

TEST_F(VideoPageTest, ColoursAreTriedLiveOnTheDeviceAndKeptOnlyByApply) {
  Open();
  ASSERT_EQ(ctx_.BoardVersion(0), 41);
  // RefreshVideoPage reloads the sliders from the configuration, so the slider starts at the
  // stored brightness of 90.
  config_.channels[0].nBrightness = 90;
  page_->RefreshVideoPage();
  const int savesBefore = saves_;
  // Writes from opening the page are cleared, so only the slider moves below are recorded.
  devsim::ClearRegisterWrites(devices_[0]);
  Slider(1035)->setValue(33);                    // brightness: a key press moves and ends the track
  QTest::keyClick(Slider(1038), Qt::Key_Right);  // hue: also the sharpness
  const ChannelConfig &c = config_.channels[0];
  const auto writes = DecoderWrites(devices_[0]);
  ASSERT_FALSE(writes.empty());
  // The first recorded write carries the stored contrast and the second the tried brightness of
  // 33, both on channel 0.
  EXPECT_EQ(writes[0], (std::vector<int>{0, 2, c.nContrast}));
  EXPECT_EQ(writes[1], (std::vector<int>{0, 1, 33}));
  EXPECT_EQ(c.nBrightness, 90);  // tried, not stored
  EXPECT_EQ(Control<QLabel>(page_.get(), 1094)->text(), "33");
  // The right-arrow key moved the hue one step above the stored value, and the label shows that
  // step.
  EXPECT_EQ(Control<QLabel>(page_.get(), 1097)->text(), QString::number(c.nHue + 1));
  EXPECT_EQ(saves_, savesBefore);

  // A channel that is not open is not touched by slider moves.
  const int handle = channels_.Handle(0);
  channels_.handles[0].store(-1);
  devsim::ClearRegisterWrites(devices_[0]);
  Slider(1035)->setValue(44);
  EXPECT_TRUE(DecoderWrites(devices_[0]).empty());
  channels_.handles[0].store(handle);

  Control<QLineEdit>(page_.get(), 1092)->setText("Gate");
  // The dwell text "7s" is stored as 7 seconds.
  Control<QLineEdit>(page_.get(), 1093)->setText("7s");
  devsim::ClearRegisterWrites(devices_[0]);
  // Apply stores the slider positions, the name and the dwell time, writes the colours again and
  // saves.
  Click(1007);
  EXPECT_EQ(c.nBrightness, 44);
  // Channel 1 is not touched by apply, so its hue serves as channel 0's hue before the one-step
  // move. This check shows the tried hue was kept.
  EXPECT_EQ(c.nHue, config_.channels[1].nHue + 1);
  EXPECT_EQ(TextOf(c.szName), "Gate");
  EXPECT_EQ(config_.global.anDwellSeconds[0], 7);
  // After apply, the second decoder write carries the stored brightness of 44.
  EXPECT_EQ(DecoderWrites(devices_[0]).at(1), (std::vector<int>{0, 1, 44}));
  const StationConfig saved = SavedConfig();
  EXPECT_EQ(saved.channels[0].nBrightness, 44);
  EXPECT_EQ(TextOf(saved.channels[0].szName), "Gate");
  EXPECT_EQ(logs_.back(), "Applied to the current channel:[0]-[Gate]");
  // Only channel 0 is told that its video settings changed.
  EXPECT_EQ(videoParams_, std::vector<int>{0});
}

// Ideographs count two in width, so eight of them fill the 16-wide limit exactly and are saved
// without a message box. Nine give a width of 18, which raises message 630 and saves nothing.
TEST_F(VideoPageTest, ANameWiderThanSixteenIsRefusedAndNothingIsSaved) {
  Open();
  auto *name = Control<QLineEdit>(page_.get(), 1092);
  name->setText(QString::fromUtf8("通道一二三四五六"));  // eight ideographs
  Click(1007);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(TextOf(SavedConfig().channels[0].szName), "通道一二三四五六");

  const int savesBefore = saves_;
  name->setText(QString::fromUtf8("通道一二三四五六七"));
  Slider(1035)->setValue(12);
  Click(1007);
  EXPECT_EQ(boxes_, std::vector<std::string>{LoadResString(630)});
  EXPECT_EQ(saves_, savesBefore);
  EXPECT_EQ(TextOf(SavedConfig().channels[0].szName), "通道一二三四五六");
  EXPECT_EQ(config_.channels[0].nBrightness, 12);  // the values read before the check stay in memory
}

// Version 41 offers only "D1" and "WD1", and its quality list is disabled.
TEST_F(VideoPageTest, ResolutionStandardAndQualityLists) {
  Open();  // version 41: "D1", "WD1", the quality list greyed
  auto *resolution = Control<QComboBox>(page_.get(), 1017);
  ASSERT_EQ(resolution->count(), 2);
  EXPECT_FALSE(Control<QComboBox>(page_.get(), 1051)->isEnabled());
  // Entry 1 ("WD1") sets resolution 0, full size and record quality 12, as ApplyResolutionEntry
  // does for version 41. It signals a format change and saves.
  Choose(resolution, 1);
  EXPECT_EQ(config_.channels[0].nResolution, 0);
  EXPECT_EQ(config_.channels[0].bFullSize, 1);
  EXPECT_EQ(config_.channels[0].nRecordQuality, 12);
  EXPECT_EQ(formatChanged_, 1);
  EXPECT_EQ(SavedConfig().channels[0].bFullSize, 1);
  EXPECT_EQ(logs_.back(), "Choose video size:[WD1]");
  EXPECT_EQ(resolution->currentIndex(), 1);

  // The standard's list closed without a change still resets the frame rate.
  config_.channels[0].nFrameRate = 15;
  page_->RefreshVideoPage();
  auto *standard = dynamic_cast<CloseUpComboBox *>(Control<QComboBox>(page_.get(), 1050));
  ASSERT_NE(standard, nullptr);
  standard->showPopup();
  standard->hidePopup();
  QCoreApplication::processEvents();
  EXPECT_EQ(config_.channels[0].nFrameRate, 25);
  EXPECT_EQ(Slider(1042)->value(), 2);
  // Choosing NTSC (index 1) gives 30 at the same slider position, as FrameRateOfPosition(2, 1)
  // does.
  Choose(standard, 1);
  standard->hidePopup();
  QCoreApplication::processEvents();
  EXPECT_EQ(config_.channels[0].nStandard, 1);
  EXPECT_EQ(config_.channels[0].nFrameRate, 30);
  EXPECT_EQ(Control<QLabel>(page_.get(), 1104)->text(), "30f/s");
  EXPECT_EQ(logs_.back(), "Choose video format:[NTSC]");

  // Slider position 1 gives 20 frames per second.
  Slider(1042)->setValue(1);
  EXPECT_EQ(config_.channels[0].nFrameRate, 20);
  EXPECT_EQ(logs_.back(), "Set video frame rate is :[20]fps");
  // Ticking box 1048 under NTSC sets the record frame rate to 30, as RecordFrameRateFor(true, 1)
  // gives.
  ClickBox(Control(page_.get(), 1048));
  EXPECT_EQ(config_.channels[0].nRecordFrameRate, 30);
}

// The slider is moved to 200 without apply, yet every channel receives the stored 70. The saved
// slot 35 shows the copy reaches the last channel slot, not only the four open channels.
TEST_F(VideoPageTest, ApplyToAllSpreadsTheStoredValuesNotTheSliders) {
  Open();
  config_.channels[2].nBrightness = 5;
  config_.channels[0].nBrightness = 70;
  page_->RefreshVideoPage();
  Slider(1035)->setValue(200);
  Click(1107);
  EXPECT_EQ(config_.channels[2].nBrightness, 70);
  EXPECT_EQ(SavedConfig().channels[35].nBrightness, 70);
  EXPECT_EQ(logs_.back(), "Applied to all other channel");
  // Each of the four open channels is told that its video settings changed.
  EXPECT_EQ(videoParams_, (std::vector<int>{0, 1, 2, 3}));
}

// A preset button sends the board's preset colours to the decoder and the sliders, but leaves the
// configuration unchanged.
TEST_F(VideoPageTest, PresetsPushTheBoardsValuesWithoutStoring) {
  Open();
  devsim::ClearRegisterWrites(devices_[0]);
  Click(1194);  // CMOS B on version 41
  EXPECT_EQ(DecoderWrites(devices_[0]).at(1), (std::vector<int>{0, 1, 20}));
  EXPECT_EQ(Slider(1036)->value(), 145);
  EXPECT_EQ(Slider(1039)->value(), 4);
  EXPECT_NE(config_.channels[0].nBrightness, 20);
  EXPECT_EQ(logs_.back(), LoadResString(655));
}

TEST_F(VideoPageTest, RestoreDefaultsAsksFirstThenResetsTheWholeConfiguration) {
  Open();
  config_.global.nLivePort = 1234;
  config_.channels[3].nPtzAddress = 9;
  // Answering No to the confirmation box must leave the configuration and the save count as they
  // were.
  boxAnswer_ = plat::ui::IDNO;
  Click(1006);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(config_.global.nLivePort, 1234);
  EXPECT_EQ(saves_, 1);  // only the stream-output check when the page was made

  boxAnswer_ = plat::ui::IDYES;
  mainViews_.clear();
  // Answering Yes replaces the whole configuration with the language defaults. It also places the
  // version 41 board colour defaults, audio volume 16 and record quality 12 in every channel slot.
  // Then it shows all four channels in the main view and refreshes their video settings.
  Click(1006);
  StationConfig defaults{};
  SetDefaultConfig(defaults, kLangEnglish);
  const StationConfig saved = SavedConfig();
  EXPECT_EQ(saved.global.nLivePort, defaults.global.nLivePort);
  EXPECT_EQ(saved.channels[3].nPtzAddress, defaults.channels[3].nPtzAddress);
  const ColourValues board = BoardColorDefaults(41);
  EXPECT_EQ(saved.channels[35].nBrightness, board.brightness);
  EXPECT_EQ(saved.channels[35].nContrast, board.contrast);
  EXPECT_EQ(saved.channels[35].nAudioVolume, 16);
  EXPECT_EQ(saved.channels[35].nRecordQuality, 12);
  EXPECT_EQ(mainViews_, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(videoParams_, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(logs_.back(), "Restore the default values:[0]-[CH01]");
}

// Without the marker file, making the page clears the auto cycle, saves it, unregisters the output
// hotkeys and hides controls 1052 and 1058.
TEST_F(VideoPageTest, StreamOutputControlsNeedTheMarkerAndABoardThatHasIt) {
  config_.global.bAutoCycle = 1;
  Open();  // no marker file
  EXPECT_EQ(config_.global.bAutoCycle, 0);
  EXPECT_EQ(SavedConfig().global.bAutoCycle, 0);
  EXPECT_EQ(hotkeyCalls_, std::vector<std::string>{"unregister"});
  EXPECT_TRUE(Control(page_.get(), 1052)->isHidden());
  EXPECT_TRUE(Control(page_.get(), 1058)->isHidden());

  // An empty file with the marker's name is enough, since only its existence is checked here.
  std::ofstream(folder_.File("nivostoutput.dll")) << "";
  config_.global.bAutoCycle = 1;
  hotkeyCalls_.clear();
  // With the marker present, a version 41 board still clears the auto cycle, because the check
  // also needs a board that has stream output.
  CVideo_Seting withMarker(ctx_);  // version 41 is not a stream-output board
  EXPECT_EQ(config_.global.bAutoCycle, 0);
  EXPECT_EQ(hotkeyCalls_, std::vector<std::string>{"unregister"});
}

TEST_F(VideoPageTest, StreamOutputOptionsOnABoardThatHasIt) {
  std::ofstream(folder_.File("nivostoutput.dll")) << "";
  // Version 20 has stream output, so with the marker present its controls are shown.
  Open(20);
  hotkeyCalls_.clear();
  EXPECT_FALSE(Control(page_.get(), 1052)->isHidden());
  ClickBox(Control(page_.get(), 1053));
  EXPECT_EQ(config_.global.bOutputHotkeys, 1);
  ClickBox(Control(page_.get(), 1055));
  EXPECT_EQ(config_.global.anHotkeyOptions[1], 1);  // ticked means 0
  ClickBox(Control(page_.get(), 1057));
  EXPECT_EQ(config_.global.anHotkeyOptions[3], 1);
  // The three ticks above leave these five hotkey calls, in this order.
  EXPECT_EQ(hotkeyCalls_, (std::vector<std::string>{"register", "unregister", "register", "unregister", "register"}));
  ClickBox(Control(page_.get(), 1052));
  // Ticking 1052 writes the auto cycle through the registry call and saves it as 1.
  EXPECT_EQ(hotkeyCalls_.back(), "registry");
  EXPECT_EQ(SavedConfig().global.bAutoCycle, 1);
}

TEST_F(VideoPageTest, ChoosingAChannelMovesThePicturesAndTheCurrentChannel) {
  Open();
  for (int c = 0; c < 4; ++c) api_.StartDsp(channels_.Handle(c));
  for (int c = 0; c < 4; ++c) api_.StartVideoCapture(channels_.Handle(c));
  page_->resize(660, 500);
  page_->show();
  // Choosing entry 2 makes channel 2 current. It shows the page's channel 0 in the main view,
  // saves once more (two in all, with the save at construction), and loads the name "CH03".
  Choose(Control<QComboBox>(page_.get(), 1049), 2);
  EXPECT_EQ(ctx_.Current(), 2);
  EXPECT_EQ(mainViews_, std::vector<int>{0});
  EXPECT_EQ(logs_.back(), "Choose video channel:[2]-[CH03]");
  EXPECT_EQ(saves_, 2);
  EXPECT_EQ(Control<QLineEdit>(page_.get(), 1092)->text(), "CH03");
  // The channel's live picture arrives in the page's preview.
  bool shown = false;
  // The simulated clock moves 1 ms per step, for up to 20 simulated seconds. Events are processed
  // every eighth step so the preview can receive the picture.
  for (int ms = 0; ms < 20000 && !shown; ++ms) {
    // Every thread the last step woke rests again before time moves on.
    ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
    clock_->Advance(1);
    if (ms % 8 == 0) QCoreApplication::processEvents();
    shown = !page_->Preview()->LastPicture().isNull();
  }
  EXPECT_TRUE(shown);
  // Capture is stopped before the DSP, the reverse of the order it was started in.
  for (int c = 0; c < 4; ++c) api_.StopVideoCapture(channels_.Handle(c));
  for (int c = 0; c < 4; ++c) api_.StopDsp(channels_.Handle(c));
}

}  // namespace
}  // namespace station::ptzui::test
