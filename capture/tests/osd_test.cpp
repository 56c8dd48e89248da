// On-screen text: the text surface and its stamping rule, the fonts drawn by FreeType from the
// system's font files, the caption font by picture width, the surfaces of a device as frame
// completion uses them, and the OSD clock on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "osd_clock.h"
#include "osd_clock_service.h"
#include "osd_surface.h"
#include "osd_surface_service.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "stream_handoff.h"
#include "video_hardware_driver.h"
#include "vexo_cap_app.h"

namespace vexohw::test {
namespace {

constexpr OsdFontStyle kTimeFont{18, 0, 0};
constexpr OsdFontStyle kTextFont{18, 10, 0};
constexpr char kFullBlock[] = "\u2588";

// A YUY2 picture with a pattern no stamp produces, and what changed in it.
struct Picture {
  Picture(int w, int h, size_t seed = 0) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x10 + (i + seed) % 7);
  }
  bool Stamped(int c, int r) const {
    const size_t at = (static_cast<size_t>(r) * width + c) * 2;
    return bytes[at] == 0xFF && bytes[at + 1] == 0x80;
  }
  struct Box {
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  };
  Box StampedBox() const {
    Box box;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        if (Stamped(c, r)) {
          ++box.count;
          box.left = std::min(box.left, c);
          box.right = std::max(box.right, c);
          box.top = std::min(box.top, r);
          box.bottom = std::max(box.bottom, r);
        }
    return box;
  }
  uint8_t *data() { return bytes.data(); }
  int width, height;
  std::vector<uint8_t> bytes;
};

// Every pixel that changed became white, and only where the surface is lit.
void ExpectOnlyLitPixelsChanged(const COsd &osd, const Picture &before, const Picture &after) {
  int wrong = 0;
  for (int r = 0; r < before.height; ++r)
    for (int c = 0; c < before.width; ++c) {
      const size_t at = (static_cast<size_t>(r) * before.width + c) * 2;
      if (before.bytes[at] == after.bytes[at] && before.bytes[at + 1] == after.bytes[at + 1]) continue;
      if (!after.Stamped(c, r) || osd.SurfaceRed(c, r) == 0) ++wrong;
    }
  EXPECT_EQ(0, wrong);
}

const OsdTypeface &Font(const OsdFontStyle &style) { return OsdFontSet::Process().Typeface(style); }

class OsdSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OsdFontSet::Process().HasMainFace()) << "the fonts are installed by setup"; }
};

TEST_F(OsdSurfaceTest, DigitsLightWhitePixelsWithinTheirCellAndNowhereElse) {
  COsd osd;
  ASSERT_EQ(1, osd.ResizeTextSurface(352, 288));
  Picture before(352, 288), picture(352, 288);
  const OsdTypeface &font = Font(kTimeFont);
  EXPECT_EQ(18, font.CellHeight());
  EXPECT_EQ(1, osd.DrawOsdText("88", picture.data(), &font, 20, 30));

  const Picture::Box box = picture.StampedBox();
  EXPECT_GT(box.count, 40);
  EXPECT_GE(box.top, 30);
  EXPECT_LT(box.bottom, 30 + 18);
  EXPECT_GE(box.bottom - box.top + 1, 10) << "a digit is most of the cell's ascent high";
  EXPECT_GE(box.left, 20);
  EXPECT_LT(box.right, 20 + font.MeasureText("88"));
  ExpectOnlyLitPixelsChanged(osd, before, picture);
  // Monochrome: a surface pixel is black or white, nothing in between.
  for (int r = 30; r < 48; ++r)
    for (int c = 20; c < 40; ++c) EXPECT_TRUE(osd.SurfaceRed(c, r) == 0 || osd.SurfaceRed(c, r) == 0xFF);

  // The time and the marker go through the same drawing.
  Picture time(352, 288), marker(352, 288), plain(352, 288);
  osd.ClearTextSurface();
  osd.DrawTimeText("88", time.data(), &font, 20, 30);
  EXPECT_EQ(picture.bytes, time.bytes);
  osd.DrawHdMarker(marker.data(), &font, 100, 100);
  osd.ClearTextSurface();
  osd.DrawOsdText("HD", plain.data(), &font, 100, 100);
  EXPECT_GT(marker.StampedBox().count, 0);
  EXPECT_EQ(plain.bytes, marker.bytes);
}

