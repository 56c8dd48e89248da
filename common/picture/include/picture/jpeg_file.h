// JPEG files of RGB pictures, written with the IJG API of libjpeg (baseline, the library's
// default settings, three components).
#pragma once

#include <cstdint>
#include <string>

namespace picture {

// The quality the suite writes its snapshots and alarm pictures with.
inline constexpr int kJpegQuality = 75;
// The largest side the JPEG format's library accepts.
inline constexpr int kJpegMaxSide = 65500;

// Writes picture (width x height pixels, three bytes each in the order red, green, blue, rows
// top to bottom without padding) as a baseline JPEG file under path at quality (1..100); an
// existing file is replaced. 1 on success, 0 when the picture or a side is missing, the file
// cannot be opened or the library fails; then error (may be null) receives the reason ("Can't
// open <path>" or the library's message) and no partial file is left under path (only regular
// files are removed). Keeps all its state on the caller's stack: any thread, calls on different
// threads do not interfere.
int WriteRgbJpeg(const char *path, const uint8_t *picture, int width, int height, int quality,
                 std::string *error = nullptr);

}  // namespace picture
