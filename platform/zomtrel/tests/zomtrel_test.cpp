// The motion-analysis library on synthetic pictures: quiet on still scenes and sensor noise,
// motion for a moving object of at least the minimum target size inside the search area, the
// mapping of dragged rectangles, and the tracking picture presented into a bound window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/headless_target.h"
#include "zomtrel/zomtrel.h"

namespace {

// A YUY2 picture whose luma is a horizontal ramp with an optional white block, plus noise.
struct Scene {
  int width = 352, height = 288;
  int block = 0;          // side of the white block; 0: none
  int blockStep = 8;      // pixels the block moves per picture
  int blockY = 120;
  double noiseSigma = 0;  // Gaussian sensor noise
  double saltShare = 0;   // share of pixels set to black or white at random
};

std::vector<uint8_t> Picture(const Scene &s, int index, std::mt19937 &random) {
  std::vector<uint8_t> p(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 2);
  std::normal_distribution<double> noise(0, s.noiseSigma > 0 ? s.noiseSigma : 1);
  std::uniform_real_distribution<double> uniform(0, 1);
  const int blockX = 16 + index * s.blockStep;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      double luma = 40 + 120.0 * x / s.width;
      if (s.block && x >= blockX && x < blockX + s.block && y >= s.blockY && y < s.blockY + s.block) luma = 235;
      if (s.noiseSigma > 0) luma += noise(random);
      if (s.saltShare > 0 && uniform(random) < s.saltShare) luma = uniform(random) < 0.5 ? 16 : 235;
      uint8_t *pixel = p.data() + (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 2;
      pixel[0] = static_cast<uint8_t>(std::clamp(luma, 0.0, 255.0));
      pixel[1] = 128;  // U or V: grey
    }
  return p;
}

// The library's verdicts for count pictures of the scene on channel.
std::vector<int> Verdicts(int channel, const Scene &s, int count) {
  std::mt19937 random(1234);
  std::vector<int> verdicts;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> p = Picture(s, i, random);
    verdicts.push_back(SetcvVideoMotion(channel, p.data(), s.width, s.height));
  }
  return verdicts;
}

class Zomtrel : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasecvImageBuffer();
    for (int c = 0; c < ZOMTREL_CHANNELS; ++c) {
      SetcvSearchArea(c, 0, -1, 0, -1);
      SetcvMinTargetArea(c, 0, 20, 0, 20);
      SetcvMotionSelectMenuIndex(c, 0);
      SetcvVideoHWND(c, nullptr, nullptr);
    }
  }
};

TEST_F(Zomtrel, QuietOnStillScenesAndNoiseAndFindsObjectsOfTheMinimumSize) {
  struct Case {
    std::string name;
    Scene scene;
    size_t motionFrom;  // every verdict from this picture on is motion; 0: none is
  };
  // An object that is in the first picture is part of the first background: at first only its
  // edges differ, and it stands out whole once the background has moved on (docs/zomtrel.md).
  const std::vector<Case> cases = {
      {"still ramp", {}, 0},
      {"sensor noise", {.noiseSigma = 6}, 0},
      {"salt and pepper", {.saltShare = 0.02}, 0},
      {"noise and salt, D1", {.width = 704, .height = 576, .noiseSigma = 5, .saltShare = 0.01}, 0},
      {"block standing still", {.block = 48, .blockStep = 0}, 0},
      {"moving block", {.block = 48}, 3},
      {"moving block in noise", {.block = 48, .noiseSigma = 6, .saltShare = 0.01}, 3},
      {"slow block", {.block = 32, .blockStep = 2}, 10},
      {"moving block below the minimum size", {.block = 12}, 0},
  };
  int channel = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> v = Verdicts(channel++, c.scene, 25);
    EXPECT_EQ(0, v.front()) << "the first picture is the background";
    for (size_t i = 1; i < v.size(); ++i) {
      if (c.motionFrom && i >= c.motionFrom) {
        EXPECT_GT(v[i], 0) << "picture " << i;
      } else if (!c.motionFrom) {
        EXPECT_EQ(0, v[i]) << "picture " << i;
      }
    }
  }
}