// The stamped range of a text is widened to whole steps of 8 columns and 2 rows and reaches one
// step past the text: lit surface pixels left there by an earlier text are stamped again.
TEST_F(OsdSurfaceTest, StampedRangeStartsAtWholeStepsAndEndsOneStepPastTheText) {
  const OsdTypeface &font = Font(kTimeFont);
  std::string blocks;
  for (int i = 0; i < 12; ++i) blocks += kFullBlock;
  // The rows: from y rounded down to an even row, the cell's 18 rows and 2 more (cut at 0).
  struct Case {
    int x, y;
    int firstColumn, firstRow, lastRow;
  } cases[] = {{13, 7, 8, 6, 25}, {16, 8, 16, 8, 27}, {7, 1, 0, 0, 19}, {-5, -3, 0, 0, 17}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "text at " << k.x << ", " << k.y);
    COsd osd;
    ASSERT_EQ(1, osd.ResizeTextSurface(320, 240));
    Picture scratch(320, 240);
    // Two lines of blocks light the surface's top-left corner.
    osd.DrawOsdText(blocks.c_str(), scratch.data(), &font, 0, 0);
    osd.DrawOsdText(blocks.c_str(), scratch.data(), &font, 0, 18);
    ASSERT_NE(0, osd.SurfaceRed(k.firstColumn, k.firstRow));

    Picture before(320, 240), picture(320, 240);
    osd.DrawOsdText("8", picture.data(), &font, k.x, k.y);
    const int textWidth = font.MeasureText("8");
    ASSERT_GE(textWidth, 8);
    ASSERT_LE(textWidth, 12);
    const Picture::Box box = picture.StampedBox();
    EXPECT_EQ(k.firstColumn, box.left);
    EXPECT_EQ(k.firstRow, box.top);
    // One whole step of 8 columns past the step the text ends in; the rows of the cell plus 2.
    const int end = k.x + textWidth;
    EXPECT_EQ(7, box.right % 8);
    EXPECT_GE(box.right, end);
    EXPECT_LT(box.right, end + 16);
    EXPECT_EQ(k.lastRow, box.bottom);
    ExpectOnlyLitPixelsChanged(osd, before, picture);
  }
}

TEST_F(OsdSurfaceTest, TextsAreCutAtThePictureEdgesAndNothingIsStampedBeyondThem) {
  const OsdTypeface &font = Font(kTextFont);
  struct Case {
    int x, y;
    bool stamps;
  } cases[] = {
      {50, 20, true},     // runs past the right and the bottom edge
      {-30, -9, true},    // starts before the left and the top edge
      {64, 0, false},     // at the width
      {0, 32, false},     // at the height
      {200, 100, false},  // far beyond
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "text at " << k.x << ", " << k.y);
    COsd osd;
    ASSERT_EQ(1, osd.ResizeTextSurface(64, 32));  // the picture is exactly this size
    Picture before(64, 32), picture(64, 32);
    osd.DrawOsdText("W8W8W8", picture.data(), &font, k.x, k.y);
    if (k.stamps)
      EXPECT_GT(picture.StampedBox().count, 0);
    else
      EXPECT_EQ(before.bytes, picture.bytes);
    ExpectOnlyLitPixelsChanged(osd, before, picture);
  }
}

