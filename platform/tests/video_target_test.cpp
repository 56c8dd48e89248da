// Window handles, the YUY2-to-RGB conversion, surfaces and the headless video target.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_target.h"
#include "platform/video_target.h"
#include "platform/window_handles.h"
#include "../src/scale_paths.h"

namespace {

bool ProcessorHas(plat::Yuy2ScalePath path) {
  switch (path) {
    case plat::Yuy2ScalePath::kWindowPairs: return __builtin_cpu_supports("avx2");
    default: return true;
  }
}

// Runs check once for each way the scaled conversion may convert YUY2 rows, fastest first (a path
// the processor lacks falls to the next), and leaves the fastest allowed again.
template <typename Check>
void ForEachYuy2ScalePath(Check check) {
  for (const plat::Yuy2ScalePath path :
       {plat::Yuy2ScalePath::kWindowPairs, plat::Yuy2ScalePath::kGather, plat::Yuy2ScalePath::kPlain}) {
    SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
    plat::SetFastestYuy2ScalePath(path);
    check(path);
  }
  plat::SetFastestYuy2ScalePath(plat::Yuy2ScalePath::kWindowPairs);
}

class PlainWindow : public plat::Window {};

TEST(WindowHandles, LookupsFindOnlyRegisteredWindowsAndHandlesAreNeverReused) {
  PlainWindow a, b;
  plat::WindowHandle ha = plat::RegisterWindow(a);
  plat::WindowHandle hb = plat::RegisterWindow(b);
  ASSERT_NE(nullptr, ha);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(&a, plat::FindWindow(ha).get());
  EXPECT_EQ(nullptr, plat::FindWindow(ha).Video());  // a window that shows no pictures
  for (plat::WindowHandle unknown : {plat::WindowHandle{}, reinterpret_cast<plat::WindowHandle>(1),
                                     reinterpret_cast<plat::WindowHandle>(0x7FFFFFF0)})
    EXPECT_FALSE(plat::FindWindow(unknown)) << unknown;
  plat::UnregisterWindow(ha);
  EXPECT_FALSE(plat::FindWindow(ha));
  plat::UnregisterWindow(ha);  // twice: ignored
  plat::WindowHandle again = plat::RegisterWindow(a);
  EXPECT_NE(ha, again);
  EXPECT_FALSE(plat::FindWindow(ha));
  plat::UnregisterWindow(again);
  plat::UnregisterWindow(hb);
}

TEST(WindowHandles, UnregisterWaitsUntilTheLastLookupHasGone) {
  PlainWindow window;
  plat::WindowHandle handle = plat::RegisterWindow(window);
  plat::WindowRef held = plat::FindWindow(handle);
  std::atomic<bool> unregistered{false};
  std::thread closer([&] {
    plat::UnregisterWindow(handle);
    unregistered = true;
  });
  // The closer cannot finish while the reference lives; new lookups already find nothing.
  while (plat::FindWindow(handle)) std::this_thread::yield();
  EXPECT_FALSE(unregistered.load());
  held.Reset();
  closer.join();
  EXPECT_TRUE(unregistered.load());
}

struct ConversionCase {
  uint8_t y0, u, y1, v;
  uint8_t rgb0[3], rgb1[3];
};

// Expected values worked out by hand from the formula: truncation, not rounding, and the limits.
const ConversionCase kConversionCases[] = {
    {128, 128, 0, 128, {128, 128, 128}, {0, 0, 0}},
    {16, 100, 255, 200, {116, 0, 0}, {255, 213, 205}},   // 116.944 -> 116; G and B below 0
    {200, 50, 0, 60, {104, 255, 61}, {0, 75, 0}},        // G 275.4 -> 255
    {90, 140, 128, 110, {64, 98, 111}, {102, 136, 149}},
};

TEST(ConvertYuy2, EachPixelFollowsTheFormulaInBothRgbForms) {
  for (const ConversionCase &c : kConversionCases) {
    SCOPED_TRACE(testing::Message() << int{c.y0} << "," << int{c.u} << "," << int{c.y1} << "," << int{c.v});
    const uint8_t yuy2[4] = {c.y0, c.u, c.y1, c.v};
    uint8_t bgrx[8];
    std::fill(std::begin(bgrx), std::end(bgrx), 0xAB);
    plat::ConvertYuy2(yuy2, 4, 2, 1, bgrx, 8, plat::PixelFormat::kBgrx32);
    const uint8_t wantX[8] = {c.rgb0[2], c.rgb0[1], c.rgb0[0], 0xAB, c.rgb1[2], c.rgb1[1], c.rgb1[0], 0xAB};
    EXPECT_EQ(std::vector<uint8_t>(wantX, wantX + 8), std::vector<uint8_t>(bgrx, bgrx + 8));
    uint8_t bgr[6] = {};
    plat::ConvertYuy2(yuy2, 4, 2, 1, bgr, 6, plat::PixelFormat::kBgr24);
    const uint8_t want[6] = {c.rgb0[2], c.rgb0[1], c.rgb0[0], c.rgb1[2], c.rgb1[1], c.rgb1[0]};
    EXPECT_EQ(std::vector<uint8_t>(want, want + 6), std::vector<uint8_t>(bgr, bgr + 6));
  }
}

// Y, U and V against the formula evaluated in double precision for each pixel: the conversion
// works from integer offsets, which must give the same bytes everywhere. Every U and V pair at a
// spread of Y values, and every Y with the pairs around the edges and with the three pairs whose
// products sum to a whole number (U 28 V 228, U 128 V 128, U 228 V 28), where the double sum lands
// just beside the whole number depending on Y. The scaled conversion, which works the blue and red
// offsets out in 16-bit lanes, must give them too.
TEST(ConvertYuy2, YuvCombinationsGiveTheDoubleFormulasBytes) {
  auto limit = [](double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); };
  const std::vector<int> spreadY = {0, 1, 37, 94, 127, 128, 200};
  const std::vector<int> edges = {0, 1, 28, 127, 128, 129, 228, 254, 255};
  size_t wrong = 0;
  for (int y = 0; y < 256 && wrong < 10; ++y) {
    // One row: a pixel pair for each U and V, the second pixel's Y the first one's mirror.
    std::vector<uint8_t> row;
    auto add = [&](int u, int v) { row.insert(row.end(), {uint8_t(y), uint8_t(u), uint8_t(255 - y), uint8_t(v)}); };
    if (std::find(spreadY.begin(), spreadY.end(), y) != spreadY.end()) {
      for (int uv = 0; uv < 256 * 256; ++uv) add(uv >> 8, uv & 255);
    } else {
      for (int u : edges)
        for (int v : edges) add(u, v);
    }
    const int width = static_cast<int>(row.size() / 2);
    std::vector<uint8_t> bgrx(row.size() * 2), bgr(row.size() / 2 * 3);
    plat::ConvertYuy2(row.data(), static_cast<int>(row.size()), width, 1, bgrx.data(), static_cast<int>(bgrx.size()),
                      plat::PixelFormat::kBgrx32);
    plat::ConvertYuy2(row.data(), static_cast<int>(row.size()), width, 1, bgr.data(), static_cast<int>(bgr.size()),
                      plat::PixelFormat::kBgr24);
    // The scaled conversion at the row's own size takes every sample as it is: the same bytes,
    // whichever way it converts (its fast ways work the green offset out in the lanes rather
    // than from the table, so this covers that arithmetic for every U and V pair).
    const plat::Picture picture{row.data(), plat::PixelFormat::kYuy2, width, 1, static_cast<int>(row.size())};
    std::vector<std::vector<uint8_t>> scaled;
    ForEachYuy2ScalePath([&](plat::Yuy2ScalePath) {
      scaled.emplace_back(row.size() * 2);
      plat::ScaleToBgrx32(picture, {0, 0, width, 1}, scaled.back().data(), static_cast<int>(row.size() * 2), width, 1);
    });
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) && wrong < 10; ++pixel) {
      const uint8_t *pair = &row[pixel / 2 * 4];
      const double luma = pair[pixel % 2 * 2];
      const int u = pair[1] - 128, v = pair[3] - 128;
      const uint8_t want[3] = {limit(luma + 1.772 * u), limit(luma - 0.34414 * u - 0.71414 * v),
                               limit(luma + 1.402 * v)};
      for (size_t c = 0; c < 3; ++c) {
        std::string by;  // the conversions that differ
        if (bgrx[pixel * 4 + c] != want[c]) by += " ConvertYuy2 to BGRX";
        if (bgr[pixel * 3 + c] != want[c]) by += " ConvertYuy2 to BGR";
        for (size_t path = 0; path < scaled.size(); ++path)
          if (scaled[path][pixel * 4 + c] != want[c]) by += " ScaleToBgrx32 path " + std::to_string(path);
        if (!by.empty()) {
          ADD_FAILURE() << "Y " << luma << " U " << u + 128 << " V " << v + 128 << " byte " << c << ":" << by;
          ++wrong;
        }
      }
    }
  }
}

