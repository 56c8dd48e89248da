/*
 * Looks up per-board-version colour defaults, sensor colour presets and resolution menus, converts
 * between menu entries and the stored resolution, frame-rate and record-rate fields, and copies a
 * channel's video or PTZ fields to the other channels. Version sets are Versions lists of closed
 * ranges, and each lookup tests them in a fixed order, so the first match wins. ResolutionEntryOf
 * and ApplyResolutionEntry are meant to be used as a pair. For ordinary versions, entries 0 and 1
 * map to resolution 0 and entries 2 and 3 to resolution 1, with the low bit giving bFullSize.
 */
#include "station/ptzui/video_tables.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace station::ptzui {
namespace {

// Versions given as single numbers and closed ranges.
struct Versions {
  // Each pair is an inclusive low/high range, and a single version is written as {v, v}.
  std::initializer_list<std::pair<int, int>> ranges;
  // Scans linearly and returns true on the first range holding the version, so an empty list
  // matches nothing.
  bool Has(int version) const {
    for (const auto &[low, high] : ranges)
      if (version >= low && version <= high) return true;
    return false;
  }
};

// kPresetBoards in SensorPreset splits this set's 28–35 range as 28–31 and 34–35. Versions 32 and
// 33 therefore get these board defaults but the kOther preset row.
const Versions kColourBoards{{{5, 15}, {17, 17}, {20, 20}, {22, 24}, {26, 26}, {28, 35}, {40, 42}}};
// Version 60 is an HD board here, but ResolutionEntries gives it its own four-entry menu.
const Versions kHdBoards{{{27, 27}, {36, 38}, {50, 54}, {60, 60}}};

}  // namespace

// The checks run in order. For example, 41 falls in 40–42 and gets {0, 150, 147, 128}, while 18
// gets its own values and any unlisted version such as 43 gets the last row.
ColourValues BoardColorDefaults(int version) {
  if (kColourBoards.Has(version)) return {0, 150, 147, 128};
  if (version == 18) return {37, 89, 102, 155};
  if (kHdBoards.Has(version)) return {8, 136, 95, 0};
  if (version >= 44 && version <= 46) return {0, 255, 147, 128};
  return {100, 168, 218, 96};
}

// A preset outside [0, kSensorPresetCount) returns a value-initialised ColourValues instead of
// indexing a row.
ColourValues SensorPreset(int version, int preset) {
  using Row = std::array<ColourValues, kSensorPresetCount>;
  static const Versions kPresetBoards{{{5, 15}, {17, 17}, {20, 20}, {22, 24}, {26, 26}, {28, 31}, {34, 35}, {40, 42}}};
  static const Row kColour{{{0, 150, 147, 128}, {20, 145, 118, 128}, {201, 150, 147, 128}, {225, 93, 150, 169}}};
  static const Row k18{{{88, 60, 81, 50}, {41, 67, 81, 50}, {73, 60, 81, 64}, {59, 60, 81, 50}}};
  static const Row kHd{{{8, 136, 95, 0}, {8, 136, 132, 0}, {8, 136, 95, 0}, {8, 136, 95, 0}}};
  static const Row k44{{{0, 255, 147, 128}, {0, 255, 118, 128}, {0, 255, 147, 128}, {0, 255, 150, 169}}};
  static const Row k45{{{0, 255, 147, 128}, {118, 110, 128, 100}, {0, 255, 147, 128}, {0, 255, 150, 169}}};
  static const Row kOther{{{100, 168, 218, 96}, {118, 110, 128, 100}, {90, 120, 185, 96}, {66, 85, 185, 96}}};
  if (preset < 0 || preset >= kSensorPresetCount) return {};
  // Entry 0 of every row except k18 equals BoardColorDefaults for the same version. For version
  // 18, entry 0 is {88, 60, 81, 50}, while the board default is {37, 89, 102, 155}.
  const Row &row = kPresetBoards.Has(version)       ? kColour
                   : version == 18                  ? k18
                   : kHdBoards.Has(version)         ? kHd
                   : version == 44                  ? k44
                   : version == 45 || version == 46 ? k45
                                                    : kOther;
  return row[static_cast<size_t>(preset)];
}

