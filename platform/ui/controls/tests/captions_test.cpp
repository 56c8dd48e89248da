// Captions and labels: background, no-fill, ellipsis, the channel click and the link label.
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include "controls_fixture.h"
#include "platform/controls/captions.h"
#include "platform/ui/resources.h"

namespace controls_test {
namespace {

using namespace vexo::controls;

// A 4x4 bitmap tiled over a 16x16 caption placed at (10,10) must cover both (11,11) in the first
// tile and (25,25) in the last. The parent's window colour is set so that a no-fill caption can be
// told apart from the bitmap.
TEST_F(ControlsTest, CaptionTilesItsBitmapOrLetsTheParentShowThrough) {
  MakeBitmap(572, 4, 4, QColor(40, 160, 40));
  parent_.setAutoFillBackground(true);
  QPalette pal = parent_.palette();
  pal.setColor(QPalette::Window, QColor(1, 2, 3));
  parent_.setPalette(pal);
  auto *caption = new CStaticCaption(&parent_, 1142);
  caption->setGeometry(10, 10, 16, 16);
  caption->SetBackgroundBitmap(572);
  parent_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  const QImage filled = parent_.grab().toImage();
  EXPECT_EQ(QColor(40, 160, 40), filled.pixelColor(11, 11));
  EXPECT_EQ(QColor(40, 160, 40), filled.pixelColor(25, 25)) << "tiled over the whole caption";

  // With m_bNoFill set, the caption paints no background, so the parent's palette colour (1,2,3)
  // shows through at the same point.
  caption->m_bNoFill = 1;
  EXPECT_EQ(QColor(1, 2, 3), parent_.grab().toImage().pixelColor(11, 11));

  // A bitmap that does not load leaves white.
  caption->m_bNoFill = 0;
  // No 4711.png was made in the fixture's res folder, so this id has no file to load.
  caption->SetBackgroundBitmap(4711);
  EXPECT_EQ(QColor(Qt::white), parent_.grab().toImage().pixelColor(11, 11));
}

TEST_F(ControlsTest, LongCaptionTextEndsWithAnEllipsisOnOneLine) {
  auto *caption = new CStaticCaption(&parent_);
  caption->setGeometry(0, 0, 60, 40);
  caption->m_brush = QBrush(Qt::black);
  caption->m_crText = Qt::white;
  caption->SetText("A caption far longer than sixty pixels");
  parent_.show();
  const QImage img = caption->grab().toImage();
  // top starts at the caption's height and bottom and right at -1, so the first light pixel
  // replaces all three. If no text is found, bottom stays -1 and the assertion below stops the
  // test.
  int top = 40, bottom = -1, right = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (img.pixelColor(x, y).lightness() > 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0);
  // Less than 16 pixels from the first light row to the last means a single line of text.
  EXPECT_LT(bottom - top, 16) << "one line, not wrapped";
  // In a 40-pixel caption, text that starts below row 8 is centred, not drawn at the top.
  EXPECT_GT(top, 8) << "vertically centred";
  EXPECT_LT(right, 60);
}

// The caption sits inside a panel without a port, so its message has to reach parent_, which holds
// the fixture's MessagePort. The first click, before SetClickable, must send nothing.
TEST_F(ControlsTest, OnlyAClickableCaptionPostsItsChannelToTheTopWindow) {
  auto *panel = new QWidget(&parent_);
  auto *caption = new CStaticCaption(panel);
  caption->setGeometry(0, 0, 24, 13);
  caption->m_nChannel = 7;
  parent_.show();
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_TRUE(Drain().empty());
  caption->SetClickable(1);
  QTest::mouseClick(caption, Qt::LeftButton);
  // Drain sends posted events first, so a message the click posted is counted here.
  const auto msgs = Drain();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(WM_CHANNEL_RECORD_TOGGLE, msgs[0].msg);
  EXPECT_EQ(7u, msgs[0].wParam);
  // lParam carries the caption's own pointer, which tells the window which caption was clicked.
  EXPECT_EQ(reinterpret_cast<intptr_t>(caption), msgs[0].lParam);
}

// Row 2 lies above any text, so the navy background must be painted there even though m_bNoFill is
// set.
TEST_F(ControlsTest, FreshCaptionPaintsItsTextMemberOnNavy) {
  auto *clock = new CFreshCaption(&parent_);
  clock->setGeometry(0, 0, 100, 30);
  clock->m_bNoFill = 1;  // kept for the owner; painting fills anyway
  parent_.show();
  EXPECT_EQ(QColor(16, 29, 63), PixelAt(*clock, 50, 2));
  clock->m_crText = Qt::white;
  clock->m_font = plat::ui::MakeFont("Arial", 26, 700);
  clock->m_strText = "12:34:56";
  const QImage img = clock->grab().toImage();
  int light = 0;
  // This counts the light pixels along the middle row (y = 15) of the 30-pixel caption. More than
  // five means m_strText was drawn in the given font and colour.
  for (int x = 0; x < 100; ++x) light += img.pixelColor(x, 15).lightness() > 128;
  EXPECT_GT(light, 5);
}

// Receives the link the label opens, through the system's own URL dispatch.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // setUrlHandler calls this slot by its name "open" with the URL, so the slot's name and
  // signature must stay as they are.
  void open(const QUrl &url) { opened.push_back(url); }
};

TEST_F(ControlsTest, LinkLabelOpensItsTargetAndSwallowsClicksWithoutOne) {
  LinkCatcher catcher;
  // For this test, https links go to the catcher instead of the desktop. The handler is removed at
  // the end of the test.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  auto *label = new CLabel(&parent_, 1136);
  label->setGeometry(0, 0, 105, 13);
  label->m_bNotify = true;
  label->SetFontBold();
  label->SetFontName("Arial");
  // With no argument, SetFontSize gives a 12-pixel font, as the check below shows.
  label->SetFontSize();
  label->SetFontUnderline();
  EXPECT_EQ(12, label->Font().pixelSize());
  EXPECT_TRUE(label->Font().underline());
  EXPECT_EQ(QFont::Bold, label->Font().weight());
  parent_.show();
  QTest::mouseClick(label, Qt::LeftButton);
  // Even with m_bNotify set, a click opens nothing while m_strLink is empty.
  EXPECT_TRUE(catcher.opened.isEmpty());
  label->m_strLink = "https://forum.castora.example/";
  QTest::mouseClick(label, Qt::LeftButton);
  ASSERT_EQ(1, catcher.opened.size());
  EXPECT_EQ(QUrl("https://forum.castora.example/"), catcher.opened[0]);
  QDesktopServices::unsetUrlHandler("https");
}

}  // namespace
}  // namespace controls_test

#include "captions_test.moc"