TEST(ConvertYuy2, RowsFollowTheirPitchesAndNothingBeyondTheRowIsWritten) {
  // Two rows of 2 pixels, source rows 8 bytes apart, destination rows 12 bytes apart.
  const uint8_t yuy2[16] = {128, 128, 128, 128, 9, 9, 9, 9, 0, 128, 0, 128, 9, 9, 9, 9};
  std::vector<uint8_t> out(24, 0xEE);
  plat::ConvertYuy2(yuy2, 8, 2, 2, out.data(), 12, plat::PixelFormat::kBgr24);
  const std::vector<uint8_t> want = {128, 128, 128, 128, 128, 128, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                     0,   0,   0,   0,   0,   0,   0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(want, out);
}

// A YUY2 picture of noise, which gives every chroma pair, clipping included; rows not packed.
struct NoisePicture {
  std::vector<uint8_t> bytes;
  plat::Picture picture;
  NoisePicture(int width, int height, uint32_t &seed) {
    const int pitch = width / 2 * 4 + 4;
    bytes.resize(static_cast<size_t>(pitch * height));
    for (uint8_t &b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    picture = {bytes.data(), plat::PixelFormat::kYuy2, width, height, pitch};
  }
};

// Converts the source rectangle of a picture into targetWidth x targetHeight pixels (rows 8 bytes
// apart beyond them) and checks them byte for byte against the plain per-pixel form: each target
// pixel's centre mapped onto the source in 1/65536, its two rows and then its two columns blended
// in 1/256 with rounding, and the blended Y, U and V put through the truncating formula; nothing
// written beyond each row's pixels, and each fourth byte kept.
void ExpectThePlainBlend(const plat::Picture &picture, const plat::Rect &source, int targetWidth, int targetHeight) {
  auto blend = [](int a, int b, int w) { return (a * (256 - w) + b * w + 128) >> 8; };
  auto limit = [](double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); };
  auto tap = [](int t, int target, int start, int length, int &first, int &second, int &weight) {
    const int64_t at = (2 * int64_t{t} + 1) * length * 65536 / (2 * int64_t{target}) - 32768;
    first = at < 0 ? 0 : std::min(static_cast<int>(at >> 16), length - 1);
    weight = at < 0 || first == length - 1 ? 0 : static_cast<int>((at & 0xFFFF) >> 8);
    first += start;
    second = first + (weight ? 1 : 0);
  };
  const int outPitch = targetWidth * 4 + 8;
  std::vector<uint8_t> out(static_cast<size_t>(outPitch * targetHeight), 0xEE);
  plat::ScaleToBgrx32(picture, source, out.data(), outPitch, targetWidth, targetHeight);
  const plat::Rect from{source.left, source.top, std::min(source.right, picture.width / 2 * 2), source.bottom};
  const uint8_t *yuy2 = picture.pixels;
  const int pitch = picture.pitch;
  int wrong = 0;
  for (int y = 0; y < targetHeight && wrong < 10; ++y) {
    int r0 = 0, r1 = 0, wy = 0;
    tap(y, targetHeight, from.top, from.Height(), r0, r1, wy);
    for (int x = 0; x < targetWidth && wrong < 10; ++x) {
      int c0 = 0, c1 = 0, wx = 0;
      tap(x, targetWidth, from.left, from.Width(), c0, c1, wx);
      // A byte of the row between rows r0 and r1, at column byte offsets.
      auto at = [&](int offset) { return blend(yuy2[r0 * pitch + offset], yuy2[r1 * pitch + offset], wy); };
      const double luma = blend(at(c0 * 2), at(c1 * 2), wx);
      const int u = blend(at(c0 / 2 * 4 + 1), at(c1 / 2 * 4 + 1), wx) - 128;
      const int v = blend(at(c0 / 2 * 4 + 3), at(c1 / 2 * 4 + 3), wx) - 128;
      const uint8_t want[4] = {limit(luma + 1.772 * u), limit(luma - 0.34414 * u - 0.71414 * v),
                               limit(luma + 1.402 * v), 0xEE};
      const uint8_t *got = &out[static_cast<size_t>(y * outPitch + x * 4)];
      if (!std::equal(want, want + 4, got)) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        ++wrong;
      }
    }
    for (int b = targetWidth * 4; b < outPitch; ++b)
      if (out[static_cast<size_t>(y * outPitch + b)] != 0xEE) {
        ADD_FAILURE() << "byte " << b << " of row " << y << " written";
        ++wrong;
        break;
      }
  }
}

