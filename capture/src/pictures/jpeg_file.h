// JPEG snapshots of the capture library: the suite's JPEG writer (common/picture) at quality 75,
// with its failures in the library's debug log.
#pragma once

#include <cstdint>

#include "picture/jpeg_file.h"

namespace vexohw {

inline constexpr int kJpegQuality = picture::kJpegQuality;
inline constexpr int kJpegMaxSide = picture::kJpegMaxSide;

// Writes picture (width x height pixels, three bytes each in the order red, green, blue, rows
// top to bottom without padding) as a baseline JPEG file under path; an existing file is
// replaced. 1 on success, 0 when the picture or a side is missing, the file cannot be opened or
// the library fails (the reason goes to the debug log); after a failure no partial file is left
// under path (only regular files are removed). Any thread.
int WriteJpegFile(const char *path, const uint8_t *picture, int width, int height);

}  // namespace vexohw