TEST_F(OsdSurfaceTest, NoSurfaceNoFontOrNoPictureDrawsNothing) {
  COsd osd;
  Picture before(64, 32), picture(64, 32);
  EXPECT_EQ(1, osd.DrawOsdText("88", picture.data(), &Font(kTimeFont), 0, 0));  // no surface yet
  EXPECT_EQ(1, osd.DrawNoSignalText(kNoSignalCaption, picture.data()));
  ASSERT_EQ(1, osd.ResizeTextSurface(64, 32));
  EXPECT_EQ(1, osd.DrawOsdText("88", picture.data(), nullptr, 0, 0));
  EXPECT_EQ(1, osd.DrawOsdText("88", nullptr, &Font(kTimeFont), 0, 0));
  osd.ReleaseTextSurface();
  int w = -1, h = -1;
  osd.Size(w, h);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  EXPECT_EQ(nullptr, osd.NoSignalFont());
  EXPECT_EQ(1, osd.DrawOsdText("88", picture.data(), &Font(kTimeFont), 0, 0));
  EXPECT_EQ(before.bytes, picture.bytes);
  EXPECT_EQ(0, osd.ResizeTextSurface(0, 240));
  osd.Size(w, h);
  EXPECT_EQ(0, w);
}

TEST_F(OsdSurfaceTest, ClearingMakesEarlierTextsInvisibleToLaterStamps) {
  COsd osd;
  ASSERT_EQ(1, osd.ResizeTextSurface(320, 240));
  Picture scratch(320, 240), picture(320, 240), before(320, 240);
  osd.DrawOsdText("\u2588\u2588\u2588\u2588", scratch.data(), &Font(kTimeFont), 0, 0);
  osd.ClearTextSurface();
  osd.DrawOsdText("1", picture.data(), &Font(kTimeFont), 13, 7);
  EXPECT_GE(picture.StampedBox().left, 13);  // nothing from the blocks at columns 8..12
  ExpectOnlyLitPixelsChanged(osd, before, picture);

  // A clear writes only the rows drawn into since the last one, and leaves no lit pixel: texts
  // reaching above the surface and below it, in both faces, one row apart and far apart.
  const std::pair<const char *, int> texts[] = {
      {"\u2588\u2588 Wg", -9}, {"2024-01-02 03:04:05", 100}, {"\u5927\u95e8", 101}, {"\u2588\u2588", 230}};
  for (const auto &[text, y] : texts) osd.DrawOsdText(text, scratch.data(), &Font(kTextFont), 5, y);
  osd.ClearTextSurface();
  int lit = 0;
  for (int r = 0; r < 240; ++r)
    for (int c = 0; c < 320; ++c) lit += osd.SurfaceRed(c, r) != 0 ? 1 : 0;
  EXPECT_EQ(0, lit);
}

// ---- Pictures whose texts repeat -----------------------------------------------------------------

// One step of a channel's pictures as frame completion and the stream hand-offs make them.
struct OsdStep {
  enum class Kind { kClear, kText, kCaption, kResize, kRelease, kReadSurface } kind;
  std::string text;
  const OsdTypeface *font = nullptr;
  int x = 0, y = 0;  // the text's position, or the size of a resize
};
OsdStep Clear() { return {OsdStep::Kind::kClear, {}, nullptr, 0, 0}; }
OsdStep Text(std::string text, const OsdFontStyle &style, int x, int y) {
  return {OsdStep::Kind::kText, std::move(text), &Font(style), x, y};
}
OsdStep Caption() { return {OsdStep::Kind::kCaption, {}, nullptr, 0, 0}; }
OsdStep Resize(int width, int height) { return {OsdStep::Kind::kResize, {}, nullptr, width, height}; }
OsdStep Release() { return {OsdStep::Kind::kRelease, {}, nullptr, 0, 0}; }
OsdStep ReadSurface() { return {OsdStep::Kind::kReadSurface, {}, nullptr, 0, 0}; }

void DrawStep(COsd &osd, const OsdStep &step, uint8_t *picture) {
  if (step.kind == OsdStep::Kind::kCaption)
    osd.DrawNoSignalText(kNoSignalCaption, picture);
  else
    osd.DrawOsdText(step.text.c_str(), picture, step.font, step.x, step.y);
}