// The scaled conversion of a table of cases, by each path; the cases are where a fast path has
// its edges.
TEST(ScaleToBgrx32, EachPixelIsThePlainBlendOfItsFourSamplesThroughTheFormula) {
  // windowLoads: the 16-byte loads per block of eight columns of the window path, 0 where it
  // passes the picture to the gather path.
  struct Case {
    int width, height;
    plat::Rect source;
    int targetWidth, targetHeight, windowLoads;
  } cases[] = {
      {704, 576, {0, 0, 704, 576}, 253, 187, 3},   // a view of a 4 x 4 grid
      {352, 288, {0, 0, 352, 288}, 352, 288, 1},   // the picture's own size
      {352, 288, {0, 0, 352, 288}, 705, 577, 1},   // wider and taller than the picture, odd
      {176, 144, {31, 17, 151, 140}, 97, 75, 2},   // a part starting at an odd column, not at 0,0
      {176, 144, {30, 20, 150, 140}, 9, 3, 0},     // a view narrower than one step of columns
      {34, 6, {0, 0, 34, 6}, 1, 1, 1},
      {35, 5, {0, 0, 35, 5}, 17, 7, 2},            // an odd picture width: the last column, without chroma, left out
      {16, 4, {5, 1, 6, 3}, 13, 5, 0},             // one source column, a row shorter than a window
      {176, 8, {0, 0, 176, 8}, 43, 3, 4},          // blocks reading 64 bytes, the most a window holds
      {176, 8, {0, 0, 176, 8}, 42, 3, 0},          // blocks reading 68 bytes
      {24, 2, {0, 0, 24, 2}, 5, 3, 3},             // a window as long as the whole row
  };
  uint32_t seed = 7;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight);
    const NoisePicture noise(c.width, c.height, seed);
    int windowLoads = -1;
    plat::Yuy2ScalePathFor(noise.picture, c.source, c.targetWidth, &windowLoads);
    EXPECT_EQ(c.windowLoads, windowLoads);
    ForEachYuy2ScalePath([&](plat::Yuy2ScalePath path) {
      const plat::Yuy2ScalePath took = plat::Yuy2ScalePathFor(noise.picture, c.source, c.targetWidth);
      if (c.windowLoads == 0 && path < plat::Yuy2ScalePath::kGather) {
        EXPECT_EQ(plat::Yuy2ScalePath::kGather, took);
      } else if (c.windowLoads > 0 && ProcessorHas(path)) {
        EXPECT_EQ(path, took);
      }
      ExpectThePlainBlend(noise.picture, c.source, c.targetWidth, c.targetHeight);
    });
  }
}