TEST_F(Zomtrel, SearchAreaAndMinimumTargetDecide) {
  const Scene moving{.block = 48};  // rows 120..168, columns from 16 up to 16 + 24 * 8 + 48
  struct Case {
    std::string name;
    std::function<void(int)> set;
    bool motion;
  };
  const std::vector<Case> cases = {
      {"area above the block", [](int c) { SetcvSearchArea(c, 0, 352, 0, 100); }, false},
      {"area around the block", [](int c) { SetcvSearchArea(c, 0, 352, 100, 200); }, true},
      {"area given right to left", [](int c) { SetcvSearchArea(c, 352, 0, 200, 100); }, true},
      {"area outside the picture", [](int c) { SetcvSearchArea(c, 400, 500, 300, 400); }, true},  // whole picture
      {"target larger than the block", [](int c) { SetcvMinTargetArea(c, 0, 60, 0, 60); }, false},
      {"target as wide as the picture", [](int c) { SetcvMinTargetArea(c, 0, 352, 0, 10); }, false},
      {"target of one pixel", [](int c) { SetcvMinTargetArea(c, 0, 0, 0, 0); }, true},
  };
  int channel = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.set(channel);
    const std::vector<int> v = Verdicts(channel++, moving, 12);
    EXPECT_EQ(c.motion ? 9 : 0, std::count_if(v.begin() + 3, v.end(), [](int r) { return r > 0; }));
  }
}

TEST_F(Zomtrel, AreasReadBackAndDraggedRectanglesScaleToThePicture) {
  int l = 0, r = 0, t = 0, b = 0;
  ASSERT_EQ(1, GetcvMinTargetArea(30, &l, &r, &t, &b));
  EXPECT_EQ((std::vector<int>{0, 20, 0, 20}), (std::vector<int>{l, r, t, b}));
  ASSERT_EQ(1, SetcvSearchArea(30, 5, 6, 7, 8));
  ASSERT_EQ(1, GetcvSearchArea(30, &l, &r, &t, &b));
  EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), (std::vector<int>{l, r, t, b}));

  // Before any picture the view's own size is the picture's.
  const ZomtrelRect view{10, 20, 362, 308};  // 352 x 288, placed anywhere in its window
  ASSERT_EQ(1, SetcvSearchRect(view, 30, 100, 300, 50, 200));
  GetcvSearchArea(30, &l, &r, &t, &b);
  EXPECT_EQ((std::vector<int>{100, 300, 50, 200}), (std::vector<int>{l, r, t, b}));

  // After a D1 picture the view's points are scaled to it and kept inside it.
  std::mt19937 random(1);
  const std::vector<uint8_t> d1 = Picture(Scene{.width = 704, .height = 576}, 0, random);
  SetcvVideoMotion(30, d1.data(), 704, 576);
  ASSERT_EQ(1, SetcvSearchRect(view, 30, 300, 100, 200, 50));
  GetcvSearchArea(30, &l, &r, &t, &b);
  EXPECT_EQ((std::vector<int>{200, 600, 100, 400}), (std::vector<int>{l, r, t, b}));
  ASSERT_EQ(1, SetcvSearchRect(view, 30, -40, 500, 0, 400));
  GetcvSearchArea(30, &l, &r, &t, &b);
  EXPECT_EQ((std::vector<int>{0, 704, 0, 576}), (std::vector<int>{l, r, t, b}));
  // The picture size survives a release of the buffers.
  ReleasecvImageBuffer();

  // Selection index 1: the drag sets the minimum target and leaves the search area.
  ASSERT_EQ(1, SetcvMotionSelectMenuIndex(30, 1));
  ASSERT_EQ(1, SetcvSearchRect(view, 30, 0, 11, 0, 22));
  GetcvMinTargetArea(30, &l, &r, &t, &b);
  EXPECT_EQ((std::vector<int>{0, 22, 0, 44}), (std::vector<int>{l, r, t, b}));
  GetcvSearchArea(30, &l, &r, &t, &b);
  EXPECT_EQ((std::vector<int>{0, 704, 0, 576}), (std::vector<int>{l, r, t, b}));

  // Bad channels, indexes and views change nothing.
  EXPECT_EQ(0, SetcvMotionSelectMenuIndex(30, 2));
  EXPECT_EQ(0, SetcvSearchRect(ZomtrelRect{0, 0, 0, 288}, 30, 0, 1, 0, 1));
  EXPECT_EQ(0, SetcvSearchArea(ZOMTREL_CHANNELS, 0, 1, 0, 1));
  EXPECT_EQ(0, GetcvSearchArea(-1, &l, &r, &t, &b));
  EXPECT_EQ(0, SetcvVideoHWND(-1, nullptr, nullptr));
  EXPECT_EQ(0, SetcvVideoMotion(-1, d1.data(), 704, 576));
  EXPECT_EQ(0, SetcvVideoMotion(30, nullptr, 704, 576));
  EXPECT_EQ(0, SetcvVideoMotion(30, d1.data(), 0, 576));
}