// The menu index is what ResolutionEntryOf returns and ApplyResolutionEntry takes. For version 60
// the index equals nResolution; otherwise it encodes resolution and full size.
ResolutionChoices ResolutionEntries(int version) {
  static const Versions kD1Keep{{{6, 7}, {12, 13}, {34, 35}}};
  static const Versions kD1Grey{
      {{2, 2}, {4, 5}, {10, 11}, {14, 15}, {17, 18}, {20, 20}, {22, 24}, {26, 26}, {28, 29}, {40, 42}, {44, 46}}};
  static const Versions kFour{{{8, 9}, {30, 33}}};
  static const Versions kHd{{{27, 27}, {36, 38}, {50, 54}}};
  if (kD1Keep.Has(version)) return {{"D1", "WD1"}, false};
  if (kD1Grey.Has(version)) return {{"D1", "WD1"}, true};
  if (kFour.Has(version)) return {{"D1", "480H", "960H", "WD1"}, false};
  if (kHd.Has(version)) return {{"640H", "720P"}, true};
  if (version == 60) return {{"640H", "720P", "960H", "1080P"}, true};
  return {{"D1"}, true};
}

// For example, resolution 1 with fullSize set gives entry 3, and resolution 0 without it gives 0.
// On 36/37, only stored resolution 3 shows as entry 1; on 53, only resolution 2 does.
int ResolutionEntryOf(int version, int resolution, int fullSize) {
  if (version == 36 || version == 37) return resolution == 3 ? 1 : 0;
  if (version == 53) return resolution == 2 ? 1 : 0;
  if (version == 60) return resolution;
  if (resolution == 1) return fullSize ? 3 : 2;
  return fullSize ? 1 : 0;
}

// An entry other than 0 or 1 leaves the config untouched on 36, 37 and 53. On other versions an
// out-of-range entry resets nResolution to 0 but leaves bFullSize as it was.
void ApplyResolutionEntry(int version, int entry, ChannelConfig &c) {
  if (version == 36 || version == 37) {
    if (entry != 0 && entry != 1) return;
    c.nResolution = entry == 1 ? 3 : 0;
    c.bFullSize = 0;
    c.bDeinterlace = entry;
    // Entry 1 on these boards also turns deinterlacing on and forces 15 frames per second.
    if (entry == 1) c.nFrameRate = 15;
    c.nRecordQuality = 12;
    return;
  }
  if (version == 53) {
    if (entry != 0 && entry != 1) return;
    c.nResolution = entry == 1 ? 2 : 0;
    c.bFullSize = 0;
    c.bDeinterlace = 0;
    c.nRecordQuality = 12;
    return;
  }
  if (version == 60) {
    if (entry >= 0 && entry <= 3) {
      c.nResolution = entry;
      c.bFullSize = 0;
    } else {
      c.nResolution = 0;
    }
    if (entry == 0) c.nRecordQuality = 12;
    return;
  }
  if (entry >= 0 && entry <= 3) {
    // For example, entry 3 gives nResolution 1 and bFullSize 1 and leaves nRecordQuality alone,
    // which is reset to 12 only for entries 0 and 1.
    c.nResolution = entry / 2;
    c.bFullSize = entry % 2;
  } else {
    c.nResolution = 0;
  }
  if (entry == 0 || entry == 1) c.nRecordQuality = 12;
}

// Positions 0, 1 and 2 round-trip through FrameRateOfPosition. A stored 12 comes back as 15, and
// any unknown rate lands on the full-rate position 2.
int FrameRatePosition(int frameRate) {
  if (frameRate == 12 || frameRate == 15) return 0;
  return frameRate == 20 ? 1 : 2;
}