// A thread keeps what it works out per size for the sizes it converts into, a few of them at
// once (the views of a grid differ by a pixel or so): taking turns among more sizes than it
// keeps, every conversion still gets its own size's columns and rows.
TEST(ScaleToBgrx32, ViewsOfManySizesInTurnEachGetTheirOwn) {
  uint32_t seed = 11;
  const NoisePicture noise(64, 16, seed);
  // Twenty sizes, each differing from another in the source's left edge, the width or the height alone.
  for (int round = 0; round < 2; ++round)
    for (int size = 0; size < 20; ++size) {
      SCOPED_TRACE(testing::Message() << "round " << round << " size " << size);
      const int left = size >= 16 ? size - 15 : 0, width = size < 10 ? 20 + size : 20;
      const int height = size >= 10 && size < 16 ? size - 4 : 5;
      ExpectThePlainBlend(noise.picture, {left, 0, 64, 16}, width, height);
    }
}

TEST(Surface, RowsStartOn64ByteBoundariesAndAFailedAllocationLeavesNoSurface) {
  plat::Surface surface;
  ASSERT_TRUE(surface.Create(352, 288, plat::PixelFormat::kBgrx32));
  EXPECT_EQ(1408, surface.Pitch());  // 352 x 4 is a multiple of 64 already
  ASSERT_TRUE(surface.Create(350, 2, plat::PixelFormat::kYuy2));
  EXPECT_EQ(704, surface.Pitch());   // 700 rounded up
  EXPECT_NE(nullptr, surface.Lock());
  EXPECT_FALSE(surface.Create(16, 16, plat::PixelFormat::kYuy2, [](size_t) -> void * { return nullptr; },
                              [](void *) {}));
  EXPECT_FALSE(surface.Exists());
  EXPECT_EQ(nullptr, surface.Lock());
  EXPECT_FALSE(surface.Create(0, 16, plat::PixelFormat::kYuy2));
}

