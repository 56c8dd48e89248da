// The colour panel on the shipped capture library and the simulator: slider ranges hold stored
// values, tried colours reach the decoder, apply and default store, closing restores the stored
// colours of every channel.
#include "station/ptzui/colour_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "page_fixture.h"
#include "station/core/fixed_text.h"
#include "station/ptzui/video_tables.h"

namespace station::ptzui::test {
namespace {

// Each test opens the panel on one simulated device built from (41, 4). The default test compares
// against BoardColorDefaults(41).
class ColourPanelTest : public PageTest {
 protected:
  // Capture is started and every channel opened before the panel is made and shown.
  void Open() {
    StartCapture({devsim::CaptureDevice(41, 4)});
    panel_ = std::make_unique<CVideoSettingCtl>(ctx_);
    panel_->show();
  }
  // Control reports a missing id as a test failure and returns null.
  QSlider *Slider(int id) { return Control<QSlider>(panel_.get(), id); }
  void Click(int id) { QTest::mouseClick(Control<QPushButton>(panel_.get(), id), Qt::LeftButton); }

  std::unique_ptr<CVideoSettingCtl> panel_;
};

// Contrast 0 and saturation 20 lie below the sliders' lower ends, so the sliders show 3 and 38.
// Apply then stores and saves those shown values, not the originals.
TEST_F(ColourPanelTest, StoredValuesOutsideTheRangesShowAtTheLowerEndAndApplyStoresThem) {
  config_.channels[0].nContrast = 0;
  config_.channels[0].nSaturation = 20;
  config_.channels[0].nSharpness = 6;
  Open();
  EXPECT_EQ(Slider(1036)->value(), 3);
  EXPECT_EQ(Slider(1037)->value(), 38);
  EXPECT_EQ(Control<QLabel>(panel_.get(), 1095)->text(), "3");
  devsim::ClearRegisterWrites(devices_[0]);
  Click(1007);
  EXPECT_EQ(config_.channels[0].nContrast, 3);
  EXPECT_EQ(config_.channels[0].nSaturation, 38);
  EXPECT_EQ(SavedConfig().channels[0].nContrast, 3);
  // The first decoder write after apply is page 0, register 2, value 3, which is the clamped
  // contrast.
  EXPECT_EQ(DecoderWrites(devices_[0]).at(0), (std::vector<int>{0, 2, 3}));
}

TEST_F(ColourPanelTest, TriedColoursGoToTheDeviceAndClosingPutsTheStoredOnesBack) {
  Open();
  const ChannelConfig stored = config_.channels[0];
  devsim::ClearRegisterWrites(devices_[0]);
  // Moving a slider only tries the colour: the decoder's register 1 gets 200, while the config
  // keeps the stored brightness and nothing is saved.
  Slider(1035)->setValue(200);
  EXPECT_EQ(DecoderWrites(devices_[0]).at(1), (std::vector<int>{0, 1, 200}));
  EXPECT_EQ(Control<QLabel>(panel_.get(), 1094)->text(), "200");
  EXPECT_EQ(config_.channels[0].nBrightness, stored.nBrightness);
  EXPECT_EQ(saves_, 0);

  devsim::ClearRegisterWrites(devices_[0]);
  panel_->close();
  EXPECT_TRUE(panel_->isHidden());
  // The last colour write is the current channel's stored brightness again.
  std::vector<int> lastBrightness;
  for (const auto &w : DecoderWrites(devices_[0]))
    if (w[1] == 1) lastBrightness = w;
  EXPECT_EQ(lastBrightness, (std::vector<int>{0, 1, stored.nBrightness}));
  EXPECT_GE(DecoderWrites(devices_[0]).size(), 4u * 5u);  // four channels and the current once more

  // Showing it again reloads the current channel.
  channels_.current.store(1);
  config_.channels[1].nHue = 77;
  // Showing the panel reads the sliders from channel 1, the current channel, so its new hue of 77
  // appears.
  panel_->show();
  EXPECT_EQ(Slider(1038)->value(), 77);
}

TEST_F(ColourPanelTest, CaptionFollowsTheChannelAndSlidersKeepThePreviousValues) {
  Open();
  config_.channels[2].nBrightness = 1;
  channels_.current.store(2);
  // The title follows the current channel (index 2 shown as CH03), but the sliders still show
  // channel 0's values.
  panel_->UpdateColorPanelCaption();
  EXPECT_EQ(panel_->windowTitle(), "Color Adjustment(CH:CH03)");
  EXPECT_EQ(Slider(1035)->value(), config_.channels[0].nBrightness);
}

TEST_F(ColourPanelTest, DefaultStoresTheBoardColoursWithoutSaving) {
  Open();
  config_.channels[0].nSharpness = 6;
  // Default writes the version 41 board colours into the config in memory but does not save, and
  // leaves sharpness alone.
  Click(1008);
  const ColourValues board = BoardColorDefaults(41);
  EXPECT_EQ(config_.channels[0].nBrightness, board.brightness);
  EXPECT_EQ(config_.channels[0].nSaturation, board.saturation);
  EXPECT_EQ(config_.channels[0].nSharpness, 6);
  EXPECT_EQ(Slider(1036)->value(), board.contrast);
  EXPECT_EQ(saves_, 0);
  panel_->close();
  EXPECT_EQ(config_.channels[0].nBrightness, board.brightness);  // kept in memory after closing
}

TEST_F(ColourPanelTest, SlidersOfAChannelNotOpenedDoNothingButApplyStillStores) {
  Open();
  const int handle = channels_.Handle(0);
  // A handle of -1 marks channel 0 as not opened, so slider moves write nothing to the decoder.
  channels_.handles[0].store(-1);
  devsim::ClearRegisterWrites(devices_[0]);
  Slider(1035)->setValue(10);
  EXPECT_TRUE(DecoderWrites(devices_[0]).empty());
  Click(1007);
  EXPECT_EQ(config_.channels[0].nBrightness, 10);
  // This button spreads the stored colours to the other channels and saves them, as channel 7 of
  // the saved file shows.
  Click(1107);
  EXPECT_EQ(SavedConfig().channels[7].nBrightness, 10);
  // Restoring the handle lets the fixture's teardown close channel 0 with the rest.
  channels_.handles[0].store(handle);
}

}  // namespace
}  // namespace station::ptzui::test
