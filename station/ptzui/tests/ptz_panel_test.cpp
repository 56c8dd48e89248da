// The floating PTZ panel and its preset dialog: keys held move the camera of the current channel
// (turned round by its flips) while PTZ control is on, a release stops it; the preset dialog and
// the return key. The frames are read at the far end of a socat pseudo-terminal.
#include "station/ptzui/ptz_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "page_fixture.h"
#include "ptz_test_frames.h"

namespace station::ptzui::test {
namespace {

// Channel 1 of four is current and gets a Pelco-D camera at kAddress and kSpeed, which are the
// same values Frame() uses by default, so each expected frame can be built with only its command.
// The panel is shown so that the mouse and key events the tests send reach its controls.
class PtzPanelTest : public PageTest {
 protected:
  PtzPanelTest() {
    channels_.count.store(4);
    channels_.current.store(1);
    ptztest::SetPtz(config_.channels[1], PTZ_PELCO_D, kAddress, kSpeed, /*comIndex=*/0);
    panel_.show();
  }
  QWidget *Key(int id) { return Control(&panel_, id); }
  void Press(QWidget *w) { QTest::mousePress(w, Qt::LeftButton); }
  void Release(QWidget *w) { QTest::mouseRelease(w, Qt::LeftButton); }

  // The camera line is declared first, so it is built before ptz_ and panel_ and destroyed after
  // them.
  ptztest::CameraLine line_{1};
  CPtzControl ptz_{config_};
  CPtzFormCtl panel_{ctx_, ptz_, 400, 100};
};

// The panel is placed at the position it was given, with a fixed size of 111 by 342.
TEST_F(PtzPanelTest, HeldKeysMoveTheCameraTurnedByTheFlipsAndTheReleaseStopsIt) {
  ASSERT_TRUE(line_.pty.Ok());
  EXPECT_EQ(panel_.geometry(), QRect(400, 100, 111, 342));
  // Each row gives a key, the two flips of channel 1 and the command expected. For example, 1280
  // sends TiltDown, but TiltUp when flipUpDown is 1. 1281 sends PanLeft, but PanRight under
  // flipLeftRight. The focus key 1008 still sends FocusFar with both flips set, so the flips turn
  // only pan and tilt.
  const struct {
    int key;
    int flipUpDown, flipLeftRight;
    PtzCommand command;
  } cases[] = {
      {1280, 0, 0, PtzCommand::TiltDown},  {1280, 1, 0, PtzCommand::TiltUp},   {1006, 0, 0, PtzCommand::TiltUp},
      {1006, 1, 0, PtzCommand::TiltDown},  {1281, 0, 0, PtzCommand::PanLeft},  {1281, 0, 1, PtzCommand::PanRight},
      {1283, 0, 1, PtzCommand::PanLeft},   {1008, 1, 1, PtzCommand::FocusFar}, {1007, 0, 0, PtzCommand::FocusNear},
      {1014, 0, 0, PtzCommand::ZoomIn},    {1011, 0, 0, PtzCommand::ZoomOut},  {1010, 0, 0, PtzCommand::IrisOpen},
      {1009, 0, 0, PtzCommand::IrisClose},
  };
  // The flips are written into the configuration before each press, so the panel must read them at
  // the moment of the press, not when it was made.
  for (const auto &c : cases) {
    config_.channels[1].bFlipUpDown = c.flipUpDown;
    config_.channels[1].bFlipLeftRight = c.flipLeftRight;
    Press(Key(c.key));
    // A Pelco-D frame is seven bytes, so each Read takes exactly one frame off the line.
    EXPECT_EQ(line_.Read(7), Frame(c.command)) << c.key;
    EXPECT_TRUE(ptz_.Moving());
    Release(Key(c.key));
    EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop)) << c.key;
    EXPECT_FALSE(ptz_.Moving());
  }
  EXPECT_EQ(ptz_.Channel(), 1);
}

