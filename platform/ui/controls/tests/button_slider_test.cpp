// The bitmap button, the bitmap window's frames and the bitmap slider, driven with QTest.
#include <QTest>
#include <QWheelEvent>

#include "controls_fixture.h"
#include "platform/controls/bit_slider.h"
#include "platform/controls/bitmap_button.h"

namespace controls_test {
namespace {

using namespace vexo::controls;
using plat::ui::BN_CLICKED;
using plat::ui::WM_COMMAND;

// Four distinct colours, so one sampled pixel tells which state's bitmap is shown.
const QColor kNormal(10, 20, 30), kPressed(200, 0, 0), kHover(0, 200, 0), kDisabled(90, 90, 90);

class ButtonTest : public ControlsTest {
 protected:
  // Each state gets a 40 by 20 bitmap under ids 101 to 104, and the button sits at 50,60. Drain
  // empties messages queued during setup, so each test sees only its own.
  void SetUp() override {
    ControlsTest::SetUp();
    MakeBitmap(101, 40, 20, kNormal);
    MakeBitmap(102, 40, 20, kPressed);
    MakeBitmap(103, 40, 20, kHover);
    MakeBitmap(104, 40, 20, kDisabled);
    button_ = new CJButton(&parent_, 1038);
    button_->SetBitmapsAt(101, 102, 103, 104, 50, 60);
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    Drain();
  }
  // Samples the centre of the 40 by 20 button.
  QColor Shown() { return PixelAt(*button_, 20, 10); }
  CJButton *button_ = nullptr;
};

TEST_F(ButtonTest, TakesTheNormalBitmapsSizeAtItsPlace) {
  EXPECT_EQ(QRect(50, 60, 40, 20), button_->geometry());
  EXPECT_EQ(kNormal, Shown());
  // Without a normal bitmap the button shrinks to nothing at the origin.
  button_->SetBitmapsAt(999, 102, 103, 104, 50, 60);
  EXPECT_EQ(QRect(0, 0, 0, 0), button_->geometry());
}

TEST_F(ButtonTest, PressDragOffAndReleaseOutsidePostsBothMessagesButNoClick) {
  const QPoint inside(20, 10), outside(100, 100);
  QTest::mousePress(button_, Qt::LeftButton, {}, inside);
  EXPECT_TRUE(button_->isDown());
  EXPECT_EQ(kPressed, Shown());
  QTest::mouseMove(button_, outside);
  EXPECT_FALSE(button_->isDown()) << "dragged off: the normal bitmap";
  EXPECT_EQ(kNormal, Shown());
  QTest::mouseMove(button_, inside);
  EXPECT_TRUE(button_->isDown()) << "back over the button: pressed again";
  EXPECT_EQ(kPressed, Shown());
  QTest::mouseMove(button_, outside);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, outside);
  const auto msgs = Drain();
  // Press and release are posted in that order, both with the control id 1038 in wParam and 0 in
  // lParam; no WM_COMMAND appears because the release is outside.
  ASSERT_EQ((std::vector<uint32_t>{WM_JBUTTON_DOWN, WM_JBUTTON_UP}), Numbers(msgs));
  for (const auto &m : msgs) {
    EXPECT_EQ(1038u, m.wParam);
    EXPECT_EQ(0, m.lParam);
  }
}

TEST_F(ButtonTest, AClickInsideSendsTheCommandAndPostsPressAndRelease) {
  QTest::mouseClick(button_, Qt::LeftButton, {}, QPoint(5, 5));
  const auto msgs = Drain();
  // The command is sent during the release, the two posted messages follow in order.
  ASSERT_EQ((std::vector<uint32_t>{WM_COMMAND, WM_JBUTTON_DOWN, WM_JBUTTON_UP}), Numbers(msgs));
  // wParam packs the control id together with BN_CLICKED.
  EXPECT_EQ(plat::ui::MakeWParam(1038, BN_CLICKED), msgs[0].wParam);
}

TEST_F(ButtonTest, StateBitmapsAndTextOnlyWhenAsked) {
  button_->setText("WWWWWW");
  // The last point is the local point offset by the button's place at 50,60.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(55, 65));
  QApplication::sendEvent(button_, &enter);
  EXPECT_TRUE(button_->Hovered());
  EXPECT_EQ(kHover, Shown());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button_, &leave);
  EXPECT_EQ(kNormal, Shown());