TEST_F(Zomtrel, ASceneChangeBecomesTheNewBackground) {
  // The first pictures are a uniform grey (a camera before its signal), then the camera's still
  // picture, then the light doubles: no target, and quiet afterwards.
  std::mt19937 random(5);
  std::vector<uint8_t> grey(352u * 288u * 2u, 128);
  std::vector<int> v;
  for (int i = 0; i < 3; ++i) v.push_back(SetcvVideoMotion(6, grey.data(), 352, 288));
  const std::vector<uint8_t> scene = Picture(Scene{.noiseSigma = 4}, 0, random);
  for (int i = 0; i < 5; ++i) v.push_back(SetcvVideoMotion(6, scene.data(), 352, 288));
  std::vector<uint8_t> brighter = scene;
  for (size_t i = 0; i < brighter.size(); i += 2) brighter[i] = static_cast<uint8_t>(std::min(255, brighter[i] * 2));
  for (int i = 0; i < 5; ++i) v.push_back(SetcvVideoMotion(6, brighter.data(), 352, 288));
  EXPECT_EQ(std::vector<int>(13, 0), v);
}

TEST_F(Zomtrel, ReleaseStartsANewBackground) {
  const Scene moving{.block = 48};
  std::mt19937 random(7);
  std::vector<int> v;
  for (int i = 0; i < 10; ++i) {
    if (i == 5) ReleasecvImageBuffer();
    const std::vector<uint8_t> p = Picture(moving, i, random);
    v.push_back(SetcvVideoMotion(4, p.data(), 352, 288));
  }
  EXPECT_EQ(0, v[0]);
  EXPECT_GT(v[4], 0);
  EXPECT_EQ(0, v[5]);
  EXPECT_GT(v[9], 0);
}

TEST_F(Zomtrel, TrackingPictureShowsTheTargetInTheBoundView) {
  plat::HeadlessVideoTarget window(plat::Size{800, 600});
  const ZomtrelRect view{1, 1, 351, 287};
  ASSERT_EQ(1, SetcvVideoHWND(5, window.Handle(), &view));
  const Scene moving{.block = 48};
  std::mt19937 random(3);
  for (int i = 0; i < 5; ++i) {
    const std::vector<uint8_t> p = Picture(moving, i, random);
    SetcvVideoMotion(5, p.data(), 352, 288);
  }
  ASSERT_EQ(5, window.Presentations());
  const auto last = window.Last();
  EXPECT_EQ((plat::Rect{1, 1, 351, 287}), last.target);
  EXPECT_EQ((plat::Rect{0, 0, 352, 288}), last.source);
  // The target's outline is red where the scene has only grey; the search area (the whole
  // picture) is outlined in green.
  int red = 0;
  for (uint32_t rgb : last.rgb) red += ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) < 100;
  EXPECT_GT(red, 4 * 40);
  const uint32_t corner = last.Pixel(0, 0);
  EXPECT_GT((corner >> 8) & 0xFF, (corner >> 16) & 0xFF);

  // Unbound: no more pictures.
  SetcvVideoHWND(5, nullptr, nullptr);
  const std::vector<uint8_t> p = Picture(moving, 5, random);
  SetcvVideoMotion(5, p.data(), 352, 288);
  EXPECT_EQ(5, window.Presentations());
}

}  // namespace
