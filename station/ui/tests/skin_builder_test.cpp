// The builders on a real window: the skins' controls where the layouts put them, sized by the
// artwork, with their messages reaching the window.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "platform/controls/bitmap_button.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "station/core/string_table.h"
#include "station/ui/skin_builder.h"

namespace station::ui {
namespace {

struct BuilderAppFirst {
  BuilderAppFirst() { plat::ui::test::App(); }
};

// Each test gets a fresh window, configuration and temporary program folder; got_ records every
// message the window receives.
class BuilderTest : public ::testing::Test, private BuilderAppFirst {
 protected:
  void SetUp() override {
    // The interface language is process-wide state, so it is set here and restored in TearDown, so
    // a test that switches to Simplified Chinese does not affect later tests.
    SetUiLanguage(kLangEnglish);
    SetDefaultConfig(config_, kLangEnglish);
    // -1 is the "no known state" value for every indicator; a test sets single entries before
    // calling Make.
    for (int k = 0; k < kIndicatorCount; ++k) states_[k] = -1;
    window_.setWindowFlags(Qt::FramelessWindowHint);
    new plat::ui::MessagePort(&window_, [this](const plat::ui::Message &m) {
      got_.push_back(m);
      return intptr_t{0};
    });
    // The temporary folder is passed as the program folder, so a file a test writes there, such as
    // main_top.dll, is read by Build.
    ASSERT_TRUE(folder_.isValid());
  }
  void TearDown() override { SetUiLanguage(kLangEnglish); }

  // The two SkinBytes pick the skin as ChooseSkin does: {0, 0} gives Standard, {1, 0} gives Oem,
  // and a second byte of 1 gives V1.
  std::unique_ptr<MainWindowSkin> Make(SkinBytes bytes) {
    SkinContext ctx;
    ctx.config = &config_;
    ctx.indicatorStates = &states_;
    ctx.screenWidth = 1280;
    ctx.screenHeight = 1024;
    ctx.programFolder = folder_.path().toStdString();
    // The same device that mixer_test uses for a machine without a card; here the volume slider is
    // expected to start at 0.
    ctx.mixerDevice = "hw:97";
    ctx.registerVideoStatus = [this] { ++registered_; };
    // Reads loginOk_ at call time, so a test can change the answer between OnMaximize calls.
    ctx.checkLogin = [this](int) { return loginOk_; };
    ctx.arrangeViews = [] {};
    auto skin = std::make_unique<MainWindowSkin>(&window_, bytes, ctx);
    // Build runs before show, and the wait for exposure lets grab() render the real artwork.
    skin->Build();
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    return skin;
  }
  // Every control is visible exactly when the last layout says so.
  void ExpectVisibilityOfLayout(const MainWindowSkin &skin) {
    // The layout's visibility is compared with each control's recorded state, not with Qt's
    // isVisible, apart from the ids that the build steps handle themselves.
    for (const auto &[id, state] : skin.ControlStates()) {
      if (id == id::kTree || id == id::kLink || id == 1017 || id == 1018 || id == 1019 || id == 1020 || id == 1021 ||
          id == 1022 || id == 1026 || id == 1027 || id == 1028 || id == 1221 || id == 1222)
        continue;  // hidden or kept by the build steps around the layout
      EXPECT_EQ(skin.LastLayout().Visible(id), state.visible) << id;
    }
  }

