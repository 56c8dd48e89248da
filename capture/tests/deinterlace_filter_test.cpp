// The de-interlace filter against the slow reference model (deinterlace_reference.h) over the
// simulator's test fields and a synthetic moving pattern, through the shipped per-device stage
// (DeinterlaceFilters), for both field formats, with and without de-interlacing, every noise
// level and full-size scaling; and the filter's own edge cases: the history filling after a start
// or size change, the switch to weaving after 100 still fields and back, a repeated parity, the
// 12-bit conversion's black rows, the full-size sizes and the noise reduction's factor bands.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "deinterlace_filter.h"
#include "deinterlace_filters.h"
#include "deinterlace_reference.h"
#include "devsim/devsim.h"
#include "platform/clock.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

using reference::Bytes;

// A raw field of w x fh: YUY2 or the device's 12-bit line format, made from per-pixel luma and a
// chroma value per line kind.
struct FieldMaker {
  int w, fh;
  bool yuy2;
  template <typename Luma>
  Bytes Make(Luma luma, uint8_t u, uint8_t v) const {
    Bytes raw;
    if (yuy2) {
      raw.resize(static_cast<size_t>(w) * fh * 2);
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < w; ++x) {
          raw[(static_cast<size_t>(y) * w + x) * 2] = luma(x, y);
          raw[(static_cast<size_t>(y) * w + x) * 2 + 1] = x % 2 ? v : u;
        }
    } else {
      const size_t line = static_cast<size_t>(w) * 3 / 2;
      raw.resize(line * fh);
      for (int y = 0; y < fh; ++y)
        for (int g = 0; g < w / 8; ++g) {
          uint8_t *p = raw.data() + y * line + g * 12;
          for (int k = 0; k < 4; ++k) {
            p[k] = luma(8 * g + k, y);
            p[4 + k] = static_cast<uint8_t>((y % 2 ? v : u) + k);
            p[8 + k] = luma(8 * g + 4 + k, y);
          }
        }
    }
    return raw;
  }
};

// The synthetic pattern: a gradient with a bar that stands still for the first `stillUntil`
// pictures and then moves by `speed` pixels a picture, plus a little noise.
Bytes Synthetic(const FieldMaker &maker, int t, int stillUntil, int speed, unsigned seed) {
  std::minstd_rand noise(seed + static_cast<unsigned>(t) * 7919u);
  const int at = 20 + speed * std::max(0, t - stillUntil);
  std::vector<uint8_t> jitter(static_cast<size_t>(maker.w) * maker.fh);
  for (auto &j : jitter) j = static_cast<uint8_t>(noise() % 5);
  return maker.Make(
      [&](int x, int y) {
        const int bar = (x - at % maker.w + maker.w) % maker.w < 24 ? 150 : 0;
        return static_cast<uint8_t>(std::min(255, 30 + x * 60 / maker.w + y % 7 + bar + jitter[static_cast<size_t>(y) * maker.w + x]));
      },
      110, 150);
}

// Marks the field's parity in bit 0 of its first byte, as the device does.
void MarkParity(Bytes &raw, bool bottom) { raw[0] = static_cast<uint8_t>((raw[0] & 0xFE) | (bottom ? 1 : 0)); }

struct Case {
  std::string source;  // "simulator" (12-bit, board 2), "simulator41" (YUY2, board 41), "synthetic"
  bool deinterlace;
  int level;
  bool fullSize;
};

class DeinterlaceFilterMatchesReference : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { devsim::Reset(); }
  void TearDown() override { devsim::Reset(); }
  plat::ScopedManualClock clock_;
};

