// The fade of the fading controls on the manual clock: the alpha after each 25 ms tick.
#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "autorun/fade.h"
#include "autorun/ui/fade_controls.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

using test::Step;

// One fade scenario: the control's settings, its starting alpha, what it is asked to do, and the
// alpha expected after each tick.
struct FadeCase {
  const char *what;
  FadeParams params;
  int32_t rest;     // the alpha the object was loaded with
  int32_t target;   // SetTargetAlpha; -1000: a content swap (SetFadeGoal(false)) instead
  std::vector<int32_t> ticks;  // current alpha after each tick
};

// The in step applies while the alpha rises and the out step while it falls: 0 to 70 by 30 gives
// 30, 60, 70, and 100 to -5 by 60 gives 40, 0.
FadeParams Params(bool fade, int32_t in, int32_t out) {
  FadeParams p;
  p.fade = fade;
  p.fadeInStep = in;
  p.fadeOutStep = out;
  return p;
}

TEST(FadeTest, AlphaSequencesOnTheManualClock) {
  test::App();
  const FadeCase cases[] = {
      {"fade off shows the target at once", Params(false, 10, 10), 100, 40, {40, 40, 40}},
      {"fade down by 10 ends on the target", Params(true, 10, 10), 100, 35, {90, 80, 70, 60, 50, 40, 35, 35}},
      {"fade up by 30", Params(true, 30, 10), 0, 70, {30, 60, 70, 70}},
      {"a target above 100 is held to 100", Params(true, 50, 10), 0, 150, {50, 100, 100}},
      {"a target below 0 is held to 0", Params(true, 10, 60), 100, -5, {40, 0, 0}},
      {"content swap at 60 with steps of 20", Params(true, 20, 20), 60, -1000, {40, 20, 0, 0, 20, 40, 60, 60}},
  };
  for (const FadeCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own manual clock, so time advances only through Step.
    plat::ScopedManualClock clock;
    FadePngImage image;
    image.fade().params = c.params;
    image.fade().Rest(c.rest);
    int fadeOutDone = 0;
    image.fade().onFadeOutDone = [&] { ++fadeOutDone; };
    if (c.target == -1000) {
      image.fade().SetFadeGoal(false);
    } else {
      image.fade().SetTargetAlpha(c.target);
    }
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      // The tick lands at 25 ms. One millisecond before it the alpha must still be the previous
      // value. Before the first tick that value is the rest alpha when fading, or the target shown
      // at once when fade is off.
      Step(clock, 24);  // not yet a tick
      EXPECT_EQ(image.fade().current(), i == 0 ? (c.params.fade ? c.rest : c.target) : seen.back());
      Step(clock, 1);
      seen.push_back(image.fade().current());
    }
    EXPECT_EQ(seen, c.ticks);
    EXPECT_EQ(image.Alpha(), c.ticks.back());
    // Only the swap case reports a finished fade-out: 60 falls by 20 to 0, the callback runs once,
    // then the alpha climbs back to 60.
    EXPECT_EQ(fadeOutDone, c.target == -1000 ? 1 : 0);
  }
}

TEST(FadeTest, ASwapDuringAFadeToZeroIsAppliedWhenTheFadeReachesZero) {
  test::App();
  plat::ScopedManualClock clock;
  FadePngImage image;
  image.fade().params = Params(true, 50, 50);
  int fadeOutDone = 0;
  image.fade().onFadeOutDone = [&] { ++fadeOutDone; };
  image.fade().SetTargetAlpha(0);
  image.fade().SetFadeGoal(false);  // a swap started while fading toward 0
  // Six ticks give the fade to 0 time to finish. The pending swap is applied on arrival, and the
  // alpha stays at 0 afterwards.
  Step(clock, kFadeTickMs, 6);
  EXPECT_EQ(image.fade().current(), 0);
  EXPECT_EQ(fadeOutDone, 1);  // once, not on every later tick
}

TEST(FadeTest, AlphaUpdateScalesOnlyTheFacesAlphaBytes) {
  test::App();
  QImage png(2, 1, QImage::Format_ARGB32);
  png.setPixel(0, 0, qRgba(10, 20, 30, 255));
  png.setPixel(1, 0, qRgba(200, 100, 50, 101));
  AlphaPngImage image;
  image.SetPng(png);
  image.SetAlpha(50);
  // Alpha 50 halves each alpha byte with truncation: 255 becomes 127 and 101 becomes 50, while
  // red, green and blue stay as they are.
  EXPECT_EQ(image.Shown().pixel(0, 0), qRgba(10, 20, 30, 127));
  EXPECT_EQ(image.Shown().pixel(1, 0), qRgba(200, 100, 50, 50));
  // 250 is held to 100, so the stored alpha of 101 comes back unscaled.
  image.SetAlpha(250);  // held to 100 when applied
  EXPECT_EQ(qAlpha(image.Shown().pixel(1, 0)), 101);
}

TEST(FadeTest, TextFadesDriveTheEffectsAlpha) {
  test::App();
  plat::ScopedManualClock clock;
  FadeLabel label;
  EXPECT_TRUE(label.Lines().isEmpty());
  Font font;
  font.color = 0x00112233;
  label.SetTextFont(font);
  EXPECT_EQ(label.effect().gradual.startColor, 0x00112233);
  label.fade().params = Params(true, 10, 30);
  label.fade().SetTargetAlpha(20);
  Step(clock, kFadeTickMs, 3);
  EXPECT_EQ(label.effect().alpha, 20);
}

}  // namespace
}  // namespace autorun