int FrameRateOfPosition(int position, int standard) {
  if (position == 0) return 15;
  if (position == 1) return 20;
  return standard != 0 ? 30 : 25;
}

// The reduced rate is about half the full rate for each standard: 30→15 when standard is nonzero,
// and 25→12 when it is zero.
int RecordFrameRateFor(bool fullFrameRate, int standard) {
  if (standard != 0) return fullFrameRate ? 30 : 15;
  return fullFrameRate ? 25 : 12;
}

// A source outside [0, kChannelCount) copies nothing. The source's own record is skipped, so the
// reference s never aliases a destination.
void CopyVideoSettingsToAll(StationConfig &config, int source) {
  if (source < 0 || source >= kChannelCount) return;
  const ChannelConfig &s = config.channels[static_cast<size_t>(source)];
  for (int i = 0; i < kChannelCount; ++i) {
    if (i == source) continue;
    ChannelConfig &d = config.channels[static_cast<size_t>(i)];
    d.nResolution = s.nResolution;
    d.bFullSize = s.bFullSize;
    d.nRecordSize = s.nRecordSize;
    d.nStandard = s.nStandard;
    d.nStreamType = s.nStreamType;
    d.nFrameRate = s.nFrameRate;
    d.nRecordFrameRate = s.nRecordFrameRate;
    d.nBrightness = s.nBrightness;
    d.nContrast = s.nContrast;
    d.nSaturation = s.nSaturation;
    d.nHue = s.nHue;
    d.nSharpness = s.nSharpness;
    d.nAudioVolume = s.nAudioVolume;
    d.bDateTimeOsd = s.bDateTimeOsd;
    d.bFullFrameRate = s.bFullFrameRate;
    d.bDeinterlace = s.bDeinterlace;
    d.nRecordQuality = s.nRecordQuality;
    // Dwell seconds are kept per channel in the global record, not in ChannelConfig, so they are
    // copied separately.
    config.global.anDwellSeconds[i] = config.global.anDwellSeconds[source];
  }
}

// nPtzSpeed and bPtzControl are not among the copied fields, so each channel keeps its own.
void CopyPtzSettingsToAll(StationConfig &config, int source) {
  if (source < 0 || source >= kChannelCount) return;
  const ChannelConfig &s = config.channels[static_cast<size_t>(source)];
  for (int i = 0; i < kChannelCount; ++i) {
    if (i == source) continue;
    ChannelConfig &d = config.channels[static_cast<size_t>(i)];
    d.nCameraType = s.nCameraType;
    d.nPtzProtocol = s.nPtzProtocol;
    d.nPtzAddress = s.nPtzAddress;
    d.nComIndex = s.nComIndex;
    d.nBaudIndex = s.nBaudIndex;
    d.nDataBitsIndex = s.nDataBitsIndex;
    d.nParityIndex = s.nParityIndex;
    d.nStopBitsIndex = s.nStopBitsIndex;
    d.bFlipLeftRight = s.bFlipLeftRight;
    d.bFlipUpDown = s.bFlipUpDown;
    d.bLensReverse = s.bLensReverse;
    d.bFocusReverse = s.bFocusReverse;
    std::copy(std::begin(s.anCruiseA), std::end(s.anCruiseA), std::begin(d.anCruiseA));  // enable flags
    std::copy(std::begin(s.anCruiseB), std::end(s.anCruiseB), std::begin(d.anCruiseB));  // dwell seconds
  }
}

// Each ASCII byte counts 1 and each lead byte of a multi-byte UTF-8 character counts 2, while
// continuation bytes (10xxxxxx) add nothing. A three-byte character therefore counts 2.
int NameWidth(std::string_view utf8) {
  int width = 0;
  for (unsigned char ch : utf8) {
    if (ch < 0x80)
      width += 1;
    else if ((ch & 0xC0) != 0x80)
      width += 2;  // the lead byte of a longer character
  }
  return width;
}

}  // namespace station::ptzui