TEST_P(DeinterlaceFilterMatchesReference, PictureByPicture) {
  const Case c = GetParam();
  int w = 352, fh = 288;
  bool yuy2 = false;
  std::vector<Bytes> fields;
  constexpr int kPictures = 11;
  if (c.source == "synthetic") {
    w = 320, fh = 240;
    const FieldMaker maker{w, fh, false};
    for (int t = 0; t < kPictures; ++t) fields.push_back(Synthetic(maker, t, 5, t % 3 == 0 ? 2 : 9, 17));
  } else {
    const uint8_t model = c.source == "simulator41" ? 41 : 2;
    const devsim::DeviceId sim = devsim::AddDevice(devsim::CaptureDevice(model, 4));
    const devsim::PictureGeometry g = devsim::ChannelPicture(sim, 1);
    w = g.width, fh = g.height, yuy2 = g.yuy2;
    ASSERT_EQ(model == 41 ? 576 : 288, g.packets);  // board 41 sends 288 lines of YUY2 in 576 packets
    for (int t = 0; t < kPictures; ++t) fields.push_back(devsim::TestField(sim, 1, static_cast<uint32_t>(t)));
  }
  for (size_t t = 0; t < fields.size(); ++t) MarkParity(fields[t], t % 2 == 1);

  CVideoHardwareDriver device{nullptr, 0};
  DeinterlaceFilters stage;
  reference::Filter model;
  Bytes output(1280 * 720 * 2 + 4096);
  std::set<int> results, modes;
  for (int t = 0; t < kPictures; ++t) {
    SCOPED_TRACE("picture " + std::to_string(t));
    std::fill(output.begin(), output.end(), 0xA5);
    FilterJob job;
    job.raw = fields[static_cast<size_t>(t)].data();
    job.rawBytes = fields[static_cast<size_t>(t)].size();
    job.output = output.data();
    job.outputBytes = output.size();
    job.width = w;
    job.height = 2 * fh;
    job.deinterlace = c.deinterlace;
    job.filterLevel = c.level;
    job.filterMode = yuy2 ? 1 : 0;
    job.fullSize = c.fullSize;
    const int got = stage.FilterPicture(device, 1, job);
    const reference::Output want =
        model.Step(job.raw, w, 2 * fh, c.deinterlace, c.level, yuy2, c.fullSize);
    ASSERT_EQ(want.result, got);
    results.insert(got);
    if (got == 0 && c.deinterlace) modes.insert(model.mode());
    if (got != 0) {
      EXPECT_EQ(0xA5, output[0]);  // nothing written
      continue;
    }
    int outW = w, outH = c.deinterlace ? 2 * fh : fh;
    if (c.fullSize) FullSizeTarget(outW, outH, outW, outH);
    ASSERT_EQ(want.picture.w, outW);
    ASSERT_EQ(want.picture.h, outH);
    const size_t bytes = want.picture.px.size();
    ASSERT_TRUE(std::equal(want.picture.px.begin(), want.picture.px.end(), output.begin()))
        << "first difference at byte "
        << std::mismatch(want.picture.px.begin(), want.picture.px.end(), output.begin()).first - want.picture.px.begin();
    EXPECT_EQ(0xA5, output[bytes]);  // and nothing beyond the picture
  }
  EXPECT_EQ((std::set<int>{-1, 0}), results);  // four without history, then output every time
  // The synthetic pattern stands still (woven) and then moves (adaptive); the simulator's moves.
  if (c.deinterlace) {
    EXPECT_EQ(c.source == "synthetic" ? (std::set<int>{2, 3}) : (std::set<int>{2}), modes);
  }
  stage.ReleaseFilters(device);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char *source : {"simulator", "simulator41", "synthetic"})
    for (bool deinterlace : {false, true})
      for (int level : {0, 1, 2})
        for (bool fullSize : {false, true})
          if (!fullSize || level == 0) cases.push_back({source, deinterlace, level, fullSize});  // the scaler once per mode
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Everything, DeinterlaceFilterMatchesReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           const Case &c = info.param;
                           return c.source + (c.deinterlace ? "_deinterlaced" : "_field") + "_noise" +
                                  std::to_string(c.level) + (c.fullSize ? "_fullsize" : "");
                         });

// ---- The filter's own edge cases ---------------------------------------------------------------

constexpr int kW = 64, kFh = 48;

// A YUY2 field of constant luma, marked with its parity.
Bytes Flat(uint8_t luma, bool bottom) {
  Bytes raw = FieldMaker{kW, kFh, true}.Make([&](int, int) { return luma; }, 128, 128);
  MarkParity(raw, bottom);
  return raw;
}

