// JPEG files of RGB pictures, written with the IJG API of libjpeg at quality 75.
#pragma once

#include <cstdint>

namespace vexohw {

inline constexpr int kJpegQuality = 75;
// The largest side the JPEG format's library accepts.
inline constexpr int kJpegMaxSide = 65500;

// Writes picture (width x height pixels, three bytes each in the order red, green, blue, rows
// top to bottom without padding) as a baseline JPEG file under path; an existing file is
// replaced. 1 on success, 0 when the picture or a side is missing, the file cannot be opened or
// the library fails; after a failure no partial file is left under path (only regular files
// are removed). Keeps all its
// state on the caller's stack: any thread, calls on different threads do not interfere.
int WriteJpegFile(const char *path, const uint8_t *picture, int width, int height);

}  // namespace vexohw