// With bPtzControl cleared on the current channel, neither a tilt key nor a zoom key may put a
// frame on the line.
TEST_F(PtzPanelTest, WithPtzControlOffTheKeysSendNothing) {
  ASSERT_TRUE(line_.pty.Ok());
  config_.channels[1].bPtzControl = 0;
  Press(Key(1280));
  Release(Key(1280));
  Press(Key(1014));
  Release(Key(1014));
  // If either press had sent something, the first seven bytes read would be that frame instead of
  // Stop.
  ptz_.PtzStop(1);  // the marker: the first frame on the line
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  // This passes if the port is not open or the camera is not marked as moving.
  EXPECT_FALSE(ptz_.PortOpen() && ptz_.Moving());
}

// Escape and Return must leave the panel open. Only the return key 1279 hides it.
TEST_F(PtzPanelTest, EnterAndEscapeDoNothingAndReturnHidesThePanel) {
  QTest::keyClick(&panel_, Qt::Key_Escape);
  QTest::keyClick(&panel_, Qt::Key_Return);
  EXPECT_TRUE(panel_.isVisible());
  QTest::mouseClick(Key(1279), Qt::LeftButton);
  EXPECT_FALSE(panel_.isVisible());
}

TEST_F(PtzPanelTest, PresetDialogShowsOnceAndItsKeysSendPresetFrames) {
  ASSERT_TRUE(line_.pty.Ok());
  // The preset dialog does not exist until key 1015 is first clicked.
  EXPECT_EQ(panel_.PresetForm(), nullptr);
  QTest::mouseClick(Key(1015), Qt::LeftButton);
  CDlgPtzPosForm *form = panel_.PresetForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->geometry(), QRect(170, 350, 230, 100));
  EXPECT_EQ(form->m_bShown, 1);
  auto *list = Control<QComboBox>(form, 1015);
  // The list holds 256 presets and starts on preset 1.
  EXPECT_EQ(list->count(), 256);
  EXPECT_EQ(list->currentText(), "1");
  EXPECT_EQ(Control<QLineEdit>(form, 1092)->text(), "2");

  // Pressing "1" again while it is shown changes nothing.
  ptz_.SetPreset(5);
  // While the dialog is shown, a second click does not refresh it, so the preset 5 set above does
  // not appear yet.
  QTest::mouseClick(Key(1015), Qt::LeftButton);
  EXPECT_EQ(list->currentText(), "1");
  form->close();
  // Closing the dialog clears m_bShown, so the next click refreshes the list from the current
  // preset and shows "5".
  EXPECT_EQ(form->m_bShown, 0);
  EXPECT_TRUE(form->isHidden());
  QTest::mouseClick(Key(1015), Qt::LeftButton);
  EXPECT_EQ(list->currentText(), "5");

  // List index 39 stands for preset 40, because the list counts from preset 1.
  list->setCurrentIndex(39);
  // In Qt, setCurrentIndex does not emit activated, so the test emits it by hand to run the
  // dialog's choice handler.
  emit list->activated(39);
  EXPECT_EQ(ptz_.Preset(), 40);
  QTest::mousePress(Control(form, 3), Qt::LeftButton);  // set
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::SetPreset, 40));
  QTest::mouseRelease(Control(form, 3), Qt::LeftButton);  // Pelco-D left the camera "moving"
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  // Go to needs only a click. That click sends GotoPreset and then a Stop, while clear sends only
  // ClearPreset.
  QTest::mouseClick(Control(form, 4), Qt::LeftButton);  // go to
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::GotoPreset, 40));
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  QTest::mouseClick(Control(form, 5), Qt::LeftButton);  // clear
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::ClearPreset, 40));
  // Escape must not close the preset dialog.
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(PtzPanelTest, AutoKeyStartsTheAutoScan) {
  ASSERT_TRUE(line_.pty.Ok());
  // The protocol is switched after the fixture is built, so the auto key must read it at the
  // click.
  config_.channels[1].nPtzProtocol = PTZ_PELCO_P;
  QTest::mouseClick(Key(1282), Qt::LeftButton);
  const PtzFrame scan = PelcoPAutoScan(kAddress);
  // A Pelco-P frame is eight bytes, so only the first eight bytes of the built frame are compared.
  EXPECT_EQ(line_.Read(8), std::vector<uint8_t>(scan.bytes.begin(), scan.bytes.begin() + 8));
}

}  // namespace
}  // namespace station::ptzui::test