struct FilterRun {
  CDeinterlaceFilter filter;
  Bytes out = Bytes(kW * kFh * 4 + 64, 0xA5);
  int Picture(const Bytes &raw, bool deinterlace, int w = kW, int fh = kFh) {
    std::fill(out.begin(), out.end(), 0xA5);
    filter.ResetFilterForSize(w, 2 * fh);
    const bool stored = deinterlace ? filter.StoreFieldByMarker(raw.data(), raw.size(), 1)
                                    : filter.StoreFieldAlternating(raw.data(), raw.size(), 1);
    EXPECT_TRUE(stored);
    const int result = deinterlace ? filter.DeinterlaceAdaptive(out.data(), out.size())
                                   : filter.CopyFieldOutput(out.data(), out.size());
    int width = w, height = deinterlace ? 2 * fh : fh;
    filter.AdvanceFieldHistory(false, out.data(), out.size(), width, height);
    return result;
  }
  int LumaAt(int row) const { return out[static_cast<size_t>(row) * kW * 2 + 10]; }
};

TEST(DeinterlaceFilter, TheFirstFourPicturesGiveNothingAndTheFifthIsMadeOfFieldsOneToFour) {
  FilterRun run;
  for (bool deinterlace : {true, false}) {
    SCOPED_TRACE(deinterlace);
    run.filter.ResetFilterForSize(kW + 8, 2 * kFh);  // a size change empties the history
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(-1, run.Picture(Flat(static_cast<uint8_t>(10 * i), i % 2 == 0), deinterlace));
    EXPECT_EQ(0xA5, run.out[0]);
    ASSERT_EQ(0, run.Picture(Flat(50, true), deinterlace));
    if (deinterlace) {
      // Still fields: woven, field 3 (top) on the even lines and field 4 (bottom) on the odd ones.
      EXPECT_EQ(CDeinterlaceFilter::kStaticMode, run.filter.Mode());
      for (int row = 0; row < 2 * kFh; ++row) ASSERT_EQ(row % 2 ? 40 : 30, run.LumaAt(row)) << row;
    } else {
      for (int row = 0; row < kFh; ++row) ASSERT_EQ(40, run.LumaAt(row)) << row;  // field 4 as it is
    }
  }
}

TEST(DeinterlaceFilter, AHundredStillFieldsSwitchToWeavingAndOneMovingFieldSwitchesBack) {
  FilterRun run;
  int t = 0;
  // Stripes 4 pixels wide that move 3 pixels a field: most pixels change between a field and the
  // one two back.
  auto moving = [&] {
    Bytes raw = FieldMaker{kW, kFh, true}.Make([&](int x, int) { return static_cast<uint8_t>((x + 3 * t) / 4 % 2 ? 220 : 30); }, 128, 128);
    MarkParity(raw, t++ % 2);
    return raw;
  };
  auto still = [&] {
    Bytes raw = Flat(60, t++ % 2);
    return raw;
  };
  for (int i = 0; i < 8; ++i) run.Picture(moving(), true);
  ASSERT_EQ(CDeinterlaceFilter::kHighMotionMode, run.filter.Mode());
  ASSERT_GE(run.filter.LastMotion(), CDeinterlaceFilter::kHighMotionThreshold);  // m >= 900
  // The measure lags by a picture and compares with the field two back: still measures start
  // three pictures after the motion stops.
  int stillMeasures = 0;
  while (stillMeasures < 100) {
    ASSERT_EQ(CDeinterlaceFilter::kLowMotionMode, run.filter.Mode()) << stillMeasures;
    ASSERT_EQ(0, run.Picture(still(), true));
    if (run.filter.LastMotion() < CDeinterlaceFilter::kLowMotionThreshold) ++stillMeasures;
    ASSERT_LT(t, 200);
  }
  EXPECT_EQ(CDeinterlaceFilter::kStaticMode, run.filter.Mode());
  // Weaving: the two latest still fields line by line.
  for (int row = 0; row < 2 * kFh; ++row) ASSERT_EQ(60, run.LumaAt(row));
  run.Picture(moving(), true);
  run.Picture(still(), true);  // the moving field is now the newest
  EXPECT_GE(run.filter.LastMotion(), CDeinterlaceFilter::kLowMotionThreshold);
  EXPECT_EQ(CDeinterlaceFilter::kLowMotionMode, run.filter.Mode());
}