  StationConfig config_{};
  IndicatorStates states_;
  QWidget window_;
  QTemporaryDir folder_;
  std::vector<plat::ui::Message> got_;
  int registered_ = 0;
  bool loginOk_ = true;
};

TEST_F(BuilderTest, StandardSkinPlacesTheControlsOnAMaximisedWindow) {
  // Marks indicator 3 with state 2 before the build; the grab below shows this as the recording
  // lamp.
  states_[3] = 2;
  auto skin = Make({0, 0});
  EXPECT_EQ(Skin::Standard, skin->skin());
  EXPECT_EQ(QRect(0, 0, 1280, 1024), window_.geometry());
  EXPECT_EQ(1, skin->m_bMaximized);
  // The layout gives buttons only their corner at size 0 by 0, so the 48 by 48 here comes from the
  // artwork the builder loads.
  EXPECT_EQ(QRect(1280 - 77, 1024 - 70, 48, 48), skin->Control(id::kExit)->geometry()) << "the exit key's artwork is 48 by 48";
  EXPECT_EQ(QRect(1280 - 184, 101, 164, 1024 - 503), skin->Tree()->geometry());
  EXPECT_EQ(QRect(1280 - 155, 1024 - 45, 70, 15), skin->Volume()->geometry());
  EXPECT_EQ(QRect(0, 1024 - 88, 240, 88), skin->Control(1199)->geometry());
  EXPECT_EQ("Preset position 01", skin->PresetEdit()->text());
  EXPECT_EQ("System Setting", skin->Control(id::kSettings)->toolTip());
  // The indicator captions are the same widgets as m_pChannelIndicators, indexed from
  // id::kFirstIndicator.
  EXPECT_EQ(skin->Caption(id::kFirstIndicator + 35), skin->m_pChannelIndicators[35]);
  EXPECT_FALSE(skin->Link()->isVisibleTo(&window_)) << "English interface: no forum link";
  for (int id : {1221, 1222, 1017, 1028}) EXPECT_FALSE(skin->Control(id)->isVisibleTo(&window_)) << id;
  ExpectVisibilityOfLayout(*skin);
  // Build calls registerVideoStatus exactly once.
  EXPECT_EQ(1, registered_);
  // A recording channel's indicator shows the recording lamp (red in the artwork).
  const QImage lamp = skin->Caption(id::kFirstIndicator + 3)->grab().toImage();
  EXPECT_GT(lamp.pixelColor(8, 8).red(), 150);
  EXPECT_EQ(0, skin->Volume()->value()) << "no mixer: the slider starts at 0";
}

// With Simplified Chinese and variant 0, the link is shown with kForumLink as its target and red
// text, near the bottom edge of the screen.
TEST_F(BuilderTest, SimplifiedChineseInterfaceOfVariantZeroGetsTheForumLink) {
  SetUiLanguage(kLangSimplifiedChinese);
  config_.global.nSkinVariant = 0;
  auto skin = Make({0, 0});
  EXPECT_TRUE(skin->Link()->isVisibleTo(&window_));
  EXPECT_EQ(kForumLink, skin->Link()->m_strLink.toStdString());
  EXPECT_EQ(QColor(255, 0, 0), skin->Link()->m_crText);
  EXPECT_EQ(QRect(1280 - 546, 1024 - 71, 105, 13), skin->Link()->geometry());
}

// The Oem skin shows indicators 0 to 31 and hides the last four. Its link is shown with no target,
// and the PTZ anchor sits 125 pixels from the right edge at y 202.
TEST_F(BuilderTest, OemSkinShowsThirtyTwoIndicatorsAndTheTemplateLabel) {
  auto skin = Make({1, 0});
  EXPECT_EQ(Skin::Oem, skin->skin());
  for (int k = 0; k < kIndicatorCount; ++k) EXPECT_EQ(k < 32, skin->m_pChannelIndicators[k]->isVisibleTo(&window_)) << k;
  EXPECT_TRUE(skin->Link()->isVisibleTo(&window_));
  EXPECT_TRUE(skin->Link()->m_strLink.isEmpty());
  EXPECT_EQ((Point{1280 - 125, 202}), skin->m_ptPtzAnchor);
  for (int id : {1017, 1022, 1221}) EXPECT_TRUE(skin->Control(id)->isVisibleTo(&window_)) << id;
  ExpectVisibilityOfLayout(*skin);
}

// The picture written as main_top.dll is read as BMP and replaces the built-in artwork of caption
// 1198; the pixel at (100, 50) has the file's colour.
TEST_F(BuilderTest, TopPictureFileReplacesTheBuiltInOne) {
  QImage top(20, 20, QImage::Format_RGB32);
  top.fill(QColor(0, 128, 64));
  ASSERT_TRUE(top.save(folder_.path() + "/main_top.dll", "BMP"));
  auto skin = Make({0, 0});
  EXPECT_EQ(QColor(0, 128, 64), skin->Caption(1198)->grab().toImage().pixelColor(100, 50));
}

TEST_F(BuilderTest, V1IndicatorsAndThePtzPadReachTheWindow) {
  auto skin = Make({1, 1});
  EXPECT_EQ(Skin::V1, skin->skin());
  ExpectVisibilityOfLayout(*skin);
  got_.clear();
  auto *indicator = skin->m_pChannelIndicators[4];
  // V1 labels count from one, so the indicator at index 4 reads "5", while the message it posts
  // carries 4.
  EXPECT_EQ("5", indicator->Text());
  QTest::mouseClick(indicator, Qt::LeftButton);
  auto *up = skin->Button(1038);
  QTest::mousePress(up, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(2, 2));
  // The indicator and button messages are posted, so they only reach got_ after this flush.
  QApplication::sendPostedEvents();
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  for (const auto &m : got_) seen.emplace_back(m.msg, m.wParam);
  using vexo::controls::WM_JBUTTON_DOWN;
  using vexo::controls::WM_JBUTTON_UP;
  // The click is sent at once; the posted messages follow in posting order.
  const std::vector<std::pair<uint32_t, uintptr_t>> want = {
      {plat::ui::WM_COMMAND, plat::ui::MakeWParam(1038, plat::ui::BN_CLICKED)},
      {vexo::controls::WM_CHANNEL_RECORD_TOGGLE, 4},
      {WM_JBUTTON_DOWN, 1038},
      {WM_JBUTTON_UP, 1038}};
  EXPECT_EQ(want, seen);
}

// Maximising is refused while checkLogin fails, and the window keeps its full-screen rectangle.
// Once the login check passes, each call switches between full screen and the restored 1024 by
// 768.
TEST_F(BuilderTest, MaximiseTogglesOnlyWithTheLogin) {
  auto skin = Make({0, 1});
  loginOk_ = false;
  skin->OnMaximize();
  EXPECT_EQ(QRect(0, 0, 1280, 1024), window_.geometry());
  loginOk_ = true;
  skin->OnMaximize();
  EXPECT_EQ(0, skin->m_bMaximized);
  EXPECT_EQ(QSize(1024, 768), window_.size());
  // At the restored height of 768 the V1 panel is tall, so 1006 is at y 360 as in the layout test,
  // 57 pixels from the right edge.
  EXPECT_EQ(QRect(1024 - 57, 360, 50, 20), skin->Control(1006)->geometry()) << "the V1 panel laid out for the new size";
  // The layout gives only the corner, 555 and 71 pixels from the right and bottom edges; the 40 by
  // 40 size comes from the artwork.
  EXPECT_EQ(QRect(1024 - 555, 768 - 71, 40, 40), skin->Control(id::kNetworkStatus)->geometry());
  skin->OnMaximize();
  EXPECT_EQ(QSize(1280, 1024), window_.size());
}

}  // namespace
}  // namespace station::ui
