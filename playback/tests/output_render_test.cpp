// The renderers of the playback library drawing into headless video targets: the choice of
// renderer and its fallbacks, the rectangles and pixels each one presents, and the windows that
// cannot be drawn into.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddraw_render.h"
#include "platform/debug_output.h"
#include "platform/headless_target.h"
#include "player_renderers.h"

namespace vexoplay {
namespace {

using plat::HeadlessVideoTarget;
using plat::PixelFormat;
using plat::PresentResult;
using plat::Rect;

// A YUY2 picture whose every pixel differs from its neighbours: Y runs with x and y, U and V with
// the pixel pair and the row, so a shifted, cut or mis-converted picture shows.
std::vector<uint8_t> TestPicture(int width, int height) {
  // YUY2 packs two pixels into four bytes (Y0 U Y1 V), so the buffer holds width x height x 2
  // bytes. The size_t cast keeps the product out of int: 1928 x 1090 gives 4,203,040 bytes.
  std::vector<uint8_t> yuy2(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      // Byte offset of pixel x in row y at two bytes per pixel: for width 352, x = 2, y = 1 it is
      // (352 + 2) x 2 = 708.
      uint8_t *group = &yuy2[(static_cast<size_t>(y) * width + x) * 2];
      // Y of the left pixel stays in 16..235 because the remainder runs 0..219. At x = 0, y = 0
      // the group is 16, 64, 19, 64.
      group[0] = static_cast<uint8_t>(16 + (x * 3 + y * 5) % 220);
      // U, and V below, stay in 64..191, since each remainder runs 0..127.
      group[1] = static_cast<uint8_t>(64 + (x * 7 + y) % 128);
      // Y of the right pixel is computed from x + 1, so the two pixels of a pair get their own
      // brightness.
      group[2] = static_cast<uint8_t>(16 + ((x + 1) * 3 + y * 5) % 220);
      group[3] = static_cast<uint8_t>(64 + (x + y * 11) % 128);
    }
  return yuy2;
}

// The picture as the screen would show it (0x00RRGGBB), from the platform's conversion.
std::vector<uint32_t> Expected(const std::vector<uint8_t> &yuy2, int width, int height) {
  // The stride is width x 2 bytes, matching TestPicture's rows, which carry no padding.
  return plat::ToRgb32(plat::Picture{yuy2.data(), PixelFormat::kYuy2, width, height, width * 2});
}

// Every pixel of the presentation's width x height equals the picture's pixel at the same place.
void ExpectPixelsOf(const HeadlessVideoTarget::Presentation &shown, const std::vector<uint32_t> &expected,
                    int pictureWidth) {
  // Every mismatch is counted, but only the first four are reported, since ++wrong < 5 holds for
  // counts 1 to 4; a badly wrong picture does not flood the output.
  int wrong = 0;
  // The walk covers only the presented width x height, while the expected picture is indexed with
  // its own width as row stride. A presentation smaller than the picture is therefore checked
  // against the picture's top-left part.
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (shown.Pixel(x, y) != expected[static_cast<size_t>(y) * pictureWidth + x] && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(0, wrong);
}

// Each test gets fresh settings, a log capture, a DirectDraw renderer and a 640 x 480 headless
// window. settings_ must stay declared before ddraw_, which is built from it, because members are
// built in declaration order.
class Renderers : public ::testing::Test {
 protected:
  // Keeps the picture in picture_ so the test can compute the expected pixels after the draw;
  // returns the player's result.
  int Draw(PlayerRenderers &player, int width, int height) {
    picture_ = TestPicture(width, height);
    return player.Draw(window_.Handle(), picture_.data(), picture_.size(), width, height);
  }

  DisplaySettings settings_;
  plat::DebugCapture log_;
  DDrawRender ddraw_{settings_};
  HeadlessVideoTarget window_{{640, 480}};
  std::vector<uint8_t> picture_;
};

TEST_F(Renderers, DeviceRendererStretchesTheWholePictureOntoTheClientArea) {
  ASSERT_EQ(1, ddraw_.SetUp());
  PlayerRenderers player(settings_, ddraw_);
  ASSERT_EQ(1, Draw(player, 352, 288));
  // A first draw on a display with YUY2 surfaces puts the device renderer in its YUY2 state.
  EXPECT_EQ(CD3D9Render::kYuy2Surface, player.D3D9().State());
  const auto shown = window_.Last();
  EXPECT_EQ(PixelFormat::kYuy2, shown.format);
  // The source is the whole 352 x 288 picture and the target is the whole 640 x 480 client area,
  // so the picture is stretched, not cut.
  EXPECT_EQ((Rect{0, 0, 352, 288}), shown.source);
  EXPECT_EQ((Rect{0, 0, 640, 480}), shown.target);
  ASSERT_EQ(352, shown.width);
  ASSERT_EQ(288, shown.height);
  ExpectPixelsOf(shown, Expected(picture_, 352, 288), 352);

  // The same picture size and window: the device stays.
  ASSERT_EQ(1, Draw(player, 352, 288));
  // One device made, two pictures presented.
  EXPECT_EQ(1, player.D3D9().DeviceCreations());
  EXPECT_EQ(2, window_.Presentations());
}

// Device creations count up by one for each change: client size (2), picture size (3), another
// window (4).
TEST_F(Renderers, DeviceIsMadeAgainWhenWindowSizeOrPictureSizeChange) {
  ASSERT_EQ(1, ddraw_.SetUp());
  PlayerRenderers player(settings_, ddraw_);
  ASSERT_EQ(1, Draw(player, 352, 288));
  window_.SetClientSize({800, 600});
  ASSERT_EQ(1, Draw(player, 352, 288));
  EXPECT_EQ(2, player.D3D9().DeviceCreations());
  EXPECT_EQ((Rect{0, 0, 800, 600}), window_.Last().target);
  ASSERT_EQ(1, Draw(player, 704, 576));
  EXPECT_EQ(3, player.D3D9().DeviceCreations());
  EXPECT_EQ((Rect{0, 0, 704, 576}), window_.Last().source);
  ExpectPixelsOf(window_.Last(), Expected(picture_, 704, 576), 704);

  // Another window: made again for it.
  HeadlessVideoTarget other({320, 240});
  ASSERT_EQ(1, player.Draw(other.Handle(), picture_.data(), picture_.size(), 704, 576));
  EXPECT_EQ(4, player.D3D9().DeviceCreations());
  EXPECT_EQ((Rect{0, 0, 320, 240}), other.Last().target);
}

TEST_F(Renderers, RgbOnlyModeConvertsIntoArgbSurfaces) {
  struct Case {
    const char *name;
    int cardMode;
    bool yuy2Surfaces;
  };
  // Two ways into the ARGB surface: RGB-only card mode while the display offers YUY2 surfaces, or
  // mode 0 on a display that offers none.
  for (const Case &c : {Case{"card mode 2", kCardModeRgbOnly, true}, Case{"no YUY2 surfaces", 0, false}}) {
    SCOPED_TRACE(c.name);
    // The display facts and the player are made anew for each case, so neither case inherits the
    // other's renderer state.
    plat::ScopedDisplayFacts facts({32, c.yuy2Surfaces});
    SetDisplayCardMode(settings_, c.cardMode);
    PlayerRenderers player(settings_, ddraw_);
    ASSERT_EQ(1, Draw(player, 176, 144));
    EXPECT_EQ(CD3D9Render::kArgbSurface, player.D3D9().State());
    EXPECT_EQ(PixelFormat::kBgrx32, window_.Last().format);
    ExpectPixelsOf(window_.Last(), Expected(picture_, 176, 144), 176);
  }
}

// A device that cannot be made costs the picture being drawn (result 0) and marks the device
// renderer failed. Later pictures go to DirectDraw.
TEST_F(Renderers, FailedDeviceMovesThePlayerToDirectDrawFromItsNextPicture) {
  ASSERT_EQ(1, ddraw_.SetUp());
  PlayerRenderers player(settings_, ddraw_);
  window_.SetDeviceFailure(true);
  EXPECT_EQ(0, Draw(player, 704, 576));  // the device could not be made: this picture is lost
  EXPECT_EQ(CD3D9Render::kFailed, player.D3D9().State());
  EXPECT_EQ(2, window_.DeviceCreations());  // tried twice
  EXPECT_EQ(0, window_.Presentations());

  // A 704 x 576 picture through DirectDraw shows source pixels 1..700 and 1..574.
  ASSERT_EQ(1, Draw(player, 704, 576));
  const auto shown = window_.Last();
  // DirectDraw drops one column at the left, three at the right and one row each at top and
  // bottom. A 704 x 576 picture becomes 700 x 574, stretched onto 640 x 480.
  EXPECT_EQ((Rect{1, 1, 701, 575}), shown.source);
  EXPECT_EQ((Rect{0, 0, 640, 480}), shown.target);
  EXPECT_EQ(PixelFormat::kYuy2, shown.format);
  ExpectPixelsOf(shown, Expected(picture_, 704, 576), 704);

  // It stays there even when devices could be made again.
  window_.SetDeviceFailure(false);
  ASSERT_EQ(1, Draw(player, 704, 576));
  // Still two creations: once failed, the player does not try the device again.
  EXPECT_EQ(2, window_.DeviceCreations());
  EXPECT_EQ((Rect{1, 1, 701, 575}), window_.Last().source);
}

TEST_F(Renderers, LostDeviceMovesThePlayerToDirectDraw) {
  ASSERT_EQ(1, ddraw_.SetUp());
  PlayerRenderers player(settings_, ddraw_);
  // The first three presents answer busy, busy, lost. Draw presents again while busy, making three
  // calls, and still returns 1 after the loss.
  window_.ScriptResults({PresentResult::kStillDrawing, PresentResult::kStillDrawing, PresentResult::kSurfaceLost});
  ASSERT_EQ(1, Draw(player, 352, 288));  // presented again while busy, then lost
  EXPECT_EQ(3, window_.PresentCalls());
  EXPECT_EQ(CD3D9Render::kFailed, player.D3D9().State());
  ASSERT_EQ(1, Draw(player, 352, 288));
  // The same trim at 352 x 288: right edge 352 - 3 = 349, bottom 288 - 1 = 287.
  EXPECT_EQ((Rect{1, 1, 349, 287}), window_.Last().source);
}

TEST_F(Renderers, DirectDrawInRgbModeConvertsAndCutsPicturesLargerThanItsSurface) {
  SetDisplayCardMode(settings_, kCardModeRgbOnly);
  ASSERT_EQ(1, ddraw_.SetUp());
  // In RGB-only mode DirectDraw still sets up, on an RGB surface.
  EXPECT_EQ(DDrawRender::kRgbSurface, ddraw_.SurfaceMode());
  EXPECT_TRUE(log_.Contains("[2]CreateSurface  Fail  =1"));

  // A picture larger than the DirectDraw surface in both directions.
  const int width = 1928, height = 1090;
  picture_ = TestPicture(width, height);
  ASSERT_EQ(1, ddraw_.Draw(window_.Handle(), picture_.data(), picture_.size(), width, height));
  const auto shown = window_.Last();
  EXPECT_EQ(PixelFormat::kBgrx32, shown.format);
  // The presentation takes the surface's size, and the source spans from 1, 1 to that size; the
  // rest of the picture is cut off.
  EXPECT_EQ(kDDrawSurfaceWidth, shown.width);
  EXPECT_EQ(kDDrawSurfaceHeight, shown.height);
  EXPECT_EQ((Rect{1, 1, kDDrawSurfaceWidth, kDDrawSurfaceHeight}), shown.source);
  // Pixels are compared using the picture's 1928-pixel row stride.
  ExpectPixelsOf(shown, Expected(picture_, width, height), width);
}

TEST_F(Renderers, FailedDirectDrawSetUpTurnsTheLibraryToGdiUntilTheHostTurnsItOff) {
  {
    // An 8-bit colour depth makes DirectDraw set-up fail. The display facts last only for this
    // block.
    plat::ScopedDisplayFacts facts({8, true});
    EXPECT_EQ(0, ddraw_.SetUp());
  }
  EXPECT_TRUE(log_.Contains("Color depth  error \n"));
  EXPECT_TRUE(log_.Contains("InitOffScreenSurface  ==FAILD \n"));
  // The failure switches the shared settings to GDI drawing, so players made later draw with GDI.
  EXPECT_EQ(1, settings_.gdiDrawing.load());
  EXPECT_FALSE(ddraw_.IsSetUp());

  PlayerRenderers player(settings_, ddraw_);
  ASSERT_EQ(1, Draw(player, 352, 288));
  auto shown = window_.Last();
  // GDI presents 24-bit BGR stretched over the whole client area and makes no device.
  EXPECT_EQ(PixelFormat::kBgr24, shown.format);
  EXPECT_EQ((Rect{0, 0, 352, 288}), shown.source);
  EXPECT_EQ((Rect{0, 0, 640, 480}), shown.target);
  ExpectPixelsOf(shown, Expected(picture_, 352, 288), 352);
  EXPECT_EQ(0, window_.DeviceCreations());

  // The host turns GDI off: the device renderer draws; once it fails, DirectDraw has no surface
  // and nothing is drawn.
  SetDisplayCardMode(settings_, 0);
  ASSERT_EQ(1, Draw(player, 352, 288));
  EXPECT_EQ(PixelFormat::kYuy2, window_.Last().format);
  // The size change makes the renderer create its device again; that creation fails, so this
  // picture is lost.
  window_.SetClientSize({700, 500});
  window_.SetDeviceFailure(true);
  EXPECT_EQ(0, Draw(player, 352, 288));
  const int before = window_.PresentCalls();
  // DirectDraw never set up, so the fallback returns 1 but presents nothing.
  EXPECT_EQ(1, Draw(player, 352, 288));
  EXPECT_EQ(before, window_.PresentCalls());
}

// Both players read one DisplaySettings, so a mode set once turns GDI on for both.
TEST_F(Renderers, HostTurnsGdiOnAndOffForEveryPlayer) {
  ASSERT_EQ(1, ddraw_.SetUp());
  PlayerRenderers first(settings_, ddraw_), second(settings_, ddraw_);
  // Modes 1, 3 and -1 each turn GDI on without changing cardMode; mode 0 turns it off again.
  for (int mode : {1, 3, -1}) {
    SCOPED_TRACE(mode);
    SetDisplayCardMode(settings_, mode);
    ASSERT_EQ(1, Draw(first, 176, 144));
    EXPECT_EQ(PixelFormat::kBgr24, window_.Last().format);
    ASSERT_EQ(1, Draw(second, 176, 144));
    EXPECT_EQ(PixelFormat::kBgr24, window_.Last().format);
    EXPECT_EQ(kCardModeYuy2First, settings_.cardMode.load());  // unchanged by these modes
    SetDisplayCardMode(settings_, 0);
    ASSERT_EQ(1, Draw(first, 176, 144));
    EXPECT_EQ(PixelFormat::kYuy2, window_.Last().format);
  }
}

TEST_F(Renderers, GdiBufferHoldsTheRoundedRowsOfNarrowPictures) {
  SetDisplayCardMode(settings_, 1);
  PlayerRenderers player(settings_, ddraw_);
  for (auto [width, height] : {std::pair{2, 64}, std::pair{6, 40}, std::pair{8, 8}, std::pair{10, 4}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_EQ(1, Draw(player, width, height));
    const GdiBitmapInfoHeader &header = player.Gdi().Header();
    // GDI rows hold a multiple of four pixels: widths 2, 6, 8 and 10 round to 4, 8, 8 and 12.
    const int rounded = (width + 3) / 4 * 4;
    EXPECT_EQ(40u, header.size);
    EXPECT_EQ(rounded, header.width);
    // The height is stored negated.
    EXPECT_EQ(-height, header.height);
    // Three bytes per pixel over rounded rows: 6 x 40 gives 8 x 3 x 40 = 960 bytes.
    EXPECT_EQ(static_cast<uint32_t>(rounded * 3 * height), header.sizeImage);
    ExpectPixelsOf(window_.Last(), Expected(picture_, width, height), width);
  }
}

TEST_F(Renderers, WindowsThatCannotShowAPictureAreLeftAlone) {
  ASSERT_EQ(1, ddraw_.SetUp());
  // Three players, one per renderer: the device player on the fixture's settings, the GDI player
  // on its own settings set to mode 1, and a DirectDraw player reached through the failed device
  // below.
  DisplaySettings gdiSettings;
  SetDisplayCardMode(gdiSettings, 1);
  DisplaySettings ddrawSettings;
  PlayerRenderers device(settings_, ddraw_), gdi(gdiSettings, ddraw_), ddraw(ddrawSettings, ddraw_);
  {
    HeadlessVideoTarget broken;  // moves the third player to DirectDraw
    broken.SetDeviceFailure(true);
    picture_ = TestPicture(64, 48);
    // The failed device makes this draw return 0 and leaves the third player on DirectDraw for the
    // windows below.
    EXPECT_EQ(0, ddraw.Draw(broken.Handle(), picture_.data(), picture_.size(), 64, 48));
  }
  PlayerRenderers *players[] = {&device, &gdi, &ddraw};

  struct Case {
    const char *name;
    bool visible;
    plat::Size client;
    bool shortPicture;
  };
  const Case cases[] = {
      {"hidden", false, {640, 480}, false},
      {"zero-sized", true, {0, 0}, false},
      {"one pixel wide", true, {1, 480}, false},
      {"picture shorter than its size", true, {640, 480}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    window_.SetVisible(c.visible);
    window_.SetClientSize(c.client);
    const int before = window_.PresentCalls();
    for (PlayerRenderers *player : players) {
      picture_ = TestPicture(64, 48);
      // The short case passes 6142 of the 6144 bytes a 64 x 48 YUY2 picture needs.
      const size_t size = c.shortPicture ? picture_.size() - 2 : picture_.size();
      // All three players return 1 for every such window, even when nothing is presented.
      EXPECT_EQ(1, player->Draw(window_.Handle(), picture_.data(), size, 64, 48));
    }
    // Only GDI refuses a window one pixel wide; the other two stretch onto it.
    const int drawn = std::string(c.name) == "one pixel wide" ? 2 : 0;
    EXPECT_EQ(before + drawn, window_.PresentCalls());
  }

  // No picture, no window, and a window that is gone.
  plat::WindowHandle gone;
  {
    HeadlessVideoTarget closed;
    // The target is destroyed at the end of the block, so gone names a window that no longer
    // exists.
    gone = closed.Handle();
  }
  for (PlayerRenderers *player : players) {
    // No picture, no window, a destroyed window and zero bytes each return 1 from every player.
    EXPECT_EQ(1, player->Draw(window_.Handle(), nullptr, picture_.size(), 64, 48));
    EXPECT_EQ(1, player->Draw(nullptr, picture_.data(), picture_.size(), 64, 48));
    EXPECT_EQ(1, player->Draw(gone, picture_.data(), picture_.size(), 64, 48));
    EXPECT_EQ(1, player->Draw(window_.Handle(), picture_.data(), 0, 64, 48));
  }
}

}  // namespace
}  // namespace vexoplay