TEST(DeinterlaceFilter, AFieldOfTheSameParityAsThePreviousOneGivesNothing) {
  FilterRun run;
  // Parities 1 2 1 2 | 1 1 2: the output lags by one field, so the sixth picture shows field 5
  // (top) after field 4 (bottom) and the seventh field 6, top again.
  const std::vector<bool> bottoms = {false, true, false, true, false, false, true};
  const std::vector<int> expected = {-1, -1, -1, -1, 0, 0, -2};
  for (size_t i = 0; i < bottoms.size(); ++i) {
    EXPECT_EQ(expected[i], run.Picture(Flat(static_cast<uint8_t>(20 + i), bottoms[i]), true)) << i;
  }
  EXPECT_EQ(0xA5, run.out[0]);
  EXPECT_EQ(0xA5, run.out[run.out.size() - 1]);
}

TEST(DeinterlaceFilter, APackedFieldOfHLinesGivesHMinusTwoRowsAndBlackRows) {
  // Two groups of 8 pixels, 4 lines: every byte says where it came from (line * 16 + offset).
  constexpr int w = 16, h = 4;
  Bytes raw(static_cast<size_t>(w) * 3 / 2 * h);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i / 24) * 32 + i % 24);
  CDeinterlaceFilter filter;
  filter.ResetFilterForSize(w, 2 * h);
  Bytes out(w * h * 2, 0xA5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(filter.StoreFieldAlternating(raw.data(), raw.size(), 0));
    const int result = filter.CopyFieldOutput(out.data(), out.size());
    int width = w, height = h;
    filter.AdvanceFieldHistory(false, out.data(), out.size(), width, height);
    ASSERT_EQ(i < 4 ? -1 : 0, result);
  }
  // Row 0: luma of line 0, U from line 0 (even), V from line 1. Row 1: luma of line 1, U from
  // line 2, V from line 1. Group 1 starts 12 bytes into a line.
  const Bytes row0 = {0, 4, 1, 36, 2, 5, 3, 37, 8, 6, 9, 38, 10, 7, 11, 39,
                      12, 16, 13, 48, 14, 17, 15, 49, 20, 18, 21, 50, 22, 19, 23, 51};
  const Bytes row1 = {32, 68, 33, 36, 34, 69, 35, 37, 40, 70, 41, 38, 42, 71, 43, 39,
                      44, 80, 45, 48, 46, 81, 47, 49, 52, 82, 53, 50, 54, 83, 55, 51};
  EXPECT_EQ(row0, Bytes(out.begin(), out.begin() + 32));
  EXPECT_EQ(row1, Bytes(out.begin() + 32, out.begin() + 64));
  for (size_t i = 64; i < out.size(); i += 2) {
    EXPECT_EQ(0, out[i]) << i;
    EXPECT_EQ(128, out[i + 1]) << i;
  }
  EXPECT_EQ(reference::ConvertPacked(raw.data(), w, h).px, out);
}

TEST(DeinterlaceFilter, FullSizeTargets) {
  struct Size {
    int w, h, W, H;
  };
  const std::vector<Size> table = {{352, 288, 960, 576}, {640, 360, 1280, 720}, {704, 576, 960, 576},
                                   {960, 576, 960, 576}, {960, 480, 960, 480}, {320, 240, 960, 480},
                                   {480, 288, 960, 576}, {1280, 720, 1280, 720}, {352, 576, 960, 576}};
  for (const Size &s : table) {
    int W = s.w, H = s.h;
    const bool scaled = FullSizeTarget(s.w, s.h, W, H);
    EXPECT_EQ(!(s.w == 960 && (s.h == 576 || s.h == 480)), scaled) << s.w << "x" << s.h;
    EXPECT_EQ(s.W, W) << s.w << "x" << s.h;
    EXPECT_EQ(s.H, H) << s.w << "x" << s.h;
  }
}

