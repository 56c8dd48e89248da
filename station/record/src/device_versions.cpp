/*
 * Maps the version number a board reports to its record frame size, encoder picture format and
 * first-start picture defaults, and turns a configured record frame rate into a file frame rate.
 * Ranges use In, which includes both ends.
 */
#include "station/record/device_versions.h"

namespace station {

namespace {

bool In(int v, int low, int high) { return v >= low && v <= high; }

// The high-definition boards of the 720-line family.
bool Hd720Board(int v) { return v == 27 || In(v, 36, 38) || In(v, 50, 54); }

}  // namespace

// Version 27, resolution 0, full size off gives 640 x 720. On boards outside the 720-line family
// and not version 60, resolution 1 with standard 1 and full size on gives 960 x 480, standard 0
// gives 576 lines, and other resolutions give no size, so OpenRecordFile opens no file.
std::optional<FrameSize> RecordFrameSize(int version, int resolution, int standard, bool fullSize) {
  if (Hd720Board(version)) {
    if (resolution == 0 || resolution == 1) return fullSize ? FrameSize{1280, 720} : FrameSize{640, 720};
    if (resolution == 2 || resolution == 3) return FrameSize{1280, 720};
    return std::nullopt;
  }
  if (version == 60) {
    switch (resolution) {
      case 1: return FrameSize{1280, 720};
      case 2: return FrameSize{960, 1080};
      case 3: return FrameSize{1920, 1080};
      default: return FrameSize{640, 720};
    }
  }
  if (resolution == 0 || resolution == 1) return FrameSize{fullSize ? 960 : 720, standard != 0 ? 480 : 576};
  return std::nullopt;
}

int EncoderPictureFormat(int version, int resolution) {
  // Listed versions pass the resolution through unchanged; version 53 keeps only 2, and all others
  // send 2 for resolution 1 and 0 otherwise.
  if (version == 27 || In(version, 36, 38) || In(version, 50, 52) || version == 54 || version == 60) return resolution;
  if (version == 53) return resolution == 2 ? 2 : 0;
  return resolution == 1 ? 2 : 0;
}

PictureDefaults FirstStartPictureDefaults(int version) {
  const int v = version;
  if (In(v, 5, 15) || v == 17 || v == 20 || In(v, 22, 24) || v == 26 || In(v, 28, 35) || In(v, 40, 42))
    return {0, 150, 147, 128, 12, std::nullopt};
  if (v == 18) return {59, 60, 81, 50, std::nullopt, std::nullopt};
  if (Hd720Board(v) || v == 60) return {8, 136, 95, 0, 12, 0};
  if (In(v, 44, 46)) return {128, 255, 147, 128, 12, std::nullopt};
  return {100, 168, 218, 96, std::nullopt, std::nullopt};
}

// Deinterlacing doubles the rate and 24 becomes 25: 12 with deinterlacing gives 25, and so does 24
// without it.
int RecordFileRate(int recordFrameRate, bool deinterlace) {
  const int rate = deinterlace ? 2 * recordFrameRate : recordFrameRate;
  return rate == 24 ? 25 : rate;
}

}  // namespace station