// What a surface without memory gives: every draw is made on a new surface after the draws since
// the last clear, so each stamp scans freshly drawn pixels.
class FreshSurfaces {
 public:
  void Resize(int width, int height) { width_ = width, height_ = height, sinceClear_.clear(); }
  void Clear() { sinceClear_.clear(); }
  std::unique_ptr<COsd> Rebuilt() const {
    auto osd = std::make_unique<COsd>();
    osd->ResizeTextSurface(width_, height_);
    Picture scratch(std::max(width_, 1), std::max(height_, 1));
    for (const OsdStep &step : sinceClear_) DrawStep(*osd, step, scratch.data());
    return osd;
  }
  void Draw(const OsdStep &step, uint8_t *picture) {
    DrawStep(*Rebuilt(), step, picture);
    sinceClear_.push_back(step);
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<OsdStep> sinceClear_;
};

// The same draws after a clear replay what their stamps lit last time, and a surface that differs
// is redrawn: each picture must come out byte for byte as from surfaces without memory.
TEST_F(OsdSurfaceTest, RepeatedTextsStampTheSameBytesAsFreshSurfaces) {
  const std::string t1 = "2026-12-14 00:00:01", t2 = "2026-12-14 00:00:02";
  const std::string name = "Gate 1 \u5927\u95e8";
  // A channel's texts where frame completion puts them on a CIF picture.
  const OsdStep time1 = Text(t1, kTimeFont, 180, 255), time2 = Text(t2, kTimeFont, 180, 255);
  const OsdStep channel = Text(name, kTextFont, 10, 10), hd = Text("HD", kTextFont, 10, 258);
  const std::vector<OsdStep> texts1 = {Clear(), time1, channel}, texts2 = {Clear(), time2, channel};
  // Three lines of 300 narrow l's, thousands of lit runs each, then the time.
  const std::string ls(300, 'l');
  constexpr OsdFontStyle kNarrowFont{40, 8, 0};
  const std::vector<OsdStep> wide = {Clear(), Text(ls, kNarrowFont, 0, 0), Text(ls, kNarrowFont, 0, 40),
                                     Text(ls, kNarrowFont, 0, 80), Text(t1, kTimeFont, 180, 120)};
  // The first two lines again, and a text whose stamp reaches into the third line's place.
  const std::vector<OsdStep> narrow = {Clear(), Text(ls, kNarrowFont, 0, 0), Text(ls, kNarrowFont, 0, 40),
                                       Text("1", kNarrowFont, 0, 82)};
  struct Case {
    const char *name;
    std::vector<std::vector<OsdStep>> pictures;
  } cases[] = {
      {"the same texts", {texts1, texts1, texts1, {Clear(), time1, channel, hd}, {Clear(), time1, channel, hd}}},
      {"the time changes", {texts1, texts1, texts2, texts2, texts1, texts1}},
      {"a text added and dropped",
       {{Clear(), time1}, texts1, texts1, {Clear(), time1}, {Clear(), time1}, texts1, {Clear(), channel}, {Clear()},
        texts1}},
      {"the order swapped", {texts1, {Clear(), channel, time1}, {Clear(), channel, time1}, texts1, texts1}},
      {"a position moves",
       {texts1, {Clear(), Text(t1, kTimeFont, 181, 255), channel}, {Clear(), Text(t1, kTimeFont, 181, 255), channel},
        {Clear(), Text(t1, kTimeFont, 181, 256), channel}, texts1}},
      {"another font", {texts1, {Clear(), Text(t1, kTextFont, 180, 255), channel},
                        {Clear(), Text(t1, kTextFont, 180, 255), channel}, texts1}},
      // The channel text overlaps the time: the time's stamp takes in the text's pixels.
      {"overlapping texts",
       {{Clear(), Text(name, kTextFont, 172, 250), time1}, {Clear(), Text(name, kTextFont, 172, 250), time1},
        {Clear(), time1}, {Clear(), Text(name, kTextFont, 172, 250), time1},
        {Clear(), Text(name, kTextFont, 172, 250), time2}}},
      {"a resize between",
       {texts1, texts1, {Resize(320, 240)}, texts1, texts1, {Resize(352, 288)}, texts1, {Resize(352, 288), time1},
        texts1}},
      {"a release between", {texts1, {Release()}, texts1, {Resize(352, 288)}, texts1, texts1}},
      // A channel without signal: the caption is drawn before the picture's clear, over the
      // previous picture's texts.
      {"the no-signal caption between",
       {texts1, {Caption(), Clear(), time1, channel}, {Caption(), Clear(), time1, channel},
        {Caption(), Clear(), time2, channel}, {Caption(), Clear(), time2, channel}, texts2, texts2}},
      // The QCIF stream's caption without texts: no clear between pictures.
      {"captions without clears",
       {{Caption()}, {Caption()}, {Caption()}, {Caption()}, {Caption()}, {Caption()}, {Caption()}, {Caption()},
        {Caption()}, {Caption()}, texts1, texts1}},
      {"the surface read between",
       {texts1, texts1, {Clear(), time1, ReadSurface(), channel}, texts1, {Clear(), ReadSurface(), time1, channel},
        texts1, {ReadSurface()}}},
      // Texts of more lit runs than a surface remembers.
      {"texts too large to remember",
       {{Resize(1280, 144)}, wide, wide, narrow, {Clear(), time1}, {Clear(), time1}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    COsd osd;
    FreshSurfaces fresh;
    int width = 352, height = 288;
    ASSERT_EQ(1, osd.ResizeTextSurface(width, height));
    fresh.Resize(width, height);
    for (size_t p = 0; p < k.pictures.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "picture " << p);
      Picture picture(width, height, p), expected(width, height, p);
      for (const OsdStep &step : k.pictures[p]) {
        switch (step.kind) {
          case OsdStep::Kind::kClear:
            osd.ClearTextSurface();
            fresh.Clear();
            break;
          case OsdStep::Kind::kResize:
            width = step.x, height = step.y;
            picture = Picture(width, height, p), expected = Picture(width, height, p);
            ASSERT_EQ(1, osd.ResizeTextSurface(width, height));
            fresh.Resize(width, height);
            break;
          case OsdStep::Kind::kRelease:
            osd.ReleaseTextSurface();
            fresh.Resize(0, 0);
            break;
          case OsdStep::Kind::kReadSurface: {
            const std::unique_ptr<COsd> rebuilt = fresh.Rebuilt();
            int wrong = 0;
            for (int r = 0; r < height; ++r)
              for (int c = 0; c < width; ++c) wrong += osd.SurfaceRed(c, r) != rebuilt->SurfaceRed(c, r) ? 1 : 0;
            EXPECT_EQ(0, wrong) << "surface pixels differ";
            break;
          }
          default:
            DrawStep(osd, step, picture.data());
            fresh.Draw(step, expected.data());
        }
      }
      size_t differing = 0;
      for (size_t i = 0; i < picture.bytes.size(); ++i) differing += picture.bytes[i] != expected.bytes[i] ? 1 : 0;
      EXPECT_EQ(0u, differing) << "picture bytes differ";
    }
  }
}

TEST_F(OsdSurfaceTest, CaptionFontFollowsTheSurfaceWidth) {
  struct Case {
    int width, height, weight;
  } cases[] = {{160, 22, 0}, {200, 22, 0}, {201, 24, 0}, {320, 40, 0}, {352, 42, 0},
               {480, 42, 0}, {640, 56, 100}, {704, 42, 0}, {720, 56, 100}, {1920, 56, 100}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.width);
    COsd osd;
    ASSERT_EQ(1, osd.ResizeTextSurface(k.width, 240));
    ASSERT_NE(nullptr, osd.NoSignalFont());
    EXPECT_EQ(k.height, osd.NoSignalFont()->Style().height);
    EXPECT_EQ(k.weight, osd.NoSignalFont()->Style().weight);
    EXPECT_EQ(k.height, osd.NoSignalFont()->CellHeight());
  }
}

TEST_F(OsdSurfaceTest, CaptionIsCentredInThePicture) {
  for (auto [width, height] : {std::pair{704, 576}, std::pair{352, 288}, std::pair{640, 480}, std::pair{176, 144}}) {
    SCOPED_TRACE(width);
    COsd osd;
    ASSERT_EQ(1, osd.ResizeTextSurface(width, height));
    const OsdTypeface &font = *osd.NoSignalFont();
    int x = 0, y = 0;
    osd.NoSignalPosition(x, y);
    EXPECT_EQ((width - font.MeasureText(kNoSignalCaption)) / 2, x);
    EXPECT_EQ((height - font.CellHeight()) / 2, y);

    Picture before(width, height), picture(width, height);
    osd.DrawNoSignalText(kNoSignalCaption, picture.data());
    const Picture::Box box = picture.StampedBox();
    ASSERT_GT(box.count, 0);
    // The lit pixels sit in the middle: the glyphs' side bearings and the space below the
    // baseline make up the small difference.
    EXPECT_NEAR(width / 2, (box.left + box.right) / 2, 3);
    EXPECT_NEAR(height / 2, (box.top + box.bottom) / 2, font.CellHeight() / 4 + 1);
    ExpectOnlyLitPixelsChanged(osd, before, picture);
  }
}

TEST_F(OsdSurfaceTest, ChineseTextIsDrawnWithTheFallbackFace) {
  COsd osd;
  ASSERT_EQ(1, osd.ResizeTextSurface(352, 288));
  Picture before(352, 288), picture(352, 288);
  const OsdTypeface &font = Font(kTextFont);
  const char *text = "\u5927\u95e8\u901a\u9053";  // four characters Liberation Sans lacks
  EXPECT_GT(font.MeasureText(text), 4 * 8);
  osd.DrawOsdText(text, picture.data(), &font, 40, 100);
  const Picture::Box box = picture.StampedBox();
  EXPECT_GT(box.count, 4 * 20);
  EXPECT_GE(box.top, 100);
  EXPECT_LT(box.bottom, 100 + 18 + 2);
  EXPECT_GE(box.left, 40);
  ExpectOnlyLitPixelsChanged(osd, before, picture);
}

TEST_F(OsdSurfaceTest, WidthScalesTheFaceHorizontallyAndHeightIsTheCell) {
  const int normal = Font({18, 0, 0}).MeasureText("0000000000");
  const int ten = Font({18, 10, 0}).MeasureText("0000000000");
  const int twenty = Font({18, 20, 0}).MeasureText("0000000000");
  EXPECT_NEAR(95, ten, 10) << "ten digits of about the average width";
  EXPECT_NEAR(2 * ten, twenty, ten / 8);
  EXPECT_LT(normal, twenty);
  for (int height : {12, 18, 22, 56}) EXPECT_EQ(height, Font({height, 0, 0}).CellHeight());
}

TEST(OsdFontFiles, MissingFontFilesDrawNothingAndAreLoggedOnce) {
  plat::DebugCapture log;
  OsdFontSet fonts("/nonexistent/main.ttf", "/nonexistent/fallback.ttc");
  EXPECT_FALSE(fonts.HasMainFace());
  COsd osd(fonts);
  ASSERT_EQ(1, osd.ResizeTextSurface(64, 32));
  Picture before(64, 32), picture(64, 32);
  const OsdTypeface &font = fonts.Typeface(kTimeFont);
  EXPECT_FALSE(font.Usable());
  for (int i = 0; i < 3; ++i) {
    osd.DrawOsdText("88", picture.data(), &font, 0, 0);
    osd.DrawNoSignalText(kNoSignalCaption, picture.data());
  }
  EXPECT_EQ(before.bytes, picture.bytes);
  EXPECT_EQ(1u, log.Count("/nonexistent/main.ttf"));
  EXPECT_EQ(1u, log.Count("/nonexistent/fallback.ttc"));
}

TEST(OsdText, Utf8IsReadByCharacterAndBrokenBytesBecomeReplacements) {
  struct Case {
    const char *text;
    std::vector<char32_t> codePoints;
  } cases[] = {
      {"A\u00e9\u4e2d\U0001F600", {U'A', 0xE9, 0x4E2D, 0x1F600}},
      {"\xe4\xb8", {0xFFFD, 0xFFFD}},        // a character cut short
      {"\xc0\xafx", {0xFFFD, 0xFFFD, U'x'}},  // an overlong form
      {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
  };
  for (const Case &k : cases) {
    std::vector<char32_t> got;
    const char *p = k.text;
    while (char32_t cp = NextCodePoint(p)) got.push_back(cp);
    EXPECT_EQ(k.codePoints, got) << k.text;
  }
}

// ---- The surfaces of a device ------------------------------------------------------------------

class OsdSurfaceServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { DropOsdSurfaces(device_); }
  CVideoHardwareDriver device_{nullptr, 0};
  OsdSurfaceService service_;
};

TEST_F(OsdSurfaceServiceTest, EachChannelAndStreamHasItsOwnSurface) {
  int w = -1, h = -1;
  service_.SurfaceSize(device_, 0, w, h);
  EXPECT_EQ(0, w);
  ASSERT_TRUE(service_.ResizeSurface(device_, 0, 352, 288));
  ASSERT_TRUE(service_.ResizeSurface(device_, kQcifStreamTextSurface, 176, 144));
  EXPECT_FALSE(service_.ResizeSurface(device_, kQcifStreamTextSurface + 1, 176, 144));
  service_.SurfaceSize(device_, 0, w, h);
  EXPECT_EQ(352, w);
  EXPECT_EQ(288, h);
  service_.SurfaceSize(device_, 1, w, h);
  EXPECT_EQ(0, w);

  // The QCIF surface draws with its own smaller fonts.
  Picture channel(352, 288), qcif(176, 144);
  service_.DrawText(device_, 0, "2024-01-02 03:04:05", OsdFont::kTime, 10, 10, channel.data());
  service_.DrawText(device_, kQcifStreamTextSurface, "2024-01-02 03:04:05", OsdFont::kTime, 10, 10, qcif.data());
  const Picture::Box big = channel.StampedBox(), small = qcif.StampedBox();
  EXPECT_LT(big.bottom, 10 + 18);
  EXPECT_LT(small.bottom, 10 + 12);
  EXPECT_GT(big.bottom - big.top, small.bottom - small.top);
  EXPECT_GT(big.right - big.left, small.right - small.left);
}

// SetOsd resets the channel surfaces from the host's thread while the completion thread may be
// between its size query and its drawing: the reset waits for the next size query, so a picture
// of the queried size is never stamped with another surface size.
TEST_F(OsdSurfaceServiceTest, ResetFromTheHostTakesEffectAtTheNextSizeQuery) {
  ASSERT_TRUE(service_.ResizeSurface(device_, 2, 320, 240));
  int w = 0, h = 0;
  service_.SurfaceSize(device_, 2, w, h);
  ASSERT_EQ(320, w);
  ResetOsdSurfaces(device_);  // host thread, mid-picture
  Picture picture(320, 240);  // exactly the queried size
  service_.ClearSurface(device_, 2);
  service_.DrawText(device_, 2, "2024-01-02 03:04:05", OsdFont::kTime, 180, 210, picture.data());
  EXPECT_GT(picture.StampedBox().count, 0);
  service_.SurfaceSize(device_, 2, w, h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(240, h);
  service_.SurfaceSize(device_, kSubStreamTextSurface, w, h);
  EXPECT_EQ(0, w) << "the stream surfaces are not the channels'";
}

// ---- The clock ---------------------------------------------------------------------------------

// Local time is read in a fixed zone so the expected texts are plain.
class OsdClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char *tz = std::getenv("TZ")) savedTz_ = tz, hadTz_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static constexpr int64_t kStartMs = 1'700'000'000'400;  // 2023-11-14 22:13:20.400 UTC
  plat::ScopedManualClock clock_{0, kStartMs};
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(OsdClockTest, FormatsLocalTimeAndGivesAnEmptyTextForATimeWithoutOne) {
  EXPECT_EQ("2023-11-14 22:13:20", CTimer::FormatTimeText(1'700'000'000));
  EXPECT_EQ("1970-01-01 00:00:00", CTimer::FormatTimeText(0));
  plat::DebugCapture log;
  EXPECT_EQ("", CTimer::FormatTimeText(INT64_MAX));
  EXPECT_TRUE(log.Contains("no local time"));
}

TEST_F(OsdClockTest, TextChangesAtEachSecondsEdgeAndNeverAfterStopping) {
  CTimer timer;
  timer.StartOsdClock();
  ASSERT_TRUE(timer.Running());
  EXPECT_EQ("2023-11-14 22:13:20", timer.GetTimeText());

  // Started 400 ms into a second: the text changes 600 ms on, then every 1000 ms, one second on.
  std::vector<int> changedAt;
  std::string last = timer.GetTimeText();
  for (int ms = 1; ms <= 3000; ++ms) {
    clock_->Advance(1);
    if (timer.GetTimeText() != last) {
      changedAt.push_back(ms);
      last = timer.GetTimeText();
    }
  }
  EXPECT_EQ((std::vector<int>{600, 1600, 2600}), changedAt);
  EXPECT_EQ("2023-11-14 22:13:23", last);

  timer.Stop();
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(0u, clock_->PendingTimers());
  clock_->Advance(5000);
  EXPECT_EQ("2023-11-14 22:13:23", timer.GetTimeText());
  char copy[8];
  timer.CopyTimeText(copy, sizeof copy);
  EXPECT_STREQ("2023-11", copy);
}

// The platform's timer drops the ticks it missed, so ticks come late, in bursts or after a stall.
// Whatever their spacing, the text after a tick is the second of that moment: never a stale
// second, and while a tick comes within each second, every second shown in turn.
TEST_F(OsdClockTest, LateOrIrregularTicksNeverLeaveAStaleSecondNorSkipOne) {
  struct Case {
    const char *what;
    std::vector<uint32_t> gapsMs;  // between ticks, repeated until 20 s have passed
    bool everySecond;              // a tick falls within every second
  };
  const std::vector<Case> cases = {
      {"every millisecond", {1}, true},
      {"late by most of a second", {999}, true},
      {"bursts and pauses", {1, 1, 1, 640, 2, 355, 997, 3}, true},
      {"just past the edge each time", {1001}, true},
      {"a 2.5 s stall now and then", {300, 300, 2500, 7}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CTimer timer;  // no timer of its own: the ticks come exactly when the case says
    int64_t shown = clock_->EpochMs() / 1000;
    const int64_t end = clock_->EpochMs() + 20'000;
    for (size_t i = 0; clock_->EpochMs() < end; ++i) {
      clock_->Advance(c.gapsMs[i % c.gapsMs.size()]);
      CTimer::OsdClockTick(0, reinterpret_cast<uintptr_t>(&timer));
      const int64_t now = clock_->EpochMs() / 1000;
      ASSERT_EQ(CTimer::FormatTimeText(now), timer.GetTimeText()) << "a stale second at " << clock_->EpochMs();
      if (c.everySecond && now != shown) {
        ASSERT_EQ(shown + 1, now) << "a second skipped at " << clock_->EpochMs();
      }
      shown = now;
    }
  }
}

TEST_F(OsdClockTest, DeviceTableTakesIndexesUpTo127) {
  CTimer timer;
  CVideoHardwareDriver device(nullptr, 0);
  for (int index : {0, 127, 128, -1}) timer.SetTimerDevice(index, &device);
  EXPECT_EQ(&device, timer.TimerDevice(0));
  EXPECT_EQ(&device, timer.TimerDevice(127));
  EXPECT_EQ(nullptr, timer.TimerDevice(128));
  EXPECT_EQ(nullptr, timer.TimerDevice(1));
}

TEST_F(OsdClockTest, TheServiceShowsTheTimeOnlyWhileTheClockExists) {
  OsdClockTimerService service;
  char text[32] = "unchanged";
  EXPECT_FALSE(service.TimeText(text, sizeof text));
  EXPECT_STREQ("unchanged", text);
  service.Start();
  ASSERT_TRUE(service.TimeText(text, sizeof text));
  EXPECT_STREQ("2023-11-14 22:13:20", text);
  clock_->Advance(2002);
  ASSERT_TRUE(service.TimeText(text, sizeof text));
  EXPECT_STREQ("2023-11-14 22:13:22", text);
  service.Start();  // a second start replaces the clock; one timer runs
  EXPECT_EQ(1u, clock_->PendingTimers());
  service.Stop();
  EXPECT_FALSE(service.TimeText(text, sizeof text));
  EXPECT_EQ(0u, clock_->PendingTimers());
}

}  // namespace
}  // namespace vexohw::test