  // Text off: even disabled, every pixel is the bitmap's.
  button_->setEnabled(false);
  // Text was set but m_bDrawText is off, so the grab must match the disabled bitmap everywhere.
  const QImage img = button_->grab().toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(kDisabled, img.pixelColor(x, y)) << x << "," << y;
  // Text on: some pixels differ.
  button_->m_bDrawText = 1;
  button_->setEnabled(true);
  button_->m_crText = Qt::white;
  const QImage withText = button_->grab().toImage();
  int differing = 0;
  for (int y = 0; y < withText.height(); ++y)
    for (int x = 0; x < withText.width(); ++x) differing += withText.pixelColor(x, y) != kNormal;
  EXPECT_GT(differing, 10);
}

// Frames of a CBitWnd after each event, for strips of one, two and three frames.
TEST_F(ControlsTest, BitmapWindowFramesFollowTheStripsFrameCount) {
  // Expected m_nFrame after hover, press, release and leave for a strip of the given frame count.
  struct Case {
    int frames;
    int hover, press, release, leave;
  } cases[] = {
      {1, 0, 0, 0, 0},
      {2, 1, 0, 1, 0},  // two frames: a press never shows frame 2
      {3, 1, 2, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frames);
    std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    colours.resize(c.frames);
    // Each frame is 6 by 12, so the strip is 6, 12 or 18 pixels wide, and LoadStrip must derive
    // the count from that width.
    MakeStrip(569, 6 * c.frames, 12, colours);
    CBitWnd wnd(&parent_);
    wnd.LoadStrip(569, 6, 12);
    EXPECT_EQ(c.frames, wnd.Strip()->count);
    EXPECT_EQ(QSize(6, 12), wnd.size());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&wnd, &enter);
    EXPECT_EQ(c.hover, wnd.m_nFrame);
    QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(c.press, wnd.m_nFrame);
    // The pixel at 3,6 lies inside the frame, so it shows that frame's colour.
    EXPECT_EQ(colours[c.press], PixelAt(wnd, 3, 6));
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(c.release, wnd.m_nFrame);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&wnd, &leave);
    EXPECT_EQ(c.leave, wnd.m_nFrame);
  }
}

TEST_F(ControlsTest, ToggleBitmapWindowStaysCheckedUntilTheNextPress) {
  MakeStrip(569, 18, 12, {Qt::red, Qt::green, Qt::blue});
  CBitWnd wnd(&parent_, 77);
  wnd.LoadStrip(569, 6, 12);
  wnd.m_bToggle = 1;
  QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
  // A click on a toggle window checks it and leaves it on frame 2, even after the mouse leaves.
  EXPECT_EQ(1, wnd.m_bChecked);
  EXPECT_EQ(2, wnd.m_nFrame);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&wnd, &leave);
  EXPECT_EQ(2, wnd.m_nFrame) << "checked: stays on frame 2";
  // This press has no release, so only the first click's command is queued.
  QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(0, wnd.m_bChecked);
  EXPECT_EQ(0, wnd.m_nFrame);
  // One command per click, sent on release by default.
  const auto msgs = Drain();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(WM_COMMAND, msgs[0].msg);
  EXPECT_EQ(77u, plat::ui::LowWord(msgs[0].wParam));
}

