// The skins' layouts as tables, at the window sizes where their formulas change.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "station/ui/skin_layout.h"

namespace station::ui {
namespace {

// The window, client and screen sizes are all equal, as on a maximised window, and every indicator
// starts with state -1.
LayoutInput Input(int w, int h) {
  LayoutInput in;
  in.width = in.clientWidth = in.screenWidth = w;
  in.height = in.clientHeight = in.screenHeight = h;
  in.indicatorStates.fill(-1);
  return in;
}

// When the id is not placed, EXPECT_NE records the failure and a rectangle of -1s is returned, so
// the test goes on without dereferencing null.
Rect At(const SkinLayout &l, int id) {
  const Placement *p = l.Placed(id);
  EXPECT_NE(nullptr, p) << id;
  return p ? *p->rect : Rect{-1, -1, -1, -1};
}

// A system byte of 1 gives V1 whatever the skin byte is. Otherwise a skin byte of 1 gives Oem. Any
// other value, including 2 and 255, gives Standard.
TEST(SkinChoice, OnlyTheValueOneSelectsAndTheSystemSkinWins) {
  struct Case {
    int skin, sys;
    Skin want;
  } cases[] = {{0, 0, Skin::Standard}, {1, 0, Skin::Oem},      {0, 1, Skin::V1},
               {1, 1, Skin::V1},       {2, 0, Skin::Standard}, {1, 2, Skin::Oem}, {255, 255, Skin::Standard}};
  for (const Case &c : cases) EXPECT_EQ(c.want, ChooseSkin(c.skin, c.sys)) << c.skin << "," << c.sys;
}

TEST(SkinChoice, MarkerFileByte) {
  // The process id in the folder name keeps test runs going on at the same time from sharing the
  // marker files.
  const auto dir = std::filesystem::temp_directory_path() / ("skin_marker_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char *name, std::string bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // A missing or empty file reads as 0. Otherwise only the first byte counts, so the two-byte file
  // reads as 1.
  EXPECT_EQ(0, ReadSkinByte((dir / "missing.dll").string()));
  EXPECT_EQ(0, ReadSkinByte(write("empty.dll", "")));
  EXPECT_EQ(1, ReadSkinByte(write("skin.dll", std::string("\x01\x07", 2))));
  EXPECT_EQ(2, ReadSkinByte(write("sysskin.dll", "\x02")));
  std::filesystem::remove_all(dir);
}

// 1200 starts at W - 560, and 1207 fills the space from the end of the optional pieces up to it.
// At 1204 both optional pieces are empty, so 1207 runs from 240 to 644, a width of 404. From 1205,
// 1209 takes 200 pixels. At 1250, 1206 takes 36, so 1207 runs from 476 to 690, a width of 214.
TEST(LayoutStandard, ExtraBottomPiecesAppearAtTheirWidths) {
  struct Case {
    int w;
    Rect p1209, p1206, p1207;
  } cases[] = {
      {1204, {240, 680, 0, 0}, {240, 680, 0, 0}, {240, 680, 404, 88}},
      {1205, {240, 680, 200, 88}, {440, 680, 0, 0}, {440, 680, 205, 88}},
      {1249, {240, 680, 200, 88}, {440, 680, 0, 0}, {440, 680, 249, 88}},
      {1250, {240, 680, 200, 88}, {440, 680, 36, 88}, {476, 680, 214, 88}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    const SkinLayout l = LayoutStandard(Input(c.w, 768));
    EXPECT_EQ(c.p1209, At(l, 1209));
    EXPECT_EQ(c.p1206, At(l, 1206));
    EXPECT_EQ(c.p1207, At(l, 1207));
    EXPECT_EQ((Rect{c.w - 560, 680, 356, 88}), At(l, 1200)) << "1207 ends where 1200 begins";
  }
}

// 1202 is H - 318 high, clamped at 0. 1208 starts right below it, and the strip 1199 starts 200
// pixels lower. At 768 this gives 450, 480 and 680, so the strip ends at the bottom. Below 319 all
// three stay at their clamped positions, so at 300 the strip ends at 318, past the window.
TEST(LayoutStandard, LeftEdgeAndBottomStripFollowTheHeight) {
  struct Case {
    int h;
    Rect p1202, p1208, p1199;
  } cases[] = {
      {300, {0, 30, 30, 0}, {0, 30, 30, 200}, {0, 230, 240, 88}},
      {318, {0, 30, 30, 0}, {0, 30, 30, 200}, {0, 230, 240, 88}},
      {319, {0, 30, 30, 1}, {0, 31, 30, 200}, {0, 231, 240, 88}},
      {768, {0, 30, 30, 450}, {0, 480, 30, 200}, {0, 680, 240, 88}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.h);
    const SkinLayout l = LayoutStandard(Input(1024, c.h));
    EXPECT_EQ(c.p1202, At(l, 1202));
    EXPECT_EQ(c.p1208, At(l, 1208));
    EXPECT_EQ(c.p1199, At(l, 1199));
  }
}

// The 36 indicators form rows of nine with a 16-pixel step, so index 35 is at column 8, row 3.
// States 0, 1 and 2 pick backgrounds 572, 573 and 574, and -1 keeps the layout's own 572.
TEST(LayoutStandard, ControlsOfTheRightColumnAndTheIndicatorGrid) {
  LayoutInput in = Input(1280, 1024);
  in.indicatorStates[0] = 0;
  in.indicatorStates[1] = 1;
  in.indicatorStates[35] = 2;
  const SkinLayout l = LayoutStandard(in);
  EXPECT_EQ((Rect{1280 - 184, 101, 164, 1024 - 503}), At(l, id::kTree));
  EXPECT_EQ((Rect{1280 - 155, 1024 - 45, 70, 15}), At(l, id::kVolume));
  EXPECT_EQ((Rect{1280 - 121, 1024 - 154, 0, 0}), At(l, 1042)) << "buttons take their corner";
  EXPECT_EQ((ButtonBitmaps{531, 530, 532, 531}), *l.Placed(1042)->bitmaps);
  EXPECT_EQ((Rect{35, 1024 - 78, 16, 16}), At(l, id::kFirstIndicator));
  EXPECT_EQ((Rect{35 + 16 * 8, 1024 - 78 + 16 * 3, 16, 16}), At(l, id::kFirstIndicator + 35));
  EXPECT_EQ(572, l.Placed(id::kFirstIndicator + 0)->background);
  EXPECT_EQ(573, l.Placed(id::kFirstIndicator + 1)->background);
  EXPECT_EQ(574, l.Placed(id::kFirstIndicator + 35)->background);
  EXPECT_EQ(572, l.Placed(id::kFirstIndicator + 2)->background) << "no known state: the layout's bitmap";
  for (int hidden : {1017, 1022, 1016, 1287, 1288, 1135, 1210, 1220, 1223, 1045, 1043}) EXPECT_FALSE(l.Visible(hidden)) << hidden;
  for (int shown : {1002, 1042, 1005, id::kTree, id::kVolume, id::kLink}) EXPECT_TRUE(l.Visible(shown)) << shown;
  EXPECT_FALSE(l.ptzAnchor.has_value());
}

// Each size that its formula makes negative becomes 0 while the position stays. For example, W -
// 444 at W = 400 gives -44, so 1197 is 0 wide.
TEST(Layouts, NegativeSizesClampToZero) {
  const SkinLayout standard = LayoutStandard(Input(400, 200));
  EXPECT_EQ((Rect{240, 0, 0, 30}), At(standard, 1197));         // W - 444
  EXPECT_EQ((Rect{240, 230, 0, 88}), At(standard, 1207));       // C = W - 800
  EXPECT_EQ((Rect{196, 102, 204, 0}), At(standard, 1205));      // H - 505
  EXPECT_EQ((Rect{216, 101, 164, 0}), At(standard, id::kTree));  // H - 503
  const SkinLayout oem = LayoutOem(Input(800, 300));
  EXPECT_EQ((Rect{384, 208, 0, 92}), At(oem, 1209));  // W - 1024
  EXPECT_EQ((Rect{654, 102, 146, 0}), At(oem, 1205));  // H - 331
  const SkinLayout v1 = LayoutV1(Input(640, 400));
  EXPECT_EQ((Rect{518, 159, 122, 0}), At(v1, 1208));  // Y - 336
}

// With every state 1, each Oem indicator uses background 780. The Oem grid uses a 15-pixel step
// and a second row 18 pixels lower, and indicators 32 to 35 are hidden.
TEST(LayoutOem, ThirtyTwoIndicatorsInTwoRows) {
  LayoutInput in = Input(1280, 1024);
  in.indicatorStates.fill(1);
  const SkinLayout l = LayoutOem(in);
  EXPECT_EQ((Rect{15, 974, 15, 15}), At(l, id::kFirstIndicator));
  EXPECT_EQ((Rect{15 + 23 * 15, 974 + 18, 15, 15}), At(l, id::kFirstIndicator + 31));
  for (int k = 0; k < 36; ++k) EXPECT_EQ(k < 32, l.Visible(id::kFirstIndicator + k)) << k;
  EXPECT_EQ(780, l.Placed(id::kFirstIndicator + 5)->background);
  EXPECT_EQ((Point{1280 - 125, 202}), *l.ptzAnchor);
  EXPECT_TRUE(l.Visible(1206));
  for (int hidden : {1207, 1200, id::kTree, id::kVolume, 1029, 1042, 1287, 1288}) EXPECT_FALSE(l.Visible(hidden)) << hidden;
  for (int shown : {1002, 1016, 1017, 1022, 1221, 1222, 1289, 1088, 1135, id::kLink}) EXPECT_TRUE(l.Visible(shown)) << shown;
  EXPECT_EQ("系统版本:V2.8.4", *l.Placed(id::kVersion)->text);
}

// Below a height of 768 only the first 16 indicators and neither 1005 nor 1006 are shown. The grid
// and the 1006 row both sit 25 pixels higher: 187 and 335 instead of 212 and 360.
TEST(LayoutV1, ChannelPanelShowsSixteenChannelsBelow768) {
  struct Case {
    int h;
    bool tall;
    int gridTop, allNoneRow;
  } cases[] = {{767, false, 187, 335}, {768, true, 212, 360}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.h);
    LayoutInput in = Input(1024, c.h);
    in.panelMode = 2;  // the layout starts the panel in the recording mode whatever it was
    const SkinLayout l = LayoutV1(in);
    EXPECT_TRUE(l.panelModeReset);
    for (int k = 0; k < 36; ++k) EXPECT_EQ(k < 16 || c.tall, l.Visible(id::kFirstIndicator + k)) << k;
    EXPECT_EQ((Rect{1024 - 112, c.gridTop, 24, 13}), At(l, id::kFirstIndicator));
    EXPECT_EQ((Rect{1024 - 112 + 27 * 3, c.gridTop + 16 * 8, 24, 13}), At(l, id::kFirstIndicator + 35));
    EXPECT_EQ(c.tall, l.Visible(1005));
    EXPECT_EQ(c.tall, l.Visible(1006));
    EXPECT_EQ((Rect{1024 - 57, c.allNoneRow, 0, 0}), At(l, 1006));
    // Two-digit labels get indent 5 and one-digit labels get indent 8.
    EXPECT_EQ("10", *l.Placed(id::kFirstIndicator + 9)->text);
    EXPECT_EQ(5, *l.Placed(id::kFirstIndicator + 9)->indent);
    EXPECT_EQ(8, *l.Placed(id::kFirstIndicator + 8)->indent);
    EXPECT_EQ(c.h - 349, At(l, 1046).y);
  }
}

// Each panel mode moves one more header up from its bottom-anchored place into a 23-pixel step
// below 189, and pushes the grid down by 23: 212, 235, 258.
TEST(LayoutV1, PanelModesMoveTheHeadersDown) {
  struct Case {
    int mode;
    int y1045, y1046, y1049, y1048, grid;
  } cases[] = {{0, 189, 1024 - 349, 1024 - 326, 1024 - 303, 212},
               {1, 189, 212, 1024 - 326, 1024 - 303, 235},
               {2, 189, 212, 235, 1024 - 303, 258}};
  for (const Case &c : cases) {
    LayoutInput in = Input(1280, 1024);
    in.panelMode = c.mode;
    const SkinLayout l = LayoutChannelPanel(in);
    EXPECT_EQ(c.y1045, At(l, 1045).y);
    EXPECT_EQ(c.y1046, At(l, 1046).y);
    EXPECT_EQ(c.y1049, At(l, 1049).y);
    EXPECT_EQ(c.y1048, At(l, 1048).y);
    EXPECT_EQ(c.grid, At(l, id::kFirstIndicator).y);
  }
}

TEST(LayoutV1, ColumnsBarAndCaptions) {
  LayoutInput in = Input(1280, 1024);
  const SkinLayout l = LayoutV1(in);
  // X and Y are where the 122-pixel right column and the 86-pixel bottom bar begin; 1196 fills
  // what is left at the top left.
  const int X = 1280 - 122, Y = 1024 - 86;
  EXPECT_EQ((Rect{0, 0, X, Y}), At(l, 1196));
  EXPECT_EQ((Rect{0, Y, 1280, 86}), At(l, 1201));
  EXPECT_EQ((Point{X + 8, Y - 176}), *l.ptzAnchor);
  EXPECT_EQ(765, l.Placed(1215)->textId) << "\"Unlock\" unless the login is remembered";
  in.rememberLogin = true;
  EXPECT_EQ(746, LayoutV1(in).Placed(1215)->textId);
  for (int hidden : {id::kTree, id::kVolume, id::kLink, 1199, 1221}) EXPECT_FALSE(l.Visible(hidden)) << hidden;
}

// From maximised on a 1280 by 1024 screen, the restored window is 1024 by 768, and all three
// layouts centre it at (1280 - 1024) / 2 = 128 and (1024 - 768) / 2 = 128.
TEST(Maximise, RestoredWindowIsAtMost1024By768AndCentred) {
  const WindowSize restored = ToggleMaximized({1280, 1024, true}, 1280, 1024);
  EXPECT_EQ(1024, restored.width);
  EXPECT_EQ(768, restored.height);
  EXPECT_FALSE(restored.maximized);
  LayoutInput in = Input(restored.width, restored.height);
  in.screenWidth = 1280;
  in.screenHeight = 1024;
  in.maximized = false;
  for (Skin skin : {Skin::Standard, Skin::Oem, Skin::V1})
    EXPECT_EQ((Rect{128, 128, 1024, 768}), LayoutFor(skin, in).window);
  const WindowSize again = ToggleMaximized(restored, 1280, 1024);
  EXPECT_EQ(1280, again.width);
  EXPECT_TRUE(again.maximized);
  // On a screen no larger than 1024 by 768, the toggled width stays the screen's width of 800.
  EXPECT_EQ(800, ToggleMaximized({800, 600, true}, 800, 600).width) << "a smaller screen stays as it is";
  EXPECT_EQ((ButtonBitmaps{918, 919, 919, 918}), *NetworkStatusButton(1024, 768, false).bitmaps);
  // With the third argument true, the button's corner is 555 and 71 pixels from the right and
  // bottom edges; the layout gives it no size.
  EXPECT_EQ((Rect{1024 - 555, 768 - 71, 0, 0}), *NetworkStatusButton(1024, 768, true).rect);
}

}  // namespace
}  // namespace station::ui
