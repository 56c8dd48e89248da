// What the video page and the colour panel decide by a board's device version (the number
// GetSystem_Version returns), and the copies of one channel's settings to the others. Pure
// functions over the settings; any thread, but the settings themselves belong to the UI thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "station/core/station_config.h"

namespace station::ptzui {

// Brightness, contrast, saturation, hue.
struct ColourValues {
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  int hue = 0;
  bool operator==(const ColourValues &) const = default;
};

// The factory colours of a board.
ColourValues BoardColorDefaults(int version);

// The four sensor presets of the video page, in button order: CMOS A, CMOS B, CCD A, CCD B.
inline constexpr int kSensorPresetCount = 4;
inline constexpr int kPresetSharpness = 4;
ColourValues SensorPreset(int version, int preset);

// The resolution list a board offers and whether the page greys the picture-quality list.
struct ResolutionChoices {
  std::vector<std::string> entries;
  bool disablesQuality = false;
};
ResolutionChoices ResolutionEntries(int version);

// The entry of the resolution list that shows a channel's resolution index and full-size flag
// (it may lie beyond a short list: then no entry is selected).
int ResolutionEntryOf(int version, int resolution, int fullSize);

// Writes what choosing entry k of the resolution list means for a channel: the resolution index,
// the full-size flag and, on some boards, the picture-quality mode, frame rate and recording
// quality.
void ApplyResolutionEntry(int version, int entry, ChannelConfig &channel);

// Frame-rate slider: stored frame rate -> position 0..2, and back by the standard (0 PAL).
int FrameRatePosition(int frameRate);
int FrameRateOfPosition(int position, int standard);
// The record frame rate for the full-frame-rate switch and the standard.
int RecordFrameRateFor(bool fullFrameRate, int standard);

// Copies the video settings of the source channel to every other channel, and its cycling dwell
// seconds to every other channel's. Names, PTZ, motion and schedule stay.
void CopyVideoSettingsToAll(StationConfig &config, int source);

// Copies the PTZ settings of the source channel (camera, protocol, address, line, flips, cruise
// list) to every other channel; speed and the PTZ-control and auto-cruise switches stay.
void CopyPtzSettingsToAll(StationConfig &config, int source);

// A channel name is taken when its width is at most 16: a character outside ASCII counts two (an
// ideograph is as wide as two Latin letters), so eight Chinese characters fit and nine do not.
inline constexpr int kMaxChannelNameWidth = 16;
int NameWidth(std::string_view utf8);
inline bool ChannelNameFits(std::string_view utf8) { return NameWidth(utf8) <= kMaxChannelNameWidth; }

// The colour panel's slider ranges (brightness, contrast, saturation, hue, sharpness).
struct SliderRange {
  int low;
  int high;
  int Clamp(int value) const { return value < low ? low : value > high ? high : value; }
};
inline constexpr std::array<SliderRange, 5> kColourPanelRanges{{{0, 255}, {3, 255}, {38, 255}, {0, 255}, {0, 7}}};

}  // namespace station::ptzui