TEST(SliderThumbRect, CentresTheThumbOnTheTrackbarsOwn) {
  struct Case {
    QRect trackbar;
    QSize thumb;
    int offset;
    bool horizontal;
    QRect want;
  } cases[] = {
      {QRect(30, 0, 11, 15), QSize(6, 12), 3, true, QRect(28, 3, 6, 12)},   // (6 - 11) / 2 = -2
      {QRect(30, 0, 6, 15), QSize(6, 12), 3, true, QRect(30, 3, 6, 12)},
      {QRect(0, 40, 15, 9), QSize(12, 6), 2, false, QRect(2, 39, 12, 6)},  // (6 - 9) / 2 = -1
  };
  // Cases 1 and 3 are centred with rounding toward zero; in case 2 the thumb fills the trackbar's
  // width and keeps its left edge at 30. The offset sets the other coordinate: top 3 when
  // horizontal, left 2 when vertical.
  for (const Case &c : cases) EXPECT_EQ(c.want, SliderThumbRect(c.trackbar, c.thumb, c.offset, c.horizontal));
}

class SliderTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The 18 by 12 strip gives three 6 by 12 thumb frames. The two 70 by 15 track bitmaps are blue
    // and grey: the test expects blue left of the thumb and grey right of it.
    MakeStrip(569, 18, 12, {Qt::white, Qt::yellow, Qt::cyan});
    MakeBitmap(570, 70, 15, QColor(0, 120, 255));
    MakeBitmap(571, 70, 15, QColor(60, 60, 60));
    slider_ = new CBitSlider(&parent_, 1224);
    slider_->move(10, 10);
    slider_->CreateThumb();
    slider_->LoadTrackBitmaps();
    // An offset of 3 is what makes the thumb's top 3.
    slider_->m_nThumbOffset = 3;
    slider_->setRange(0, 100);
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  }
  CBitSlider *slider_ = nullptr;
};

TEST_F(SliderTest, ShowsItsPositionAsAPercentTipAndPaintsBothTracks) {
  EXPECT_EQ(QSize(70, 15), slider_->size());
  slider_->setValue(75);
  EXPECT_EQ("75%", slider_->toolTip());
  EXPECT_EQ("75%", slider_->Thumb()->toolTip());
  const QImage img = slider_->grab().toImage();
  const QRect thumb = slider_->Thumb()->geometry();
  EXPECT_EQ(3, thumb.top());
  EXPECT_EQ(QSize(6, 12), thumb.size());
  // 35 is half of the 70-pixel track.
  EXPECT_GT(thumb.left(), 35) << "75 of 100 lies right of the middle";
  EXPECT_EQ(QColor(0, 120, 255), img.pixelColor(2, 1));
  EXPECT_EQ(QColor(60, 60, 60), img.pixelColor(68, 1));
}

TEST_F(SliderTest, TheWheelChangesNothingAndDraggingTheThumbMovesIt) {
  slider_->setValue(40);
  // One wheel notch (120) upward; the value must stay at 40.
  QWheelEvent wheel(QPointF(30, 7), QPointF(40, 17), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider_, &wheel);
  EXPECT_EQ(40, slider_->value());

  // The thumb passes its mouse input on, so dragging the thumb image drags the slider.
  slider_->update();
  // Lets the thumb move to match the value 40 before it is pressed.
  QApplication::processEvents();
  CBitWnd *thumb = slider_->Thumb();
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(3, 6));
  EXPECT_TRUE(slider_->isSliderDown()) << "the thumb picture grabs the thumb";
  // Moves 20 pixels right of the press point with the left button held.
  QMouseEvent move(QEvent::MouseMove, QPointF(3 + 20, 6), thumb->mapToGlobal(QPointF(23, 6)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(thumb, &move);
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(23, 6));
  // Starting from 40, 20 of 70 pixels on a 0 to 100 range should land above 55.
  EXPECT_GT(slider_->value(), 55);
  // The tooltip follows the value after a drag as well as after setValue.
  EXPECT_EQ(QString::asprintf("%d%%", slider_->value()), slider_->toolTip());
}

}  // namespace
}  // namespace controls_test