// The scaler on its own against the reference's formula, over sizes the filter never sends but
// the code has separate paths for: equal heights (rows written straight through), up and down in
// either direction, widths that are no multiple of 16 bytes, one pixel pair and single rows. Random
// bytes reach both ends of the range, so differences of either sign are blended. Each size runs
// twice with new content and sizes alternate, so tables kept between calls must follow the size.
TEST(DeinterlaceFilter, ScalerMatchesTheReferenceOnEverySize) {
  struct Size {
    int w, h, W, H;
  };
  const std::vector<Size> table = {
      {704, 576, 960, 576}, {352, 288, 960, 576}, {640, 360, 1280, 720}, {960, 576, 352, 288}, {14, 13, 14, 13},
      {22, 11, 46, 11},     {46, 17, 22, 16},     {18, 5, 30, 7},        {30, 7, 18, 5},       {2, 2, 2, 2},
      {2, 1, 6, 3},         {6, 3, 2, 1},         {2, 9, 34, 1},         {34, 1, 2, 9},        {4, 2, 1002, 3},
      {1002, 3, 4, 2}};
  std::mt19937 random(7);
  for (int pass = 0; pass < 2; ++pass)
    for (const Size &s : table) {
      reference::Lines in(s.w, s.h);
      for (uint8_t &b : in.px) b = static_cast<uint8_t>(random());
      Bytes out(static_cast<size_t>(s.W) * s.H * 2, 0xEE);  // exact size: no byte to spare for an overrun
      BilinearScaleYuy2(in.px.data(), s.w, s.h, out.data(), s.W, s.H);
      EXPECT_EQ(reference::Scale(in, s.W, s.H).px, out) << s.w << "x" << s.h << " to " << s.W << "x" << s.H;
    }
}

TEST(DeinterlaceFilter, NoiseReductionLeavesLoudGroupsAndPullsQuietOnesToTheOlderField) {
  // One byte of an 8-byte group differs by d from the older field (100); the other seven match.
  struct Row {
    int strength, d, expected;  // expected new value of the differing byte
  };
  const std::vector<Row> table = {
      {35, 0, 100},         // nothing to do
      {35, 8, 101},         // 8 x 1872 = 14976: floor(8 x 14976 / 65536) = 1
      {35, 35, 134},        // 65520: floor(35 x 65520 / 65536) = 34
      {35, 36, 135},        // 36 to 42: factor 65534, one step short
      {35, 42, 141},
      {35, 43, 143},        // 43 x 1872 >= 78643: left as it is
      {35, -40, 61},        // below the older field the same way
      {85, 102, 201},       // 102 x 771 = 78642: still 65534
      {85, 103, 203},       // 103 x 771: left as it is
      {85, 1, 101},         // a step is at least 1
  };
  CDeinterlaceFilter filter;
  filter.ResetFilterForSize(8, 4);  // fields of two lines of 16 bytes
  for (const Row &r : table) {
    Bytes older(filter.FieldHeight() * 16, 100), newer = older;
    newer[3] = static_cast<uint8_t>(100 + r.d);
    newer[16 + 5] = static_cast<uint8_t>(100 + r.d);  // a second group, same case
    reference::Lines a(8, filter.FieldHeight()), b(8, filter.FieldHeight());
    a.px = newer, b.px = older;
    filter.TemporalNoiseReduction(newer.data(), older.data(), r.strength);
    EXPECT_EQ(r.expected, newer[3]) << r.strength << " " << r.d;
    EXPECT_EQ(r.expected, newer[16 + 5]) << r.strength << " " << r.d;
    reference::NoiseReduction(a, b, r.strength);
    EXPECT_EQ(a.px, newer);
  }
  EXPECT_EQ(1872, (35 / 2 + 65536) / 35);  // the multiplier the table above works out with
}

TEST(DeinterlaceFilter, BuffersAreSizedForThePictureAndAFieldThatDoesNotFitIsNotStored) {
  CDeinterlaceFilter filter;
  EXPECT_FALSE(filter.HasBuffers());
  filter.ResetFilterForSize(352, 576);
  Bytes field(352 * 288 * 2, 1);
  EXPECT_FALSE(filter.StoreFieldAlternating(field.data(), field.size() - 1, 1));  // too short
  EXPECT_TRUE(filter.StoreFieldAlternating(field.data(), field.size(), 1));
  EXPECT_EQ(352u * 2 * 289, filter.FieldBufferBytes());  // a field and one line, not 4 MB
  filter.ResetFilterForSize(2000, 2200);                   // beyond 1920 x 1080: never stored
  Bytes large(2000 * 1100 * 2, 1);
  EXPECT_FALSE(filter.StoreFieldAlternating(large.data(), large.size(), 1));
  EXPECT_FALSE(filter.HasBuffers());
  Bytes out(16, 0xA5);
  EXPECT_EQ(-1, filter.CopyFieldOutput(out.data(), out.size()));
  EXPECT_EQ(0xA5, out[0]);
}

}  // namespace
}  // namespace vexohw::test
