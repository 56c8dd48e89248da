// The video page's decisions by board version and the copies to all channels, as pure functions.
#include "station/ptzui/video_tables.h"

#include <gtest/gtest.h>

namespace station::ptzui {
namespace {

// Each version is mapped to one of five colour sets. Versions outside the listed ranges, such as
// 4, 25 and -1, get the "other" set.
TEST(VideoTables, BoardColourDefaultsByVersion) {
  const ColourValues colour{0, 150, 147, 128}, v18{37, 89, 102, 155}, hd{8, 136, 95, 0}, wide{0, 255, 147, 128},
      other{100, 168, 218, 96};
  const struct {
    int version;
    ColourValues expected;
  } cases[] = {{5, colour}, {15, colour}, {16, other}, {17, colour}, {18, v18}, {19, other},
               {21, other}, {26, colour}, {27, hd},    {35, colour}, {36, hd},  {39, other},
               {43, other}, {44, wide},   {46, wide},  {47, other},  {50, hd},  {54, hd},
               {55, other}, {60, hd},     {4, other},  {-1, other}};
  for (const auto &c : cases) EXPECT_EQ(BoardColorDefaults(c.version), c.expected) << c.version;
  EXPECT_EQ(BoardColorDefaults(25), other);  // 25 lies between the listed ranges
}

// Each case gives the colours for one version and preset number. Version 99 is not listed, so it
// takes the fallback presets.
TEST(VideoTables, SensorPresetsByVersion) {
  // version, preset -> values
  const struct {
    int version, preset;
    ColourValues expected;
  } cases[] = {
      {5, 0, {0, 150, 147, 128}},    {31, 3, {225, 93, 150, 169}},  {32, 1, {118, 110, 128, 100}},  // 32, 33: other
      {34, 2, {201, 150, 147, 128}}, {18, 2, {73, 60, 81, 64}},     {60, 1, {8, 136, 132, 0}},
      {44, 1, {0, 255, 118, 128}},   {45, 1, {118, 110, 128, 100}}, {46, 3, {0, 255, 150, 169}},
      {99, 2, {90, 120, 185, 96}},   {99, 3, {66, 85, 185, 96}},
  };
  for (const auto &c : cases) EXPECT_EQ(SensorPreset(c.version, c.preset), c.expected) << c.version << "/" << c.preset;
}

// Each version has a fixed list of resolution names and a flag that says whether the quality list
// is disabled. For example, 27 and 54 offer "640H" and "720P", and 3 and 47 offer only "D1".
TEST(VideoTables, ResolutionListsByVersion) {
  using E = std::vector<std::string>;
  const struct {
    int version;
    E entries;
    bool disables;
  } cases[] = {{6, {"D1", "WD1"}, false},
               {35, {"D1", "WD1"}, false},
               {4, {"D1", "WD1"}, true},
               {46, {"D1", "WD1"}, true},
               {8, {"D1", "480H", "960H", "WD1"}, false},
               {33, {"D1", "480H", "960H", "WD1"}, false},
               {27, {"640H", "720P"}, true},
               {54, {"640H", "720P"}, true},
               {60, {"640H", "720P", "960H", "1080P"}, true},
               {3, {"D1"}, true},
               {47, {"D1"}, true}};
  for (const auto &c : cases) {
    const ResolutionChoices r = ResolutionEntries(c.version);
    EXPECT_EQ(r.entries, c.entries) << c.version;
    EXPECT_EQ(r.disablesQuality, c.disables) << c.version;
  }
}

// The stored resolution and full-size flag map to a list entry. On version 8, (0,0) is "D1", (0,1)
// is entry 1, (1,0) is entry 2 and (1,1) is "WD1". An unknown resolution 5 with full size falls to
// entry 1.
TEST(VideoTables, ResolutionEntryShownForStoredValues) {
  const struct {
    int version, resolution, fullSize, entry;
  } cases[] = {{36, 3, 0, 1}, {37, 0, 1, 0}, {53, 2, 0, 1}, {53, 3, 0, 0}, {60, 2, 0, 2}, {8, 0, 0, 0},
               {8, 0, 1, 1},  {8, 1, 0, 2},  {8, 1, 1, 3},  {8, 5, 1, 1},  {41, 1, 0, 2}};
  for (const auto &c : cases)
    EXPECT_EQ(ResolutionEntryOf(c.version, c.resolution, c.fullSize), c.entry) << c.version << "/" << c.resolution;
}

// Each case starts from resolution 9, full size 1, deinterlace 1, rate 25 and quality 20, so each
// field shows what the entry wrote. For example, version 36 entry 1 sets resolution 3, clears full
// size and lowers the rate to 15. An entry past the list, such as 60/7 or 41/9, only resets
// resolution to 0 and keeps the other fields.
TEST(VideoTables, ChoosingAResolutionEntryWritesTheChannel) {
  struct Case {
    int version, entry;
    int resolution, fullSize, qualityMode, frameRate, recordQuality;
  };
  // Start: resolution 9, full size 1, quality mode 1, frame rate 25, recording quality 20.
  const Case cases[] = {
      {36, 1, 3, 0, 1, 15, 12},  // "720P"
      {36, 0, 0, 0, 0, 25, 12}, {53, 1, 2, 0, 0, 25, 12}, {53, 0, 0, 0, 0, 25, 12}, {60, 0, 0, 0, 1, 25, 12},
      {60, 3, 3, 0, 1, 25, 20}, {60, 7, 0, 1, 1, 25, 20}, {8, 3, 1, 1, 1, 25, 20},  // "WD1" on a four-entry board
      {41, 1, 0, 1, 1, 25, 12},                                                     // "WD1" on a two-entry board
      {41, 2, 1, 0, 1, 25, 20}, {41, 9, 0, 1, 1, 25, 20},
  };
  for (const Case &c : cases) {
    // Each case starts from a new channel, so no values carry over between cases.
    ChannelConfig ch{};
    ch.nResolution = 9;
    ch.bFullSize = 1;
    ch.bDeinterlace = 1;
    ch.nFrameRate = 25;
    ch.nRecordQuality = 20;
    ApplyResolutionEntry(c.version, c.entry, ch);
    EXPECT_EQ((std::vector<int>{ch.nResolution, ch.bFullSize, ch.bDeinterlace, ch.nFrameRate, ch.nRecordQuality}),
              (std::vector<int>{c.resolution, c.fullSize, c.qualityMode, c.frameRate, c.recordQuality}))
        << c.version << "/" << c.entry;
  }
}

TEST(VideoTables, FrameRates) {
  // The rates 12 and 15 map to position 0 and 20 to position 1. 25 and any unlisted rate, such as
  // 7, map to position 2.
  EXPECT_EQ(FrameRatePosition(12), 0);
  EXPECT_EQ(FrameRatePosition(15), 0);
  EXPECT_EQ(FrameRatePosition(20), 1);
  EXPECT_EQ(FrameRatePosition(25), 2);
  EXPECT_EQ(FrameRatePosition(7), 2);
  // The second argument is the standard. Standard 1 gives 30 at the top position, where standard 0
  // gives 25.
  EXPECT_EQ(FrameRateOfPosition(0, 0), 15);
  EXPECT_EQ(FrameRateOfPosition(1, 1), 20);
  EXPECT_EQ(FrameRateOfPosition(2, 0), 25);
  EXPECT_EQ(FrameRateOfPosition(2, 1), 30);
  // A ticked box gives the full rate of the standard (30 or 25), an unticked one a lower rate (15
  // or 12).
  EXPECT_EQ(RecordFrameRateFor(true, 1), 30);
  EXPECT_EQ(RecordFrameRateFor(false, 1), 15);
  EXPECT_EQ(RecordFrameRateFor(true, 0), 25);
  EXPECT_EQ(RecordFrameRateFor(false, 0), 12);
}

// The video copy spreads colours, resolution, quality, deinterlace and dwell time to every slot up
// to 35, but not the PTZ address or the name. The PTZ copy spreads the address and both cruise
// tables, but not the PTZ speed or the control flag.
TEST(VideoTables, CopiesSpreadTheirOwnFieldsOnly) {
  StationConfig config{};
  SetDefaultConfig(config, 1033);
  ChannelConfig &s = config.channels[2];
  s.nBrightness = 11;
  s.nResolution = 1;
  s.nRecordQuality = 30;
  s.bDeinterlace = 1;
  s.nPtzAddress = 7;
  s.anCruiseA[255] = 1;
  s.anCruiseB[3] = 9;
  s.nPtzSpeed = 50;
  s.bPtzControl = 1;
  config.global.anDwellSeconds[2] = 17;
  const ChannelConfig before = config.channels[5];

  CopyVideoSettingsToAll(config, 2);
  const ChannelConfig &d = config.channels[5];
  EXPECT_EQ(d.nBrightness, 11);
  EXPECT_EQ(d.nResolution, 1);
  EXPECT_EQ(d.nRecordQuality, 30);
  EXPECT_EQ(d.bDeinterlace, 1);
  EXPECT_EQ(config.global.anDwellSeconds[35], 17);
  EXPECT_EQ(d.nPtzAddress, before.nPtzAddress);
  EXPECT_EQ(std::string(d.szName), std::string(before.szName));

  CopyPtzSettingsToAll(config, 2);
  EXPECT_EQ(d.nPtzAddress, 7);
  EXPECT_EQ(d.anCruiseA[255], 1);
  EXPECT_EQ(d.anCruiseB[3], 9);
  EXPECT_EQ(d.nPtzSpeed, before.nPtzSpeed);
  EXPECT_EQ(d.bPtzControl, before.bPtzControl);
  // Channel 36 is past the last slot, so the copy does nothing.
  CopyPtzSettingsToAll(config, 36);  // no such channel: nothing
}

TEST(VideoTables, NameWidth) {
  // ASCII characters count one each, so "Gate 1" has width 6. Sixteen ASCII characters fit and
  // seventeen do not.
  EXPECT_EQ(NameWidth("Gate 1"), 6);
  EXPECT_TRUE(ChannelNameFits("通道一二三四五六"));  // eight ideographs: width 16
  EXPECT_FALSE(ChannelNameFits("通道一二三四五六七"));
  EXPECT_TRUE(ChannelNameFits("0123456789abcdef"));
  EXPECT_FALSE(ChannelNameFits("0123456789abcdefg"));
}

TEST(VideoTables, ColourPanelRangesClamp) {
  // Each panel range clamps to its own bounds: range 1 raises 0 to 3, range 2 raises 20 to 38 and
  // range 4 lowers 9 to 7. Range 0 passes 90 unchanged.
  EXPECT_EQ(kColourPanelRanges[1].Clamp(0), 3);
  EXPECT_EQ(kColourPanelRanges[2].Clamp(20), 38);
  EXPECT_EQ(kColourPanelRanges[4].Clamp(9), 7);
  EXPECT_EQ(kColourPanelRanges[0].Clamp(90), 90);
}

}  // namespace
}  // namespace station::ptzui