TEST(HeadlessVideoTarget, RecordsPicturesInOneCommonFormAndFollowsItsScript) {
  plat::HeadlessVideoTarget target({640, 480});
  plat::WindowRef found = plat::FindWindow(target.Handle());
  ASSERT_EQ(&target, found.Video());
  found.Reset();

  const uint8_t yuy2[4] = {90, 140, 128, 110};
  const uint8_t bgr[6] = {111, 98, 64, 149, 136, 102};
  target.ScriptResults({plat::PresentResult::kStillDrawing});
  EXPECT_EQ(plat::PresentResult::kStillDrawing,
            target.Present({yuy2, plat::PixelFormat::kYuy2, 2, 1, 4}, {0, 0, 2, 1}, {0, 0, 640, 480}));
  EXPECT_EQ(0, target.Presentations());
  EXPECT_EQ(plat::PresentResult::kDone,
            target.Present({yuy2, plat::PixelFormat::kYuy2, 2, 1, 4}, {0, 0, 2, 1}, {0, 0, 640, 480}));
  const plat::HeadlessVideoTarget::Presentation fromYuy2 = target.Last();
  target.Present({bgr, plat::PixelFormat::kBgr24, 2, 1, 6}, {0, 0, 1, 1}, {1, 2, 3, 4});
  const plat::HeadlessVideoTarget::Presentation fromBgr = target.Last();
  EXPECT_EQ(fromYuy2.rgb, fromBgr.rgb);
  EXPECT_EQ(0x40626Fu, fromBgr.Pixel(0, 0));
  EXPECT_EQ(0x668895u, fromBgr.Pixel(1, 0));
  EXPECT_EQ((plat::Rect{1, 2, 3, 4}), fromBgr.target);
  EXPECT_EQ(2, target.Presentations());
  EXPECT_EQ(3, target.PresentCalls());
}

}  // namespace
