// The still-picture surface of the channel views, drawn into headless video targets.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/headless_target.h"
#include "station/core/still_picture.h"

namespace {

// TearDown releases the surface and clears the stored picture so each test starts unset; the
// manual clock lets retry sleeps advance ticks without real waiting.
class StillPicture : public ::testing::Test {
 protected:
  void TearDown() override {
    station::ReleaseDirectDraw();
    station::ClearStillPicture();
  }
  plat::ScopedManualClock clock_;
};

// A width x height YUY2 picture of one grey: Y 128, U and V neutral.
std::vector<uint8_t> Grey(int width, int height) {
  // YUY2 uses two bytes per pixel, so 320 x 240 needs 153600 bytes.
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = 128;
  return p;
}

TEST_F(StillPicture, SetUpOnceOnADesktopOf16To32BitsOnly) {
  struct Case {
    int depth;
    bool yuy2;
    int result;
    plat::PixelFormat format;
  };
  // A 24-bit desktop without YUY2 support falls back to Bgrx32; 8 bits fails with 0 and the format
  // stays Yuy2.
  const Case cases[] = {{32, true, 1, plat::PixelFormat::kYuy2},
                        {24, false, 1, plat::PixelFormat::kBgrx32},
                        {16, true, 1, plat::PixelFormat::kYuy2},
                        {8, true, 0, plat::PixelFormat::kYuy2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    plat::ScopedDisplayFacts display({c.depth, c.yuy2});
    EXPECT_EQ(c.result, station::InitDirectDraw());
    EXPECT_EQ(c.format, station::StillSurfaceFormat());
    EXPECT_EQ(0, station::InitDirectDraw());  // a second call while ready, or still failing
    // Release reports 1 even after a failed set-up.
    EXPECT_EQ(1, station::ReleaseDirectDraw());
  }
  plat::HeadlessVideoTarget window;
  // After release, drawing reports that there are no objects.
  EXPECT_EQ(station::kStillNoObjects, station::DrawPictureToWindow(window.Handle()));
}

TEST_F(StillPicture, ThePictureIsUploadedAndStretchedOverTheWholeClientArea) {
  ASSERT_EQ(1, station::InitDirectDraw());
  const std::vector<uint8_t> grey = Grey(320, 240);
  // A buffer one byte shorter than width x height x 2 is rejected.
  EXPECT_FALSE(station::SetStillPicture(grey.data(), grey.size() - 1, 320, 240));
  ASSERT_TRUE(station::SetStillPicture(grey.data(), grey.size(), 320, 240));
  plat::HeadlessVideoTarget window({704, 576});
  EXPECT_EQ(station::kStillDrawn, station::DrawPictureToWindow(window.Handle()));
  const plat::HeadlessVideoTarget::Presentation shown = window.Last();
  EXPECT_EQ((plat::Rect{0, 0, 320, 240}), shown.source);
  EXPECT_EQ((plat::Rect{0, 0, 704, 576}), shown.target);
  // The grey picture's last pixel reads 0x808080 on the target.
  EXPECT_EQ(0x808080u, shown.Pixel(319, 239));
  // A handle that no target owns gives kStillNoWindow.
  EXPECT_EQ(station::kStillNoWindow, station::DrawPictureToWindow(reinterpret_cast<plat::WindowHandle>(0x40)));

  // Larger than the surface: cut to it.
  const std::vector<uint8_t> large = Grey(2000, 1200);
  ASSERT_TRUE(station::SetStillPicture(large.data(), large.size(), 2000, 1200));
  EXPECT_EQ(station::kStillDrawn, station::DrawPictureToWindow(window.Handle()));
  // The 2000 x 1200 source is cut to the 1920 x 1080 surface.
  EXPECT_EQ((plat::Rect{0, 0, 1920, 1080}), window.Last().source);
}

TEST_F(StillPicture, ABusyWindowIsTriedAgainEveryMillisecondTenTimesAtMost) {
  ASSERT_EQ(1, station::InitDirectDraw());
  const std::vector<uint8_t> grey = Grey(320, 240);
  ASSERT_TRUE(station::SetStillPicture(grey.data(), grey.size(), 320, 240));
  plat::HeadlessVideoTarget window;
  using R = plat::PresentResult;
  struct Case {
    std::vector<R> script;
    int result;
    int calls;
    uint32_t slept;
  };
  const Case cases[] = {
      {{R::kStillDrawing, R::kStillDrawing, R::kStillDrawing}, station::kStillDrawn, 4, 3},
      {std::vector<R>(11, R::kStillDrawing), station::kStillGaveUpWhileBusy, 11, 10},
      {{R::kSurfaceLost}, station::kStillSurfaceLost, 1, 0},
  };
  for (const Case &c : cases) {
    window.ScriptResults(c.script);
    // Present calls add up across cases, so each case counts from the current value.
    const int calls = window.PresentCalls();
    const uint32_t start = plat::TickCount();
    EXPECT_EQ(c.result, station::DrawPictureToWindow(window.Handle()));
    EXPECT_EQ(c.calls, window.PresentCalls() - calls);
    EXPECT_EQ(c.slept, plat::TickCount() - start);
  }
}

TEST_F(StillPicture, APictureMadeForAnotherSurfaceFormatIsNotUploaded) {
  const std::vector<uint8_t> grey = Grey(320, 240);  // YUY2: the format before any set-up
  ASSERT_TRUE(station::SetStillPicture(grey.data(), grey.size(), 320, 240));
  plat::ScopedDisplayFacts rgbOnly({32, false});
  // Set-up on a display without YUY2 picks another surface format after the picture was stored as
  // YUY2.
  ASSERT_EQ(1, station::InitDirectDraw());
  EXPECT_EQ(station::kStillDrawn, station::UploadPictureToSurface());  // nothing read past the picture
}

}  // namespace
