// What the station chooses by a board's device version (the number GetSystem_Version returns):
// the frame size of record files, the encoder picture format, and the picture defaults of the very
// first start. Pure functions; any thread.
#pragma once

#include <optional>

namespace station {

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize &) const = default;
};

// The record file's frame size for a channel's resolution index and standard (0: 576 lines) and
// the full-size switch; nothing when this board makes no record file at that resolution.
std::optional<FrameSize> RecordFrameSize(int version, int resolution, int standard, bool fullSize);

// The value for SetEncoderPictureFormat.
int EncoderPictureFormat(int version, int resolution);

// Picture values a board starts with; a value left empty keeps the channel's setting.
struct PictureDefaults {
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  int hue = 0;
  std::optional<int> recordQuality;
  std::optional<int> qualityLevel;
  int audioVolume = 16;
  bool operator==(const PictureDefaults &) const = default;
};
PictureDefaults FirstStartPictureDefaults(int version);

// The frame rate written into record files: the record frame rate, doubled when the channel is
// de-interlaced (a field is then a picture); 24 is written as 25.
int RecordFileRate(int recordFrameRate, bool deinterlace);

}  // namespace station
