// The layouts model without a window: the split each channel count gets, the cell tables, views
// placed by slot, page rotation, single view, full screen, selection, swaps by drop and the dot.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>

#include "station/app/layout_model.h"

namespace station::app {
namespace {

std::array<int32_t, kSlotCount> Identity() {
  std::array<int32_t, kSlotCount> order;
  std::iota(order.begin(), order.end(), 0);
  return order;
}

std::vector<int> VisibleSlots(const LayoutModel &m) {
  std::vector<int> slots;
  for (int s = 0; s < kSlotCount; ++s)
    if (!m.Views()[static_cast<size_t>(s)].Empty()) slots.push_back(s);
  return slots;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v(static_cast<size_t>(to - from));
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(LayoutModel, EveryChannelCountGetsItsSplitWithViewsOnePixelInsideTheirCells) {
  for (SkinVariant skin : {SkinVariant::Standard, SkinVariant::Oem, SkinVariant::V1}) {
    for (int count = 1; count <= 36; ++count) {
      const int expected = count <= 4 ? 4 : count <= 7 ? 8 : count <= 9 ? 9 : count <= 16 ? 16 : 36;
      auto order = Identity();
      LayoutModel m(order);
      m.SetWindow(skin, 1280, 800);
      m.ApplyChannelLayout(count);
      SCOPED_TRACE("count " + std::to_string(count));
      ASSERT_EQ(m.splitCount, expected);
      ASSERT_EQ(VisibleSlots(m), Range(0, expected));
      const auto &cells = m.CurrentCells();
      ASSERT_EQ(cells.size(), static_cast<size_t>(expected));
      for (int s = 0; s < expected; ++s) {
        const LRect &c = cells[static_cast<size_t>(s)];
        EXPECT_EQ(m.Views()[static_cast<size_t>(s)], (LRect{c.left + 1, c.top + 1, c.right, c.bottom}));
      }
    }
  }
}

TEST(LayoutModel, WindowTablesFillTheVideoAreaAndFullScreenTablesRoundUp) {
  const LRect area = VideoAreaOf(SkinVariant::Standard, 1280, 800);
  EXPECT_EQ(area, (LRect{31, 31, 1075, 712}));
  EXPECT_EQ(VideoAreaOf(SkinVariant::Oem, 1280, 800), (LRect{18, 20, 1132, 708}));
  EXPECT_EQ(VideoAreaOf(SkinVariant::V1, 1280, 800), (LRect{8, 10, 1158, 714}));

  // The 4-split of this area: 521 x 340 cells, a one-pixel gap, the last column and row stretched.
  EXPECT_EQ(SplitCells(4, area, false),
            (std::vector<LRect>{{31, 31, 552, 371}, {553, 31, 1075, 371}, {31, 372, 552, 712}, {553, 372, 1075, 712}}));
  EXPECT_EQ(SplitCells(4, {0, 0, 1280, 800}, true),
            (std::vector<LRect>{{0, 0, 640, 400}, {641, 0, 1281, 400}, {0, 401, 640, 801}, {641, 401, 1281, 801}}));
  // The 8-split: one large cell, the right column top to bottom, the bottom row right to left.
  EXPECT_EQ(SplitCells(8, area, false),
            (std::vector<LRect>{{31, 31, 813, 540},
                                {814, 31, 1075, 200},
                                {814, 201, 1075, 370},
                                {814, 371, 1075, 540},
                                {814, 541, 1075, 712},
                                {553, 541, 813, 712},
                                {292, 541, 552, 712},
                                {31, 541, 291, 712}}));
  for (int split : {9, 16, 25, 36}) {
    const auto cells = SplitCells(split, area, false);
    int right = 0, bottom = 0;
    for (const auto &c : cells) right = std::max(right, c.right), bottom = std::max(bottom, c.bottom);
    EXPECT_EQ(right, area.right) << split;
    EXPECT_EQ(bottom, area.bottom) << split;
    const auto full = SplitCells(split, {0, 0, 1280, 800}, true);
    EXPECT_GE(full.back().right, 1280) << split;
    EXPECT_LE(full.back().right, 1280 + 10) << split;  // a few pixels at most
  }
}

TEST(LayoutModel, PageRotationStepsThroughEveryChannelAndWraps) {
  auto order = Identity();
  LayoutModel m(order);
  m.SetWindow(SkinVariant::Standard, 1280, 800);
  m.ApplyChannelLayout(10);
  m.SetSplit(4);
  m.TogglePageRotation();
  ASSERT_TRUE(m.pageRotation);
  // A page stays for the rotation seconds plus one.
  for (int second = 0; second < 5; ++second) EXPECT_FALSE(m.RotationTick(5, 10));
  EXPECT_TRUE(m.RotationTick(5, 10));
  EXPECT_EQ(VisibleSlots(m), Range(4, 8));
  EXPECT_EQ(m.Views()[4], m.CurrentCells()[0]);  // pages fill their cells exactly
  EXPECT_TRUE(m.ShowPage(0, 10));               // the page step always moves forward
  EXPECT_EQ(VisibleSlots(m), Range(8, 12));     // 10 and 11 have no channel: their views stay empty
  EXPECT_TRUE(m.ShowPage(1, 10));
  EXPECT_EQ(VisibleSlots(m), Range(0, 4));

  m.current = 3;
  m.TogglePageRotation();  // stopping restores the selection and the split
  EXPECT_EQ(m.current, 0);
  EXPECT_EQ(VisibleSlots(m), Range(0, 4));

  m.SetSplit(16);  // a split that shows every channel has no pages
  EXPECT_FALSE(m.ShowPage(1, 10));
}

TEST(LayoutModel, SingleViewStepsThroughChannelsBothWaysAndLeavesFullScreenOnDoubleClick) {
  auto order = Identity();
  LayoutModel m(order);
  m.SetWindow(SkinVariant::Oem, 1024, 768);
  m.ApplyChannelLayout(3);
  ASSERT_TRUE(m.ToggleSingleView(2, 3));
  EXPECT_EQ(VisibleSlots(m), (std::vector<int>{2}));
  EXPECT_EQ(m.Views()[2], m.VideoArea());
  m.ShowPage(1, 3);
  EXPECT_EQ(m.current, 0);
  m.ShowPage(0, 3);
  EXPECT_EQ(m.current, 2);

  m.ToggleFullScreen();
  EXPECT_EQ(m.Views()[2], m.FullScreen());
  EXPECT_TRUE(m.ToggleSingleView(1, 3));  // back to the split, out of full screen
  EXPECT_FALSE(m.fullScreenMode);
  EXPECT_FALSE(m.singleView);
  EXPECT_EQ(VisibleSlots(m), Range(0, 4));

  EXPECT_FALSE(m.ToggleSingleView(3, 3));  // slot 3 shows no channel
  const bool floating[3] = {false, true, false};
  EXPECT_FALSE(m.ToggleSingleView(1, 3, floating));
}

TEST(LayoutModel, DropsSwapOnlyOpenedChannelsAndCheckForeignText) {
  auto bytes = [](int32_t channel) {
    std::vector<uint8_t> data(9, 0);
    std::memcpy(data.data(), &channel, sizeof channel);
    return data;
  };
  const std::string foreignShort = "ab";
  const std::string foreignDigits = "9999 cameras";
  struct Case {
    const char *what;
    int target;
    std::vector<uint8_t> data;
    LayoutModel::DropResult result;
  };
  const Case cases[] = {
      {"swap", 1, bytes(3), LayoutModel::DropResult::Swapped},
      {"own view", 3, bytes(3), LayoutModel::DropResult::OwnView},
      {"empty view", 5, bytes(3), LayoutModel::DropResult::NoChange},
      {"unopened channel", 1, bytes(4), LayoutModel::DropResult::NoChange},
      {"negative channel", 1, bytes(-1), LayoutModel::DropResult::NoChange},
      {"short text", 1, {foreignShort.begin(), foreignShort.end()}, LayoutModel::DropResult::Refused},
      {"text", 1, {foreignDigits.begin(), foreignDigits.end()}, LayoutModel::DropResult::NoChange},
  };
  for (const Case &c : cases) {
    auto order = Identity();
    LayoutModel m(order);
    m.SetWindow(SkinVariant::Standard, 1280, 800);
    m.ApplyChannelLayout(4);
    EXPECT_EQ(m.Drop(c.target, c.data, 4), c.result) << c.what;
    if (c.result == LayoutModel::DropResult::Swapped) {
      EXPECT_EQ(order[3], 1);
      EXPECT_EQ(order[1], 3);
      EXPECT_EQ(m.current, 3);
      EXPECT_EQ(m.ChannelAtSlot(1, 4), 3);
      EXPECT_EQ(m.SelectionCell(4), m.CurrentCells()[1]);
    } else {
      EXPECT_EQ(order, Identity()) << c.what;
    }
  }
}

TEST(LayoutModel, RecordDotColourAndPlace) {
  struct Case {
    RecordDotInputs in;
    std::optional<uint32_t> colour;
  };
  const Case cases[] = {
      {{false, 0, false, 0}, std::nullopt},   // blinking off
      {{true, 0, false, 0}, 0xFF0000u},       // timed recording
      {{true, 0, true, 1}, std::nullopt},     // motion recording without an alarm
      {{true, 1, true, 1}, 0x00FF00u},        // motion recording with its alarm
      {{true, 2, false, 0}, 0xFF0000u},       // an alarm without the motion switch
  };
  for (const Case &c : cases) EXPECT_EQ(RecordDotColour(c.in), c.colour);

  auto order = Identity();
  LayoutModel m(order);
  m.SetWindow(SkinVariant::Standard, 1280, 800);
  m.ApplyChannelLayout(10);
  m.SetSplit(4);
  const LRect cell = m.CurrentCells()[1];
  EXPECT_EQ(m.RecordDotRect(1, true), (LRect{cell.right - 15, cell.top + 10, cell.right - 10, cell.top + 15}));
  EXPECT_EQ(m.RecordDotRect(5, true), std::nullopt);  // not on the split
  m.TogglePageRotation();
  EXPECT_EQ(m.RecordDotRect(5, true), m.RecordDotRect(1, true));
  const LRect area = m.VideoArea();
  EXPECT_EQ(m.RecordDotRect(5, false), (LRect{area.right - 15, area.top + 10, area.right - 10, area.top + 15}));
}

}  // namespace
}  // namespace station::app
